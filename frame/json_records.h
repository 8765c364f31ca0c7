// The records of a JSON run, each one line of JSON Lines: the archive, one
// entry per central header, and the end. They are written over the reader's
// records, the same truth the screens show.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/json_output.h"
#include "zipdir/archive.h"
#include "zipdir/io_stop.h"
#include "zipdir/local_walk.h"
#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace frame {

// How far the opening of the archive got, for its record.
struct ArchiveFacts {
  std::string_view Path;
  std::optional<int64_t> Size;                // none when the file did not open
  bool EndRecordRead = false;                 // the archive's EndRec holds what the read at EndRecordPosition gave
  std::optional<std::string_view> Comment;    // the whole archive comment, once the end record is accepted
};

// {"type":"archive","path":...,"size":...,"end_record":{...}|null,
//  "zip64":{...}|null,"bytes_before":D,"comment":...,"comment_hex":...,
//  "comment_encoding":...}, from what the opening of archive found.
void WriteArchiveJson(JsonWriter& out, const ArchiveFacts& facts, const zipdir::Archive& archive);

// {"type":"entry","index":N,...}: every central header field as stored, the
// name and comment decoded by the reader's marks, and what the extra blocks
// and external attributes say: of entry, and of archive.LastEntry(), which
// the walk condensed it from.
void WriteEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                    const zipdir::Archive& archive);

// {"type":"end","status":N,"outcome":...,"message":...}, with "errno" and
// "routine" after an I/O stop (stop) or an I/O error number returned by the
// opening of the archive.
// A hint (an option that lists what this run could not) is written after
// them as "hint" when not empty.
void WriteEndJson(JsonWriter& out, zipdir::ZipStatus status, const zipdir::IoStop* stop,
                  std::string_view hint = {});

// The entry record of a walked local header (local, from MakeWalkCentral):
// the fields of WriteEntryJson, its offsets the header's position in the
// file, then "source":"local" and "data_end", the byte after its data.
void WriteWalkedEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                          const zipdir::CentralEntry& local, int64_t dataEnd);

// {"type":"end","status":N,"outcome":"directory"|"truncated"|
//  "unknown-bytes"|"stopped","message":"Walk ended at byte N: ...",
//  "walk_end":N}: status is the run's exit status (0 or 1 by the walk's
// end, 65 after an error finding of --check).
void WriteWalkEndJson(JsonWriter& out, const zipdir::LocalWalk& walk, int status);

// "YYYY-MM-DDTHH:MM:SS" of a DOS date and time, or false when they name no
// real moment (month 1-12, a day the month has, hour <= 23, minute <= 59,
// seconds <= 58). text has room for 20 characters.
bool DosStampIso(uint16_t date, uint16_t time, char* text, std::size_t& length);

// "YYYY-MM-DDTHH:MM:SS[.fffffff]Z" of Unix seconds and 100 ns ticks. text has
// room for 40 characters.
std::size_t UtcIso(int64_t unixSeconds, uint32_t ticks, char* text);

// The file type letter and the nine permission letters of a Unix mode, as
// ls shows them ("-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx").
void UnixModeText(uint16_t mode, char (&text)[10]);

}  // namespace frame
