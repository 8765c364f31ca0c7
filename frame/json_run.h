// The run of --json: the archive's directory as JSON Lines on standard output,
// without the console. No banner, pause or prompt, no key read, the terminal's
// modes untouched, so it runs with standard input closed.
#pragma once

#include <string>

namespace frame {

// Opens archive, finds its end records, writes the archive record, an entry
// record per central header and the end record, and returns the exit status:
// the listing viewer's for both programs (0, 1, 2, 3, or the I/O error
// number). An I/O stop in the reader still ends the output with the archive
// record (as far as it was read) and an end record, and its message goes to
// standard error as well; a failed write of the output is reported there only.
int RunJsonListing(const std::string& archive);

}  // namespace frame
