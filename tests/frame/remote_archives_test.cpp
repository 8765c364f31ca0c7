// Archives where they are, end to end: both programs over URLs of the test
// server on 127.0.0.1 (named, typed at the prompt, listed in --files-from),
// each server fault with its message and status 69, TLS with a certificate
// made at test time, a URL's password never shown, and members read in place
// (stored, compressed, not a ZIP, two levels, over a URL), with --check
// --recurse; piped, with --json, and in a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/range_server.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"
#include "zipdir/http_ranges.h"

namespace viewertest {
namespace {

using testsupport::ClearNetworkEnvironment;
using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::RangeServer;
using testsupport::RangeServerOptions;
using testsupport::StoredMember;
using testsupport::TempFile;
using zipdir::HttpError;
using zipdir::HttpErrorText;

std::string InnerArchive() {
  return MemberArchive({StoredMember("hello.txt", "hello\n"), StoredMember("world.txt", "world\n")});
}

Member DeflatedMember(const std::string& name, const std::string& data) {
  Member member = StoredMember(name, data);
  member.Central.Method = member.Local.Method = 8;
  return member;
}

// An inner archive whose first local header tells another CRC than its
// central header: its --check finds an error.
std::string DamagedInner() {
  std::string bytes = InnerArchive();
  bytes[14] = static_cast<char>(bytes[14] ^ 0x55);
  return bytes;
}

// readme.txt; inner.zip, stored; packed.zip, deflated; plain.bin, stored and
// no ZIP; two.zip, stored, holding inner.zip; and a padding member, so that
// the file is longer than the tail the opening fetches.
std::string OuterArchive(const std::string& inner = InnerArchive()) {
  const std::string two = MemberArchive({StoredMember("inner.zip", inner)});
  return MemberArchive({StoredMember("readme.txt", "not an archive"), StoredMember("inner.zip", inner),
                        DeflatedMember("packed.zip", inner), StoredMember("plain.bin", "plain bytes, no ZIP"),
                        StoredMember("two.zip", two), StoredMember("padding.bin", std::string(200 * 1024, 'p'))});
}

class RemoteArchives : public testing::Test {
 protected:
  virtual bool NeedsTls() const { return false; }

  void SetUp() override {
    ClearNetworkEnvironment();
    const std::string missing = testsupport::MissingServerTools(NeedsTls());
    if (!missing.empty()) GTEST_SKIP() << missing;
    RangeServerOptions options;
    options.Tls = NeedsTls();
    Server = std::make_unique<RangeServer>(options);
    ASSERT_TRUE(Server->Running);
    Server->AddFile("outer.zip", OuterArchive());
    Server->AddFile("damaged.zip", OuterArchive(DamagedInner()));
  }
  void TearDown() override { ClearNetworkEnvironment(); }

  // The URL of path with a user and password in it.
  std::string SecretUrl(const std::string& path) const {
    std::string url = Server->Url(path);
    url.insert(url.find("://") + 3, "user:secret@");
    return url;
  }

  PipedResult Json(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "--json");
    return RunPiped(PathOf(Program::Velnor), arguments, "");
  }

