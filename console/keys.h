// Keys that a terminal sends as escape sequences or with an ESC before them
// (Alt), and the PC scan codes that the console gives for them (after a 0, as a
// PC keyboard does).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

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
