// What the HTTP transport's tests share: the test server started per test
// (the test skipped where python3, or for TLS openssl, is missing), an
// environment without proxies or roots of the machine's, and a file whose
// every byte tells where it lies.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "tests/support/range_server.h"
#include "zipdir/http_ranges.h"

namespace httptest {

inline constexpr int64_t MiB = 1024 * 1024;

// Byte i of the file is a function of i, so a range shows where it came from.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

inline std::string BytesOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

using testsupport::ClearNetworkEnvironment;

class HttpTest : public testing::Test {
 protected:
  // Override to need openssl as well.
  virtual bool NeedsTls() const { return false; }

  void SetUp() override {
    ClearNetworkEnvironment();
    const std::string missing = testsupport::MissingServerTools(NeedsTls());
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  // A server with the file a.zip of size bytes; a test failure when it does not start.
  std::unique_ptr<testsupport::RangeServer> Serve(std::size_t size, const testsupport::RangeServerOptions& options = {}) {
    auto server = std::make_unique<testsupport::RangeServer>(options);
    if (server->Running) server->AddFile("a.zip", Pattern(size));
    return server;
  }
};

}  // namespace httptest
