// The regular-expression object over GBK text.
#include <gtest/gtest.h>

#include <string>

#include "web/regex/regex_object.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// Converts a UTF-8 literal into GBK, the encoding the regex object reads and returns.
std::string g(std::string_view utf8) { return gbkFromUtf8(utf8); }

// Three links, one to a line, so each match and its two groups are easy to tell apart.
const std::string kLinks = "<a href=\"/a.html\">one</a>\n<a href=\"/b.html\">two</a>\n<a href=\"/c.html\">three</a>\n";
// Lazy groups stop at the first closing quote or tag, giving one match per link.
const std::string kLinkPattern = "<a href=\"(.*?)\">(.*?)</a>";

}  // namespace

// Match and group numbers start at 1; any out-of-range pair, such as (0,1), (4,1), (1,0), (1,3) or
// (-1,-1), gives "".
TEST(RegexObject, LinksWithGroups) {
  RegexObject re;
  ASSERT_TRUE(re.execute(kLinkPattern, kLinks));
  EXPECT_EQ(re.matchCount(), 3);
  EXPECT_EQ(re.subMatchCount(), 2);
  EXPECT_EQ(re.subMatchText(2, 1), "/b.html");
  EXPECT_EQ(re.subMatchText(3, 2), "three");
  EXPECT_EQ(re.matchText(1), "<a href=\"/a.html\">one</a>");
  EXPECT_EQ(re.getPattern(), kLinkPattern);
  for (auto [m, grp] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
    EXPECT_EQ(re.subMatchText(m, grp), "") << m << "," << grp;
  }
  EXPECT_EQ(re.matchText(0), "");
  EXPECT_EQ(re.matchText(4), "");
}

// Upper-casing a, h, r, e and f turns the tags into "<A HREF=...>"; the third argument set to true
// makes case count, so nothing matches and no groups are reported.
TEST(RegexObject, CaseIgnoredUnlessAsked) {
  std::string upper = kLinks;
  for (auto& c : upper) {
    if (c == 'a' || c == 'h' || c == 'r' || c == 'e' || c == 'f') c = static_cast<char>(c - 32);
  }
  RegexObject re;
  ASSERT_TRUE(re.execute(kLinkPattern, upper));
  EXPECT_EQ(re.matchCount(), 3);
  ASSERT_TRUE(re.execute(kLinkPattern, upper, true));
  EXPECT_EQ(re.matchCount(), 0);
  EXPECT_EQ(re.subMatchCount(), 0);
}

// A "\n" in the pattern never matches the "\r\n" pair in the subject.
TEST(RegexObject, LineBreaksMatchCharacterForCharacter) {
  RegexObject re;
  ASSERT_TRUE(re.execute("<td>(.*?)</td>\n<th>", "<td>x</td>\r\n<th>"));
  EXPECT_EQ(re.matchCount(), 0);
  ASSERT_TRUE(re.execute("<td>(.*?)</td>\r\n<th>", "<td>x</td>\r\n<th>"));
  EXPECT_EQ(re.matchCount(), 1);
  // "." takes a carriage return but never a line feed.
  ASSERT_TRUE(re.execute("a.b", "a\rb a\nb"));
  // "a\rb" matches and "a\nb" does not, giving one match.
  EXPECT_EQ(re.matchCount(), 1);
  // Multiline: ^ and $ at line feeds; without it only at the ends.
  ASSERT_TRUE(re.execute("^(\\w+)$", "one\ntwo\nthree"));
  EXPECT_EQ(re.matchCount(), 3);
  EXPECT_EQ(re.subMatchText(3, 1), "three");
  // The fourth argument false turns multiline off.
  ASSERT_TRUE(re.execute("^(\\w+)$", "one\ntwo\n", false, false));
  EXPECT_EQ(re.matchCount(), 0);  // "$" does not match before a final line feed
  // Without multiline only "one" at the very start matches.
  ASSERT_TRUE(re.execute("^\\w+", "one\ntwo", false, false));
  EXPECT_EQ(re.matchCount(), 1);
}

