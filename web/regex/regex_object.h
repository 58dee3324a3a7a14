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
  bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
               bool multiline = true, bool global = true);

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
  static std::string groupText(const MatchList& list, const std::string& subject, int match,
                               int group, int* position);

  std::shared_ptr<const Engine> engine_;
  std::shared_ptr<const MatchList> matches_;
  std::string subject_;
};

}  // namespace vidorra
