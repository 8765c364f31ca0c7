// What keeps a remote read safe and bounded: redirects limited and never
// from https to http, the connect and stall timeouts, the cancel hook, TLS
// verification and the roots it trusts, proxies from the environment, and a
// URL's password kept out of every text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/zipdir/http_fixture.h"
#include "zipdir/http_ranges.h"

namespace {

using httptest::HttpTest;
using testsupport::RangeServer;
using testsupport::RangeServerOptions;
using zipdir::FetchRange;
using zipdir::HttpError;
using zipdir::HttpOptions;
using zipdir::HttpOutcome;
using zipdir::HttpSource;
using zipdir::OpenHttp;

constexpr std::size_t FileSize = 100'000;
constexpr int64_t TailAsked = 4096;

HttpOutcome Open(const std::string& url, const HttpOptions& options = {}) {
  HttpSource source;
  return OpenHttp(source, url, options, TailAsked);
}

TEST(ShownUrls, KeepTheUserAndDropThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@host/a.zip", "https://user@host/a.zip"},
      {"https://user@host/a.zip", "https://user@host/a.zip"},
      {"https://:secret@host/a.zip", "https://host/a.zip"},
      {"http://user:p%40ss:w@rd@host:8080/a.zip?x=1#f", "http://user@host:8080/a.zip?x=1#f"},
      {"https://user:secret@host", "https://user@host"},
      {"https://host/a@b.zip", "https://host/a@b.zip"},
      {"https://host/a.zip?user=x:y@z", "https://host/a.zip?user=x:y@z"},
      {"archive.zip", "archive.zip"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(zipdir::ShownUrl(url), shown) << url;
  EXPECT_TRUE(zipdir::IsHttpUrl("HTTPS://host/a.zip"));
  EXPECT_TRUE(zipdir::IsHttpUrl("http://host/a.zip"));
  EXPECT_FALSE(zipdir::IsHttpUrl("ftp://host/a.zip"));
  EXPECT_FALSE(zipdir::IsHttpUrl("a.zip"));
}

TEST(Urls, ThatCannotBeFetchedAreToldBeforeAnyConnection) {
  httptest::ClearNetworkEnvironment();
  for (const char* url : {"ftp://127.0.0.1/a.zip", "file:///etc/passwd", "a.zip", "http://[::1/a.zip"}) {
    EXPECT_EQ(Open(url).Error, HttpError::BadUrl) << url;
  }
}

TEST(Connections, ToAPortWithoutAServerCannotBeMade) {
  httptest::ClearNetworkEnvironment();
  const HttpOutcome outcome = Open("http://127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/a.zip");
  EXPECT_EQ(outcome.Error, HttpError::CannotConnect);
  EXPECT_EQ(outcome.Message.rfind("the server cannot be reached: ", 0), 0u) << outcome.Message;
}

// A socket that listens and never accepts: the kernel completes the TCP
// handshake, and nothing answers after it.
struct SilentListener {
  int Descriptor = socket(AF_INET, SOCK_STREAM, 0);
  int Port = 0;
  SilentListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(Descriptor, 8) == 0 &&
        getsockname(Descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      Port = ntohs(address.sin_port);
    }
  }
  ~SilentListener() { close(Descriptor); }
};

// Over TLS the handshake never ends: a connect timeout. Over TCP the request
// is sent and nothing answers: a stall.
TEST(Timeouts, EndASilentServersTransfer) {
  httptest::ClearNetworkEnvironment();
  SilentListener listener;
  ASSERT_GT(listener.Port, 0);
  HttpOptions options;
  options.ConnectTimeoutMilliseconds = 300;
  options.StallSeconds = 1;
  for (const auto& [scheme, error] : {std::pair{"https", HttpError::ConnectTimeout}, {"http", HttpError::Stalled}}) {
    const HttpOutcome outcome = Open(std::string(scheme) + "://127.0.0.1:" + std::to_string(listener.Port) + "/a.zip",
                                     options);
    EXPECT_EQ(outcome.Error, error) << scheme << ": " << outcome.Message;
  }
}

class Stalls : public HttpTest {};

TEST_F(Stalls, BeforeTheHeadersOrInTheBodyEndTheTransfer) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpOptions options;
  options.StallSeconds = 1;
  EXPECT_EQ(Open(server->Url("/a.zip?fault=stall"), options).Error, HttpError::Stalled);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?fault=stall-body&after=1"), options, TailAsked).Error,
            HttpError::None);
  std::vector<uint8_t> bytes(50000);
  const HttpOutcome outcome = FetchRange(source, 0, bytes.data(), bytes.size());
  EXPECT_EQ(outcome.Error, HttpError::Stalled) << outcome.Message;
  EXPECT_EQ(outcome.Message.rfind("the transfer stalled: no byte came within the stall timeout: ", 0), 0u);
}

