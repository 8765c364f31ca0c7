// The opening of a remote file and the fetches of its ranges: each request
// planned, sent, and its answer checked against what it asked for before
// its body is taken in.
#include "zipdir/http_ranges.h"

#include <algorithm>

#include "zipdir/byte_ranges.h"
#include "zipdir/curl_library.h"
#include "zipdir/http_text.h"
#include "zipdir/http_transfer.h"

namespace zipdir {

namespace {

// What a request asked for, for the check of its answer: the exchange's
// Context.
enum class Asked { Tail, OneRange, SeveralRanges };

struct RangeRequest {
  HttpSource* Source = nullptr;
  Asked Kind = Asked::OneRange;
  ByteSpan Span;              // OneRange: the range; Tail: Length, the bytes asked for
  ContentRange Served;        // OneRange and Tail: the answer's Content-Range
  std::string Boundary;       // SeveralRanges: the answer's multipart boundary
  bool WholeFile = false;     // Tail: a 200 whose body, the whole file, is no longer than asked for
  bool ServedSingly = false;  // SeveralRanges: the server does not serve several ranges at once
};

RangeRequest RequestOf(HttpSource& source, Asked kind, ByteSpan span = {}) {
  RangeRequest request;
  request.Source = &source;
  request.Kind = kind;
  request.Span = span;
  return request;
}

// Room for the delimiter and headers of each part of a multipart answer,
// some 150 bytes from common servers.
constexpr std::size_t PartOverhead = 512;

bool IsIdentity(std::string_view encoding) { return encoding.empty() || EqualsIgnoringCase(encoding, "identity"); }

// Whether the answer may be of the file the opening saw: no validator it
// gives differs from the opening's.
bool SameValidators(const HttpSource& source, const HttpAnswer& answer) {
  if (!source.ETag.empty() && !answer.ETag.empty() && answer.ETag != source.ETag) return false;
  return source.LastModified.empty() || answer.LastModified.empty() || answer.LastModified == source.LastModified;
}

// Whether the answer gives one of the opening's validators itself.
bool ShowsValidator(const HttpSource& source, const HttpAnswer& answer) {
  return (!source.ETag.empty() && answer.ETag == source.ETag) ||
         (!source.LastModified.empty() && answer.LastModified == source.LastModified);
}

std::string Counted(std::size_t received, std::size_t asked) {
  return std::to_string(received) + " of " + std::to_string(asked) + " bytes";
}

// A 206: the range asked for, of the file opened, unencoded.
HttpOutcome CheckPartial(HttpExchange& exchange, RangeRequest& request) {
  const HttpSource& source = *request.Source;
  const HttpAnswer& answer = exchange.Answer;
  if (!IsIdentity(answer.ContentEncoding)) return Failure(HttpError::EncodedResponse, 206);
  if (request.Kind != Asked::Tail && !SameValidators(source, answer)) return Failure(HttpError::Changed, 206);
  if (request.Kind == Asked::SeveralRanges) {
    request.Boundary = MultipartBoundary(answer.ContentType);
    request.ServedSingly = request.Boundary.empty();
    exchange.Stop = request.ServedSingly;
    return {};
  }
  ContentRange range;
  if (!ParseContentRange(answer.ContentRange, range) || range.First < 0) {
    return Failure(HttpError::BadContentRange, 206);
  }
  if (range.Total < 0) return Failure(HttpError::BadContentRange, 206, "the server does not tell the file's size");
  if (request.Kind == Asked::Tail) {
    if (range.First != std::max<int64_t>(0, range.Total - request.Span.Length) || range.Last != range.Total - 1) {
      return Failure(HttpError::BadContentRange, 206);
    }
  } else {
    if (range.Total != source.Size) return Failure(HttpError::Changed, 206, "its size is no longer the same");
    if (range.First != request.Span.Offset || range.Last != request.Span.Offset + request.Span.Length - 1) {
      return Failure(HttpError::BadContentRange, 206);
    }
  }
  const int64_t length = range.Last - range.First + 1;
  if (answer.ContentLength > length) {
    return Failure(HttpError::LongResponse, 206,
                   "Content-Length " + std::to_string(answer.ContentLength) + " for " + std::to_string(length));
  }
  request.Served = range;
  exchange.Capacity = static_cast<std::size_t>(length);
  return {};
}

// A 200: the whole file. To the opening, it is the file when it is no
// longer than the tail asked for; else, and to any later request, the
// server does not serve ranges (or, to If-Range, the file changed).
HttpOutcome CheckWhole(HttpExchange& exchange, RangeRequest& request) {
  const HttpSource& source = *request.Source;
  const HttpAnswer& answer = exchange.Answer;
  if (!IsIdentity(answer.ContentEncoding)) return Failure(HttpError::EncodedResponse, 200);
  if (request.Kind == Asked::Tail) {
    if (answer.ContentLength < 0 || answer.ContentLength > request.Span.Length) {
      return Failure(HttpError::NoRangeSupport, 200);
    }
    request.WholeFile = true;
    exchange.Capacity = static_cast<std::size_t>(answer.ContentLength);
    return {};
  }
  if (!SameValidators(source, answer)) return Failure(HttpError::Changed, 200);
  if (request.Kind == Asked::SeveralRanges) {
    request.ServedSingly = true;
    exchange.Stop = true;
    return {};
  }
  if (!source.IfRange.empty() && !ShowsValidator(source, answer)) return Failure(HttpError::Changed, 200);
  return Failure(HttpError::NoRangeSupport, 200);
}

// A 416 tells the file's size: 0 to the opening is an empty file; another
// size than the opening's, the file changed.
HttpOutcome CheckUnsatisfiable(HttpExchange& exchange, RangeRequest& request) {
  ContentRange range;
  const bool sized = ParseContentRange(exchange.Answer.ContentRange, range) && range.First < 0;
  if (request.Kind == Asked::Tail && sized && range.Total == 0) {
    request.Served = range;
    exchange.Capacity = 0;
    exchange.Stop = true;
    return {};
  }
  if (request.Kind != Asked::Tail && sized && range.Total != request.Source->Size) {
    return Failure(HttpError::Changed, 416, "its size is no longer the same");
  }
  return Failure(HttpError::UnexpectedStatus, 416);
}

HttpOutcome CheckAnswer(HttpExchange& exchange) {
  RangeRequest& request = *static_cast<RangeRequest*>(exchange.Context);
  const long status = exchange.Answer.Status;
  if (status == 206) return CheckPartial(exchange, request);
  if (status == 200) return CheckWhole(exchange, request);
  if (status == 416) return CheckUnsatisfiable(exchange, request);
  if (status == 404) return Failure(HttpError::NotFound, status);
  if (status == 403) return Failure(HttpError::Forbidden, status);
  if (status >= 500 && status <= 599) return Failure(HttpError::ServerError, status);
  return Failure(HttpError::UnexpectedStatus, status);
}

HttpExchange ExchangeFor(RangeRequest& request, std::string range) {
  HttpExchange exchange;
  exchange.Range = std::move(range);
  exchange.Conditional = request.Kind != Asked::Tail;
  exchange.Check = CheckAnswer;
  exchange.Context = &request;
  return exchange;
}

// One span in one request, into the destination of its one piece where it
// is exactly that piece, else through the scratch buffer.
HttpOutcome FetchSpan(HttpSource& source, const RangePlan& plan, const PlannedSpan& span) {
  const WantedRange& first = plan.Pieces[span.FirstPiece];
  uint8_t* destination = first.Destination;
  if (span.EndPiece != span.FirstPiece + 1 || first.Offset != span.Span.Offset ||
      static_cast<int64_t>(first.Length) != span.Span.Length) {
    source.Transfer->Scratch.resize(static_cast<std::size_t>(span.Span.Length));
    destination = source.Transfer->Scratch.data();
  }
  RangeRequest request = RequestOf(source, Asked::OneRange, span.Span);
  const ByteSpan spans[] = {span.Span};
  HttpExchange exchange = ExchangeFor(request, RangeHeaderValue(spans));
  exchange.Destination = destination;
  exchange.Capacity = static_cast<std::size_t>(span.Span.Length);
  HttpOutcome outcome = SendRequest(source, exchange);
  if (outcome.Error != HttpError::None) return outcome;
  if (exchange.Received != exchange.Capacity) {
    return Failure(HttpError::ShortResponse, exchange.Answer.Status, Counted(exchange.Received, exchange.Capacity));
  }
  DeliverSpan(plan, span, destination);
  return {};
}

// The parts of a multipart answer, each of the file opened and each
// covering a span asked for; every span asked for must lie in one part.
HttpOutcome DeliverParts(const HttpSource& source, const RangePlan& plan, std::span<const PlannedSpan> spans,
                         const std::vector<BytePart>& parts) {
  for (const BytePart& part : parts) {
    if (part.Range.Total < 0) return Failure(HttpError::BadContentRange, 206, "the server does not tell the file's size");
    if (part.Range.Total != source.Size) return Failure(HttpError::Changed, 206, "its size is no longer the same");
    const bool asked = std::any_of(spans.begin(), spans.end(), [&part](const PlannedSpan& span) {
      return span.Span.Offset <= part.Range.Last && span.Span.Offset + span.Span.Length > part.Range.First;
    });
    if (!asked) return Failure(HttpError::BadContentRange, 206, "a part holds a range not asked for");
  }
  for (const PlannedSpan& span : spans) {
    const auto holder = std::find_if(parts.begin(), parts.end(), [&span](const BytePart& part) {
      return part.Range.First <= span.Span.Offset && part.Range.Last >= span.Span.Offset + span.Span.Length - 1;
    });
    if (holder == parts.end()) return Failure(HttpError::ShortResponse, 206, "a range asked for is missing");
    DeliverSpan(plan, span,
                reinterpret_cast<const uint8_t*>(holder->Data.data()) + (span.Span.Offset - holder->Range.First));
  }
  return {};
}

// Several spans in one request. servedSingly tells that the server answered
// otherwise than with multipart/byteranges: the request was given up at its
// headers, and nothing was delivered.
HttpOutcome FetchSeveral(HttpSource& source, const RangePlan& plan, std::span<const PlannedSpan> spans,
                         bool& servedSingly) {
  std::vector<ByteSpan> asked;
  std::size_t bytes = 0;
  for (const PlannedSpan& span : spans) {
    asked.push_back(span.Span);
    bytes += static_cast<std::size_t>(span.Span.Length);
  }
  RangeRequest request = RequestOf(source, Asked::SeveralRanges);
  HttpExchange exchange = ExchangeFor(request, RangeHeaderValue(asked));
  exchange.Collect = true;
  exchange.Capacity = bytes + spans.size() * PartOverhead + MaxPartHeaderBytes;
  HttpOutcome outcome = SendRequest(source, exchange);
  servedSingly = request.ServedSingly;
  if (outcome.Error != HttpError::None || servedSingly) return outcome;
  std::vector<BytePart> parts;
  if (!ParseMultipartByteRanges(exchange.Body, request.Boundary, spans.size(), parts)) {
    return Failure(HttpError::BadMultipart, 206);
  }
  return DeliverParts(source, plan, spans, parts);
}

// The spans of one request of the plan: several at once while the server
// may serve that, else one request each.
HttpOutcome FetchRequest(HttpSource& source, const RangePlan& plan, std::span<const PlannedSpan> spans) {
  if (spans.size() > 1 && source.Multipart != MultipartSupport::No) {
    bool servedSingly = false;
    HttpOutcome outcome = FetchSeveral(source, plan, spans, servedSingly);
    if (!servedSingly) {
      if (outcome.Error == HttpError::None) source.Multipart = MultipartSupport::Yes;
      return outcome;
    }
    source.Multipart = MultipartSupport::No;
  }
  for (const PlannedSpan& span : spans) {
    HttpOutcome outcome = FetchSpan(source, plan, span);
    if (outcome.Error != HttpError::None) return outcome;
  }
  return {};
}

// Later requests go where the opening's redirects led, unless the URL has
// user information, which libcurl sends on to the same host only.
void FollowRedirects(HttpSource& source, const std::string& url) {
  long redirects = 0;
  char* effective = nullptr;
  if (Curl().EasyGetinfo(source.Transfer->Easy, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK || redirects == 0 ||
      HasUserInformation(url)) {
    return;
  }
  if (Curl().EasyGetinfo(source.Transfer->Easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective != nullptr && !HasUserInformation(effective)) {
    source.Url = effective;
  }
}

}  // namespace

const char* HttpErrorText(HttpError error) {
  switch (error) {
    case HttpError::None: return "";
    case HttpError::BadUrl: return "the URL is not an http:// or https:// URL that can be fetched";
    case HttpError::OutOfRange: return "a range past the end of the file was asked for";
    case HttpError::CannotConnect: return "the server cannot be reached";
    case HttpError::ConnectTimeout: return "no connection to the server within the connect timeout";
    case HttpError::Stalled: return "the transfer stalled: no byte came within the stall timeout";
    case HttpError::Cancelled: return "the transfer was cancelled";
    case HttpError::Tls: return "the server's TLS certificate cannot be verified";
    case HttpError::NoRangeSupport: return "the server does not serve byte ranges: it answers with the whole file";
    case HttpError::Changed: return "the file changed on the server while it was read";
    case HttpError::ShortResponse: return "the server sent fewer bytes than the range asked for";
    case HttpError::LongResponse: return "the server sent more bytes than the range asked for";
    case HttpError::BadContentRange: return "the server's Content-Range is not that of the range asked for";
    case HttpError::BadMultipart: return "the server's multipart/byteranges answer cannot be read";
    case HttpError::EncodedResponse: return "the server sent the range encoded, not as the file's bytes";
    case HttpError::NotFound: return "the server has no file at this URL";
    case HttpError::Forbidden: return "the server refuses access to the file";
    case HttpError::ServerError: return "the server failed to answer";
    case HttpError::UnexpectedStatus: return "the server's answer is not one to a range request";
    case HttpError::TooManyRedirects: return "the server redirects more than 5 times";
    case HttpError::InsecureRedirect: return "the server redirects from https to http, which is refused";
    case HttpError::TransferFailed: return "the transfer failed";
    case HttpError::NoLibrary: return "libcurl (libcurl.so.4, Debian package libcurl4) cannot be loaded";
  }
  return "the transfer failed";
}

HttpOutcome OpenHttp(HttpSource& source, const std::string& url, const HttpOptions& options, int64_t tailLength) {
  source = HttpSource();
  source.ShownUrl = ShownUrl(url);
  if (!IsHttpUrl(url)) return Failure(HttpError::BadUrl);
  source.Url = url;
  source.Options = options;
  if (HttpOutcome started = StartTransfer(source); started.Error != HttpError::None) return started;

  const int64_t asked = std::clamp<int64_t>(tailLength, 1, MaxRequestBytes);
  source.Tail.resize(static_cast<std::size_t>(asked));
  RangeRequest request = RequestOf(source, Asked::Tail, {0, asked});
  HttpExchange exchange = ExchangeFor(request, SuffixRangeValue(asked));
  exchange.Destination = source.Tail.data();
  exchange.Capacity = source.Tail.size();
  HttpOutcome outcome = SendRequest(source, exchange);
  if (outcome.Error == HttpError::None && exchange.Received != exchange.Capacity) {
    outcome = Failure(HttpError::ShortResponse, exchange.Answer.Status, Counted(exchange.Received, exchange.Capacity));
  }
  if (outcome.Error != HttpError::None) {
    source.Tail.clear();
    return outcome;
  }
  source.Tail.resize(exchange.Received);
  source.Size = request.WholeFile ? static_cast<int64_t>(exchange.Received) : request.Served.Total;
  source.ServesRanges = !request.WholeFile;
  source.ETag = exchange.Answer.ETag;
  source.LastModified = exchange.Answer.LastModified;
  // If-Range compares strongly: a weak ETag cannot serve, a date can.
  const bool strong = !source.ETag.empty() && !source.ETag.starts_with("W/");
  source.IfRange = strong ? source.ETag : source.LastModified;
  FollowRedirects(source, url);
  return {};
}

HttpOutcome FetchRange(HttpSource& source, int64_t offset, uint8_t* buffer, std::size_t length) {
  const WantedRange range{offset, length, buffer};
  return FetchRanges(source, std::span<const WantedRange>(&range, 1));
}

HttpOutcome FetchRanges(HttpSource& source, std::span<const WantedRange> ranges) {
  if (source.Transfer == nullptr || source.Size < 0) return Failure(HttpError::TransferFailed, 0, "no file is open");
  bool any = false;
  for (const WantedRange& range : ranges) {
    if (range.Offset < 0 || range.Offset > source.Size || range.Length > static_cast<uint64_t>(source.Size - range.Offset)) {
      return Failure(HttpError::OutOfRange);
    }
    any = any || range.Length > 0;
  }
  if (!any) return {};
  if (!source.ServesRanges) return Failure(HttpError::NoRangeSupport);
  RangePlanLimits limits;
  limits.MergeGap = source.Options.MergeGap;
  limits.RangesPerRequest = source.Multipart == MultipartSupport::No ? 1 : MaxRangesPerRequest;
  const RangePlan plan = PlanRanges(ranges, limits);
  for (std::size_t i = 0; i < plan.RequestStarts.size(); ++i) {
    HttpOutcome outcome = FetchRequest(source, plan, RequestSpans(plan, i));
    if (outcome.Error != HttpError::None) return outcome;
  }
  return {};
}

}  // namespace zipdir
