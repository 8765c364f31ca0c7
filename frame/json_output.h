// JSON Lines on standard output: one buffer that records are appended to, and
// one write loop that empties it when it fills and at the end. Beside the
// console, never through it: JSON is data, not a screen.
//
// Every string written is valid UTF-8 that a terminal cannot obey: '"' and '\'
// are escaped, and so, as \uXXXX, are U+0000-U+001F, U+007F-U+009F, U+2028,
// U+2029 and every character of the category Cf (BiDi overrides and isolates,
// zero-width characters, the soft hyphen, U+FEFF); a byte of a UTF-8 text that
// belongs to no valid sequence is U+FFFD.
//
// A record is written field by field:
//   BeginJsonRecord("entry"); JsonNumber("index", 1); ...; EndJsonRecord();
// gives {"type":"entry","index":1,...} and a line feed. Every record type is
// written this way, with the same escaping of every string.
#pragma once

#include <cstdint>
#include <string_view>

namespace frame {

// What the bytes of a string are: UTF-8, or code page 437 (the bytes 0-127 as
// ASCII, the others as their glyphs).
enum class JsonText : uint8_t { Utf8, CodePage437 };

// The routine an I/O stop of the output names.
inline constexpr const char* JsonWriteRoutine = "WriteJson";

// Writes what the buffer holds; a failed write is the I/O stop (zipdir::IoStop)
// with the error number under JsonWriteRoutine.
void FlushJson();
// Drops what the buffer holds, written or not.
void DiscardJson();

void BeginJsonRecord(std::string_view type);  // {"type":"..."
void EndJsonRecord();                         // } and a line feed

// Fields of the object open at the moment.
void JsonNumber(std::string_view name, uint64_t value);
void JsonSigned(std::string_view name, int64_t value);
void JsonBool(std::string_view name, bool value);
void JsonNull(std::string_view name);
void JsonString(std::string_view name, std::string_view text, JsonText encoding = JsonText::Utf8);
// Two lower-case hexadecimal digits per byte.
void JsonHex(std::string_view name, std::string_view bytes);
// "name":{ ... } and "name":[ ... ]; an empty name opens an array's element.
void BeginJsonObject(std::string_view name);
void EndJsonObject();
void BeginJsonArray(std::string_view name);
void EndJsonArray();

// The value alone, for the fields above and for values they do not cover:
// appended as they are, after JsonKey("name").
void JsonKey(std::string_view name);
void AppendJsonString(std::string_view text, JsonText encoding);
void AppendJsonRaw(std::string_view text);

}  // namespace frame
