/*
 * Builds the program's fixed GBK texts: the help and not-open-yet messages, the sign-up address
 * and the about message made from the settings' contact values, and the version string.
 */
#include "app/core/texts.h"

#include "web/text/gbk.h"

namespace vidorra {

const std::string& generalHelpText() {
  return "= 操作说明 =\r\n1、点击导航条中的载入按钮\r\n2、选择线路(推荐线路为：智能)\r\n3、选择类别\r\n"
         "4、点击加载按钮\r\n5、在上方列表框中双击一列,等待加载完成！\r\n\r\n"
         "注:点击加载按钮旁的下拉按钮(↓)将弹出 上一页/下一页 按钮！"_gbk;
}

const std::string& notOpenYetText() { return "对不起,该功能尚未开放!\r\n若有需要请于管理员联系或下载最新版!"_gbk; }

std::string signUpAddress(const Settings& s) { return s.MemberSiteBase + "/home/index.php?r=member/index/regist"; }

// Built once, on the first call, from the build's VIDORRA_VERSION, so every caller shares one
// string.
const std::string& programVersion() {
  static const std::string version = VIDORRA_VERSION;
  return version;
}

// Every line ends in CRLF; the settings' values go in unconverted beside the GBK literals.
std::string aboutText(const Settings& s) {
  const std::string eol = "\r\n";
  std::string t;
  t += "Tavrel官方开发的 Vidorra 主要用于下载任何的视频教程,如PHP,ASP,JAVA,UI设计,网页设计,软件测试,C++,C等等。"_gbk +
       eol;
  t += eol;
  t += "如用户需要分享视频教程,请引用以下方式操作"_gbk + eol;
  t += "(建议:先将视频上传至网盘):"_gbk + eol;
  t += " 联系官方QQ:"_gbk + s.makerImNumber1 + "、"_gbk + s.makerImNumber2 + "(添加时请注明:用户视频分享)"_gbk + eol;
  t += " 类型  微信:微信号:"_gbk + s.makerMessagingId + eol;
  t += " 联系  邮箱:"_gbk + s.makerEmailAddress + "（推荐）"_gbk + eol;
  t += " 官方  网络:"_gbk + s.makerWebAddress + eol;
  return t;
}

}  // namespace vidorra
