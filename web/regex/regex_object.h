// The regular-expression object every page parser uses.
//
// A handler runs one pattern over one page with execute(), then reads the
// matches and their numbered groups. Patterns and texts are GBK; inside,
// both are matched as UTF-8 by PCRE2 (JIT where it can) with the rules of
// ECMAScript regular expressions: lazy quantifiers, numbered groups, "."
// matching anything but a line feed, "^" and "$" at line feeds when
// multiline. Matches and groups count from 1; an index outside the list
// gives "".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vidorra {

class RegexObject {
 public:
  RegexObject();
  ~RegexObject();
  // A copy shares the compiled pattern and the match list and keeps its
  // own copy of the subject.
  RegexObject(const RegexObject& other);
  RegexObject& operator=(const RegexObject& other);

  // Runs the pattern over the subject; replaces the previous results.
  // False (and no matches) when the pattern is rejected or the run fails.
  bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false, bool multiline = true,
               bool global = true);

  // Does nothing; it keeps its place among the object's operations.
  void noOperation();

  // The pattern of the last execute, "" before the first.
  std::string getPattern() const;

  // The subject of the last execute with its matches replaced ($1..$99,
  // $&, $`, $', $$ in the replacement). Every match when global, else the
  // first.
  std::string replace(std::string_view replacement);

  int matchCount() const;

  // Whole text of match `match`. `position`, when given, receives the
  // match's zero-based byte offset as found by searching the subject from
  // the match's character index, or -2 when that search fails.
  std::string matchText(int match, int* position = nullptr) const;

  // Text of group `group` of match `match`; "" when the group took no part.
  std::string subMatchText(int match, int group, int* position = nullptr) const;

  // Number of groups of the first match; 0 when there is no match.
  int subMatchCount() const;

  struct Engine;
  struct MatchList;

 private:
  static std::string groupText(const MatchList& list, const std::string& subject, int match, int group, int* position);

  std::shared_ptr<const Engine> engine_;
  std::shared_ptr<const MatchList> matches_;
  std::string subject_;
};

// A pattern compiled once under the same rules as RegexObject::execute
// (case ignored unless asked, multiline unless asked, every match), for
// parsers that run it over many texts or need where each match lies. The
// subject is UTF-8, converted by the caller once; matches come back as
// byte offsets into it. One object may be used by several threads at once.
class CompiledPattern {
 public:
  explicit CompiledPattern(std::string_view pattern, bool caseSensitive = false, bool multiline = true);
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // False when the pattern was rejected.
  bool valid() const;
  int groupCount() const;

  static constexpr std::size_t unset = std::string_view::npos;

  // Hands every match in the subject (up to its first zero byte), in order,
  // as execute finds them, to onMatch: groupCount() + 1 start/end pairs, the
  // whole match first, `unset` for a group that took no part. False when
  // the pattern was rejected or a match attempt failed (the matches before
  // it have been handed over).
  bool forEachMatch(std::string_view utf8Subject, const std::function<void(const std::size_t* offsets)>& onMatch) const;

 private:
  std::shared_ptr<const RegexObject::Engine> engine_;
};

}  // namespace vidorra
