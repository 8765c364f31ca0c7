// The walk of local headers: its window over the source, the search for the
// first header, the end of each entry's data (by its stated size, by
// inflating, or by its data descriptor), and what the walk tells of its end.
#include "zipdir/local_walk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "zipdir/byte_order.h"
#include "zipdir/extra_blocks.h"
#include "zipdir/format.h"
#include "zipdir/io_stop.h"
#include "zipdir/utf8_text.h"
#include "zipdir/zlib_library.h"

namespace zipdir {

struct InflateState {
  z_stream Stream{};
  bool Ready = false;
  std::unique_ptr<uint8_t[]> Output;  // what inflating makes, looked at by nobody
};

void InflateStateDeleter::operator()(InflateState* state) const {
  // A stream made ready was made by the library LoadZlib loaded.
  if (state->Ready) LoadZlib()->InflateEnd(&state->Stream);
  delete state;
}

namespace {

// A read of the source outside the plan asks for at least this much.
constexpr std::size_t RefillSize = 64 * 1024;
// The bytes a signature search looks at per view of the window.
constexpr std::size_t SearchStep = 64 * 1024;
constexpr std::size_t InflateOutputSize = 64 * 1024;
// The longest data descriptor (signature, CRC-32 and two 64-bit sizes) and
// the signature of the record after it.
constexpr std::size_t LongestDescriptor = LongestDescriptorSize + 4;

constexpr char LocalMark[] = "PK\3\4";
constexpr char DescriptorMark[] = "PK\x07\x08";

// Thrown where the watcher says to stop; the step that asked takes it.
struct WalkStopped {};

void Watch(const LocalWalk& walk) {
  if (walk.Watcher.GoesOn != nullptr && !walk.Watcher.GoesOn(walk.Watcher.Context)) throw WalkStopped{};
}

// How many bytes a read at position asks for, count at least: to the end of
// the planned range that holds position, or RefillSize (or the source's
// read-ahead, when larger) where none does; never past the source's size,
// never more than the window holds.
std::size_t FillFor(const LocalWalk& walk, int64_t position, std::size_t count) {
  std::size_t fill = std::max(RefillSize, walk.Source->ReadAheadSize());
  const auto after = std::upper_bound(walk.Plan.begin(), walk.Plan.end(), position,
                                      [](int64_t at, const SourceRange& range) { return at < range.Offset; });
  if (after != walk.Plan.begin()) {
    const SourceRange& range = *(after - 1);
    if (position < range.Offset + range.Length) fill = static_cast<std::size_t>(range.Offset + range.Length - position);
  }
  fill = std::max(fill, count);
  fill = std::min<uint64_t>(fill, static_cast<uint64_t>(walk.Size - position));
  return std::min(fill, WalkWindowSize);
}

// Up to count bytes (at most WalkWindowSize) at position: fewer at the end of
// the file, none past it. Valid until the next view.
std::string_view View(LocalWalk& walk, int64_t position, std::size_t count) {
  WalkWindow& window = walk.Window;
  const auto* base = reinterpret_cast<const char*>(window.Buffer.get());
  if (position >= window.Start && static_cast<uint64_t>(position - window.Start) + count <= window.Length) {
    return {base + (position - window.Start), count};
  }
  if (position >= walk.Size) return {};
  Watch(walk);
  if (!window.Buffer) window.Buffer.reset(new uint8_t[WalkWindowSize]);
  const std::size_t fill = FillFor(walk, position, count);
  window.Start = position;
  window.Length = 0;
  const CountedRead read = walk.Source->ReadAt(position, window.Buffer.get(), fill);
  if (read.Error != 0) RaiseIoStop(read.Error, walk.Operation);
  window.Length = read.Count;
  base = reinterpret_cast<const char*>(window.Buffer.get());
  return {base, std::min(count, window.Length)};
}

// The first position in [from, to) where mark's 4 bytes stand and test, given
// the bytes from there (need of them, fewer only at the end of the file),
// says yes; -1 when none does. Each view searches SearchStep positions; a
// signature too near a view's end to give need bytes is looked at in the next
// view, which starts there: a constant number of reads per block.
template <typename Test>
int64_t FindMark(LocalWalk& walk, int64_t from, int64_t to, const char (&mark)[5], std::size_t need, Test test) {
  int64_t at = from;
  while (at < to) {
    const std::size_t span = static_cast<std::size_t>(std::min<int64_t>(to - at, SearchStep));
    const std::string_view bytes = View(walk, at, span + need - 1);
    if (bytes.size() < 4) return -1;
    const std::size_t starts = std::min(bytes.size() - 3, span);
    std::size_t offset = 0;
    bool viewAgain = false;
    while (offset < starts) {
      const void* found = std::memchr(bytes.data() + offset, mark[0], starts - offset);
      if (found == nullptr) break;
      offset = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      if (std::memcmp(bytes.data() + offset, mark, 4) == 0) {
        if (offset > 0 && bytes.size() - offset < need && at + static_cast<int64_t>(offset + need) <= walk.Size) {
          at += static_cast<int64_t>(offset);
          viewAgain = true;
          break;
        }
        if (test(at + static_cast<int64_t>(offset), bytes.substr(offset))) return at + static_cast<int64_t>(offset);
      }
      ++offset;
    }
    if (!viewAgain) at += static_cast<int64_t>(starts);
  }
  return -1;
}

// A local header a writer may have written: a method and a version needed
// that the format knows. The signature's bytes in a stub's code or data are
// seldom followed by both.
bool PlausibleLocalHeader(std::string_view bytes) {
  if (bytes.size() < LocalHeaderSize) return false;
  const uint16_t version = Le16At(BytesOf(bytes), 4) & 0xFF;
  const uint16_t method = Le16At(BytesOf(bytes), 8);
  return version <= 63 && (method <= 20 || (method >= 93 && method <= 99));
}

bool RecordSignature(uint32_t signature) {
  return signature == LocalSignature || signature == CentralSignature || signature == Zip64EndSignature ||
         signature == EndSignature;
}

void EndWalk(LocalWalk& walk, WalkOutcome outcome, WalkStop stop, int64_t position) {
  walk.Outcome = outcome;
  walk.Stop = stop;
  walk.EndPosition = position;
}

// The data descriptor at the start of bytes whose compressed size is
// distance: signed layouts first, then, unless signedOnly, unsigned ones;
// each with sizes 8 bytes wide first when wideFirst, else 4.
std::optional<DataDescriptor> MatchingDescriptor(std::string_view bytes, uint64_t distance, bool wideFirst,
                                                 bool signedOnly) {
  // Two layouts may both fit: a Zip64 descriptor whose entry has no local
  // Zip64 block reads, in 4-byte sizes, as a shorter one followed by zeros.
  // The layout after which a record begins is the one written; without
  // one, the first that fits.
  std::optional<DataDescriptor> first;
  const std::size_t widths[2] = {wideFirst ? 8u : 4u, wideFirst ? 4u : 8u};
  for (const bool withSignature : {true, false}) {
    if (!withSignature && signedOnly) break;
    if (withSignature && (bytes.size() < 4 || Le32At(BytesOf(bytes), 0) != DescriptorSignature)) continue;
    const std::size_t base = withSignature ? 4 : 0;
    for (const std::size_t width : widths) {
      const std::size_t length = base + 4 + 2 * width;
      if (bytes.size() < length) continue;
      const uint8_t* at = BytesOf(bytes) + base;
      const uint64_t compressed = width == 8 ? Le64At(at, 4) : Le32At(at, 4);
      if (compressed != distance) continue;
      DataDescriptor descriptor;
      descriptor.Signed = withSignature;
      descriptor.Length = length;
      descriptor.Complete = true;
      descriptor.Crc32 = Le32At(at, 0);
      descriptor.CompressedSize = compressed;
      descriptor.UncompressedSize = width == 8 ? Le64At(at, 12) : Le32At(at, 8);
      if (bytes.size() >= length + 4 && RecordSignature(Le32At(BytesOf(bytes), length))) return descriptor;
      if (!first) first = descriptor;
    }
  }
  return first;
}

void TakeDescriptor(WalkedEntry& entry, int64_t dataEnd, const DataDescriptor& descriptor, DataEndBy by) {
  entry.DataEnd = dataEnd;
  entry.End = dataEnd + static_cast<int64_t>(descriptor.Length);
  entry.EndBy = by;
  entry.HasDescriptor = true;
  entry.Descriptor = descriptor;
  entry.Crc32 = descriptor.Crc32;
  entry.CompressedSize = descriptor.CompressedSize;
  entry.UncompressedSize = descriptor.UncompressedSize;
}

uint64_t InflateBound(const LocalWalk& walk) {
  const uint64_t size = static_cast<uint64_t>(walk.Size);
  const uint64_t perByte = walk.Limits.InflatePerFileByte;
  const uint64_t scaled = perByte != 0 && size > UINT64_MAX / perByte ? UINT64_MAX : size * perByte;
  return scaled > UINT64_MAX - walk.Limits.InflateFloor ? UINT64_MAX : scaled + walk.Limits.InflateFloor;
}

InflateState& Inflater(LocalWalk& walk, const ZlibLibrary& zlib) {
  if (!walk.Inflater) {
    walk.Inflater.reset(new InflateState);
    walk.Inflater->Output.reset(new uint8_t[InflateOutputSize]);
  }
  InflateState& state = *walk.Inflater;
  const int result = state.Ready ? zlib.InflateReset(&state.Stream)
                                 : zlib.InflateInit2(&state.Stream, -MAX_WBITS, ZLIB_VERSION,
                                                     static_cast<int>(sizeof(z_stream)));
  if (result != Z_OK) throw std::bad_alloc();
  state.Ready = true;
  return state;
}

enum class InflateEnd : uint8_t { StreamEnd, FileEnds, Damaged, BoundReached };

struct Inflated {
  InflateEnd How;
  int64_t Position;  // StreamEnd: where the stream ended; BoundReached: how far the input was taken
};

// Inflates the raw deflate stream at start until it ends, the file ends, the
// data proves damaged or the walk's bound of inflated bytes is reached.
// Without zlib (not installed) the data is not inflated: the bound is taken
// as reached at once, and the descriptor decides.
Inflated InflateFrom(LocalWalk& walk, int64_t start) {
  const ZlibLibrary* zlib = LoadZlib();
  if (zlib == nullptr) return {InflateEnd::BoundReached, start};
  InflateState& state = Inflater(walk, *zlib);
  z_stream& stream = state.Stream;
  const uint64_t bound = InflateBound(walk);
  int64_t at = start;
  for (;;) {
    if (walk.Inflated > bound) return {InflateEnd::BoundReached, at};
    const std::string_view input = View(walk, at, RefillSize);
    if (input.empty()) return {InflateEnd::FileEnds, at};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    do {
      stream.next_out = state.Output.get();
      stream.avail_out = static_cast<uInt>(InflateOutputSize);
      result = zlib->Inflate(&stream, Z_NO_FLUSH);
      walk.Inflated += InflateOutputSize - stream.avail_out;
      if (result == Z_STREAM_END) return {InflateEnd::StreamEnd, at + static_cast<int64_t>(input.size() - stream.avail_in)};
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK && result != Z_BUF_ERROR) return {InflateEnd::Damaged, at};
      if (walk.Inflated > bound) break;
      Watch(walk);
    } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    const std::size_t taken = input.size() - stream.avail_in;
    // No input taken and none made: zlib can do no more with these bytes.
    if (result == Z_BUF_ERROR && stream.avail_in > 0) return {InflateEnd::Damaged, at};
    at += static_cast<int64_t>(taken);
  }
}

// The end of the data of an entry with flag bit 3, and its descriptor; false
// when the walk ends there.
bool FindDataEnd(LocalWalk& walk, WalkedEntry& entry) {
  const LocalHeader& header = entry.Local.Header;
  const bool wide = entry.Local.Extra.Zip64Blocks > 0;
  const bool encrypted = (header.Flags & (EncryptedFlag | StrongEncryptionFlag)) != 0;
  int64_t searchFrom = entry.DataStart;
  if (header.Method == 8 && !encrypted) {
    const Inflated inflated = InflateFrom(walk, entry.DataStart);
    switch (inflated.How) {
      case InflateEnd::StreamEnd: {
        const std::string_view bytes = View(walk, inflated.Position, LongestDescriptor);
        const auto descriptor = MatchingDescriptor(
            bytes, static_cast<uint64_t>(inflated.Position - entry.DataStart), wide, false);
        if (!descriptor) {
          if (bytes.size() < 16) {
            EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsInDescriptor, entry.Position);
          } else {
            EndWalk(walk, WalkOutcome::UnknownBytes, WalkStop::NoDescriptor, entry.Position);
          }
          return false;
        }
        TakeDescriptor(entry, inflated.Position, *descriptor, DataEndBy::Inflating);
        return true;
      }
      case InflateEnd::FileEnds:
        EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsInDeflatedData, entry.Position);
        return false;
      case InflateEnd::Damaged:
        EndWalk(walk, WalkOutcome::UnknownBytes, WalkStop::DamagedDeflate, entry.Position);
        return false;
      case InflateEnd::BoundReached:
        searchFrom = inflated.Position;
        break;
    }
  }
  std::optional<DataDescriptor> found;
  const int64_t dataEnd = FindMark(walk, searchFrom, walk.Size, DescriptorMark, LongestDescriptor,
                                   [&](int64_t position, std::string_view bytes) {
                                     found = MatchingDescriptor(
                                         bytes, static_cast<uint64_t>(position - entry.DataStart), wide, true);
                                     return found.has_value();
                                   });
  if (dataEnd < 0) {
    EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsBeforeDescriptor, entry.Position);
    return false;
  }
  TakeDescriptor(entry, dataEnd, *found, DataEndBy::Descriptor);
  return true;
}

