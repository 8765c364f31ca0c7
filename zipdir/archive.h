// The archive as a value: its byte source, its end records, where its
// directory stands, and the walk's position and entry. OpenArchive
// (zipdir/archive_opening.h) fills it; ReadNextEntry (zipdir/central_directory.h)
// walks it; the comment readers and the checks read it. Nothing of an
// archive lives anywhere else, so that one process may hold several.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zipdir/byte_source.h"
#include "zipdir/read_ahead.h"
#include "zipdir/records.h"

namespace zipdir {

// FindEndRecord's answer when no position holds the end signature.
inline constexpr int64_t NoEndRecord = -1;
// FindEndRecord's answer when its watcher stopped the scan.
inline constexpr int64_t ScanStopped = -2;

// An offset read from the archive beyond this position lies past the end of
// any file; it is held as this position, where every read comes up empty.
inline constexpr int64_t FarPosition = int64_t{1} << 62;

// Watches the end-record scan of a large file: GoesOn is called with Context
// when the scan begins (examined 0), after each block it has searched and
// after each hole it has passed over, with how many bytes of the source,
// counted from its end, the scan has examined so far, and the source's size.
// It returns whether the scan goes on, and may raise the I/O stop. The scan
// calls it once per block (of ScanBlockSize bytes, in a local file) or hole,
// never per position; without a watcher (GoesOn null) the scan runs to its
// end.
struct ScanWatcher {
  bool (*GoesOn)(void* context, int64_t examined, int64_t size) = nullptr;
  void* Context = nullptr;
};

// Where the directory stands beyond what the end record says: what the scan
// found, the Zip64 end record the locator led to, the data before the archive.
struct DirectoryLocation {
  // Where the backward scan found the end record (the archive comment follows
  // it), NoEndRecord when it found none, ScanStopped when it was stopped.
  int64_t EndRecordPosition = NoEndRecord;
  // The Zip64 end record, when the locator before the end record led to one
  // (Directory.Zip64); NoEndRecord as its position without one.
  Zip64EndRecord Zip64EndRec;
  int64_t Zip64EndRecordPosition = NoEndRecord;
  // How many bytes stand before the archive (a self-extractor's stub, an
  // installer): every offset the archive records is this much too small.
  int64_t BytesBeforeArchive = 0;
};

// The directory as the walk reads it, resolved once at the opening from the
// classic end record or, where that is saturated and a locator leads to one,
// the Zip64 end record. Later code reads these, never the two records again.
struct EffectiveDirectory {
  bool Zip64 = false;         // the values are the Zip64 end record's
  uint64_t Entries = 0;       // the count the walk reads; 0 until a record is accepted
  uint64_t DiskEntries = 0;   // the entries on this disk
  uint64_t Size = 0;          // the directory's size in bytes
  uint64_t Offset = 0;        // its offset as stored, before the data before the archive moves it
  int64_t RecordPosition = 0;  // where the record that gives them stands: the directory ends there
};

// The stored bytes of the entry that ReadNextEntry read last with status 0:
// the whole name, extra field and comment, each up to the 65,535 bytes its
// length can declare, as far as the file holds them (the name and the comment
// hold at least the 255 bytes the entry keeps), and the entry decoded from
// them. The walk reads them whole because the Unicode blocks carry the CRC-32
// of the whole stored text and the Zip64 block may stand anywhere in the
// extra field; whatever shows every extra block or the whole comment reads
// them here too.
struct EntryBytes {
  std::array<char, 65535> NameBytes;
  std::array<char, 65535> ExtraBytes;
  std::array<char, 65535> CommentBytes;
  CentralEntry Entry;  // its views point into the arrays above
};

struct Archive {
  // Where the bytes come from; shared, so that a source over a member of this
  // archive may keep it.
  std::shared_ptr<ByteSource> Source;
  // The source's size, as the end-record scan took it.
  int64_t Size = 0;
  // The end record as read; meaningful only after OpenArchive returned 0.
  EndRecord EndRec;
  DirectoryLocation Location;
  EffectiveDirectory Directory;
  // Where the central directory starts: the directory's offset once a record
  // is accepted, moved by the data before the archive.
  int64_t CentralStart = 0;
  // The walk's cursor: the position of the next central directory header.
  int64_t NextEntryPos = 0;
  // The walk's reads of the source.
  ReadAhead Reader;
  // The walk's entry: allocated at the first ReadNextEntry, left uncleared.
  std::unique_ptr<EntryBytes> Walked;

  // The entry ReadNextEntry read last with status 0.
  const CentralEntry& LastEntry() const { return Walked->Entry; }
};

// An archive over source, not yet opened: OpenArchive comes next.
Archive ArchiveOver(std::shared_ptr<ByteSource> source);

// Makes archive one over source, not yet opened, as ArchiveOver does, but
// keeps the buffers of its walk (the read-ahead and the entry): a run of many
// archives allocates them once.
void ReuseArchive(Archive& archive, std::shared_ptr<ByteSource> source);

}  // namespace zipdir
