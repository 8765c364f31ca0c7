// The wildcards read once into tokens, each of which but "*" stands for one
// character, so that the match is the plain one of a shell: advance while the
// tokens match, and on a mismatch let the last "*" take one more character.
#include "frame/name_pattern.h"

#include <utility>

#include "console/outside_text.h"

namespace frame {

namespace {

using Token = PatternToken;

// The set that opens at characters[at] ("["); its token and the position
// after its "]", or false when no "]" closes it.
bool ReadSet(const std::u32string& characters, std::size_t at, Token& token, std::size_t& after) {
  Token set{Token::Kind::Set};
  std::size_t k = at + 1;
  if (k < characters.size() && (characters[k] == U'!' || characters[k] == U'^')) {
    set.Complement = true;
    ++k;
  }
  bool first = true;
  while (k < characters.size()) {
    char32_t low = characters[k];
    if (low == U']' && !first) {
      after = k + 1;
      token = std::move(set);
      return true;
    }
    first = false;
    if (low == U'\\' && k + 1 < characters.size()) low = characters[++k];
    ++k;
    char32_t high = low;
    // "a-z"; a "-" before the closing "]" is itself.
    if (k + 1 < characters.size() && characters[k] == U'-' && characters[k + 1] != U']') {
      std::size_t last = k + 1;
      if (characters[last] == U'\\' && last + 1 < characters.size()) ++last;
      high = characters[last];
      k = last + 1;
    }
    set.Ranges.emplace_back(low, high);
  }
  return false;
}

bool TokenMatches(const Token& token, char32_t character) {
  switch (token.Is) {
    case Token::Kind::Character:
      return token.Character == character;
    case Token::Kind::AnyCharacter:
      return true;
    case Token::Kind::Set: {
      bool inside = false;
      for (const auto& [low, high] : token.Ranges) inside = inside || (character >= low && character <= high);
      return inside != token.Complement;
    }
    case Token::Kind::AnyRun:
      break;
  }
  return false;
}

}  // namespace

NamePattern MakeNamePattern(std::string_view text) {
  NamePattern pattern{std::string(text), {}};
  std::u32string characters;
  console::AppendShownCharacters(characters, text, console::TextEncoding::Utf8);
  for (std::size_t at = 0; at < characters.size();) {
    const char32_t character = characters[at];
    Token token;
    std::size_t after = at + 1;
    if (character == U'*') {
      token.Is = Token::Kind::AnyRun;
      // "**" matches what "*" does.
      if (!pattern.Tokens.empty() && pattern.Tokens.back().Is == Token::Kind::AnyRun) {
        at = after;
        continue;
      }
    } else if (character == U'?') {
      token.Is = Token::Kind::AnyCharacter;
    } else if (character == U'[' && ReadSet(characters, at, token, after)) {
      // the set's token
    } else if (character == U'\\' && at + 1 < characters.size()) {
      token.Character = characters[at + 1];
      after = at + 2;
    } else {
      token.Character = character;
    }
    pattern.Tokens.push_back(std::move(token));
    at = after;
  }
  return pattern;
}

bool MatchesPattern(const NamePattern& pattern, std::u32string_view name) {
  const std::vector<Token>& tokens = pattern.Tokens;
  constexpr std::size_t None = static_cast<std::size_t>(-1);
  std::size_t token = 0, at = 0;
  // The last "*" met, and where its run ends for now.
  std::size_t star = None, starEnd = 0;
  while (at < name.size()) {
    if (token < tokens.size() && tokens[token].Is == Token::Kind::AnyRun) {
      star = token++;
      starEnd = at;
    } else if (token < tokens.size() && TokenMatches(tokens[token], name[at])) {
      ++token;
      ++at;
    } else if (star != None) {
      token = star + 1;
      at = ++starEnd;
    } else {
      return false;
    }
  }
  while (token < tokens.size() && tokens[token].Is == Token::Kind::AnyRun) ++token;
  return token == tokens.size();
}

}  // namespace frame
