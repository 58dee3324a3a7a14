/*
 * Fills and serves the plug-in download list on the main window. readPluginList fetches the list
 * page, then runs two regex passes over the same text: header cells become columns with a title
 * and width, and row matches become five cells per row. The other handlers only read the list's
 * current row. showPluginDetails writes the first three columns into a label.
 * showPluginDescription shows the description column in a balloon. openPluginLink trims and checks
 * the address cell before handing it to the browser. The text helpers step through GBK one whole
 * character at a time, so a trail byte is never read as ASCII.
 */
#include "service/plugin_list.h"

#include "core/program_state.h"
#include "http/visit_page.h"
#include "regex/regex_object.h"
#include "text/convert.h"
#include "text/gbk.h"
#include "toolkit/ui.h"
#include "window/main_window.h"

namespace vidorra {
namespace {

// Upper bound for a column width. columnWidthFromText holds every parsed width at this value or
// below.
constexpr int kMaxColumnWidth = 32767;

// Description column: "&#10;" in the page's title attribute is a line break.
constexpr int kNameColumn = 0;
// Indexes match the row pattern's groups minus one: group 4 is the description and group 5 the
// address.
constexpr int kDescriptionColumn = 3;
constexpr int kAddressColumn = 4;

// Always sets *length to the GBK character's byte count, so the caller can step past it. A
// two-byte character counts as blank only if it is the full-width space; a one-byte character
// counts only if it is a space, tab, CR or LF.
bool isBlankAt(std::string_view s, std::size_t i, std::size_t* length) {
  *length = gbkCharLength(s, i);
  if (*length == 2) return s[i] == '\xA1' && s[i + 1] == '\xA1';  // full-width space
  const char c = s[i];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Cuts the body at its first zero byte; a body without one comes back unchanged.
std::string upToZero(std::string body) {
  const std::size_t zero = body.find('\0');
  if (zero != std::string::npos) body.resize(zero);
  return body;
}

}  // namespace

// Built once. Each header cell gives one match, with group 1 the width text and group 2 the title.
const std::string& pluginHeaderPattern() {
  static const std::string pattern =
      R"re(<td width="(.*?)" align="center" valign="middle"><strong>(.*?)</strong></td>)re";
  return pattern;
}

const std::string& pluginRowPattern() {
  // Built once. The CRLFs and six-space indents must match the page byte for byte, or no rows
  // match. The first three cells are plain, the fourth takes its text from a "#" link's title and
  // the fifth from its href.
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

// Reads leading digits only. For example, "  120px" gives 120, "-5" gives 0, "abc" gives 0 and
// "99999" gives 32767.
int columnWidthFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding value at 32768 at most keeps value * 10 far from overflow, however many digits
    // follow.
    if (value > kMaxColumnWidth) value = kMaxColumnWidth + 1LL;  // stays small; clamped below
  }
  // A minus sign gives 0 whatever digits follow, including "-0".
  if (negative) return 0;
  return static_cast<int>(value > kMaxColumnWidth ? kMaxColumnWidth : value);
}

bool isOpenableWebAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
    if (startsWithIgnoringCase(address, scheme)) return address.size() > scheme.size();
  }
  return false;
}

// begin marks the start of the first non-blank character and end the end of the last one. An empty
// or all-blank text gives "". For example, full-width space + " ab " gives "ab".
std::string trimBlanks(std::string_view s) {
  std::size_t begin = std::string_view::npos, end = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    if (!isBlankAt(s, i, &n)) {
      if (begin == std::string_view::npos) begin = i;
      end = i + n;
    }
    i += n;
  }
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, end - begin));
}

