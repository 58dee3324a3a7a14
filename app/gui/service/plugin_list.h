// The plug-in list page's handlers: reading the list from the service site
// into the list view (parsed by plugin_parse.h), the details panel, the
// description balloon and opening a download address.
#pragma once

namespace vidorra {
class MainWindow;

// Handlers.
void readPluginList(MainWindow& w);         // 按钮_读取列表 clicked
void showPluginDetails(MainWindow& w);      // double click on the list
void showPluginDescription(MainWindow& w);  // 透明标签6 released
void openPluginLink(MainWindow& w);         // 按钮_打开链接 clicked
void showPluginHelp();                      // 按钮_插件升级帮助 clicked
void showNotOpenYet();                      // 按钮_软件升级 and 意见提交_提交 clicked

}  // namespace vidorra
