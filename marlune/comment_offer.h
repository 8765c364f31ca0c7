// The offer to show the beginning of the archive comment, made after the
// summary screen when the end record declares a comment.
#pragma once

#include <string_view>

#include "zipdir/archive.h"

namespace marlune {

// Writes the question bright with " Y/N?" after it, then waits for y or n (in
// either case), dropping every other key silently; echoes the letter in upper
// case and ends the line. True for "Y". With answeredYes no key is read: the
// answer is Y.
bool AskYesNo(std::string_view question, bool answeredYes = false);

// Asks whether to show the comment (answered yes without a key read with
// answeredYes); on "Y" prints its first bytes as stored. Ends with the
// closing line whatever the answer.
void OfferArchiveComment(zipdir::Archive& archive, bool answeredYes = false);

}  // namespace marlune
