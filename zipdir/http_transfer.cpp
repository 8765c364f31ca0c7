// One HTTP request through libcurl: the handles made once per source, the
// answer's headers read as they come, its body taken in up to the capacity
// asked, a transfer driven by a loop that asks the cancel hook between its
// waits, and libcurl's failures told as HttpErrors, without passwords.
#include "zipdir/http_transfer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "zipdir/curl_library.h"
#include "zipdir/http_text.h"

namespace zipdir {

namespace {

constexpr const char* UserAgent = "marlune-viewers";

// libcurl is loaded, and curl_global_init called, once in the process,
// whichever thread opens a source first; libcurl's global state is never torn
// down. An outcome of error when the library cannot be had.
HttpOutcome InitializeCurl() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::string problem;
  if (LoadCurl(problem) == nullptr) return Failure(HttpError::NoLibrary, 0, problem);
  std::call_once(once, [] { result = Curl().GlobalInit(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) return Failure(HttpError::TransferFailed, 0, "libcurl cannot be initialized");
  return {};
}

// What the cancel hook is asked with during one request.
struct TransferWatch {
  const HttpOptions* Options = nullptr;
  std::chrono::steady_clock::time_point Sent;
  uint64_t ReceivedBefore = 0;  // the source's bytes before this request
  const HttpExchange* Exchange = nullptr;
};

bool Cancelled(const TransferWatch& watch) {
  const HttpOptions& options = *watch.Options;
  if (options.Cancel == nullptr) return false;
  TransferState state;
  state.WaitedMilliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - watch.Sent).count();
  state.BytesReceived = watch.ReceivedBefore + watch.Exchange->BodyBytes;
  return options.Cancel(options.CancelContext, state);
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Cancelled(*static_cast<const TransferWatch*>(context)) ? 1 : 0;
}

// Called once per request sent on a connection made or kept: the redirects
// followed count as requests of their own.
int OnRequest(void* context, char*, char*, int, int) {
  ++static_cast<HttpExchange*>(context)->Requests;
  return CURL_PREREQFUNC_OK;
}

int64_t DecimalOf(std::string_view text) {
  int64_t value = 0;
  if (text.empty()) return -1;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Each header line of each answer, its status line first: a status line
// begins the headers of a new answer, so those of a redirect followed are
// forgotten, but for its Location.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  HttpExchange& exchange = *static_cast<HttpExchange*>(context);
  const std::size_t length = size * count;
  const std::string_view line = TrimmedSpaces(std::string_view(data, length));
  if (StartsWithIgnoringCase(line, "http/")) {
    exchange.Answer = {};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) exchange.Answer.Status = DecimalOf(line.substr(space + 1, 3));
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  const std::string_view name = TrimmedSpaces(line.substr(0, colon));
  const std::string_view value = TrimmedSpaces(line.substr(colon + 1));
  HttpAnswer& answer = exchange.Answer;
  if (EqualsIgnoringCase(name, "content-type")) answer.ContentType = value;
  else if (EqualsIgnoringCase(name, "content-range")) answer.ContentRange = value;
  else if (EqualsIgnoringCase(name, "etag")) answer.ETag = value;
  else if (EqualsIgnoringCase(name, "last-modified")) answer.LastModified = value;
  else if (EqualsIgnoringCase(name, "content-encoding")) answer.ContentEncoding = value;
  else if (EqualsIgnoringCase(name, "content-length")) answer.ContentLength = DecimalOf(value);
  else if (EqualsIgnoringCase(name, "location")) exchange.Location = value;
  return length;
}

// The body, checked at its first byte and taken in up to Capacity bytes.
// Returning CURL_WRITEFUNC_ERROR ends the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  HttpExchange& exchange = *static_cast<HttpExchange*>(context);
  const std::size_t length = size * count;
  exchange.BodyBytes += length;
  if (!exchange.Checked) {
    exchange.Checked = true;
    exchange.Fault = exchange.Check(exchange);
    if (exchange.Fault.Error != HttpError::None || exchange.Stop) return CURL_WRITEFUNC_ERROR;
  }
  if (length > exchange.Capacity - exchange.Received) {
    exchange.Fault = Failure(HttpError::LongResponse, exchange.Answer.Status,
                             "the transfer was cut off after " + std::to_string(exchange.Capacity) + " bytes");
    return CURL_WRITEFUNC_ERROR;
  }
  if (exchange.Collect) {
    try {
      if (exchange.Body.empty()) exchange.Body.reserve(exchange.Capacity);
      exchange.Body.append(data, length);
    } catch (const std::bad_alloc&) {
      exchange.Fault = Failure(HttpError::TransferFailed, 0, "out of memory");
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    std::memcpy(exchange.Destination + exchange.Received, data, length);
  }
  exchange.Received += length;
  return length;
}

// The value of the first of the environment variables named that is set
// and not empty.
const char* EnvironmentValue(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// What a password may look like in libcurl's words: as written in the URL,
// and percent-decoded.
void AddSecret(HttpTransfer& transfer, std::string_view password) {
  if (password.empty()) return;
  transfer.Secrets.emplace_back(password);
  int length = 0;
  char* decoded = Curl().EasyUnescape(transfer.Easy, password.data(), static_cast<int>(password.size()), &length);
  if (decoded != nullptr) {
    if (length > 0 && std::string_view(decoded, static_cast<std::size_t>(length)) != password) {
      transfer.Secrets.emplace_back(decoded, static_cast<std::size_t>(length));
    }
    Curl().Free(decoded);
  }
}

std::string Scrubbed(const HttpTransfer& transfer, std::string text) {
  for (const std::string& secret : transfer.Secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// Runs the request on the multi handle until it ends, asking the cancel
// hook between waits of at most CancelPollMilliseconds, so that a transfer
// that waits for a byte still ends at once when told.
CURLcode RunTransfer(HttpTransfer& transfer, const TransferWatch& watch) {
  if (Curl().MultiAddHandle(transfer.Multi, transfer.Easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (Curl().MultiPerform(transfer.Multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    bool done = false;
    int left = 0;
    while (CURLMsg* message = Curl().MultiInfoRead(transfer.Multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.Easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (running == 0) {
      result = CURLE_GOT_NOTHING;
      break;
    }
    if (Cancelled(watch)) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (Curl().MultiPoll(transfer.Multi, nullptr, 0, CancelPollMilliseconds, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  Curl().MultiRemoveHandle(transfer.Multi, transfer.Easy);
  return result;
}

HttpError ErrorOfCurl(CURLcode code, bool connected) {
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: return HttpError::Cancelled;
    case CURLE_OPERATION_TIMEDOUT: return connected ? HttpError::Stalled : HttpError::ConnectTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpError::CannotConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Tls;
    case CURLE_TOO_MANY_REDIRECTS: return HttpError::TooManyRedirects;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::BadUrl;
    case CURLE_PARTIAL_FILE: return HttpError::ShortResponse;
    default: return HttpError::TransferFailed;
  }
}

// libcurl's failure as an outcome, in libcurl's words without passwords. A
// redirect refused for its protocol is told with where it led, as shown.
HttpOutcome CurlFailure(const HttpTransfer& transfer, const HttpExchange& exchange, CURLcode code) {
  // A request sent means the connection was made: a timeout after it is a stall.
  const HttpError error = ErrorOfCurl(code, exchange.Requests > 0);
  if (code == CURLE_UNSUPPORTED_PROTOCOL && !exchange.Location.empty()) {
    const bool toHttp = StartsWithIgnoringCase(exchange.Location, "http://");
    const HttpError refused = transfer.FromHttps && toHttp ? HttpError::InsecureRedirect : HttpError::BadUrl;
    return Failure(refused, 0, "a redirect to " + ShownUrl(exchange.Location));
  }
  const std::string words = transfer.ErrorText[0] != '\0' ? transfer.ErrorText : Curl().EasyStrerror(code);
  return Failure(error, 0, error == HttpError::Cancelled ? std::string() : Scrubbed(transfer, words));
}

// The roots certificates are verified against: those CURL_CA_BUNDLE names,
// else those of SSL_CERT_FILE and SSL_CERT_DIR, as curl's own tool reads
// them; else libcurl's own.
bool SetTlsOptions(HttpSource& source) {
  CURL* easy = source.Transfer->Easy;
  const long verify = source.Options.Insecure ? 0L : 1L;
  bool set = Curl().EasySetopt(easy, CURLOPT_SSL_VERIFYPEER, verify) == CURLE_OK &&
             Curl().EasySetopt(easy, CURLOPT_SSL_VERIFYHOST, verify * 2) == CURLE_OK;
  if (const char* bundle = EnvironmentValue({"CURL_CA_BUNDLE"})) {
    return set && Curl().EasySetopt(easy, CURLOPT_CAINFO, bundle) == CURLE_OK;
  }
  if (const char* file = EnvironmentValue({"SSL_CERT_FILE"})) {
    set = set && Curl().EasySetopt(easy, CURLOPT_CAINFO, file) == CURLE_OK;
  }
  if (const char* directory = EnvironmentValue({"SSL_CERT_DIR"})) {
    set = set && Curl().EasySetopt(easy, CURLOPT_CAPATH, directory) == CURLE_OK;
  }
  return set;
}

}  // namespace

HttpOutcome Failure(HttpError error, long status, std::string_view detail) {
  HttpOutcome outcome{error, status, HttpErrorText(error)};
  if (!detail.empty()) {
    outcome.Message += ": ";
    for (const char c : detail) outcome.Message += c >= 0x20 && c <= 0x7E ? c : '?';
  } else if (status > 0) {
    outcome.Message += " (HTTP " + std::to_string(status) + ")";
  }
  return outcome;
}

HttpOutcome StartTransfer(HttpSource& source) {
  if (HttpOutcome initialized = InitializeCurl(); initialized.Error != HttpError::None) return initialized;
  source.Transfer = std::make_unique<HttpTransfer>();
  HttpTransfer& transfer = *source.Transfer;
  transfer.Easy = Curl().EasyInit();
  transfer.Multi = Curl().MultiInit();
  if (transfer.Easy == nullptr || transfer.Multi == nullptr) {
    return Failure(HttpError::TransferFailed, 0, "libcurl cannot be initialized");
  }
  AddSecret(transfer, PasswordOf(source.Url));
  for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
    if (const char* value = std::getenv(proxy)) AddSecret(transfer, PasswordOf(value));
  }
  transfer.FromHttps = StartsWithIgnoringCase(source.Url, "https://");
  CURL* easy = transfer.Easy;
  const HttpOptions& options = source.Options;
  const bool set =
      Curl().EasySetopt(easy, CURLOPT_ERRORBUFFER, transfer.ErrorText) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, transfer.FromHttps ? "https" : "http,https") == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(MaxRedirects)) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.ConnectTimeoutMilliseconds) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_LOW_SPEED_TIME, options.StallSeconds) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_USERAGENT, UserAgent) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_PREREQFUNCTION, OnRequest) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
      Curl().EasySetopt(easy, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK && SetTlsOptions(source);
  if (!set) return Failure(HttpError::TransferFailed, 0, "libcurl lacks an option needed");
  return {};
}

HttpOutcome SendRequest(HttpSource& source, HttpExchange& exchange) {
  HttpTransfer& transfer = *source.Transfer;
  CURL* easy = transfer.Easy;
  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& header) {
    curl_slist* longer = Curl().SlistAppend(headers, header.c_str());
    if (longer != nullptr) headers = longer;
    return longer != nullptr;
  };
  const bool added = add("Range: " + exchange.Range) && add("Accept-Encoding: identity") &&
                     (!exchange.Conditional || source.IfRange.empty() || add("If-Range: " + source.IfRange));
  if (!added) {
    Curl().SlistFreeAll(headers);
    return Failure(HttpError::TransferFailed, 0, "out of memory");
  }
  Curl().EasySetopt(easy, CURLOPT_URL, source.Url.c_str());
  Curl().EasySetopt(easy, CURLOPT_HTTPHEADER, headers);
  Curl().EasySetopt(easy, CURLOPT_HEADERDATA, &exchange);
  Curl().EasySetopt(easy, CURLOPT_WRITEDATA, &exchange);
  Curl().EasySetopt(easy, CURLOPT_PREREQDATA, &exchange);
  const TransferWatch watch{&source.Options, std::chrono::steady_clock::now(), source.BytesFetched, &exchange};
  Curl().EasySetopt(easy, CURLOPT_XFERINFODATA, &watch);
  transfer.ErrorText[0] = '\0';
  const CURLcode code = RunTransfer(transfer, watch);
  Curl().EasySetopt(easy, CURLOPT_HTTPHEADER, nullptr);
  Curl().SlistFreeAll(headers);
  source.Requests += exchange.Requests;
  source.BytesFetched += exchange.BodyBytes;

  if (exchange.Fault.Error != HttpError::None) return exchange.Fault;
  if (exchange.Stop) return {};
  if (code != CURLE_OK) return CurlFailure(transfer, exchange, code);
  if (!exchange.Checked) {
    exchange.Checked = true;
    exchange.Fault = exchange.Check(exchange);
  }
  return exchange.Fault;
}

HttpTransfer::~HttpTransfer() {
  if (Easy != nullptr) Curl().EasyCleanup(Easy);
  if (Multi != nullptr) Curl().MultiCleanup(Multi);
}

HttpSource::HttpSource() = default;
HttpSource::HttpSource(HttpSource&&) noexcept = default;
HttpSource& HttpSource::operator=(HttpSource&&) noexcept = default;
HttpSource::~HttpSource() = default;

}  // namespace zipdir
