// Code-page conversion, textBetween, replaceMany and the text helpers.
#include <gtest/gtest.h>

#include <string>

#include "web/text/convert.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

using namespace vidorra;

namespace {

// GBK form of a UTF-8 test literal.
std::string g(std::string_view utf8) { return gbkFromUtf8(utf8); }

std::string u16(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

}  // namespace

TEST(Conversion, Utf8ToGbk) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ASCII <a href=\"x\">", "plain ASCII <a href=\"x\">"},
      {"视频教程", "\xCA\xD3\xC6\xB5\xBD\xCC\xB3\xCC"},
      {"a\xF0\x9F\x98\x80z", "a?z"},     // emoji: GBK lacks it
      {"a\xFF\xC3z", "a??z"},            // bytes that are not UTF-8
      {"a\xE4\xB8", "a??"},              // cut-off sequence at the end
      {std::string("ab\0cd", 5), "ab"},  // ends at the first zero byte
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.in), c.out) << c.in;
}

TEST(Conversion, Utf16BothWaysWithTerminator) {
  EXPECT_EQ(toUtf16("A中"), u16(u"A中") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16(g("A中"), 936), u16(u"A中") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16(g("A中"), 0), u16(u"A中") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16("\xA4\xA4\xB5\xD8", 950), u16(u"中華") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80"), u16(u"\U0001F600") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16("a\xFFz"), u16(u"a\uFFFDz") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16(std::string("x\0y", 3)), u16(u"x") + std::string(2, '\0'));
  EXPECT_EQ(toUtf16(""), std::string(2, '\0'));
  EXPECT_EQ(toUtf16("abc", 1234), std::string(2, '\0'));

  EXPECT_EQ(fromUtf16(u16(u"A中") + std::string(2, '\0')), g("A中"));
  EXPECT_EQ(fromUtf16(u16(u"A中"), 65001), "A中");
  EXPECT_EQ(fromUtf16(u16(u"中華"), 950), "\xA4\xA4\xB5\xD8");
  EXPECT_EQ(fromUtf16(u16(u"a\U0001F600b")), "a?b");  // GBK lacks it: one "?"
  EXPECT_EQ(fromUtf16(u16(u"a\xD800z"), 65001), "a\xEF\xBF\xBDz");
  EXPECT_EQ(fromUtf16(u16(u"ab") + std::string(2, '\0') + u16(u"cd")), "ab");
  EXPECT_EQ(fromUtf16(u16(u"ab") + "c"), "ab");  // odd last byte ignored
  // utf8ToGbk is the two steps in one.
  for (std::string s : {"视频 abc", "a\xF0\x9F\x98\x80z", "a\xFF\xC3z", "\xE4\xB8"}) {
    EXPECT_EQ(utf8ToGbk(s), fromUtf16(toUtf16(s, 65001), 936)) << s;
  }
}

TEST(Conversion, Big5ToSimplifiedGbk) {
  // 中華 (Big5) -> 中华 ; 電腦軟體 -> 电脑软体
  EXPECT_EQ(big5ToGbkSimplified("\xA4\xA4\xB5\xD8"), g("中华"));
  EXPECT_EQ(big5ToGbkSimplified("abc \xB9\x71\xB8\xA3"), g("abc 电脑"));
  EXPECT_EQ(big5ToGbkSimplified("plain"), "plain");
  EXPECT_EQ(big5ToGbkSimplified(""), "");
  // Big5 0xA145 (U+2027, hyphenation point) has no GBK form: the text ends there.
  EXPECT_EQ(big5ToGbkSimplified("ab\xA4\xA4\xA1\x45\xA4\xA4xy"), g("ab中"));
}

TEST(TextBetween, Cases) {
  struct Case {
    std::string text, left, right;
    int start;
    bool caseSensitive;
    std::string expected;
  } cases[] = {
      {"abc<b>x</b>def", "<b>", "</b>", 1, false, "x"},
      {"abc<b>x</i>def", "<b>", "</b>", 1, false, ""},
      {"abc<b>x</b>def", "<B>", "</B>", 1, false, "x"},
      {"abc<b>x</b>def", "<B>", "</b>", 1, true, ""},
      {"abc<b>x</b>def", "<b>", "</b>", 5, false, ""},   // start past the left marker
      {"abc<b>x</b>def", "<b>", "</b>", 4, false, "x"},  // start right on it
      {"abc<b>x</b>def", "<b>", "</b>", 0, false, "x"},  // below 1 counts as 1
      {"abc<b>x</b>def", "<b>", "</b>", -7, false, "x"},
      {"abc<b>x</b>def", "<b>", "</b>", 99, false, ""},
      {"</b>abc<b>x</b>", "<b>", "</b>", 1, false, "x"},  // right marker before the left
      {"<b></b>", "<b>", "</b>", 1, false, ""},           // right follows directly
      {"<b>x</b>", "", "</b>", 1, false, ""},
      {"<b>x</b>", "<b>", "", 1, false, ""},
      {std::string("<b>x\0</b>", 9), "<b>", "</b>", 1, false, ""},  // text ends at zero
      {"TITLE: Hello :END", "title: ", " :end", 1, false, "Hello"},
  };
  for (const auto& c : cases) {
    std::string l = c.left, r = c.right;
    EXPECT_EQ(textBetween(c.text, l, r, c.start, c.caseSensitive), c.expected)
        << c.text << " | " << c.left << " | " << c.right << " | " << c.start;
  }
}

TEST(TextBetween, QuoteMarkerRewrittenIntoCallerVariables) {
  std::string left = g("href=#引号"), right = g("#引号");
  EXPECT_EQ(textBetween("<a href=\"movie.rar\">x</a>", left, right), "movie.rar");
  EXPECT_EQ(left, "href=\"");
  EXPECT_EQ(right, "\"");
  // Several markers, and a marker with nothing to rewrite stays as it is.
  std::string both = g("#引号a#引号"), plain = "b";
  EXPECT_EQ(textBetween("x\"a\"yb", both, plain), "y");
  EXPECT_EQ(both, "\"a\"");
  EXPECT_EQ(plain, "b");
}

TEST(TextBetween, NeverMatchesInsideADoubleByteCharacter) {
  // Characters whose trail byte reads as ASCII: 丂 = 0x81 0x40 ("@"),
  // 0x81 0x5C ("\\"), 0x81 0x41 ("A").
  const std::string at = "\x81\x40", backslash = "\x81\x5C", capitalA = "\x81\x41";
  ASSERT_EQ(utf8FromGbk(at), "丂");
  struct Case {
    std::string text, left, right, expected;
  } cases[] = {
      {at + "x@y@", "@", "@", "y"},  // first "@" is a trail byte
      {backslash + "a\\b\\", "\\", "\\", "b"},
      {capitalA + "xa]", "a", "]", ""},  // folding never reaches a trail byte
      {"\x81\x40\x81\x40"
       "z\x81@",
       "\x40\x81", "@", ""},  // straddles two characters
      {"\x81"
       "ab",
       "\x81", "b", ""},                     // 0x81 0x61 is one character
      {"\x81<b>x</b>", "<b>", "</b>", "x"},  // 0x81 before "<" stands alone
  };
  for (const auto& c : cases) {
    std::string l = c.left, r = c.right;
    EXPECT_EQ(textBetween(c.text, l, r), c.expected) << c.text;
  }
}

TEST(ReplaceMany, Cases) {
  struct Case {
    std::string text;
    std::string f1, r1, f2, r2;
    ReplaceOptions options;
    std::string expected;
  } cases[] = {
      {"aXbXc", "X", "Y", "", "", {}, "aYbYc"},
      {"aXbXc", "X", "Y", "", "", {1, 1, false}, "aYbXc"},
      {"aXbXc", "x", "Y", "", "", {}, "aYbYc"},
      {"aXbXc", "x", "Y", "", "", {-1, 1, true}, "aXbXc"},
      {"aXbXc", "X", "Y", "", "", {0, 1, false}, "aXbXc"},   // count 0: none
      {"aXbXc", "X", "Y", "", "", {-1, 3, false}, "aXbYc"},  // from byte 3 on
      {"aXbXc", "X", "Y", "", "", {-1, 0, false}, "aYbYc"},
      {"aXbXc", "X", "Y", "", "", {-1, 6, false}, "aXbXc"},  // start past the end
      {"aXbXc", "X", "Z", "Z", "W", {}, "aWbWc"},            // step 2 sees step 1's result
      {"aaa", "a", "aa", "", "", {}, "aaaaaa"},              // no re-search within a step
      {"abab", "ab", "", "", "", {}, ""},
      {"abc", "", "Z", "b", "B", {}, "aBc"},  // empty find: no change
      {"AbAB", "ab", "-", "", "", {}, "--"},
      {"\x81"
       "Ab",
       "ab",
       "-",
       "",
       "",
       {},
       "\x81"
       "Ab"},  // 0x81 0x41 is one character
      {"\x81\x40@", "@", "#", "", "", {}, "\x81\x40#"},
      {std::string("X\0X", 3), "X", "Y", "", "", {}, "Y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceMany(c.text, {{c.f1, c.r1}, {c.f2, c.r2}}, c.options), c.expected)
        << c.text << " " << c.f1 << "->" << c.r1;
  }
}

TEST(ReplaceMany, FivePairsInOrderAndNoMore) {
  EXPECT_EQ(replaceMany("abcdef", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}), "12345f");
  EXPECT_EQ(replaceMany("a", {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}}), "f");
  const std::string gbkText = g("下载地址：<br>下载地址：");
  EXPECT_EQ(replaceMany(gbkText, {{g("下载地址："), ""}, {"<BR>", "\r\n"}}), "\r\n");
}

