// The JSON output: a buffer of 256 KiB, the fields formatted straight into it
// (numbers with std::to_chars, strings escaped run by run), and one write loop.
#include "frame/json_output.h"

#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/code_page_437.h"
#include "frame/endings.h"
#include "zipdir/io_stop.h"

namespace frame {

namespace {

constexpr std::size_t BufferSize = JsonBufferSize;

// A string is escaped in pieces of this many bytes; one byte gives at most 6
// bytes of JSON (\u0001), a sequence that a piece's end cuts at most 3 more.
constexpr std::size_t PieceSize = 4096;

void Ensure(JsonWriter& out, std::size_t room) {
  if (BufferSize - out.Used < room) FlushJson(out);
}

void Put(JsonWriter& out, char character) { out.Buffer[out.Used++] = character; }

void Put(JsonWriter& out, std::string_view text) {
  std::memcpy(out.Buffer.get() + out.Used, text.data(), text.size());
  out.Used += text.size();
}

constexpr char LowerHex[] = "0123456789abcdef";

// The two lower-case hexadecimal digits of each byte: one look-up a byte.
constexpr std::array<std::array<char, 2>, 256> HexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {LowerHex[byte >> 4], LowerHex[byte & 0xF]};
  return pairs;
}();

// What a byte needs in a string: nothing, an escape, or decoding (above 127).
enum ByteKind : uint8_t { Plain, Escape, Decode };

constexpr std::array<uint8_t, 256> MakeByteKinds() {
  std::array<uint8_t, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte == '"' || byte == '\\' || byte == 0x7F) {
      kinds[byte] = Escape;
    } else if (byte >= 0x80) {
      kinds[byte] = Decode;
    } else {
      kinds[byte] = Plain;
    }
  }
  return kinds;
}

constexpr std::array<uint8_t, 256> ByteKinds = MakeByteKinds();

char* PutUnitEscape(char* out, uint32_t unit) {
  out[0] = '\\';
  out[1] = 'u';
  out[2] = LowerHex[(unit >> 12) & 0xF];
  out[3] = LowerHex[(unit >> 8) & 0xF];
  out[4] = LowerHex[(unit >> 4) & 0xF];
  out[5] = LowerHex[unit & 0xF];
  return out + 6;
}

// \uXXXX, or the surrogate pair of a character above U+FFFF.
char* PutCharacterEscape(char* out, uint32_t character) {
  if (character < 0x10000) return PutUnitEscape(out, character);
  const uint32_t offset = character - 0x10000;
  out = PutUnitEscape(out, 0xD800 + (offset >> 10));
  return PutUnitEscape(out, 0xDC00 + (offset & 0x3FF));
}

char* PutByteEscape(char* out, uint8_t byte) {
  if (byte == '"' || byte == '\\') {
    out[0] = '\\';
    out[1] = static_cast<char>(byte);
    return out + 2;
  }
  return PutUnitEscape(out, byte);
}

// Characters a terminal acts on or that disguise the text around them.
bool EscapedCharacter(int32_t character) {
  return character <= 0x9F || character == 0x2028 || character == 0x2029 ||
         utf8proc_category(character) == UTF8PROC_CATEGORY_CF;
}

struct Glyph {
  uint8_t Length;
  char Bytes[3];
};

// The UTF-8 of the code page 437 glyphs of the bytes 128-255.
const std::array<Glyph, 128>& HighGlyphs() {
  static const std::array<Glyph, 128> glyphs = [] {
    std::array<Glyph, 128> table{};
    for (int byte = 128; byte < 256; ++byte) {
      const std::string_view utf8 = console::GlyphUtf8(static_cast<uint8_t>(byte));
      Glyph& glyph = table[byte - 128];
      glyph.Length = static_cast<uint8_t>(utf8.size());
      std::memcpy(glyph.Bytes, utf8.data(), utf8.size());
    }
    return table;
  }();
  return glyphs;
}

