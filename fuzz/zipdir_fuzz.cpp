// Fuzz target: the whole reader on any bytes. The input becomes an in-memory
// file opened by name, as the program frame opens an archive; then the end record
// is sought and read, the comment read, and the directory walked to the end
// record's count with a listing row made of every entry. An I/O stop is a
// normal outcome; a crash, leak, hang or sanitizer report is a defect.
//
// Beside not crashing, the target checks what the reader must get right on
// any input: the record found is the highest end signature in the bytes, a
// comment returned is the bytes that follow that record, and the extra blocks'
// times and owner are read from the entry's extra field alone. The checks of
// --check run on every archive that opens: their findings concern entries of
// the directory, carry their check's severity and a sentence (PyPI's rules
// among them), and leave the walk's cursor where it was. The walk of local
// headers runs on every input: each entry it gives lies in the file and
// after the one before, where it ends every byte before it is accounted for,
// and the checks of a file without an end record run that walk too.
//
// Then the same bytes are read again through a source that misbehaves as a
// server may: reads that come up short, that fail, whose bytes change
// between two reads, a size stated longer or shorter than the bytes held,
// and the gathered reads of a source whose reads cost round trips, all behind
// a window as a stored member is read. The reader and the checks must end
// with a status or an I/O stop, never a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks/archive_checks.h"
#include "zipdir/archive_comment.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/extra_fields.h"
#include "zipdir/io_stop.h"
#include "zipdir/listing_record.h"
#include "zipdir/local_file.h"
#include "zipdir/local_walk.h"
#include "zipdir/window_source.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "reader check failed: %s\n", what);
    std::abort();
  }
}

// The reference answer, found by libc rather than by instrumented code so that
// the check costs little beside the reader: the highest position where all
// four signature bytes lie.
int64_t HighestSignature(const uint8_t* data, std::size_t size) {
  std::size_t candidates = size >= 4 ? size - 3 : 0;
  while (candidates > 0) {
    const void* found = memrchr(data, 'P', candidates);
    if (found == nullptr) break;
    const std::size_t position = static_cast<std::size_t>(static_cast<const uint8_t*>(found) - data);
    if (std::memcmp(data + position, "PK\5\6", 4) == 0) return static_cast<int64_t>(position);
    candidates = position;
  }
  return zipdir::NoEndRecord;
}