// A stored text of the header, whole, copied out of the window; false when the
// file ends first.
bool CopyText(LocalWalk& walk, int64_t position, std::size_t length, std::array<char, 65535>& storage,
              std::string_view& text) {
  const std::string_view bytes = View(walk, position, length);
  if (bytes.size() < length) return false;
  if (length > 0) std::memcpy(storage.data(), bytes.data(), length);
  text = std::string_view(storage.data(), length);
  return true;
}

// The local header at the walk's position and its name and extra field;
// false when the walk ends there.
bool ReadHeader(LocalWalk& walk, WalkedEntry& entry) {
  const int64_t position = walk.Position;
  const std::string_view fixed = View(walk, position, LocalHeaderSize);
  if (fixed.empty()) {
    EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsBetweenEntries, position);
    return false;
  }
  const uint32_t signature = fixed.size() >= 4 ? Le32At(BytesOf(fixed), 0) : 0;
  if (fixed.size() >= 4 && signature != LocalSignature) {
    const bool directory = signature == CentralSignature || signature == Zip64EndSignature || signature == EndSignature;
    const WalkStop stop = signature == CentralSignature   ? WalkStop::CentralHeader
                          : signature == Zip64EndSignature ? WalkStop::Zip64EndRecord
                          : signature == EndSignature      ? WalkStop::EndRecord
                                                           : WalkStop::NotLocalHeader;
    EndWalk(walk, directory ? WalkOutcome::Directory : WalkOutcome::UnknownBytes, stop, position);
    return false;
  }
  if (fixed.size() < LocalHeaderSize) {
    EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsInHeader, position);
    return false;
  }
  LocalEntry& local = entry.Local;
  DecodeLocalHeader(*reinterpret_cast<const uint8_t(*)[LocalHeaderSize]>(fixed.data()), local.Header);
  const int64_t nameAt = position + static_cast<int64_t>(LocalHeaderSize);
  if (!CopyText(walk, nameAt, local.Header.NameLength, *walk.NameBytes, local.Name) ||
      !CopyText(walk, nameAt + local.Header.NameLength, local.Header.ExtraLength, *walk.ExtraBytes,
                local.ExtraField)) {
    EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsInNameOrExtra, position);
    return false;
  }
  DecodeLocalEntry(local);
  entry.Number = walk.Walked + 1;
  entry.Position = position;
  entry.DataStart = nameAt + local.Header.NameLength + local.Header.ExtraLength;
  return true;
}