// The button is disabled and relabelled while the page loads, and restored afterwards. Old columns
// and rows are removed before the new ones are added.
void readPluginList(MainWindow& w) {
  QWidget* button = w.按钮_读取列表;
  QWidget* list = w.超级列表框_插件下载;
  ui::setText(button, "页面加载中..."_gbk);
  ui::setDisabled(button, true);

  RegexObject regex;
  // Columns are deleted from the last one down, so each index stays valid while earlier columns
  // are still in place.
  for (int c = ui::listview::columnCount(list) - 1; c >= 0; --c) ui::listview::deleteColumn(list, c);
  ui::listview::deleteAllRows(list);

  // The page is GBK already: it is matched as it arrives.
  const std::string page = upToZero(visitPage(programState().pluginListAddress));

  // Matches are numbered from 1. Each header match appends one column, so the column count follows
  // the page.
  regex.execute(pluginHeaderPattern(), page);
  for (int i = 1; i <= regex.matchCount(); ++i) {
    ui::listview::appendColumn(list, regex.subMatchText(i, 2), columnWidthFromText(regex.subMatchText(i, 1)));
  }

  regex.execute(pluginRowPattern(), page);
  // Each row gets five cells from groups 1 to 5, whatever number of columns the header produced.
  for (int j = 1; j <= regex.matchCount(); ++j) {
    const int row = ui::listview::appendRow(list);
    for (int group = 1; group <= 5; ++group) {
      std::string cell = regex.subMatchText(j, group);
      // Only the description turns "&#10;" into CRLF, so the balloon shows the line breaks.
      if (group - 1 == kDescriptionColumn) cell = replaceMany(cell, {{"&#10;", "\r\n"}});
      ui::listview::setCell(list, row, group - 1, cell);
    }
  }

  ui::setText(button, "刷新列表"_gbk);
  ui::setDisabled(button, false);
}

// Does nothing without a current row. Otherwise it shows 外形框1 and writes "title：cell" for columns
// 0 to 2 into 透明标签5, joined by CRLF.
void showPluginDetails(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  if (row < 0) return;
  ui::setVisible(w.外形框1, true);
  std::string details;
  for (int k = kNameColumn; k <= 2; ++k) {
    if (k > kNameColumn) details += "\r\n";
    details += ui::listview::columnTitle(list, k) + "："_gbk + ui::listview::cell(list, row, k);
  }
  ui::setText(w.透明标签5, details);
}

// Without a current row the balloon still pops up at the mouse, with empty text.
void showPluginDescription(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  const std::string description = row < 0 ? std::string() : ui::listview::cell(list, row, kDescriptionColumn);
  ui::popUpBalloon(w.气球提示框1, ui::mousePosition(), description);
}

// An empty trimmed address is ignored without a message. "#" or any address that
// isOpenableWebAddress rejects gets the error box, and only the remaining addresses reach the
// browser.
void openPluginLink(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  if (row < 0) return;
  const std::string address = trimBlanks(ui::listview::cell(list, row, kAddressColumn));
  if (address.empty()) return;
  // Only web addresses go to the browser; "#" marks a plug-in that cannot
  // be downloaded, and any other address is refused the same way.
  if (address == "#" || !isOpenableWebAddress(address)) {
    ui::messageBox("该项无法下载！"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    return;
  }
  ui::openInBrowser(address);
}

// Fixed GBK help text in an OK-only box with no icon.
void showPluginHelp() {
  ui::messageBox(
      "一、点击读取列表按钮\r\n二、选中列表框中的插件,双击即可下载该插件。\r\n"
      "三、若发现该插件无效或其他原因导致无法使用,为方便管理,请与建议提交板块提交相关信息!\r\n"
      "四、若需检查软件更新,请点击导航条“软件升级”按钮后于左下角点击“软件升级”按钮进行相关操作!"_gbk,
      ui::kOk, ui::kNoIcon, "插件升级帮助"_gbk);
}

void showNotOpenYet() {
  ui::messageBox("对不起,该功能尚未开放!\r\n若有需要请于管理员联系或下载最新版!"_gbk, ui::kOk, ui::kNoIcon,
                 "提示"_gbk);
}

}  // namespace vidorra
