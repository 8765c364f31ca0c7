/*
 * Applies one key at a time to a line kept as text and a byte count per character; both change
 * together, so the counts sum to the text's size.
 */
#include "console/line_editing.h"

namespace console {

LineEdit EditLine(LineEditing& editing, const Key& key) {
  switch (key.Kind) {
    case KeyKind::Enter:
      return LineEdit::Ended;
    case KeyKind::Escape:
      editing.Line.clear();
      editing.Lengths.clear();
      return LineEdit::Erased;
    case KeyKind::Backspace:
      if (editing.Lengths.empty()) return LineEdit::Ignored;
      // After "aé" the counts are 1 and 2, so erasing from 3 - 2 leaves "a".
      editing.Line.erase(editing.Line.size() - editing.Lengths.back());
      editing.Lengths.pop_back();
      return LineEdit::Erased;
    case KeyKind::Character:
      // With 4 of 5 bytes used, a two-byte character would make 6 and is refused.
      if (editing.Lengths.size() >= LongestLine || editing.Line.size() + key.Length > editing.Capacity)
        return LineEdit::Ignored;
      editing.Line += key.Text();
      editing.Lengths.push_back(key.Length);
      return LineEdit::Appended;
    default:
      return LineEdit::Ignored;
  }
}

}  // namespace console
