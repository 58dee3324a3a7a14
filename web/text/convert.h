// Code-page conversion and the text helpers every page parser leans on.
//
// Text is GBK bytes that end at the first zero byte; positions count bytes
// from 1. Searches step through the text character by character, so a
// match never begins inside a double-byte character, and ignoring case
// folds only the Latin letters A to Z.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vidorra {

// UTF-8 to GBK. Stops at the input's first zero byte; every byte of an
// invalid UTF-8 sequence and every character GBK cannot hold becomes "?".
std::string utf8ToGbk(std::string_view text);

// Big5 (code page 950) to GBK with traditional characters mapped to
// simplified ones. The result ends just before the first character that
// GBK cannot hold.
std::string big5ToGbkSimplified(std::string_view text);

// Text in code page 936 (GBK), 950 (Big5), 65001 (UTF-8) or 0 (the system
// code page, GBK) to UTF-16LE bytes, up to the input's first zero byte,
// followed by a terminating zero unit. Bytes that are not a character of
// the code page become U+FFFD (UTF-8) or "?" (GBK, Big5), one per byte.
// An unknown code page gives just the terminating unit.
std::string toUtf16(std::string_view text, int codePage = 65001);

// UTF-16LE bytes, up to the first zero unit, to text in the code page.
// Characters the code page cannot hold and unpaired surrogates become "?"
// (U+FFFD for UTF-8). An odd last byte is ignored.
std::string fromUtf16(std::string_view utf16, int codePage = 0);

// The text between the first left marker found at or after `start` and the
// first right marker after it; "" when either is missing or empty. Both
// markers have every "#引号" rewritten to a double quote first, and the
// caller's variables receive the rewritten markers.
std::string textBetween(std::string_view text, std::string& left, std::string& right, int start = 1,
                        bool caseSensitive = false);

struct ReplacePair {
  std::string_view find;
  std::string_view replacement;
};

struct ReplaceOptions {
  int count = -1;  // -1 = every occurrence, 0 = none
  int start = 1;   // 0 or 1 = from the first byte
  bool caseSensitive = false;
};

// Applies up to five find/replacement pairs one after the other, each to
// the result of the one before. Each step replaces, from `start` on, at
// most `count` occurrences; an empty find text changes nothing, and a
// replacement is not searched again within its own step. Pairs beyond the
// fifth are ignored.
std::string replaceMany(std::string_view text, std::initializer_list<ReplacePair> pairs,
                        const ReplaceOptions& options = {});

// Byte offset (from 0) of the first occurrence of `needle` in `text` at
// or after `from` that begins on a character boundary, counting `from` as
// one; std::string_view::npos when there is none or the needle is empty.
std::size_t gbkFind(std::string_view text, std::string_view needle, std::size_t from, bool caseSensitive);

}  // namespace vidorra