bool FlagSet(void* context, const zipdir::TransferState&) { return static_cast<std::atomic<bool>*>(context)->load(); }

TEST_F(Stalls, EndAtOnceWhenTheCancelHookSaysSo) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  std::atomic<bool> cancelled{false};
  HttpOptions options;  // the stall timeout of 30 s is never reached
  options.Cancel = FlagSet;
  options.CancelContext = &cancelled;
  // Ctrl-C once the server has the request and sends nothing.
  std::thread interrupter([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server->Log().empty() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancelled = true;
  });
  const HttpOutcome outcome = Open(server->Url("/a.zip?fault=stall"), options);
  interrupter.join();
  EXPECT_EQ(outcome.Error, HttpError::Cancelled) << outcome.Message;
  EXPECT_EQ(outcome.Message, "the transfer was cancelled");
}

TEST_F(Stalls, NoRequestIsSentOnceCancelled) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  std::atomic<bool> cancelled{true};
  HttpOptions options;
  options.Cancel = FlagSet;
  options.CancelContext = &cancelled;
  EXPECT_EQ(Open(server->Url("/a.zip"), options).Error, HttpError::Cancelled);
  EXPECT_TRUE(server->Log().empty());
}

class Redirects : public HttpTest {};

TEST_F(Redirects, AreFollowedFiveTimesAndNoMore) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?fault=redirect&hops=5"), {}, TailAsked).Error, HttpError::None);
  EXPECT_EQ(source.Requests, 6u);
  std::vector<uint8_t> bytes(10);
  ASSERT_EQ(FetchRange(source, 0, bytes.data(), bytes.size()).Error, HttpError::None);
  EXPECT_EQ(server->Log().size(), 7u) << "later requests go where the redirects led";

  HttpSource refused;
  const HttpOutcome outcome = OpenHttp(refused, server->Url("/a.zip?fault=redirect&hops=6"), {}, TailAsked);
  EXPECT_EQ(outcome.Error, HttpError::TooManyRedirects) << outcome.Message;
  EXPECT_EQ(refused.Requests, 6u);
  EXPECT_EQ(Open(server->Url("/a.zip?fault=redirect-loop")).Error, HttpError::TooManyRedirects);
  EXPECT_EQ(server->Log().size(), 7u + 6u + 6u);
}

class Tls : public HttpTest {
 protected:
  bool NeedsTls() const override { return true; }
};

TEST_F(Tls, NeverRedirectsFromHttpsToHttp) {
  const auto plain = Serve(FileSize);
  const auto secure = Serve(FileSize, {.Tls = true, .Faults = ""});
  ASSERT_TRUE(plain->Running && secure->Running);
  setenv("CURL_CA_BUNDLE", secure->CaFile.c_str(), 1);
  const std::string target = plain->Url("/a.zip");
  const HttpOutcome outcome = Open(secure->Url("/a.zip?fault=redirect-to&location=" + target));
  EXPECT_EQ(outcome.Error, HttpError::InsecureRedirect) << outcome.Message;
  EXPECT_EQ(outcome.Message, "the server redirects from https to http, which is refused: a redirect to " + target);
  EXPECT_TRUE(plain->Log().empty());
  // From http to https is fine.
  EXPECT_EQ(Open(plain->Url("/a.zip?fault=redirect-to&location=" + secure->Url("/a.zip"))).Error, HttpError::None);
}

struct RootsCase {
  const char* What;
  const char* CaBundle;     // "CA": the test CA's file; "EMPTY": an empty file; else a path or nullptr
  const char* SslCertFile;  // likewise
  bool Insecure;
  bool ByName;  // the URL names localhost, for which the certificate is not made
  HttpError Error;
};

class TlsRoots : public Tls, public testing::WithParamInterface<RootsCase> {};