bool WriteAll(int descriptor, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The checks take the archive as a const value: the walk's cursor and the
// rest of what the opening found are as they were after them.
void RunChecks(const zipdir::Archive& archive) {
  const int64_t cursor = archive.NextEntryPos;
  const std::vector<checks::Finding> findings = checks::CheckArchive(archive, {}, checks::PypiSettings());
  Check(archive.NextEntryPos == cursor, "the checks moved the walk's cursor");
  std::size_t perCheck[checks::CheckCount] = {};
  for (const checks::Finding& finding : findings) {
    Check(checks::SeverityFits(finding.Check, finding.Level), "a finding of another severity than its check's");
    Check(!finding.Message.empty() && finding.Message.back() == '.', "a finding without its sentence");
    Check(++perCheck[static_cast<std::size_t>(finding.Check)] <= checks::FindingsKeptPerCheck + 1,
          "more findings of a check than are kept");
    for (const uint64_t entry : finding.Entries) {
      Check(entry >= 1 && entry <= archive.Directory.Entries, "a finding of an entry the directory does not count");
    }
    for (const checks::ByteRange& range : finding.Ranges) Check(range.Start <= range.End, "a range that ends first");
  }
}

void WalkDirectory(zipdir::Archive& archive) {
  zipdir::EntryRecord entry;
  zipdir::ListingRecord row;
  for (uint64_t call = 0; call < archive.Directory.Entries; ++call) {
    const int64_t cursor = archive.NextEntryPos;
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(archive, entry);
    if (status != zipdir::StatusOk) {
      Check(archive.NextEntryPos == cursor, "a failed entry moved the cursor");
      return;
    }
    Check(archive.NextEntryPos == cursor + 46 + entry.Header.NameLength + entry.Header.ExtraLength +
                                      entry.Header.CommentLength,
          "the cursor did not advance past the whole entry");
    const zipdir::CentralEntry& bytes = archive.LastEntry();
    Check(bytes.Position == cursor && bytes.End == archive.NextEntryPos, "the entry's place is off");
    Check(entry.CommentKept <= 255 && entry.Name.Length <= 255, "a text longer than its 255 bytes");
    // The stored bytes: no more than declared, and at least what the entry keeps.
    const zipdir::CentralHeader& stored = entry.Header;
    Check(bytes.StoredName.size() <= stored.NameLength &&
              bytes.StoredName.size() >= std::min<std::size_t>(stored.NameLength, 255),
          "the stored name's bytes are off");
    Check(bytes.ExtraField.size() <= stored.ExtraLength, "more extra field than declared");
    Check(bytes.StoredComment.size() <= stored.CommentLength &&
              bytes.StoredComment.size() >= std::min<std::size_t>(stored.CommentLength, 255),
          "the stored comment's bytes are off");
    // Only a saturated field takes another value than the header's.
    const zipdir::CentralHeader& header = entry.Header;
    Check(header.UncompressedSize == zipdir::Saturated32 || entry.UncompressedSize == header.UncompressedSize,
          "an unsaturated size replaced");
    Check(header.CompressedSize == zipdir::Saturated32 || entry.CompressedSize == header.CompressedSize,
          "an unsaturated size replaced");
    Check(header.LocalHeaderOffset == zipdir::Saturated32 ||
              entry.LocalHeaderOffset ==
                  header.LocalHeaderOffset + static_cast<uint64_t>(archive.Location.BytesBeforeArchive),
          "the local header offset is not the header's moved by the data before the archive");
    // A Unicode Path name marks the name UTF-8; the extra blocks' times are
    // read from the stored extra field alone.
    Check(!bytes.UnicodeName || entry.NameIsUtf8, "a Unicode Path name not marked UTF-8");
    const zipdir::EntryExtras extras = zipdir::ReadEntryExtras(bytes.ExtraField);
    Check(extras.Modified.Present == (extras.ModifiedSource != zipdir::TimeSource::None),
          "a modification time without the block that gave it");
    Check(extras.Modified.Ticks < 10000000 && extras.Accessed.Ticks < 10000000 && extras.Created.Ticks < 10000000,
          "more than a second of ticks");
    zipdir::MakeListingRecord(entry, row);
    Check(row.Name.Length <= 65, "listing name longer than 65 bytes");
    Check(row.NameIsUtf8 == entry.NameIsUtf8, "the listing row lost the name's mark");
  }
}

// A byte source over the input that misbehaves by a plan drawn from the
// input's own bytes.
struct UnreliableSource final : zipdir::ByteSource {
  const uint8_t* Data = nullptr;
  std::size_t Length = 0;
  uint64_t State = 0;        // the generator of the misbehaviour
  unsigned ShortShare = 0;   // of 16: reads that come up short
  unsigned FailShare = 0;    // of 64: reads that fail
  unsigned ChangeAfter = 0;  // reads after which the bytes read change; 0: never
  int64_t SizeShift = 0;     // the size stated beside the bytes held
  bool Gathered = false;
  unsigned Reads = 0;

  uint64_t Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }

  int64_t Size(const char*) override { return std::max<int64_t>(0, static_cast<int64_t>(Length) + SizeShift); }

  zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    ++Reads;
    if (FailShare != 0 && Next() % 64 < FailShare) return {0, EIO};
    if (position < 0 || static_cast<uint64_t>(position) >= Length) return {0, 0};
    std::size_t available = std::min(count, Length - static_cast<std::size_t>(position));
    if (available > 0 && Next() % 16 < ShortShare) available = static_cast<std::size_t>(Next() % available);
    std::memcpy(buffer, Data + position, available);
    if (ChangeAfter != 0 && Reads > ChangeAfter) {
      auto* bytes = static_cast<uint8_t*>(buffer);
      for (std::size_t at = 0; at < available; at += 1 + Next() % 97) bytes[at] ^= static_cast<uint8_t>(Next());
    }
    return {available, 0};
  }

  bool WantsGatheredReads() const override { return Gathered; }
  std::size_t NextScanBlock(int64_t examined) const override {
    return Gathered ? static_cast<std::size_t>(std::min<int64_t>(4096 + examined, 1 << 20)) : zipdir::ScanBlockSize;
  }
};

// The reader and the checks over the misbehaving source: any status, any I/O
// stop, and the walk's own rules.
void ReadUnreliably(const uint8_t* data, std::size_t size) {
  auto source = std::make_shared<UnreliableSource>();
  source->Data = data;
  source->Length = size;
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  for (std::size_t at = 0; at < std::min<std::size_t>(size, 64); ++at) seed = (seed ^ data[at]) * 0x100000001B3ULL;
  source->State = seed | 1;
  source->ShortShare = static_cast<unsigned>(source->Next() % 8);
  source->FailShare = static_cast<unsigned>(source->Next() % 4);
  source->ChangeAfter = source->Next() % 2 == 0 ? 0 : static_cast<unsigned>(1 + source->Next() % 16);
  source->SizeShift = static_cast<int64_t>(source->Next() % 65) - 32;
  source->Gathered = source->Next() % 2 == 0;
  const int64_t start = static_cast<int64_t>(source->Next() % 3);
  try {
    zipdir::Archive archive = zipdir::ArchiveOver(zipdir::WindowOver(source, start, zipdir::FarPosition, "Fuzz"));
    if (zipdir::OpenArchive(archive) == zipdir::StatusOk) {
      RunChecks(archive);
      WalkDirectory(archive);
    }
  } catch (const zipdir::IoStop& stop) {
    Check(stop.Routine != nullptr && stop.ErrorNumber != 0, "an I/O stop without its error");
  }
}

