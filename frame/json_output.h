// JSON Lines: a writer's buffer that records are appended to, emptied into
// its sink (standard output, or the ordered output of a run of several
// archives) when it fills and at the end. Beside the console, never through
// it: JSON is data, not a screen.
//
// Every string written is valid UTF-8 that a terminal cannot obey: '"' and '\'
// are escaped, and so, as \uXXXX, are U+0000-U+001F, U+007F-U+009F, U+2028,
// U+2029 and every character of the category Cf (BiDi overrides and isolates,
// zero-width characters, the soft hyphen, U+FEFF); a byte of a UTF-8 text that
// belongs to no valid sequence is U+FFFD.
//
// A record is written field by field:
//   BeginJsonRecord(out, "entry"); JsonNumber(out, "index", 1); ...; EndJsonRecord(out);
// gives {"type":"entry","index":1,...} and a line feed. Every record type is
// written this way, with the same escaping of every string.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace frame {

// Where a writer's bytes go: Deliver(Context, bytes) returns 0, or the error
// number of the write that failed. Without Deliver, standard output.
struct JsonSink {
  int (*Deliver)(void* context, std::string_view bytes) = nullptr;
  void* Context = nullptr;
};

struct JsonWriter {
  explicit JsonWriter(JsonSink sink = {});

  JsonSink Sink;
  std::unique_ptr<char[]> Buffer;  // JsonBufferSize bytes
  std::size_t Used = 0;
  // The next field is the first of its object or array: no comma before it.
  bool AfterOpen = true;
  // When not 0, every record carries "archive": this number right after its type.
  uint64_t ArchiveNumber = 0;
};

inline constexpr std::size_t JsonBufferSize = 256 * 1024;

// What the bytes of a string are: UTF-8, or code page 437 (the bytes 0-127 as
// ASCII, the others as their glyphs).
enum class JsonText : uint8_t { Utf8, CodePage437 };

// The routine an I/O stop of the output names.
inline constexpr const char* JsonWriteRoutine = "WriteJson";

// Writes what the buffer holds to the sink; a failed write is the I/O stop
// (zipdir::IoStop) with the error number under JsonWriteRoutine.
void FlushJson(JsonWriter& out);
// Drops what the buffer holds, written or not.
void DiscardJson(JsonWriter& out);

void BeginJsonRecord(JsonWriter& out, std::string_view type);  // {"type":"..."
void EndJsonRecord(JsonWriter& out);                           // } and a line feed

// Fields of the object open at the moment.
void JsonNumber(JsonWriter& out, std::string_view name, uint64_t value);
void JsonSigned(JsonWriter& out, std::string_view name, int64_t value);
void JsonBool(JsonWriter& out, std::string_view name, bool value);
void JsonNull(JsonWriter& out, std::string_view name);
void JsonString(JsonWriter& out, std::string_view name, std::string_view text, JsonText encoding = JsonText::Utf8);
// Two lower-case hexadecimal digits per byte.
void JsonHex(JsonWriter& out, std::string_view name, std::string_view bytes);
// "name":{ ... } and "name":[ ... ]; an empty name opens an array's element.
void BeginJsonObject(JsonWriter& out, std::string_view name);
void EndJsonObject(JsonWriter& out);
void BeginJsonArray(JsonWriter& out, std::string_view name);
void EndJsonArray(JsonWriter& out);

// The value alone, for the fields above and for values they do not cover:
// appended as they are, after JsonKey(out, "name").
void JsonKey(JsonWriter& out, std::string_view name);
void AppendJsonString(JsonWriter& out, std::string_view text, JsonText encoding);
void AppendJsonHex(JsonWriter& out, std::string_view bytes);
void AppendJsonRaw(JsonWriter& out, std::string_view text);

// A record whose keys are known is written as its constant text with the
// values put in between, straight into the buffer: JsonRoom makes room for
// room bytes (at most JsonRoomLimit) and returns where they go, the JsonPut
// functions write there without looking at the room, and JsonPutEnd says
// where they ended. Strings of any length go between a JsonPutEnd and the
// next JsonRoom, through AppendJsonString and AppendJsonHex. Such a record
// writes its own braces and commas, and the "archive" field after its type
// where the writer's ArchiveNumber is set: the fields above see it as a whole.
inline constexpr std::size_t JsonRoomLimit = 4096;
char* JsonRoom(JsonWriter& out, std::size_t room);
void JsonPutEnd(JsonWriter& out, const char* end);
// The text of a string literal, its length known where it is written.
template <std::size_t Size>
char* JsonPutLiteral(char* out, const char (&text)[Size]) {
  __builtin_memcpy(out, text, Size - 1);
  return out + Size - 1;
}
// Up to 20 digits; the one and two digits of most fields of an entry without
// a call.
inline char* JsonPutNumber(char* out, uint64_t value) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  // The digits' count, then two digits at a time from the right: written
  // here, in line at every field, where a call of the library's to_chars
  // cost the entry record a fifth of its time.
  static constexpr uint64_t Powers[] = {1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
                                        1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
                                        10000000000000ULL, 100000000000000ULL, 1000000000000000ULL,
                                        10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
                                        10000000000000000000ULL};
  static constexpr char Pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::size_t digits = 3;
  while (digits < 20 && value >= Powers[digits - 3]) ++digits;
  char* const end = out + digits;
  char* at = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    at -= 2;
    at[0] = Pairs[pair];
    at[1] = Pairs[pair + 1];
  }
  if (value >= 10) {
    at[-2] = Pairs[value * 2];
    at[-1] = Pairs[value * 2 + 1];
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace frame