// One whole entry; false when the walk ends in it or before it.
bool Step(LocalWalk& walk, WalkedEntry& entry) {
  if (!ReadHeader(walk, entry)) return false;
  const LocalEntry& local = entry.Local;
  entry.HasDescriptor = false;
  if ((local.Header.Flags & DescriptorFlag) == 0) {
    const uint64_t room = walk.Size > entry.DataStart ? static_cast<uint64_t>(walk.Size - entry.DataStart) : 0;
    if (local.CompressedSize > room) {
      walk.StatedSize = local.CompressedSize;
      EndWalk(walk, WalkOutcome::Truncated, WalkStop::EndsInData, entry.Position);
      return false;
    }
    entry.DataEnd = entry.End = entry.DataStart + static_cast<int64_t>(local.CompressedSize);
    entry.EndBy = DataEndBy::Sizes;
    entry.Crc32 = local.Header.Crc32;
    entry.CompressedSize = local.CompressedSize;
    entry.UncompressedSize = local.UncompressedSize;
  } else if (!FindDataEnd(walk, entry)) {
    return false;
  }
  walk.Position = entry.End;
  ++walk.Walked;
  return true;
}

// Where the walk starts; -1 when the file holds no local header.
int64_t FindStart(LocalWalk& walk) {
  const std::string_view first = View(walk, 0, 4);
  if (first.size() == 4 && RecordSignature(Le32At(BytesOf(first), 0))) return 0;
  return FindMark(walk, 0, walk.Size, LocalMark, LocalHeaderSize,
                  [](int64_t, std::string_view bytes) { return PlausibleLocalHeader(bytes); });
}

}  // namespace

