// A remote file read by byte ranges over HTTP and HTTPS, through libcurl.
//
// The opening asks for the file's last bytes with a suffix range: the answer
// tells the file's size (its Content-Range), the validator later requests
// send in If-Range (a strong ETag, else Last-Modified), and that the server
// serves ranges at all. Later fetches ask for lists of ranges: neighbours
// merged, several in one request (multipart/byteranges) where the server
// serves that, else one request per merged range; no request asks for more
// than MaxRequestBytes, and no answer is taken in beyond what was asked.
//
// Every answer is checked against its request: a file changed between two
// requests (a 200 to If-Range, another validator or size), a short or long
// answer, a wrong Content-Range, and each HTTP status of failure are errors
// of their own, with a sentence that never holds the URL's password.
//
// TLS certificates are always verified, against the roots that
// CURL_CA_BUNDLE, else SSL_CERT_FILE (and SSL_CERT_DIR), name, as curl's own
// tool reads them, or libcurl's default roots; only HttpOptions::Insecure,
// which a caller passes on purpose, turns that off. Proxies come from
// http_proxy, https_proxy and no_proxy, as libcurl reads them. At most
// MaxRedirects redirects are followed, never from https to http.
//
// An HttpSource serves one thread at a time; several sources may be used on
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zipdir/range_plan.h"

namespace zipdir {

enum class HttpError : uint8_t {
  None,
  BadUrl,            // not an http:// or https:// URL, or one libcurl cannot read
  OutOfRange,        // a range past the file's end was asked for
  CannotConnect,     // the host cannot be resolved or connected to
  ConnectTimeout,    // no connection (TLS included) within the connect timeout
  Stalled,           // no byte within the stall timeout
  Cancelled,         // the cancel hook said to stop
  Tls,               // the certificate cannot be verified, or the roots named cannot be read
  NoRangeSupport,    // the server answers a range request with the whole file
  Changed,           // the file changed between two requests
  ShortResponse,     // fewer bytes than asked for
  LongResponse,      // more bytes than asked for: the transfer is cut off
  BadContentRange,   // a Content-Range missing, unreadable or not the range asked for
  BadMultipart,      // a multipart/byteranges body that cannot be read
  EncodedResponse,   // a Content-Encoding other than identity
  NotFound,          // 404
  Forbidden,         // 403
  ServerError,       // 5xx
  UnexpectedStatus,  // any other status that is not the answer to a range request
  TooManyRedirects,  // more than MaxRedirects
  InsecureRedirect,  // a redirect from https to http
  TransferFailed,    // any other failure of the transfer
  NoLibrary,         // libcurl cannot be loaded
};

// The sentence that tells each error, without detail: "the file changed on
// the server while it was read".
const char* HttpErrorText(HttpError error);

// The outcome of an opening or a fetch. Message is HttpErrorText(Error),
// then ": " and what was wrong ("2048 of 4096 bytes", or libcurl's own
// words, with any password of the URL or of a proxy taken out and any byte
// that is not printable ASCII shown as '?'), or else " (HTTP 404)", the
// status of the answer at fault; empty on success.
struct HttpOutcome {
  HttpError Error = HttpError::None;
  long Status = 0;  // the HTTP status of the answer at fault; 0 when none came
  std::string Message;
};

inline constexpr int MaxRedirects = 5;
// Neighbours closer than this are fetched as one range, the gap with them.
inline constexpr int64_t DefaultMergeGap = 16 * 1024;

// Where a request stands when the cancel hook is asked: how long since it was
// sent, and the body bytes the source has received in all, this request's so
// far included.
struct TransferState {
  int64_t WaitedMilliseconds = 0;
  uint64_t BytesReceived = 0;
};

// Asked between the steps of a transfer, and at least every CancelPollMilliseconds
// while it waits: true ends the transfer at once, with HttpError::Cancelled.
// A program may show there how long a request waits.
using HttpCancelHook = bool (*)(void* context, const TransferState& state);
inline constexpr int CancelPollMilliseconds = 50;

struct HttpOptions {
  long ConnectTimeoutMilliseconds = 10'000;  // the connection, TLS handshake included
  long StallSeconds = 30;                    // no byte for this long ends a transfer
  bool Insecure = false;                     // TLS certificates not verified: say so to the user
  HttpCancelHook Cancel = nullptr;
  void* CancelContext = nullptr;
  int64_t MergeGap = DefaultMergeGap;
};

// Whether the server has served several ranges in one request.
enum class MultipartSupport : uint8_t { Unknown, Yes, No };

struct HttpTransfer;  // the libcurl handles, in http_transfer.h

struct HttpSource {
  HttpSource();
  ~HttpSource();
  HttpSource(HttpSource&&) noexcept;
  HttpSource& operator=(HttpSource&&) noexcept;

  std::unique_ptr<HttpTransfer> Transfer;
  std::string Url;        // where requests go: the URL opened, or where its redirects led
  std::string ShownUrl;   // the URL opened, as it may be shown
  HttpOptions Options;
  int64_t Size = -1;      // the file's size; -1 until opened
  std::string ETag;       // as the first answer gave them; empty when it gave none
  std::string LastModified;
  std::string IfRange;    // the validator later requests send; empty when none can be
  bool ServesRanges = false;  // false: the whole file came in Tail, and no range can be fetched
  MultipartSupport Multipart = MultipartSupport::Unknown;
  std::vector<uint8_t> Tail;  // the file's last Tail.size() bytes, from the opening
  uint64_t Requests = 0;      // HTTP requests sent, each redirect followed counted
  uint64_t BytesFetched = 0;  // bytes of answer bodies received, cut-off ones included
};

// Whether name is an http:// or https:// URL (the scheme in any case).
bool IsHttpUrl(std::string_view name);

// The URL as it may be shown: the user name kept, the password taken out
// ("https://user:secret@host/a.zip" gives "https://user@host/a.zip", and
// ":secret@host" gives "host"). Anything not a URL comes back unchanged.
std::string ShownUrl(std::string_view url);

// Opens the file at url: a request for its last tailLength bytes (at least
// 1, at most MaxRequestBytes), which fills Size, the validators, Tail and
// ServesRanges. A server that answers with the whole file is
// NoRangeSupport, unless the file is no longer than tailLength: then its
// bytes are in Tail. Closes what the source held first.
HttpOutcome OpenHttp(HttpSource& source, const std::string& url, const HttpOptions& options, int64_t tailLength);

// Fetches length bytes at offset into buffer; several requests when length
// is more than MaxRequestBytes.
HttpOutcome FetchRange(HttpSource& source, int64_t offset, uint8_t* buffer, std::size_t length);

// Fetches every range into its destination, in as few requests as the plan
// of PlanRanges gives (Options.MergeGap, several ranges a request while the
// server serves that). The first request of several ranges that the server
// does not answer with multipart/byteranges is given up at its headers, and
// its ranges and all later ones are asked one at a time. On failure, the
// destinations hold whatever had arrived.
HttpOutcome FetchRanges(HttpSource& source, std::span<const WantedRange> ranges);

}  // namespace zipdir
