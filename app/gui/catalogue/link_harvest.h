// Many links at once in the main window: "收集全部链接" on the list's menu
// harvests the links of every row of the list into the detail page, and
// "检查链接" on the link list's menu checks links and marks each item with
// what it found. Both run on a background task under a load's cancel, so
// Esc and "取消加载" stop them with what they have; the window stays
// responsive meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/links/link_check.h"

namespace vidorra {
class MainWindow;

// Starts the harvest of every row of the list ("第 N/M 条" in the status
// bar while it runs). Its end fills the detail page: the content box sums
// up ("共 N 条，M 个链接，K 条未能读取" and the titles of the entries that
// failed) and the link list holds each entry's links, its title before the
// link's own text; the window then shows the detail page. False when
// nothing started (a load runs, the list is empty, no task could start).
bool harvestListLinks(MainWindow& w);

// Starts a check of the ticked links, or of every link when none is
// ticked. Its end marks each checked item after its text and counts them
// in the status bar. False when nothing started.
bool checkShownLinks(MainWindow& w);

// The mark of a checked link (UTF-8): "✓ 1.2 MB" (the size when known),
// "✗ 失效", "? 出错", "- 未检查".
std::string checkMark(const links::LinkCheck& check);

// A size as people read it: "512 B", "1.2 KB", "1.2 MB", "3.0 GB".
std::string sizeText(std::uint64_t bytes);

// Shows the marks of link item `index` (ShownLink) after its text.
void showLinkMarks(MainWindow& w, int index);

}  // namespace vidorra
