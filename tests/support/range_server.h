// The byte-range test server (range_server.py) started by a test on
// 127.0.0.1: its folder of files, its URL, its request log, and over TLS the
// certificate of the CA it made. It ends with the object, and by itself when
// the test process ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RangeServerOptions {
  bool Tls = false;
  std::string Faults;  // faults for every request, "no-multipart,no-etag"
};

// One request as the server logged it.
struct LoggedRequest {
  std::string Method;
  std::string Path;
  std::string Range;
  std::string IfRange;
  int Status = 0;
  int64_t BodyBytes = 0;  // planned; -1 for an endless body
  bool Proxied = false;   // it came as a proxy request, "GET http://host/path"
};

// Why the server cannot run on this machine: "python3 is not installed" and
// the like; empty when it can.
std::string MissingServerTools(bool tls);

// Unsets the variables that would send a test's requests elsewhere, verify
// its certificates against other roots or set the programs' timeouts: a test
// sets those it needs itself.
void ClearNetworkEnvironment();

struct RangeServer {
  explicit RangeServer(const RangeServerOptions& options = {});
  ~RangeServer();
  RangeServer(const RangeServer&) = delete;
  RangeServer& operator=(const RangeServer&) = delete;

  // The URL of pathAndQuery on this server: "http://127.0.0.1:PORT/a.zip?fault=short".
  std::string Url(const std::string& pathAndQuery) const;
  // Writes a file into the folder served.
  void AddFile(const std::string& name, const std::string& contents) const;
  std::vector<LoggedRequest> Log() const;

  bool Running = false;  // false: the start failed, and a test failure says why
  int Port = 0;
  std::string Directory;  // the server's temporary folder
  std::string Root;       // the folder served
  std::string CaFile;     // over TLS: the certificate of the CA that signed the server's
  std::string LogFile;
  pid_t Process = -1;
  bool Tls = false;
};

// A port on 127.0.0.1 that nothing listens on: taken, then let go.
int UnusedPort();

}  // namespace testsupport