TEST(RegexObject, GlobalAndEmptyMatches) {
  RegexObject re;
  // The fifth argument false stops after the first match, "1".
  ASSERT_TRUE(re.execute("\\d+", "a1b22c333", false, true, false));
  EXPECT_EQ(re.matchCount(), 1);
  ASSERT_TRUE(re.execute("x*", g("a中b")));
  // 中 is two GBK bytes but counts as one character, so three characters give four empty matches.
  EXPECT_EQ(re.matchCount(), 4);  // an empty match before every character and at the end
  ASSERT_TRUE(re.execute("a*?", "aaa"));
  // The lazy a*? takes nothing at each of the three positions and at the end, giving four empty
  // matches.
  EXPECT_EQ(re.matchCount(), 4);
  EXPECT_EQ(re.matchText(1), "");
  // An empty match found past the place the search began is listed once,
  // and the next search begins one character after it.
  ASSERT_TRUE(re.execute("^", "one\ntwo\nthree"));
  // "^" matches at the start and after each of the two line feeds; the replacement puts "> " at
  // those three places.
  EXPECT_EQ(re.matchCount(), 3);
  EXPECT_EQ(re.replace("> "), "> one\n> two\n> three");
  ASSERT_TRUE(re.execute("(?=b)", "abab"));
  // The lookahead matches before each "b", at positions 1 and 3.
  EXPECT_EQ(re.matchCount(), 2);
  ASSERT_TRUE(re.execute("\\b", "ab cd"));
  // Word boundaries at 0, 2, 3 and 5 give four matches.
  EXPECT_EQ(re.matchCount(), 4);
}

TEST(RegexObject, RejectedPatternAndReuse) {
  RegexObject re;
  ASSERT_TRUE(re.execute(kLinkPattern, kLinks));
  // An unbalanced parenthesis makes execute return false and clears the earlier results, while
  // replace still returns the subject unchanged.
  EXPECT_FALSE(re.execute("<a (href=\"(.*?)\">", kLinks));
  EXPECT_EQ(re.matchCount(), 0);
  EXPECT_EQ(re.subMatchCount(), 0);
  EXPECT_EQ(re.subMatchText(1, 1), "");
  EXPECT_EQ(re.replace("x"), kLinks);
  // A second execute replaces the results of the first.
  ASSERT_TRUE(re.execute("(\\d)", "7 8"));
  EXPECT_EQ(re.matchCount(), 2);
  ASSERT_TRUE(re.execute("(o)(n)(e)", kLinks));
  EXPECT_EQ(re.matchCount(), 1);
  EXPECT_EQ(re.subMatchCount(), 3);
  // With no match, the group count is 0 even though the pattern has three groups.
  ASSERT_TRUE(re.execute("zzz(a)(b)(c)", kLinks));
  EXPECT_EQ(re.subMatchCount(), 0);
  // A fresh object has an empty pattern, no matches and an empty subject, so replace gives "".
  RegexObject fresh;
  EXPECT_EQ(fresh.getPattern(), "");
  EXPECT_EQ(fresh.matchCount(), 0);
  EXPECT_EQ(fresh.replace("x"), "");
  fresh.noOperation();
}

TEST(RegexObject, GbkInAndOut) {
  const std::string page = g("<li>标题：视频教程</li><li>大小：12MB</li>");
  RegexObject re;
  // The full-width colon "：" separates each label from its value.
  ASSERT_TRUE(re.execute(g("<li>(.*?)：(.*?)</li>"), page));
  ASSERT_EQ(re.matchCount(), 2);
  EXPECT_EQ(re.subMatchText(1, 2), g("视频教程"));
  EXPECT_EQ(re.subMatchText(2, 1), g("大小"));
  // A pattern byte that equals a trail byte never matches inside a
  // character: 丂 is 0x81 0x40, its trail byte is "@".
  ASSERT_TRUE(re.execute("@(\\w)", "\x81\x40z @y"));
  ASSERT_EQ(re.matchCount(), 1);
  EXPECT_EQ(re.subMatchText(1, 1), "y");
  // Optional groups that take no part give "".
  ASSERT_TRUE(re.execute("(a)|(b)", "b"));
  // Group 1 took no part when "b" matched.
  EXPECT_EQ(re.subMatchText(1, 1), "");
  EXPECT_EQ(re.subMatchText(1, 2), "b");
}

TEST(RegexObject, Replace) {
  RegexObject re;
  ASSERT_TRUE(re.execute("(\\w+)@(\\w+)", "ann@host bob@site"));
  // $2 and $1 insert groups in swapped order.
  EXPECT_EQ(re.replace("$2:$1"), "host:ann site:bob");
  // $& is the whole match and $$ a single "$"; $9 and $0 name no group and stay as typed.
  EXPECT_EQ(re.replace("[$&|$$|$9|$0]"), "[ann@host|$|$9|$0] [bob@site|$|$9|$0]");
  ASSERT_TRUE(re.execute("b", "abc", false, true, false));
  // $` is the text before the match and $' the text after; with one match only, "abc" becomes "a"
  // + "<a|c>" + "c".
  EXPECT_EQ(re.replace("<$`|$'>"), "a<a|c>c");
  ASSERT_TRUE(re.execute(g("中"), g("中文中")));
  EXPECT_EQ(re.replace(g("英")), g("英文英"));
}

