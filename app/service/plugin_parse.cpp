/*
 * Turns plug-in list page text into a PluginList without touching any control. Only the text
 * before the first zero byte is matched. The header pattern adds one PluginColumn per match, and
 * the row pattern adds one five-cell row per match. In the description cell, "&#10;" becomes CRLF.
 */
#include "app/service/plugin_parse.h"

#include <algorithm>

#include "web/regex/regex_object.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

// Upper bound for parsed widths.
constexpr int kMaxColumnWidth = 32767;

}  // namespace

const std::string& pluginHeaderPattern() {
  static const std::string pattern =
      R"re(<td width="(.*?)" align="center" valign="middle"><strong>(.*?)</strong></td>)re";
  return pattern;
}

const std::string& pluginRowPattern() {
  static const std::string pattern = [] {
    const std::string cell = R"re(<td width=".*?" height=".*?" align="center" valign="middle">)re";
    const std::string indent(6, ' ');
    std::string p = "<tr>\r\n";
    for (int i = 0; i < 3; ++i) p += indent + cell + "(.*?)</td>\r\n";
    p += indent + cell + R"re(&lt;<a href="#" title="(.*?)">)re" + "鼠标移此查看"_gbk + "</a>&gt;</td>\r\n";
    p += indent + cell + R"re(<a href="(.*?)">)re" + "点击下载"_gbk + "</a></td>\r\n";
    p += "    </tr>";
    return p;
  }();
  return pattern;
}

// The leading number is clamped into 0 to 32767, so a negative width gives 0 and a very large one
// gives 32767.
int columnWidthFromText(std::string_view text) { return std::clamp(leadingWholeNumber(text), 0, kMaxColumnWidth); }

PluginList parsePluginList(std::string_view page) {
  // find gives npos when there is no zero byte, and substr(0, npos) then keeps the whole page.
  page = page.substr(0, page.find('\0'));
  PluginList list;
  RegexObject regex;
  regex.execute(pluginHeaderPattern(), page);
  for (int i = 1; i <= regex.matchCount(); ++i)
    list.columns.push_back({regex.subMatchText(i, 2), columnWidthFromText(regex.subMatchText(i, 1))});
  regex.execute(pluginRowPattern(), page);
  for (int j = 1; j <= regex.matchCount(); ++j) {
    // Cells are stored in group order, so index 3 is the description and 4 the address.
    std::array<std::string, 5> row;
    for (int group = 1; group <= 5; ++group) {
      std::string cell = regex.subMatchText(j, group);
      if (group - 1 == kPluginDescriptionColumn) cell = replaceMany(cell, {{"&#10;", "\r\n"}});
      row[group - 1] = std::move(cell);
    }
    list.rows.push_back(std::move(row));
  }
  return list;
}

}  // namespace vidorra
