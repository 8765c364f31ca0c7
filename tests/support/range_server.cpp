// Starting and stopping the byte-range test server, and reading its log.
#include "tests/support/range_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// How long the server may take to start: openssl and Python's start, on a
// machine however loaded. A bound against a hang, not a measure.
constexpr auto StartLimit = std::chrono::seconds(60);

// Empty parts of PATH, which a shell takes as the current directory, are skipped, and an unset
// PATH finds nothing.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// getline yields no field after a final tab, so an empty last one is added by hand: "a\t" gives
// "a" and "", while an empty line gives no fields at all.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

}  // namespace

// Changes the environment of the test process itself, so programs started afterwards inherit it
// without these variables; nothing restores them.
void ClearNetworkEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR", "MARLUNE_CONNECT_TIMEOUT",
                           "MARLUNE_STALL_TIMEOUT"}) {
    unsetenv(name);
  }
}

// An empty string means that nothing is missing. Python is looked for first, so when both tools
// are absent only python3 is named.
std::string MissingServerTools(bool tls) {
  if (!OnPath("python3")) return "python3 is not installed: the HTTP tests need it for their server";
  if (tls && !OnPath("openssl")) return "openssl is not installed: the HTTPS tests need it for their certificate";
  return {};
}

// Starts the server as a child and waits until a port number can be read from its port file.
// Failures are reported through ADD_FAILURE without throwing, so the object exists even then;
// Running becomes true only once the port is known.
RangeServer::RangeServer(const RangeServerOptions& options) : Tls(options.Tls) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rangeserver.XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. Directory is set
  // only on success, which keeps the destructor from removing anything else.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern;
    return;
  }
  Directory = pattern;
  Root = Directory + "/files";
  LogFile = Directory + "/requests.log";
  std::filesystem::create_directory(Root);
  const std::string portFile = Directory + "/port";
  std::vector<std::string> arguments = {"python3", RANGE_SERVER_PATH, "--root", Root, "--port-file", portFile,
                                        "--log", LogFile};
  if (options.Tls) {
    arguments.insert(arguments.end(), {"--tls-dir", Directory + "/tls"});
    CaFile = Directory + "/tls/ca.pem";
  }
  if (!options.Faults.empty()) arguments.insert(arguments.end(), {"--fault", options.Faults});

  const std::string errors = Directory + "/server.err";
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, so that vector must not change from here to
  // execvp.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Process = fork();
  if (Process == 0) {
    // The server's output goes to a file, which cannot fill up and stall it as an unread pipe
    // could, and which can be quoted when the start fails.
    const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execvp("python3", argv.data());
    // _exit leaves out the exit handlers and stdio buffers copied from the test process. The
    // parent sees the early end in its waitpid below.
    _exit(127);
  }
  if (Process < 0) {
    ADD_FAILURE() << "fork";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + StartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(portFile);
    // A missing or still empty port file fails the extraction, and the loop tries again after 10
    // ms.
    if (in >> Port) {
      Running = true;
      return;
    }
    int status = 0;
    if (waitpid(Process, &status, WNOHANG) == Process) {
      // The child has been reaped, so its number is cleared: the destructor must not signal or
      // wait for it. After a timeout it stays set, and the destructor ends the server.
      Process = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  ADD_FAILURE() << "the range server did not start: " << text.str();
}

RangeServer::~RangeServer() {
  if (Process > 0) {
    kill(Process, SIGTERM);
    int status = 0;
    // Waiting before the removal means the server no longer writes into the folder while it is
    // being deleted. The error_code overload reports a failed removal without throwing from the
    // destructor.
    waitpid(Process, &status, 0);
  }
  if (!Directory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }
}

// pathAndQuery must begin with a slash: with port 8080, "/a.zip" ends the URL in ":8080/a.zip",
// but "a.zip" would run into the port number.
std::string RangeServer::Url(const std::string& pathAndQuery) const {
  return std::string(Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port) + pathAndQuery;
}

// An existing file of that name is replaced. Folders within name are not created.
void RangeServer::AddFile(const std::string& name, const std::string& contents) const {
  std::ofstream out(Root + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) ADD_FAILURE() << "cannot write " << name;
}

// Reads the whole log anew at each call, in file order; a log that cannot be opened gives an empty
// list.
std::vector<LoggedRequest> RangeServer::Log() const {
  std::vector<LoggedRequest> requests;
  std::ifstream in(LogFile);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = Fields(line);
    // Seven fields take six tabs, even when the last field is empty. Other lines fail the test and
    // are skipped, so the indexing below stays in range.
    if (fields.size() != 7) {
      ADD_FAILURE() << "a log line of " << fields.size() << " fields: " << line;
      continue;
    }
    requests.push_back({fields[0], fields[1], fields[2], fields[3], std::stoi(fields[4]), std::stoll(fields[5]),
                        fields[6] == "1"});
  }
  return requests;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket never listens and is closed before the return; 0 means that no port was obtained.
int UnusedPort() {
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    // The port comes in network byte order: 40000 is stored as 9C 40, which a little-endian
    // machine would read as 16540 without ntohs.
    port = ntohs(address.sin_port);
  }
  close(descriptor);
  return port;
}

}  // namespace testsupport
