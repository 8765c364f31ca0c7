// The libcurl side of an HttpSource: its handles and their settings, one
// request sent and its answer taken in, and libcurl's failures as
// HttpErrors. What an answer must be is left to the caller's check, asked
// at the answer's first body byte, so a wrong answer is given up before its
// body is read.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zipdir/http_ranges.h"

namespace zipdir {

struct HttpTransfer {
  HttpTransfer() = default;
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;  // holds the connection kept open between requests
  char ErrorText[CURL_ERROR_SIZE] = {};
  // The passwords of the URL and of the proxies, as written and decoded:
  // taken out of libcurl's words before they reach a message.
  std::vector<std::string> Secrets;
  bool FromHttps = false;  // the URL opened is https: no redirect may lead to http
  std::vector<uint8_t> Scratch;  // a merged range's bytes, gaps included
};

// The headers of an answer that its check reads: those of the last answer
// of a request's redirects.
struct HttpAnswer {
  long Status = 0;
  std::string ContentType;
  std::string ContentRange;
  std::string ETag;
  std::string LastModified;
  std::string ContentEncoding;
  int64_t ContentLength = -1;  // -1 when the answer gave none
};

// One request and where its answer goes.
struct HttpExchange {
  std::string Range;         // the Range header's value
  bool Conditional = false;  // the request sends If-Range with the source's validator
  // The body goes to Destination, or with Collect to Body; either way at
  // most Capacity bytes are taken in, and a byte more is LongResponse.
  uint8_t* Destination = nullptr;
  bool Collect = false;
  std::string Body;
  std::size_t Capacity = 0;
  std::size_t Received = 0;
  // Asked once, at the body's first byte or after a transfer that brought
  // none: an error ends the transfer with it; setting Stop ends the
  // transfer without one.
  HttpOutcome (*Check)(HttpExchange& exchange) = nullptr;
  void* Context = nullptr;  // the check's own
  bool Checked = false;
  bool Stop = false;
  HttpAnswer Answer;
  std::string Location;  // the Location of the last redirect, if any
  HttpOutcome Fault;
  uint64_t Requests = 0;
  uint64_t BodyBytes = 0;
};

// An outcome of error: its text, and after it detail (": detail") or the
// status of the answer (" (HTTP 404)"). Detail may hold outside text (a
// host name, a Location): each byte of it that is not printable ASCII is
// shown as '?', so that nothing in a message acts on a terminal.
HttpOutcome Failure(HttpError error, long status = 0, std::string_view detail = {});

// Makes the source's handles and gives them their settings: the URL's
// protocols, redirects, timeouts, TLS verification and its roots.
HttpOutcome StartTransfer(HttpSource& source);

// Sends one request on the source's handles and takes its answer in.
// Success means the answer passed its check and its body, if any, fit
// Capacity; the caller compares Received with what it expects.
HttpOutcome SendRequest(HttpSource& source, HttpExchange& exchange);

// Whether the URL has user information: "scheme://user@host".
bool HasUserInformation(std::string_view url);

// The password of a URL's user information, as written in it; empty when
// it has none.
std::string_view PasswordOf(std::string_view url);

}  // namespace zipdir