// One byte above 127 and what follows it: the character it begins, escaped
// where it must be, or U+FFFD for a byte of no valid sequence. Returns the
// bytes taken.
std::size_t PutDecoded(char*& out, const uint8_t* at, const uint8_t* end, JsonText encoding) {
  if (encoding == JsonText::CodePage437) {
    const Glyph& glyph = HighGlyphs()[*at - 128];
    std::memcpy(out, glyph.Bytes, 3);
    out += glyph.Length;
    return 1;
  }
  utf8proc_int32_t character = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(at, end - at, &character);
  if (length <= 0) {
    std::memcpy(out, "\xEF\xBF\xBD", 3);
    out += 3;
    return 1;
  }
  if (EscapedCharacter(character)) {
    out = PutCharacterEscape(out, static_cast<uint32_t>(character));
  } else {
    std::memcpy(out, at, static_cast<std::size_t>(length));
    out += length;
  }
  return static_cast<std::size_t>(length);
}

// Copies the bytes from at that need nothing, 16 at a time while a whole
// block of 16 before pieceEnd does (SSE2, which every x86-64 processor has;
// as signed bytes, a byte that needs nothing is above 0x1F and below 0x7F, and
// neither '"' nor '\\'), and moves at and out past them. Each block is stored
// whole before it is looked at: the piece has room for it.
void PutPlainBlocks(const uint8_t*& at, const uint8_t* pieceEnd, char*& out) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x20), above = _mm_set1_epi8(0x7E);
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  while (pieceEnd - at >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(block, below), _mm_cmpgt_epi8(block, above)),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) {
      const auto plain = static_cast<std::ptrdiff_t>(__builtin_ctz(mask));
      at += plain;
      out += plain;
      return;
    }
    at += 16;
    out += 16;
  }
#else
  (void)at;
  (void)pieceEnd;
  (void)out;
#endif
}

// Escapes the bytes from at up to at least pieceEnd (a character that
// crosses it is taken whole) into the buffer, which has room for them.
const uint8_t* PutPiece(JsonWriter& writer, const uint8_t* at, const uint8_t* pieceEnd, const uint8_t* end,
                        JsonText encoding) {
  char* out = writer.Buffer.get() + writer.Used;
  while (at < pieceEnd) {
    PutPlainBlocks(at, pieceEnd, out);
    const uint8_t* run = at;
    while (at < pieceEnd && ByteKinds[*at] == Plain) ++at;
    std::memcpy(out, run, static_cast<std::size_t>(at - run));
    out += at - run;
    if (at >= pieceEnd) break;
    if (ByteKinds[*at] == Escape) {
      out = PutByteEscape(out, *at++);
    } else {
      at += PutDecoded(out, at, end, encoding);
    }
  }
  writer.Used = static_cast<std::size_t>(out - writer.Buffer.get());
  return at;
}

void PutNumber(JsonWriter& out, uint64_t value) {
  char* const buffer = out.Buffer.get();
  const auto result = std::to_chars(buffer + out.Used, buffer + BufferSize, value);
  out.Used = static_cast<std::size_t>(result.ptr - buffer);
}

int WriteToStandardOutput(void*, std::string_view bytes) { return WriteStandardOutput(bytes); }

}  // namespace

JsonWriter::JsonWriter(JsonSink sink) : Sink(sink), Buffer(new char[JsonBufferSize]) {
  if (Sink.Deliver == nullptr) Sink.Deliver = WriteToStandardOutput;
}

void FlushJson(JsonWriter& out) {
  const int error = out.Sink.Deliver(out.Sink.Context, std::string_view(out.Buffer.get(), out.Used));
  out.Used = 0;
  if (error != 0) zipdir::RaiseIoStop(error, JsonWriteRoutine);
}

void DiscardJson(JsonWriter& out) {
  out.Used = 0;
  out.AfterOpen = true;
}

void JsonKey(JsonWriter& out, std::string_view name) {
  Ensure(out, name.size() + 4);
  if (!out.AfterOpen) Put(out, ',');
  out.AfterOpen = false;
  if (name.empty()) return;
  Put(out, '"');
  Put(out, name);
  Put(out, '"');
  Put(out, ':');
}

void AppendJsonRaw(JsonWriter& out, std::string_view text) {
  while (!text.empty()) {
    Ensure(out, 1);
    const std::size_t part = std::min(text.size(), BufferSize - out.Used);
    Put(out, text.substr(0, part));
    text.remove_prefix(part);
  }
}