void StartLocalWalk(LocalWalk& walk, ByteSource& source) {
  walk.Source = &source;
  walk.Size = source.Size(walk.Operation);
  walk.Window.Start = 0;
  walk.Window.Length = 0;
  walk.Walked = 0;
  walk.Inflated = 0;
  walk.StatedSize = 0;
  walk.Outcome = WalkOutcome::Walking;
  walk.Stop = WalkStop::None;
  walk.EndPosition = 0;
  if (!walk.NameBytes) walk.NameBytes.reset(new std::array<char, 65535>);
  if (!walk.ExtraBytes) walk.ExtraBytes.reset(new std::array<char, 65535>);
  try {
    const int64_t start = FindStart(walk);
    walk.Start = walk.Position = start < 0 ? 0 : start;
    if (start < 0) EndWalk(walk, WalkOutcome::UnknownBytes, WalkStop::NoLocalHeader, 0);
  } catch (const WalkStopped&) {
    walk.Start = walk.Position = 0;
    EndWalk(walk, WalkOutcome::Stopped, WalkStop::WatcherStopped, 0);
  }
}

bool NextLocalEntry(LocalWalk& walk, WalkedEntry& entry) {
  if (walk.Outcome != WalkOutcome::Walking) return false;
  try {
    return Step(walk, entry);
  } catch (const WalkStopped&) {
    EndWalk(walk, WalkOutcome::Stopped, WalkStop::WatcherStopped, walk.Position);
    return false;
  }
}

