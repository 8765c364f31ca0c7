// The viewers' suites (frame, velnor) name the one terminal run and the one
// piped run of tests/support in their namespace.
#pragma once

#include <string>

#include "tests/support/piped_run.h"
#include "tests/support/terminal_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {

using testsupport::AttributeBefore;
using testsupport::BoldText;
using testsupport::BothPrograms;
using testsupport::KeysPastSummary;
using testsupport::NameOf;
using testsupport::NamePrompt;
using testsupport::PathOf;
using testsupport::Pause;
using testsupport::PausePrompt;
using testsupport::PipedResult;
using testsupport::Program;
using testsupport::ReachPause;
using testsupport::ReadWholeFile;
using testsupport::RowIsBold;
using testsupport::RowIsNotBold;
using testsupport::Rows;
using testsupport::RunPiped;
using testsupport::RunPipedWithArguments;
using testsupport::TerminalRun;
using testsupport::User;

// The former name of KeysPastSummary, for suites written against it.
inline std::string ListingKeys(const std::string& name = "archive.zip") { return KeysPastSummary(name); }

}  // namespace viewertest
