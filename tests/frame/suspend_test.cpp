// Ctrl-Z at a pause of each viewer, in a terminal: under a shell with job
// control it stops the program with the terminal restored, and after fg the
// screen is back and the pause still waits; where the program cannot be
// stopped (the harness starts it in a session of its own, so its process
// group is orphaned) it is a key like any other and continues the pause.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_session.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::TempFile;
using testsupport::TerminalSession;

TEST(Suspend, CtrlZContinuesThePauseWhereTheProgramCannotBeStopped) {
  TempFile file(testsupport::OneEntryArchive());
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    TerminalRun run(which, file.Directory);
    ASSERT_TRUE(run.AtBanner());
    run.Session.SendKeys("\x1a");
    ASSERT_TRUE(run.Session.WaitForText(" Enter the zipped file:")) << run.Session.ScreenText();
    EXPECT_EQ(run.Session.WaitForExit(100), -1);
  }
}

TEST(Suspend, CtrlZStopsTheProgramUnderJobControl) {
  TempFile file(testsupport::OneEntryArchive());
  const std::string shell =
      "set -m; \"$0\"; echo \"stopped $?\"; read answer; fg >/dev/null; echo \"ended $?\"; read answer";
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    TerminalSession session("/bin/sh", {"-c", shell, PathOf(which)}, 25, 80, file.Directory);
    ASSERT_TRUE(session.WaitForText(PausePrompt));
    session.Settle(30);
    const std::string banner = session.ScreenText();
    session.SendKeys("\x1a");
    ASSERT_TRUE(session.WaitForText("stopped 148")) << session.ScreenText();
    EXPECT_EQ(session.TerminalModes(), session.InitialModes());
    session.SendKeys("\r");
    // Resumed: the banner drawn anew, and the pause waits for its key.
    ASSERT_TRUE(session.WaitForText(PausePrompt));
    session.Settle(150);
    EXPECT_EQ(session.ScreenText(), banner);
    session.SendKeys(" ");
    ASSERT_TRUE(session.WaitForText(" Enter the zipped file:")) << session.ScreenText();
    session.Settle(30);
    session.SendKeys("\r");
    ASSERT_TRUE(session.WaitForText("ended ")) << session.ScreenText();
    EXPECT_EQ(session.TerminalModes(), session.InitialModes());
    session.SendKeys("\r");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace viewertest