std::string DescribeWalkEnd(const LocalWalk& walk) {
  const std::string entry = "entry " + std::to_string(walk.Walked + 1);
  switch (walk.Stop) {
    case WalkStop::None: return "the walk goes on.";
    case WalkStop::CentralHeader: return "at the central directory.";
    case WalkStop::Zip64EndRecord: return "at the Zip64 end record of the central directory.";
    case WalkStop::EndRecord: return "at the end record of the central directory.";
    case WalkStop::NoLocalHeader: return "the file holds no local header.";
    case WalkStop::NotLocalHeader: return "at bytes that are no local header.";
    case WalkStop::EndsBetweenEntries:
      return "the file ends after entry " + std::to_string(walk.Walked) +
             ", where the next local header or the central directory would begin.";
    case WalkStop::EndsInHeader: return "the file ends inside the local header of " + entry + ".";
    case WalkStop::EndsInNameOrExtra: return "the file ends inside the name or extra field of " + entry + ".";
    case WalkStop::EndsInData:
      return "the file ends inside the data of " + entry + " (" + std::to_string(walk.StatedSize) +
             " bytes stated).";
    case WalkStop::EndsInDeflatedData: return "the file ends inside the deflated data of " + entry + ".";
    case WalkStop::EndsBeforeDescriptor:
      return "the file ends before a data descriptor gives the size of the data of " + entry + ".";
    case WalkStop::EndsInDescriptor: return "the file ends inside the data descriptor of " + entry + ".";
    case WalkStop::NoDescriptor: return "no data descriptor of its size follows the deflated data of " + entry + ".";
    case WalkStop::DamagedDeflate: return "the deflated data of " + entry + " does not inflate.";
    case WalkStop::WatcherStopped: return "the walk was stopped.";
  }
  return "the walk ended.";
}

std::string WalkEndLine(const LocalWalk& walk) {
  return "Walk ended at byte " + std::to_string(walk.EndPosition) + ": " + DescribeWalkEnd(walk);
}

uint8_t WalkStatus(const LocalWalk& walk) { return walk.Outcome == WalkOutcome::Directory ? 0 : 1; }