TEST(RegexObject, CopiesShareResultsButKeepTheirSubject) {
  RegexObject re;
  ASSERT_TRUE(re.execute(kLinkPattern, kLinks));
  // The copy keeps the three link matches and their subject after the original runs a new search.
  RegexObject copy(re);
  ASSERT_TRUE(re.execute("zz", "zz"));
  EXPECT_EQ(copy.matchCount(), 3);
  EXPECT_EQ(copy.subMatchText(1, 2), "one");
  EXPECT_EQ(copy.getPattern(), kLinkPattern);
  RegexObject assigned;
  assigned = copy;
  // Replacing each link with "x" in the copied subject leaves only the line feeds: "x\nx\nx\n".
  EXPECT_EQ(assigned.replace("x"), "x\nx\nx\n");
}

TEST(RegexObject, Positions) {
  RegexObject re;
  const std::string text = g("中文 <b>x</b> <b>y</b>");
  ASSERT_TRUE(re.execute("<b>(.)</b>", text));
  int pos = 0;
  // Positions are byte offsets; 中 and 文 take two bytes each.
  EXPECT_EQ(re.matchText(1, &pos), "<b>x</b>");
  EXPECT_EQ(pos, 5);  // character index 3, found at byte offset 5
  EXPECT_EQ(re.subMatchText(2, 1, &pos), "y");
  EXPECT_EQ(pos, 17);  // character index 12
  EXPECT_EQ(re.subMatchText(3, 1, &pos), "");
  // A match number past the end sets the position to -2.
  EXPECT_EQ(pos, -2);
}

TEST(RegexObject, MegabyteCapture) {
  std::string big(1 << 20, 'x');
  // A carriage return every 97 bytes checks that "." keeps taking CR across a megabyte.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\r';  // "." takes CR
  const std::string page = "<div>" + big + "</div><div>second</div>";
  RegexObject re;
  ASSERT_TRUE(re.execute("<div>(.*?)</div>", page));
  ASSERT_EQ(re.matchCount(), 2);
  EXPECT_EQ(re.subMatchText(1, 1), big);
  EXPECT_EQ(re.subMatchText(2, 1), "second");
  // Greedy, with a group repeated per character: deep backtracking state.
  ASSERT_TRUE(re.execute("<div>((?:[a-z]|\r)*)</div>", page));
  ASSERT_EQ(re.matchCount(), 2);
  // The greedy capture spans the whole megabyte.
  EXPECT_EQ(re.subMatchText(1, 1).size(), big.size());
}

TEST(RegexObject, RowPatternOverGbkPage) {
  // The row keeps its exact spaces and line feeds, because the pattern repeats them literally.
  const std::string row =
      g("<TR bgcolor=\"#F7F7F7\"> \n          <td>12.5MB</td>\n"
        "          <td> <a href=\"/html/7.html\">视频教程七</a>\n推荐</td>\n"
        "          <th>2009-01-07</th>\n");
  const std::string pattern =
      g("<TR bgcolor=\".*?\"> \n          <td>(.*?)</td>\n          <td> <a href=\"(.*?)\">(.*?)</a>\n"
        "(.*?)</td>\n          <th>(.*?)</th>");
  RegexObject re;
  // Two copies of the row separated by "<hr>\n" give two matches, and the second one's five groups
  // are checked below.
  ASSERT_TRUE(re.execute(pattern, row + "<hr>\n" + row));
  ASSERT_EQ(re.matchCount(), 2);
  EXPECT_EQ(re.subMatchCount(), 5);
  EXPECT_EQ(re.subMatchText(2, 1), "12.5MB");
  EXPECT_EQ(re.subMatchText(2, 2), "/html/7.html");
  EXPECT_EQ(re.subMatchText(2, 3), g("视频教程七"));
  EXPECT_EQ(re.subMatchText(2, 4), g("推荐"));
  EXPECT_EQ(re.subMatchText(2, 5), "2009-01-07");
}

TEST(RegexObject, EcmaScriptEscapesAndClasses) {
  RegexObject re;
  ASSERT_TRUE(re.execute("\\u4E2D(\\x41)", g("中A")));
  EXPECT_EQ(re.subMatchText(1, 1), "A");
  // "[^]" matches any character, a line feed included.
  ASSERT_TRUE(re.execute("a[^]b", "a\nb"));
  EXPECT_EQ(re.matchCount(), 1);
  // "[]" matches nothing, so "a[]b" finds no match.
  ASSERT_TRUE(re.execute("a[]b", "ab"));
  EXPECT_EQ(re.matchCount(), 0);
  ASSERT_TRUE(re.execute("(x)?\\1y", "y"));  // unset group: empty back reference
  EXPECT_EQ(re.matchCount(), 1);
}
