/*
 * Fills the plug-in download list from a page fetched at the configured address and answers clicks
 * on that list. readPluginList rebuilds the columns and rows from parsePluginList's result, with
 * its button locked behind a loading caption. The other handlers read the current row's cells
 * through fixed column constants to show details or a balloon description, or to open a download
 * address in the browser.
 */
#include "app/gui/service/plugin_list.h"

#include "app/core/program_state.h"
#include "app/core/texts.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/service/plugin_parse.h"
#include "web/http/visit_page.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {

void readPluginList(MainWindow& w) {
  QWidget* button = w.按钮_读取列表;
  QWidget* list = w.超级列表框_插件下载;
  // The button stays disabled for the whole read, because visitPage returns only when the page has
  // been fetched on this thread.
  ui::setText(button, "页面加载中..."_gbk);
  ui::setDisabled(button, true);

  // Columns are deleted from the last index down, so each deletion leaves the lower indices valid;
  // the rows are cleared too, so a refresh starts empty.
  for (int c = ui::listview::columnCount(list) - 1; c >= 0; --c) ui::listview::deleteColumn(list, c);
  ui::listview::deleteAllRows(list);

  // The page is GBK already: it is matched as it arrives.
  const PluginList plugins = parsePluginList(visitPage(programState().pluginListAddress));
  for (const PluginColumn& c : plugins.columns) ui::listview::appendColumn(list, c.title, c.width);
  // Each row gets as many cells as the parser gave it, so a short row leaves its remaining columns
  // unset.
  for (const auto& cells : plugins.rows) {
    const int row = ui::listview::appendRow(list);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column)
      ui::listview::setCell(list, row, column, cells[column]);
  }

  ui::setText(button, "刷新列表"_gbk);
  ui::setDisabled(button, false);
}

void showPluginDetails(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  // With no current row (-1), nothing happens; otherwise the details panel is shown.
  if (row < 0) return;
  ui::setVisible(w.外形框1, true);
  std::string details;
  // Builds one "title：cell" line for each column from kPluginNameColumn through column 2, joined
  // by CRLF.
  for (int k = kPluginNameColumn; k <= 2; ++k) {
    if (k > kPluginNameColumn) details += "\r\n";
    details += ui::listview::columnTitle(list, k) + "："_gbk + ui::listview::cell(list, row, k);
  }
  ui::setText(w.透明标签5, details);
}

void showPluginDescription(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  // With no current row, the balloon still pops up at the mouse, with empty text.
  const std::string description = row < 0 ? std::string() : ui::listview::cell(list, row, kPluginDescriptionColumn);
  ui::popUpBalloon(w.气球提示框1, ui::mousePosition(), description);
}

void openPluginLink(MainWindow& w) {
  QWidget* list = w.超级列表框_插件下载;
  const int row = ui::listview::currentRow(list);
  if (row < 0) return;
  // Blanks around the cell are trimmed before the checks; an empty address is ignored silently,
  // while "#" or a non-web address gets an error box.
  const std::string address = trimBlanks(ui::listview::cell(list, row, kPluginAddressColumn));
  if (address.empty()) return;
  // Only web addresses go to the browser; "#" marks a plug-in that cannot
  // be downloaded, and any other address is refused the same way.
  if (address == "#" || !isOpenableWebAddress(address)) {
    ui::messageBox("该项无法下载！"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    return;
  }
  ui::openInBrowser(address);
}

void showPluginHelp() {
  ui::messageBox(
      "一、点击读取列表按钮\r\n二、选中列表框中的插件,双击即可下载该插件。\r\n"
      "三、若发现该插件无效或其他原因导致无法使用,为方便管理,请与建议提交板块提交相关信息!\r\n"
      "四、若需检查软件更新,请点击导航条“软件升级”按钮后于左下角点击“软件升级”按钮进行相关操作!"_gbk,
      ui::kOk, ui::kNoIcon, "插件升级帮助"_gbk);
}

void showNotOpenYet() { ui::messageBox(notOpenYetText(), ui::kOk, ui::kNoIcon, "提示"_gbk); }

}  // namespace vidorra
