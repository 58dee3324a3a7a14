// The plug-in list page: reading the list from the service site, the
// details panel, the description balloon and opening a download address.
#pragma once

#include <string>
#include <string_view>

namespace vidorra {
class MainWindow;

// The header cell pattern (one match per column: width, title) and the
// row pattern (one match per row: name, type, size, description, address)
// of the plug-in list page, as GBK text.
const std::string& pluginHeaderPattern();
const std::string& pluginRowPattern();

// A width cell read as a whole number: its leading decimal digits (after
// blanks and an optional sign); 0 when it starts with none. Negative
// widths are 0 and very large ones are held at 32767.
int columnWidthFromText(std::string_view text);

// True for an address the browser may be asked to open: one that starts
// with "http://", "https://" or "ftp://" (any case) and has something
// after it. Anything else (a local file, another program's scheme) is
// never handed to the desktop.
bool isOpenableWebAddress(std::string_view address);

// The text with blanks (spaces, tabs, line breaks and full-width spaces)
// removed at both ends.
std::string trimBlanks(std::string_view gbk);

// Handlers.
void readPluginList(MainWindow& w);          // 按钮_读取列表 clicked
void showPluginDetails(MainWindow& w);       // double click on the list
void showPluginDescription(MainWindow& w);   // 透明标签6 released
void openPluginLink(MainWindow& w);          // 按钮_打开链接 clicked
void showPluginHelp();                       // 按钮_插件升级帮助 clicked
void showNotOpenYet();                       // 按钮_软件升级 and 意见提交_提交 clicked

}  // namespace vidorra
