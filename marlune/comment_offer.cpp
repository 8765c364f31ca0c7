#include "marlune/comment_offer.h"

#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "zipdir/archive_comment.h"

namespace marlune {

bool AskYesNo(std::string_view question, bool answeredYes) {
  console::BrightText();
  std::string prompt(question);
  prompt += " Y/N?";
  console::WriteText(prompt);
  console::NormalText();
  // A key that comes as two codes (0, then its scan code) is taken code by code.
  char answer = answeredYes ? 'Y' : 0;
  while (answer != 'Y' && answer != 'N') {
    uint8_t key = console::ReadKeyNoEcho();
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    answer = static_cast<char>(key);
  }
  console::WriteChar(answer);
  console::WriteLineEnd();
  return answer == 'Y';
}

void OfferArchiveComment(zipdir::Archive& archive, bool answeredYes) {
  std::unique_ptr<uint8_t[]> buffer;
  uint16_t length = 0;
  if (AskYesNo("This file has a comment!  View the zipfile comment", answeredYes)) {
    zipdir::ReadArchiveComment(archive, buffer, length);
  }
  if (length != 0) {
    // The bytes as stored, as UTF-8 when they are that: shown, never obeyed.
    const zipdir::ArchiveCommentText shown = zipdir::MarkArchiveComment(archive, buffer.get(), length);
    console::WriteOutsideText(std::string_view(reinterpret_cast<const char*>(buffer.get()), shown.Length),
                            console::EncodingByMark(shown.IsUtf8));
    buffer.reset();
  }
  console::WriteLineEnd();
  console::WriteText("-------------- End of comment --------------------");
  console::WriteLineEnd();
}

}  // namespace marlune
