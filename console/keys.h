// What the bytes that a keyboard sends mean as keys: a character typed in
// UTF-8, the keys of their own bytes (Enter, Backspace, Esc, the break and the
// suspend key), keys that a terminal sends as escape sequences or with an ESC
// before them (Alt), and the PC scan codes that the console gives for them
// (after a 0, as a PC keyboard does). Nothing here reads or waits: the
// keyboard (console/keyboard.h) hands the bytes it holds to DecodeKey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// What a keystroke is. Only a key's own byte makes Enter, Backspace, Esc, the
// break or the suspend key: a typed character never does, whatever its code
// page 437 code.
enum class KeyKind : uint8_t {
  None,              // the bytes hold no whole key yet
  Character,         // a typed character: Bytes hold it (ASCII, a UTF-8
                     // sequence, or a byte of no valid sequence)
  Control,           // a control byte of no key below (Ctrl-A, Tab, ...)
  Enter,             // 13 or 10
  Backspace,         // 127 or 8
  Escape,            // ESC alone
  WithoutCharacter,  // cursor, function and Alt keys: Code is the scan code
  Break,             // Ctrl-C's byte
  Suspend,           // Ctrl-Z's byte
};

// The code of a typed character that code page 437 lacks, or whose code is a
// control code: its block.
inline constexpr uint8_t CharacterWithoutCode = 254;

struct Key {
  KeyKind Kind = KeyKind::None;
  // The code ReadKeyNoEcho gives: a character's code (never 8, 10, 13 or 27
  // for a character of more than one byte), a control byte itself, 13 or 10
  // for Enter, 8 for Backspace, 27 for Esc, 3 and 26 for the break and the
  // suspend key; the scan code of a key without a character.
  uint8_t Code = 0;
  char Bytes[4] = {};  // a character's bytes as typed
  uint8_t Length = 0;
  std::string_view Text() const { return {Bytes, Length}; }
};

// A key and the bytes of input it takes.
struct KeyDecoding {
  Key Decoded;
  std::size_t Taken = 0;  // 0 with KeyKind::None
};

// The key that input (not empty) begins with. complete: no more bytes will
// come in time (the wait for the rest of a sequence ran out, or the input
// ended), so a sequence or character cut at the end is taken as it stands;
// otherwise a cut one gives KeyKind::None. A UTF-8 character is one key; ESC
// and a byte that begins a key sequence ("[" or "O") is that key; ESC and
// another byte from 32 up is Alt with that key (its character taken whole);
// ESC and a control byte is Esc alone.
KeyDecoding DecodeKey(std::string_view input, bool complete);

// How far the bytes after an ESC go towards a key sequence.
enum class SequenceState {
  Incomplete,  // a sequence has begun; more bytes are needed
  Complete,    // the last byte ended the sequence
  Invalid,     // the last byte cannot belong here: not a sequence (after ESC
               // alone) or a broken one; that byte is not part of it
};

// afterEscape: the bytes after ESC read so far. Sequences are CSI ("[",
// parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte 0x40-0x7E), the
// Linux console's "[[" and one letter, and SS3 ("O", parameters, final byte).
SequenceState ClassifySequence(std::string_view afterEscape);

// The scan code for a complete sequence (bytes after ESC), 0 when it is not a
// known key. Modifier parameters (Shift, Ctrl, Alt) are ignored.
uint8_t ScanCodeForSequence(std::string_view afterEscape);

// The PC's scan code for Alt with the key that types byte (Alt-A 30, Alt-Q 16,
// Alt-Z 44, Alt-1 120, Alt-Backspace 14, ...), 0 where the PC has none.
uint8_t AltScanCode(uint8_t byte);

}  // namespace console