TEST(ReplaceMany, LargeTextStaysLinear) {
  // A several-megabyte page with many hits: a quadratic implementation
  // would not finish in any reasonable time here.
  std::string page;
  for (int i = 0; i < 200000; ++i) page += g("中文<BR>x");
  const std::string out = replaceMany(page, {{"<br>", "\n"}});
  EXPECT_EQ(out.size(), page.size() - 200000 * 3);
  std::string l = "<br>", r = "x";
  EXPECT_EQ(textBetween(page, l, r, static_cast<int>(page.size()) - 8), "");
}

TEST(Conversion, EveryDoubleByteGbkCharacterRoundTrips) {
  // The table-driven conversion against UTF-16 via iconv, over the whole
  // double-byte range.
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = utf8FromGbk(gbk);
      const std::string viaUtf16 = fromUtf16(toUtf16(gbk, 936), 65001);
      if (utf8 == "\xEF\xBF\xBD") {  // no such character: "?" through UTF-16
        EXPECT_EQ(viaUtf16, "?");
        continue;
      }
      ASSERT_EQ(utf8, viaUtf16) << lead << " " << trail;
      ++mapped;
      EXPECT_EQ(gbkFromUtf8(utf8), fromUtf16(toUtf16(utf8), 936)) << lead << " " << trail;
    }
  }
  EXPECT_GT(mapped, 21000);
}

