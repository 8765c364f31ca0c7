// The detail viewer's suites name the one terminal run and the one piped run
// of tests/support in their namespace, beside the fixtures they share.
#pragma once

#include <string>

#include "tests/support/piped_run.h"
#include "tests/support/terminal_run.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {

using testsupport::ArchiveBytes;
using testsupport::KeysPastSummary;
using testsupport::PausePrompt;
using testsupport::PipedResult;
using testsupport::Program;
using testsupport::RowIsBold;
using testsupport::RowIsNotBold;
using testsupport::Rows;
using testsupport::TerminalRun;

inline constexpr const char* Rule54 = "------------------------------------------------------";

// marlune started in directory, keys on its standard input.
inline PipedResult RunPiped(const std::string& directory, const std::string& keys) {
  return testsupport::RunPiped(Program::Marlune, directory, keys);
}

// The former name of KeysPastSummary, for suites written against it.
inline std::string KeysToFirstScreen(const std::string& name = "archive.zip") { return KeysPastSummary(name); }

// One plain entry: a deflated file named name.
testsupport::CentralEntry PlainEntry(const std::string& name);

}  // namespace marlunetest