void AppendJsonString(JsonWriter& out, std::string_view text, JsonText encoding) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  Ensure(out, 2 + std::min(text.size(), PieceSize) * 6 + 32);
  Put(out, '"');
  while (at < end) {
    Ensure(out, std::min(static_cast<std::size_t>(end - at), PieceSize) * 6 + 32);
    const uint8_t* pieceEnd = end - at > static_cast<std::ptrdiff_t>(PieceSize) ? at + PieceSize : end;
    at = PutPiece(out, at, pieceEnd, end, encoding);
  }
  Ensure(out, 1);
  Put(out, '"');
}

void BeginJsonRecord(JsonWriter& out, std::string_view type) {
  Ensure(out, type.size() + 12);
  Put(out, "{\"type\":");
  out.AfterOpen = false;
  AppendJsonString(out, type, JsonText::Utf8);
  if (out.ArchiveNumber != 0) JsonNumber(out, "archive", out.ArchiveNumber);
}

void EndJsonRecord(JsonWriter& out) {
  Ensure(out, 2);
  Put(out, '}');
  Put(out, '\n');
  out.AfterOpen = true;
}

void JsonNumber(JsonWriter& out, std::string_view name, uint64_t value) {
  JsonKey(out, name);
  Ensure(out, 24);
  PutNumber(out, value);
}

void JsonSigned(JsonWriter& out, std::string_view name, int64_t value) {
  JsonKey(out, name);
  Ensure(out, 24);
  char* const buffer = out.Buffer.get();
  const auto result = std::to_chars(buffer + out.Used, buffer + BufferSize, value);
  out.Used = static_cast<std::size_t>(result.ptr - buffer);
}

void JsonBool(JsonWriter& out, std::string_view name, bool value) {
  JsonKey(out, name);
  Ensure(out, 5);
  Put(out, value ? std::string_view("true") : std::string_view("false"));
}

void JsonNull(JsonWriter& out, std::string_view name) {
  JsonKey(out, name);
  Ensure(out, 4);
  Put(out, "null");
}

void JsonString(JsonWriter& out, std::string_view name, std::string_view text, JsonText encoding) {
  JsonKey(out, name);
  AppendJsonString(out, text, encoding);
}

char* JsonRoom(JsonWriter& out, std::size_t room) {
  Ensure(out, room);
  return out.Buffer.get() + out.Used;
}

void JsonPutEnd(JsonWriter& out, const char* end) { out.Used = static_cast<std::size_t>(end - out.Buffer.get()); }

void JsonHex(JsonWriter& out, std::string_view name, std::string_view bytes) {
  JsonKey(out, name);
  AppendJsonHex(out, bytes);
}

void AppendJsonHex(JsonWriter& out, std::string_view bytes) {
  Ensure(out, 1);
  Put(out, '"');
  while (!bytes.empty()) {
    Ensure(out, 2);
    const std::size_t part = std::min(bytes.size(), (BufferSize - out.Used) / 2);
    char* digits = out.Buffer.get() + out.Used;
    for (std::size_t k = 0; k < part; ++k) {
      std::memcpy(digits + 2 * k, HexPairs[static_cast<uint8_t>(bytes[k])].data(), 2);
    }
    out.Used += 2 * part;
    bytes.remove_prefix(part);
  }
  Ensure(out, 1);
  Put(out, '"');
}

void BeginJsonObject(JsonWriter& out, std::string_view name) {
  JsonKey(out, name);
  Ensure(out, 1);
  Put(out, '{');
  out.AfterOpen = true;
}

void EndJsonObject(JsonWriter& out) {
  Ensure(out, 1);
  Put(out, '}');
  out.AfterOpen = false;
}

void BeginJsonArray(JsonWriter& out, std::string_view name) {
  JsonKey(out, name);
  Ensure(out, 1);
  Put(out, '[');
  out.AfterOpen = true;
}

void EndJsonArray(JsonWriter& out) {
  Ensure(out, 1);
  Put(out, ']');
  out.AfterOpen = false;
}

}  // namespace frame