TEST_P(TlsRoots, DecideWhetherTheServerIsTrusted) {
  const RootsCase& c = GetParam();
  const auto server = Serve(FileSize, {.Tls = true, .Faults = ""});
  ASSERT_TRUE(server->Running);
  const std::string empty = server->Directory + "/empty.pem";
  std::ofstream{empty};
  const auto fileOf = [&](const char* name) -> std::string {
    if (std::string(name) == "CA") return server->CaFile;
    if (std::string(name) == "EMPTY") return empty;
    return name;
  };
  if (c.CaBundle != nullptr) setenv("CURL_CA_BUNDLE", fileOf(c.CaBundle).c_str(), 1);
  if (c.SslCertFile != nullptr) setenv("SSL_CERT_FILE", fileOf(c.SslCertFile).c_str(), 1);
  HttpOptions options;
  options.Insecure = c.Insecure;
  std::string url = server->Url("/a.zip");
  if (c.ByName) url = "https://localhost:" + std::to_string(server->Port) + "/a.zip";
  const HttpOutcome outcome = Open(url, options);
  EXPECT_EQ(outcome.Error, c.Error) << c.What << ": " << outcome.Message;
  if (c.Error == HttpError::Tls) {
    EXPECT_EQ(outcome.Message.rfind("the server's TLS certificate cannot be verified: ", 0), 0u) << outcome.Message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsRoots,
    testing::Values(RootsCase{"the default roots", nullptr, nullptr, false, false, HttpError::Tls},
                    RootsCase{"CURL_CA_BUNDLE", "CA", nullptr, false, false, HttpError::None},
                    RootsCase{"SSL_CERT_FILE", nullptr, "CA", false, false, HttpError::None},
                    RootsCase{"CURL_CA_BUNDLE before SSL_CERT_FILE", "EMPTY", "CA", false, false, HttpError::Tls},
                    RootsCase{"a bundle that is missing", "/nonexistent/ca.pem", nullptr, false, false, HttpError::Tls},
                    RootsCase{"another host name", "CA", nullptr, false, true, HttpError::Tls},
                    RootsCase{"insecure, asked for", nullptr, nullptr, true, false, HttpError::None}));

class Proxies : public HttpTest {};

TEST_F(Proxies, FromTheEnvironmentCarryTheRequests) {
  const auto proxy = Serve(FileSize);
  ASSERT_TRUE(proxy->Running);
  setenv("http_proxy", proxy->Url("").c_str(), 1);
  // 127.0.0.2 is loopback too: were the proxy not used, the request would
  // find nothing there, and would stay on this machine.
  const std::string url = "http://127.0.0.2:" + std::to_string(testsupport::UnusedPort()) + "/a.zip";
  ASSERT_EQ(Open(url).Error, HttpError::None);
  ASSERT_EQ(proxy->Log().size(), 1u);
  EXPECT_TRUE(proxy->Log()[0].Proxied);
  EXPECT_EQ(proxy->Log()[0].Path, "/a.zip");

  const auto direct = Serve(FileSize);
  ASSERT_TRUE(direct->Running);
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(testsupport::UnusedPort())).c_str(), 1);
  setenv("no_proxy", "127.0.0.1", 1);
  ASSERT_EQ(Open(direct->Url("/a.zip")).Error, HttpError::None);
  ASSERT_EQ(direct->Log().size(), 1u);
  EXPECT_FALSE(direct->Log()[0].Proxied);
}

class Passwords : public Tls {};

// Every failure with a password in its URL, in libcurl's words as well as
// in the transport's own: the password shows nowhere.
TEST_F(Passwords, AreInNoMessage) {
  const auto plain = Serve(FileSize);
  const auto secure = Serve(FileSize, {.Tls = true, .Faults = ""});
  ASSERT_TRUE(plain->Running && secure->Running);
  setenv("CURL_CA_BUNDLE", secure->CaFile.c_str(), 1);
  const std::string password = "s3cr%40t";
  const auto withPassword = [&](const std::string& url) {
    return url.substr(0, url.find("://") + 3) + "user:" + password + "@" + url.substr(url.find("://") + 3);
  };
  const std::string port = std::to_string(plain->Port);
  std::vector<std::string> urls = {
      withPassword(plain->Url("/missing.zip")),
      withPassword(plain->Url("/a.zip?fault=no-ranges")),
      withPassword(plain->Url("/a.zip?fault=bad-content-range")),
      withPassword(plain->Url("/a.zip?fault=redirect-loop")),
      withPassword(plain->Url("/a.zip?fault=redirect-to&location=ftp://user:l0cat10n@127.0.0.1/")),
      "https://user:" + password + "@localhost:" + std::to_string(secure->Port) + "/a.zip",
      withPassword(secure->Url("/a.zip?fault=redirect-to&location=http://user:l0cat10n@127.0.0.1:" + port)),
      "http://user:" + password + "@127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/a.zip",
      "http://user:" + password + "@[::1/a.zip",
      "http://user:" + password + "@host name/a.zip",
  };
  setenv("http_proxy", ("http://proxyuser:" + password + "@127.0.0.1:" + std::to_string(testsupport::UnusedPort()))
                           .c_str(), 1);
  urls.push_back("http://127.0.0.2/a.zip");
  for (const std::string& url : urls) {
    HttpSource source;
    const HttpOutcome outcome = OpenHttp(source, url, {}, TailAsked);
    EXPECT_NE(outcome.Error, HttpError::None) << url;
    for (const std::string& text : {outcome.Message, source.ShownUrl, zipdir::ShownUrl(source.Url)}) {
      EXPECT_EQ(text.find("s3cr"), std::string::npos) << url << ": " << text;
    }
    // The password of a redirect's Location too.
    EXPECT_EQ(outcome.Message.find("l0cat10n"), std::string::npos) << url << ": " << outcome.Message;
  }
}

}  // namespace
