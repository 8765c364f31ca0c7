#include "marlune/comment_offer.h"

#include <cstdint>
#include <memory>
#include <string>

#include "front/console.h"
#include "zipdir/archive_comment.h"

namespace marlune {

bool AskYesNo(std::string_view question) {
  front::BrightText();
  std::string prompt(question);
  prompt += " Y/N?";
  front::WriteText(prompt);
  front::NormalText();
  // A key that comes as two codes (0, then its scan code) is taken code by code.
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    uint8_t key = front::ReadKeyNoEcho();
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    answer = static_cast<char>(key);
  }
  front::WriteChar(answer);
  front::WriteLineEnd();
  return answer == 'Y';
}

void OfferArchiveComment() {
  std::unique_ptr<uint8_t[]> buffer;
  uint16_t length = 0;
  if (AskYesNo("This file has a comment!  View the zipfile comment")) {
    zipdir::ReadArchiveComment(buffer, length);
  }
  if (length != 0) {
    // The bytes as stored, as UTF-8 when they are that: shown, never obeyed.
    const zipdir::ArchiveCommentText shown = zipdir::MarkArchiveComment(buffer.get(), length);
    front::WriteOutsideText(std::string_view(reinterpret_cast<const char*>(buffer.get()), shown.Length),
                            front::EncodingByMark(shown.IsUtf8));
    buffer.reset();
  }
  front::WriteLineEnd();
  front::WriteText("-------------- End of comment --------------------");
  front::WriteLineEnd();
}

}  // namespace marlune