bool StartsWithLocalHeader(ByteSource& source) {
  uint8_t bytes[4];
  const CountedRead read = source.ReadAt(0, bytes, sizeof bytes);
  return read.Error == 0 && read.Count == sizeof bytes && Le32At(bytes, 0) == LocalSignature;
}

const char* WalkOutcomeName(WalkOutcome outcome) {
  switch (outcome) {
    case WalkOutcome::Walking: return "walking";
    case WalkOutcome::Directory: return "directory";
    case WalkOutcome::Truncated: return "truncated";
    case WalkOutcome::UnknownBytes: return "unknown-bytes";
    case WalkOutcome::Stopped: return "stopped";
  }
  return "unknown-bytes";
}

namespace {

// The UTF-8 name of the local Unicode Path block, where one stands for the
// whole stored name.
std::optional<std::string_view> LocalUnicodeName(const LocalEntry& local) {
  if (!local.Extra.HasUnicodePath) return std::nullopt;
  return UnicodeText(local.Extra.UnicodePathData, local.Name, local.Header.NameLength);
}

}  // namespace

std::string_view LocalShownName(const LocalEntry& local) {
  const auto unicode = LocalUnicodeName(local);
  return unicode ? *unicode : local.Name;
}

void MakeWalkCentral(const WalkedEntry& walked, CentralEntry& central) {
  const LocalEntry& local = walked.Local;
  central = CentralEntry{};
  central.Position = walked.Position;
  central.End = walked.End;
  central.StoredName = local.Name;
  central.ExtraField = local.ExtraField;
  central.Extra = local.Extra;
  central.CompressedSize = walked.CompressedSize;
  central.UncompressedSize = walked.UncompressedSize;
  central.LocalHeaderOffset = static_cast<uint64_t>(walked.Position);
  central.UnicodeName = LocalUnicodeName(local);
}

void MakeWalkRecord(const WalkedEntry& walked, EntryRecord& entry) {
  const LocalEntry& local = walked.Local;
  const LocalHeader& stored = local.Header;
  CentralHeader& header = entry.Header;
  header = CentralHeader{};
  header.Signature = stored.Signature;
  header.VersionNeeded = stored.VersionNeeded;
  header.Flags = stored.Flags;
  header.Method = stored.Method;
  header.Time = stored.Time;
  header.Date = stored.Date;
  header.Crc32 = walked.Crc32;
  header.CompressedSize = static_cast<uint32_t>(std::min<uint64_t>(walked.CompressedSize, Saturated32));
  header.UncompressedSize = static_cast<uint32_t>(std::min<uint64_t>(walked.UncompressedSize, Saturated32));
  header.NameLength = stored.NameLength;
  header.ExtraLength = stored.ExtraLength;
  header.LocalHeaderOffset = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(walked.Position), Saturated32));
  entry.CompressedSize = walked.CompressedSize;
  entry.UncompressedSize = walked.UncompressedSize;
  entry.LocalHeaderOffset = static_cast<uint64_t>(walked.Position);
  entry.DiskStart = 0;
  entry.CommentKept = 0;
  entry.CommentIsUtf8 = false;

  if (const auto unicode = LocalUnicodeName(local)) {
    entry.Name.Assign(unicode->substr(0, Utf8PrefixLength(*unicode, EntryTextLimit)));
    entry.NameIsUtf8 = true;
  } else {
    const std::string_view kept = local.Name.substr(0, EntryTextLimit);
    const bool cut = local.Name.size() > kept.size();
    const bool utf8 = (stored.Flags & Utf8Flag) != 0 || IsUnmarkedUtf8(kept, cut);
    entry.Name.Assign(utf8 ? kept.substr(0, ShownUtf8Length(kept, cut)) : kept);
    entry.NameIsUtf8 = utf8;
  }
  if (stored.ExtraLength > 0) {
    const std::string_view field = local.ExtraField;
    ExtraSummary& summary = entry.Extra;
    summary.HeaderId = field.size() >= 2 ? Le16At(BytesOf(field), 0) : 0;
    summary.IdName.Assign(ExtraIdName(summary.HeaderId));
    summary.DataSize = field.size() >= 4 ? Le16At(BytesOf(field), 2) : 0;
    summary.DataPos = walked.Position + static_cast<int64_t>(LocalHeaderSize) + stored.NameLength + 4;
  }
}

}  // namespace zipdir
