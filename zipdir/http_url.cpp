// A URL's parts that a user must not see: its password, found in the
// user information before the host, "scheme://user:password@host".
#include <string>
#include <string_view>

#include "zipdir/http_ranges.h"
#include "zipdir/http_text.h"
#include "zipdir/http_transfer.h"

namespace zipdir {

namespace {

// Where a URL's user information lies: from UserStart up to At, the '@'
// before the host. The last '@' of the authority counts, so that no part of
// a password holding an unencoded '@' is taken for the host.
struct UserInformation {
  std::size_t UserStart = 0;
  std::size_t At = std::string_view::npos;  // npos: the URL has no user information
};

UserInformation UserInformationOf(std::string_view url) {
  UserInformation found;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return found;
  found.UserStart = scheme + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", found.UserStart);
  const std::string_view authority = url.substr(found.UserStart, authorityEnd - found.UserStart);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) found.At = found.UserStart + at;
  return found;
}

}  // namespace

bool IsHttpUrl(std::string_view name) {
  return StartsWithIgnoringCase(name, "http://") || StartsWithIgnoringCase(name, "https://");
}

std::string ShownUrl(std::string_view url) {
  const UserInformation found = UserInformationOf(url);
  if (found.At == std::string_view::npos) return std::string(url);
  const std::string_view information = url.substr(found.UserStart, found.At - found.UserStart);
  const std::string_view user = information.substr(0, information.find(':'));
  std::string shown(url.substr(0, found.UserStart));
  if (!user.empty()) {
    shown += user;
    shown += '@';
  }
  shown += url.substr(found.At + 1);
  return shown;
}

bool HasUserInformation(std::string_view url) { return UserInformationOf(url).At != std::string_view::npos; }

std::string_view PasswordOf(std::string_view url) {
  const UserInformation found = UserInformationOf(url);
  if (found.At == std::string_view::npos) return {};
  const std::string_view information = url.substr(found.UserStart, found.At - found.UserStart);
  const std::size_t colon = information.find(':');
  return colon == std::string_view::npos ? std::string_view() : information.substr(colon + 1);
}

}  // namespace zipdir
