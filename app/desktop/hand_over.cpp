/*
 * Turns a NotOpened tally into the one GBK message shown after a hand-over, with a CRLF-ended
 * paragraph for each nonzero count and empty text when all counts are zero.
 */
#include "app/desktop/hand_over.h"

#include "web/text/gbk.h"

namespace vidorra::desktop {
namespace {

// UTF-8 text: each caller converts its whole sentence with gbkFromUtf8.
std::string countText(std::size_t n) { return std::to_string(n) + " 个"; }

}  // namespace

std::string notOpenedMessage(const NotOpened& n) {
  std::string message;
  if (n.refused > 0) {
    message = "以下地址既不是下载链接，也不是目录网站的条目地址，未打开：\r\n"_gbk;
    for (const std::string& shown : n.named) message += shown + "\r\n";
    // The unnamed rest is counted: for example, 8 refused with 5 named adds a line for the other
    // 3.
    if (n.refused > n.named.size())
      message += gbkFromUtf8("……另有 " + countText(n.refused - n.named.size()) + "地址\r\n");
  }
  if (n.extraEntries > 0)
    message += gbkFromUtf8("一次只打开一个条目，其余 " + countText(n.extraEntries) + "条目地址未打开。\r\n");
  if (n.turnedAway > 0)
    message += gbkFromUtf8("交来的地址过多（至多 " + std::to_string(kMaxWaitingAddresses) + " 个等待打开），另有 " +
                           countText(n.turnedAway) + "地址未接收。\r\n");
  if (n.overListRows > 0)
    message += gbkFromUtf8("下载链接列表已满（至多 " + std::to_string(kMaxLinkListRows) + " 行），另有 " +
                           countText(n.overListRows) + "下载链接未添加。\r\n");
  return message;
}

}  // namespace vidorra::desktop