// The text helpers where two behaviours are kept apart on purpose: which
// blanks are trimmed, which scheme checks ignore letter case.
TEST(TextHelpers, EachBehaviourItsOwnFunction) {
  EXPECT_EQ(trimSpaces("  a b \t"), "a b \t");
  EXPECT_EQ(trimBlanks(gbkFromUtf8("\t\r\n　a b 　")), "a b");
  EXPECT_EQ(trimSpaces("   "), "");
  EXPECT_TRUE(isOpenableWebAddress("HTTP://x"));
  EXPECT_FALSE(startsWithHttpScheme("HTTP://x"));
  EXPECT_TRUE(startsWithHttpScheme("https://x"));
  EXPECT_FALSE(isOpenableWebAddress("file:///etc/passwd"));
  const struct {
    const char* text;
    int value;
  } numbers[] = {{" \t42px", 42},
                 {"-7", -7},
                 {"+3", 3},
                 {"x1", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
  for (const auto& n : numbers) EXPECT_EQ(leadingWholeNumber(n.text), n.value) << n.text;
  EXPECT_EQ(lowerAscii(std::string_view("AbZ\xC4\xE3")), "abz\xC4\xE3");  // GBK bytes untouched
  EXPECT_TRUE(equalsIgnoringAsciiCase("Data", "dATA"));
  EXPECT_TRUE(isValidUtf8("a\xE4\xB8\xAD"));
  EXPECT_FALSE(isValidUtf8("\xE0\x80\x80"));  // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isValidUtf8("\xE4\xB8"));      // cut short
  EXPECT_TRUE(hasControlCharacter("a\x7F"));
  EXPECT_FALSE(hasControlCharacter("a b"));
}

// Outside text for a terminal: every control written visibly, the rest as
// it is, and each escape read back one way.
TEST(TextHelpers, EscapeControlsForATerminal) {
  const struct {
    std::string_view text;
    const char* line;    // one field of a line
    const char* layout;  // multi-line text: line feeds and tabs kept
  } cases[] = {
      {"plain 中文 text", "plain 中文 text", "plain 中文 text"},
      {"\x1b]0;owned\x07title\x1b[2J", "\\x1b]0;owned\\x07title\\x1b[2J", "\\x1b]0;owned\\x07title\\x1b[2J"},
      {"a\tb\rc\nd", "a\\tb\\rc\\nd", "a\tb\\rc\nd"},
      {std::string_view("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      {"\x1f\x01", "\\x1f\\x01", "\\x1f\\x01"},
      // C1 as UTF-8 (U+009B, the one-byte CSI; U+0085, next line), and
      // the characters beside them.
      {"\xC2\x9B\x33\x31m\xC2\x85", "\\u009b31m\\u0085", "\\u009b31m\\u0085"},
      {"\xC2\x7F", "\\xc2\\x7f", "\\xc2\\x7f"},
      {"\xC2\xA0\xC2\x80\xC2\x9F\xC2\xA9", "\xC2\xA0\\u0080\\u009f\xC2\xA9", "\xC2\xA0\\u0080\\u009f\xC2\xA9"},
      // Bytes of no UTF-8 character (a raw C1 byte, GBK, a cut sequence).
      {"\x9b\x32J", "\\x9b2J", "\\x9b2J"},
      {"\xC4\xE3", "\\xc4\\xe3", "\\xc4\\xe3"},
      {"\xE4\xB8", "\\xe4\\xb8", "\\xe4\\xb8"},
      // A backslash is doubled: the text "\x1b" and the character ESC differ.
      {"C:\\dir \\x1b", "C:\\\\dir \\\\x1b", "C:\\\\dir \\\\x1b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeControls(c.text), c.line) << c.line;
    EXPECT_EQ(escapeControls(c.text, true), c.layout) << c.layout;
  }
}