  std::unique_ptr<RangeServer> Server;
};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(RemoteArchives, BothProgramsListAUrlWithoutShowingItsPassword) {
  const std::string url = SecretUrl("/outer.zip");
  for (const Program program : BothPrograms) {
    SCOPED_TRACE(NameOf(program));
    const PipedResult run = RunPipedWithArguments(program, "", std::string(12, ' '), {url});
    EXPECT_EQ(run.ExitStatus, program == Program::Velnor ? 0 : 1) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("user@127.0.0.1"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("inner.zip"), std::string::npos);
    EXPECT_EQ(run.Output.find("secret"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors.find("secret"), std::string::npos) << run.Errors;
  }
}

TEST_F(RemoteArchives, JsonTellsWhatTheRunCost) {
  const PipedResult run = Json({SecretUrl("/outer.zip")});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Output.find("secret"), std::string::npos);
  EXPECT_NE(run.Output.find("\"path\":\"http://user@127.0.0.1:"), std::string::npos) << run.Output;
  // The tail of the opening holds the end records and the directory: one request.
  EXPECT_NE(run.Output.find("\"message\":\"End of demo.. no errors\",\"requests\":1,\"bytes_fetched\":"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find(",\"insecure\":false}"), std::string::npos);
  // A local file's end record has none of them.
  const TempFile local(OuterArchive());
  const PipedResult plain = Json({local.Path});
  EXPECT_EQ(plain.Output.find("\"requests\""), std::string::npos);
}

TEST_F(RemoteArchives, UrlsComeFromListsAndThePrompt) {
  const TempFile list(Server->Url("/outer.zip") + "\n" + Server->Url("/outer.zip!/inner.zip") + "\n", "list.txt");
  const PipedResult run = Json({"--files-from", list.Path});
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(Count(run.Output, "\"type\":\"end\",\"archive\""), 2) << run.Output;
  EXPECT_NE(run.Output.find("outer.zip!/inner.zip\""), std::string::npos);

  TerminalRun typed(Program::Velnor, "");
  ASSERT_TRUE(typed.AtSummaryPause(Server->Url("/outer.zip!/two.zip!/inner.zip")));
  EXPECT_NE(typed.Session.ScreenText().find("In the outer archive at :"), std::string::npos)
      << typed.Session.ScreenText();
  EXPECT_NE(typed.Session.ScreenText().find("Total number of entries : 2"), std::string::npos);
}

// Each fault of the server: its sentence, status 69, nothing listed.
TEST_F(RemoteArchives, EachServerFaultHasItsMessageAndStatus69) {
  struct Fault {
    std::string Query;
    HttpError Error;
    std::vector<std::string> Options;
  };
  const std::vector<Fault> faults = {
      {"?fault=404", HttpError::NotFound, {}},
      {"?fault=403", HttpError::Forbidden, {}},
      {"?fault=500", HttpError::ServerError, {}},
      {"?fault=503", HttpError::ServerError, {}},
      {"?fault=no-ranges", HttpError::NoRangeSupport, {}},
      // The directory lies in the opening's tail; the local headers of
      // --check before it are the later requests that meet the fault.
      {"?fault=change&after=1", HttpError::Changed, {"--check"}},
      {"?fault=short&after=1", HttpError::ShortResponse, {"--check"}},
      {"?fault=long&after=1", HttpError::LongResponse, {"--check"}},
      {"?fault=endless&after=1", HttpError::LongResponse, {"--check"}},
      {"?fault=bad-content-range&after=1", HttpError::BadContentRange, {"--check"}},
      {"?fault=gzip", HttpError::EncodedResponse, {}},
      {"?fault=redirect-loop", HttpError::TooManyRedirects, {}},
      {"?fault=stall-body&after=1", HttpError::Stalled, {"--check", "--stall-timeout", "1"}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.Query);
    std::vector<std::string> arguments = fault.Options;
    arguments.push_back(SecretUrl("/outer.zip" + fault.Query));
    const PipedResult run = Json(arguments);
    EXPECT_EQ(run.ExitStatus, 69) << run.Output << run.Errors;
    const std::string message = std::string("The archive could not be fetched: ") + HttpErrorText(fault.Error);
    EXPECT_NE(run.Output.find("\"status\":69,\"outcome\":\"unavailable\",\"message\":\"" + message),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("\"type\":\"finding\""), std::string::npos);
    EXPECT_EQ(run.Output.find("secret"), std::string::npos);
    EXPECT_EQ(run.Errors.find("secret"), std::string::npos);
  }
  // On the screens, a fetch that fails under the checks' reads ends the run
  // where the outcome's message stands.
  for (const Program program : BothPrograms) {
    const PipedResult screens = RunPipedWithArguments(program, "", std::string(12, ' '),
                                                      {"--check", SecretUrl("/outer.zip?fault=short&after=1&for=" +
                                                                            std::string(NameOf(program)))});
    EXPECT_EQ(screens.ExitStatus, 69) << NameOf(program) << screens.Output;
    // The line wraps at 80 columns: its start.
    EXPECT_NE(screens.Output.find("The archive could not be fetched: the server sent fewer bytes"), std::string::npos)
        << screens.Output;
    EXPECT_EQ(screens.Output.find("secret"), std::string::npos);
  }
  // A host that is not there, and the screens' message.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/a.zip";
  const PipedResult run = RunPipedWithArguments(Program::Velnor, "", " ", {nowhere});
  EXPECT_EQ(run.ExitStatus, 69);
  EXPECT_NE(run.Output.find(std::string("The archive could not be fetched: ") +
                            HttpErrorText(HttpError::CannotConnect)),
            std::string::npos)
      << run.Output;
}

TEST_F(RemoteArchives, TimeoutsComeFromOptionsAndTheEnvironment) {
  setenv("MARLUNE_STALL_TIMEOUT", "1", 1);
  const PipedResult run = Json({Server->Url("/outer.zip?fault=stall")});
  EXPECT_EQ(run.ExitStatus, 69);
  EXPECT_NE(run.Output.find(HttpErrorText(HttpError::Stalled)), std::string::npos) << run.Output;
  setenv("MARLUNE_STALL_TIMEOUT", "soon", 1);
  EXPECT_EQ(Json({Server->Url("/outer.zip")}).ExitStatus, 64);
  unsetenv("MARLUNE_STALL_TIMEOUT");
  for (const char* wrong : {"0", "-1", "x", "90000"}) {
    EXPECT_EQ(Json({"--connect-timeout", wrong, Server->Url("/outer.zip")}).ExitStatus, 64) << wrong;
  }
}

struct MemberCase {
  std::string Name;
  int Status;
  std::string Text;  // in the output
};

TEST_F(RemoteArchives, MembersAreReadInPlaceOverUrlsAndFiles) {
  const TempFile local(OuterArchive(), "outer.zip");
  const std::vector<MemberCase> cases = {
      {"!/inner.zip", 0, "\"name\":\"world.txt\""},
      {"!/two.zip!/inner.zip", 0, "\"outer_offset\":"},
      {"!/packed.zip", 81, "\"message\":\"the member is compressed: only stored members are read in place\""},
      {"!/plain.bin", 1, "\"outcome\":\"signature\""},
      {"!/absent.zip", 3, "\"outcome\":\"not-found\""},
  };
  for (const bool remote : {true, false}) {
    for (const MemberCase& member : cases) {
      const std::string name = (remote ? Server->Url("/outer.zip") : local.Path) + member.Name;
      SCOPED_TRACE(name);
      const PipedResult run = Json({name});
      EXPECT_EQ(run.ExitStatus, member.Status) << run.Output << run.Errors;
      EXPECT_NE(run.Output.find(member.Text), std::string::npos) << run.Output;
    }
  }
  // The inner archive's positions are its own: its first header at 0.
  const PipedResult inner = Json({local.Path + "!/inner.zip"});
  EXPECT_NE(inner.Output.find("\"local_header_offset\":0,"), std::string::npos) << inner.Output;
  EXPECT_NE(inner.Output.find("\"bytes_before\":0,"), std::string::npos);
  // The screens: status 81 and its message in both programs.
  for (const Program program : BothPrograms) {
    const PipedResult run = RunPipedWithArguments(program, "", " ", {Server->Url("/outer.zip!/packed.zip")});
    EXPECT_EQ(run.ExitStatus, 81) << NameOf(program);
    EXPECT_NE(run.Output.find("the member is compressed: only stored members are read in place"),
              std::string::npos);
  }
}

// velnor --list opens every name the screens open: a URL, a member over a
// URL or a file, with the statuses and messages of the screens on standard
// error, and never a password.
TEST_F(RemoteArchives, ListOpensUrlsAndMembers) {
  const TempFile local(OuterArchive(), "outer.zip");
  struct ListCase {
    std::string Name;
    int Status;
    std::string Output;  // in the rows
    std::string Errors;  // on standard error
  };
  const std::vector<ListCase> cases = {
      {SecretUrl("/outer.zip"), 0, "inner.zip", ""},
      {SecretUrl("/outer.zip") + "!/inner.zip", 0, "world.txt", ""},
      {local.Path + "!/inner.zip", 0, "world.txt", ""},
      {SecretUrl("/outer.zip") + "!/packed.zip", 81, "",
       ": the member is compressed: only stored members are read in place"},
      {SecretUrl("/outer.zip?fault=404"), 69, "", ": The archive could not be fetched: "},
  };
  for (const ListCase& item : cases) {
    SCOPED_TRACE(item.Name);
    const PipedResult run = RunPiped(PathOf(Program::Velnor), {"--list", item.Name}, "");
    EXPECT_EQ(run.ExitStatus, item.Status) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find(item.Output), std::string::npos) << run.Output;
    EXPECT_NE(run.Errors.find(item.Errors), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Output.find("secret"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors.find("secret"), std::string::npos) << run.Errors;
  }
}

TEST_F(RemoteArchives, CheckRecurseChecksEveryStoredArchive) {
  const PipedResult run = Json({"--check", "--recurse", Server->Url("/outer.zip")});
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(Count(run.Output, "\"type\":\"archive\""), 4) << run.Output;  // outer, inner, two, two's inner
  EXPECT_NE(run.Output.find("outer.zip!/two.zip!/inner.zip\""), std::string::npos);
  EXPECT_EQ(Count(run.Output, "\"check\":\"nested-archive\""), 3);
  // An error in an archive inside counts toward the status.
  const PipedResult damaged = Json({"--check", "--recurse", Server->Url("/damaged.zip")});
  EXPECT_EQ(damaged.ExitStatus, 65) << damaged.Output;
  const PipedResult shallow = Json({"--check", Server->Url("/damaged.zip")});
  EXPECT_EQ(Count(shallow.Output, "\"type\":\"archive\""), 1);
  EXPECT_EQ(Json({"--recurse", Server->Url("/outer.zip")}).ExitStatus, 64);
  // On the screens, each archive inside has its run after the outer one's.
  const PipedResult screens =
      RunPipedWithArguments(Program::Velnor, "", std::string(12, ' '), {"--check", "--recurse", Server->Url("/damaged.zip")});
  EXPECT_EQ(screens.ExitStatus, 65) << screens.Output;
  EXPECT_EQ(Count(screens.Output, " Enter the zipped file: "), 4) << screens.Output;
}

TEST_F(RemoteArchives, TheScreenShowsAUrlInAPseudoTerminal) {
  TerminalRun run(Program::Velnor, "", 25, {SecretUrl("/outer.zip!/inner.zip")});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("For file:"));
  ASSERT_TRUE(run.Session.WaitForText("Offset of central"));
  const std::string screen = run.Session.ScreenText();
  EXPECT_NE(screen.find("For file: http://user@127.0.0.1:"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("secret"), std::string::npos);
  run.Session.SendKeys(" ");
  EXPECT_TRUE(run.EndsWith("End of demo.. no errors", 0));
}

// A server that answers nothing: the request that waits shows on the
// progress line, and Ctrl-C ends the run at once with 255.
TEST_F(RemoteArchives, CtrlCEndsARequestThatWaits) {
  TerminalRun run(Program::Velnor, "", 25, {Server->Url("/outer.zip?fault=stall")});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("Waiting for the server:")) << run.Session.ScreenText();
  run.Session.SendKeys("\x03");
  EXPECT_TRUE(run.EndsWith("", 255));
}

class SecureRemoteArchives : public RemoteArchives {
 protected:
  bool NeedsTls() const override { return true; }
};

TEST_F(SecureRemoteArchives, CertificatesAreVerifiedUnlessInsecureIsSaid) {
  const std::string url = Server->Url("/outer.zip");
  ASSERT_EQ(url.rfind("https://", 0), 0u);
  const PipedResult unknown = Json({url});
  EXPECT_EQ(unknown.ExitStatus, 69);
  EXPECT_NE(unknown.Output.find(HttpErrorText(HttpError::Tls)), std::string::npos) << unknown.Output;

  const PipedResult insecure = Json({"--insecure", url});
  EXPECT_EQ(insecure.ExitStatus, 0) << insecure.Output;
  EXPECT_NE(insecure.Output.find(",\"insecure\":true}"), std::string::npos);
  const PipedResult screens = RunPipedWithArguments(Program::Velnor, "", "  ", {"--insecure", url});
  EXPECT_NE(screens.Output.find("TLS certificates not verified: --insecure"), std::string::npos) << screens.Output;

  setenv("CURL_CA_BUNDLE", Server->CaFile.c_str(), 1);
  const PipedResult trusted = Json({url + "!/two.zip!/inner.zip"});
  EXPECT_EQ(trusted.ExitStatus, 0) << trusted.Output;
  EXPECT_NE(trusted.Output.find(",\"insecure\":false}"), std::string::npos);
}

}  // namespace
}  // namespace viewertest
