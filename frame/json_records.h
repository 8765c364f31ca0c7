// The records of a JSON run, each one line of JSON Lines: the archive, one
// entry per central header, and the end. They are written over the reader's
// records, the same truth the screens show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/check_report.h"
#include "frame/json_output.h"
#include "frame/listing_totals.h"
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
  // --totals: the record ends with the effective directory, the one the walk
  // reads, once the opening resolved it (null before).
  bool WithDirectory = false;
  bool DirectoryResolved = false;  // OpenArchive accepted the end records
  // A member read in place: where its data begins in the archive that holds it.
  std::optional<int64_t> OuterPosition;
};

// What the end record tells of a server's file the archive is or lies in.
struct RemoteFacts {
  bool IsRemote = false;  // "requests", "bytes_fetched" and "insecure" are written
  uint64_t Requests = 0;
  uint64_t BytesFetched = 0;
  bool Insecure = false;  // --insecure: certificates were not verified
  std::string Message;    // why it could not be fetched; empty when it was
};

// {"type":"archive","path":...,"size":...,"end_record":{...}|null,
//  "zip64":{...}|null,"bytes_before":D,"comment":...,"comment_hex":...,
//  "comment_encoding":...}, from what the opening of archive found; with
//  WithDirectory, then "directory":{"entries":N,"central_size":N,
//  "central_offset":N,"record":"classic"|"zip64"}|null; then, of a member
//  read in place, "outer_offset":N.
void WriteArchiveJson(JsonWriter& out, const ArchiveFacts& facts, const zipdir::Archive& archive);

// {"type":"entry","index":N,...}: every central header field as stored, the
// name and comment decoded by the reader's marks, and what the extra blocks
// and external attributes say: of entry, and of archive.LastEntry(), which
// the walk condensed it from.
void WriteEntryJson(JsonWriter& out, uint64_t index, const zipdir::EntryRecord& entry,
                    const zipdir::Archive& archive);

// What an end record tells beyond the outcome.
struct EndFacts {
  const zipdir::IoStop* Stop = nullptr;  // the I/O stop that ended the records
  int OpenError = 0;                     // the error number of an open of the file that failed
  const ListingTotals* Totals = nullptr;  // --totals: of the entries whose records were written
  const RemoteFacts* Remote = nullptr;    // of a server's file the archive is or lies in
  std::string_view Message;              // when not empty, in place of the status's own message
  const CheckVerdict* Verdict = nullptr;  // where checks ran: what they found, and whether they fail the run
  std::string_view Hint;                 // an option that lists what this run could not (--walk)
};

// {"type":"end","status":N,"outcome":...,"message":...}, with "errno" and
// "routine" after an I/O stop (facts.Stop) or an I/O error number returned
// by the opening of the archive; after a stop with one of the programs' own
// numbers (100, 203), "routine" and "code" in place of "errno"; "errno" and
// "reason" after an open that failed; "hint" (an option that lists what
// this run could not) when facts.Hint is not empty. With the checks' verdict
// (facts.Verdict), where checks ran, a run that succeeded and that they fail
// has the status 65 and says what they found, and "findings" counts them:
// {"error":N,"warning":N,"info":N}. Then, with --totals,
// "totals":{"entries":N,"compressed":N,"uncompressed":N}; then, of a
// server's file (facts.Remote), "requests", "bytes_fetched" and "insecure".
void WriteEndJson(JsonWriter& out, zipdir::ZipStatus status, const EndFacts& facts = {});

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