// The walk of local headers, and the entry records the screens make of it.
void WalkLocalHeaders(zipdir::ByteSource& source, std::size_t size) {
  zipdir::LocalWalk walk;
  zipdir::StartLocalWalk(walk, source);
  zipdir::WalkedEntry walked;
  zipdir::EntryRecord entry;
  zipdir::CentralEntry local;
  int64_t previousEnd = walk.Start;
  while (zipdir::NextLocalEntry(walk, walked)) {
    Check(walked.Position == previousEnd, "a walked entry not where the one before ended");
    Check(walked.DataStart <= walked.DataEnd && walked.DataEnd <= walked.End &&
              walked.End <= static_cast<int64_t>(size),
          "a walked entry outside the file or out of order");
    Check(walked.End > walked.Position, "a walked entry of no bytes");
    zipdir::MakeWalkRecord(walked, entry);
    zipdir::MakeWalkCentral(walked, local);
    Check(entry.Name.Length <= 255 && entry.LocalHeaderOffset == static_cast<uint64_t>(walked.Position),
          "the walk's record is off");
    previousEnd = walked.End;
  }
  Check(walk.Outcome != zipdir::WalkOutcome::Walking && walk.Outcome != zipdir::WalkOutcome::Stopped,
        "the walk did not end");
  Check(walk.EndPosition >= walk.Start && walk.EndPosition <= static_cast<int64_t>(size), "the walk ended outside");
  Check(!zipdir::WalkEndLine(walk).empty(), "the walk's end without its line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int descriptor = memfd_create("archive", MFD_CLOEXEC);
  if (descriptor < 0 || !WriteAll(descriptor, data, size)) {
    std::perror("memfd");
    std::abort();
  }
  const std::string name = "/proc/self/fd/" + std::to_string(descriptor);

  std::unique_ptr<zipdir::ByteSource> source;
  Check(zipdir::OpenLocalFile(name, source) == 0, "the in-memory file did not open");
  zipdir::Archive archive = zipdir::ArchiveOver(std::move(source));
  zipdir::ZipStatus status = 1;
  bool opened = false;
  try {
    status = zipdir::OpenArchive(archive);
    opened = true;
    const zipdir::DirectoryLocation& location = archive.Location;
    const zipdir::EffectiveDirectory& directory = archive.Directory;
    Check(location.EndRecordPosition == HighestSignature(data, size), "the scan found the wrong position");
    if (status == zipdir::StatusOk) {
      // The effective directory: the Zip64 record's values or the classic
      // ones; its start moved by the data found before the archive.
      const bool zip64 = directory.Zip64;
      const zipdir::EndRecord& end = archive.EndRec;
      Check(directory.Entries == (zip64 ? location.Zip64EndRec.TotalEntries : end.TotalEntries) &&
                directory.Size == (zip64 ? location.Zip64EndRec.CentralSize : end.CentralSize) &&
                directory.Offset == (zip64 ? location.Zip64EndRec.CentralOffset : end.CentralOffset) &&
                directory.RecordPosition == (zip64 ? location.Zip64EndRecordPosition : location.EndRecordPosition),
            "the effective directory is neither record's");
      const int64_t stored = directory.Offset > static_cast<uint64_t>(zipdir::FarPosition)
                                 ? zipdir::FarPosition
                                 : static_cast<int64_t>(directory.Offset);
      Check(location.BytesBeforeArchive >= 0, "negative data before the archive");
      Check(archive.CentralStart == stored + location.BytesBeforeArchive, "the directory's start is off");
      Check(archive.NextEntryPos == archive.CentralStart, "cursor not at the directory");
      Check(archive.Size == static_cast<int64_t>(size), "the archive's size is not the file's");
      RunChecks(archive);
      WalkDirectory(archive);
    }
    WalkLocalHeaders(*archive.Source, size);
    if (checks::EndRecordMissing(archive, status)) {
      for (const checks::Finding& finding : checks::CheckUnopenedArchive(archive, {}, checks::PypiSettings())) {
        const bool own = finding.Check == checks::CheckId::EndRecordMissing ||
                         finding.Check == checks::CheckId::PypiRule || finding.Check == checks::CheckId::PypiVerdict;
        Check(own && finding.Entries.empty(), "a finding of a file without an end record of another check");
      }
    }
  } catch (const zipdir::IoStop& stop) {
    Check(stop.Routine != nullptr && stop.ErrorNumber != 0, "an I/O stop without its error");
    // Nothing stops the opening of an in-memory file, also one under 4 bytes.
    Check(opened, "the opening stopped");
  }
  if (status == zipdir::StatusOk) {
    try {
      std::unique_ptr<uint8_t[]> comment;
      uint16_t length = 0;
      zipdir::ReadArchiveComment(archive, comment, length);
      Check(length <= zipdir::ArchiveCommentLimit, "comment longer than its limit");
      Check(zipdir::MarkArchiveComment(archive, comment.get(), length).Length <= length,
            "more comment shown than read");
      if (length > 0) {
        const std::size_t start = static_cast<std::size_t>(archive.Location.EndRecordPosition) + 22;
        Check(start + length <= size && std::memcmp(comment.get(), data + start, length) == 0,
              "the comment is not the bytes after the end record");
      } else {
        Check(comment == nullptr, "an empty comment kept its buffer");
      }
    } catch (const zipdir::IoStop&) {
    }
  }
  archive = zipdir::Archive{};
  close(descriptor);
  ReadUnreliably(data, size);
  return 0;
}
