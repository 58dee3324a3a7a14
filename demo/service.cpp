/*
 * Serves the service site's static-style pages and downloadable plug-in packages from a fixed
 * plug-in list. The list page is built as UTF-8 HTML and converted to GBK as its last step. The
 * configuration page and plug-in sizes come from seeded Rng values, so one seed always gives the
 * same pages. Each download is a small stored ZIP assembled byte by byte.
 */
#include "demo/service.h"

#include <httplib.h>
#include <zlib.h>

#include <vector>

#include "demo/random.h"
#include "web/text/gbk.h"

namespace demo {
namespace {

struct Plugin {
  const char* name;
  const char* type;
  // The description ends up in a title attribute, where the entity becomes a line break in the
  // tooltip.
  const char* description;  // "&#10;" marks a line break
  const char* file;         // file name under /qelmar/plugins/, or the address as written
  // Only served entries can be downloaded. For the others, file is used as the link exactly as
  // written.
  bool served;
};

const std::vector<Plugin>& plugins() {
  static const std::vector<Plugin> list = {
      {"电驴链接提取器", "下载辅助", "批量提取页面中的ed2k链接&#10;支持一键复制到剪贴板&#10;适用于所有版本",
       "ed2k-extractor-1.3.zip", true},
      {"迅雷批量导入插件", "下载辅助", "将生成的链接直接导入迅雷&#10;需要迅雷7或更高版本", "thunder-import-2.0.zip",
       true},
      {"字幕同步工具", "影音工具", "调整外挂字幕的时间轴&#10;支持SRT与ASS格式", "subtitle-sync-0.9.zip", true},
      {"RMVB转换助手", "影音工具", "把RMVB教程转换为MP4&#10;方便在手机上观看", "rmvb2mp4-1.1.zip", true},
      {"教程收藏夹", "辅助工具", "保存常看的教程分类与地址&#10下次启动自动载入", "favorites-1.0.zip", true},
      {"经典蓝色皮肤", "界面皮肤", "仿经典风格的蓝色界面皮肤&#10;重新启动后生效", "skin-classic-blue.zip", true},
      {"PDF阅读插件", "文档工具", "内置PDF电子书阅读&#10;该插件已停止维护", "#", false},
      {"网络加速补丁", "网络工具", "优化下载连接数&#10;正在升级中，暂停下载", " # ", false},
      {"校验码计算器", "辅助工具", "计算已下载文件的MD5与ed2k校验值&#10;核对文件是否完整", "hash-check-1.4.zip", true},
  };
  return list;
}

// A ZIP archive holding one stored (uncompressed) text file.
std::string zipWithOneFile(const std::string& name, const std::string& content) {
  const auto u16 = [](std::string& o, unsigned v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::string& o, unsigned long v) {
    u16(o, static_cast<unsigned>(v & 0xFFFF));
    u16(o, static_cast<unsigned>((v >> 16) & 0xFFFF));
  };
  // zlib's CRC-32 of the content, which both headers carry.
  const unsigned long crc =
      crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  // DOS date packing puts years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day
  // in bits 0 to 4. (30<<9)|(12<<5)|1 is 15745.
  const unsigned dosTime = 0, dosDate = (30u << 9) | (12u << 5) | 1u;  // 2010-12-01
  std::string z;
  // Time, checksum, both sizes, name length and no extra field: the same
  // in the local header and in the central directory entry.
  const auto sharedFields = [&] {
    u16(z, dosTime);
    u16(z, dosDate);
    u32(z, crc);
    u32(z, content.size());
    u32(z, content.size());
    u16(z, static_cast<unsigned>(name.size()));
    u16(z, 0);
  };
  // Local file header: signature, version needed 1.0, no flags and method 0 (stored), so the
  // compressed and uncompressed sizes are equal.
  u32(z, 0x04034b50);
  u16(z, 10);
  u16(z, 0);
  u16(z, 0);
  sharedFields();
  z += name;
  z += content;
  // The central directory starts here, and the end record gives this offset.
  const std::size_t central = z.size();
  // Central directory header: version made by 2.0, version needed 1.0, no flags, stored.
  u32(z, 0x02014b50);
  u16(z, 20);
  u16(z, 10);
  u16(z, 0);
  u16(z, 0);
  sharedFields();
  // Comment length, disk number, internal attributes, external attributes, and local header offset
  // 0, because the one entry starts at byte 0.
  u16(z, 0);
  u16(z, 0);
  u16(z, 0);
  u32(z, 0);
  u32(z, 0);
  z += name;
  const std::size_t centralSize = z.size() - central;
  // End of central directory record: disk 0 and start disk 0, one entry on this disk and one in
  // total, the directory's size and offset, and no comment.
  u32(z, 0x06054b50);
  u16(z, 0);
  u16(z, 0);
  u16(z, 1);
  u16(z, 1);
  u32(z, centralSize);
  u32(z, central);
  u16(z, 0);
  return z;
}

}  // namespace

ServiceSite::ServiceSite(std::uint64_t seed, std::string selfBase) : seed_(seed), selfBase_(std::move(selfBase)) {}

// Every table row has the same five cells, and their widths match the header widths.
std::string ServiceSite::pluginListPage() const {
  std::string h =
      "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
      "<title>插件下载</title>\r\n</head>\r\n<body>\r\n"
      "<table width=\"680\" border=\"0\" cellpadding=\"0\" cellspacing=\"1\" bgcolor=\"#CCCCCC\">\r\n<tr>\r\n";
  const char* headers[][2] = {{"150", "名称"}, {"90", "类型"}, {"80", "大小"}, {"180", "简介"}, {"160", "下载"}};
  for (const auto& hd : headers) {
    h += std::string("      <td width=\"") + hd[0] + "\" align=\"center\" valign=\"middle\"><strong>" + hd[1] +
         "</strong></td>\r\n";
  }
  h += "    </tr>\r\n";
  std::uint64_t index = 0;
  for (const Plugin& p : plugins()) {
    // Keyed by the seed, the tag 30 and a position counted from 1, so a plug-in's size depends on
    // its place in the list. The size is 80 to 2400 KB.
    Rng r{seed_, 30, ++index};
    const std::string size = std::to_string(r.range(80, 2400)) + " KB";
    const std::string address = p.served ? selfBase_ + "/qelmar/plugins/" + p.file : std::string(p.file);
    const std::string cell = "      <td width=\"";
    const std::string mid = "\" height=\"25\" align=\"center\" valign=\"middle\">";
    h += "<tr>\r\n";
    h += cell + "150" + mid + p.name + "</td>\r\n";
    h += cell + "90" + mid + p.type + "</td>\r\n";
    h += cell + "80" + mid + size + "</td>\r\n";
    h += cell + "180" + mid + "&lt;<a href=\"#\" title=\"" + p.description + "\">鼠标移此查看</a>&gt;</td>\r\n";
    h += cell + "160" + mid + "<a href=\"" + address + "\">点击下载</a></td>\r\n";
    h += "    </tr>\r\n";
  }
  h += "</table>\r\n<p>更多插件陆续上线中，敬请期待！</p>\r\n</body>\r\n</html>\r\n";
  // The meta tag names gb2312, and the bytes returned are GBK.
  return vidorra::gbkFromUtf8(h);
}

std::string ServiceSite::configurationPage() const {
  Rng r{seed_, 31};
  // PluginCount counts every entry, including the ones not served. ServerTime is a fixed base plus
  // 0 to 1000000 from the tag-31 generator.
  return "[Config]\r\nVersion=1.2.1\r\nNotice=1\r\nPluginCount=" + std::to_string(plugins().size()) +
         "\r\nServerTime=" + std::to_string(1290000000 + r.range(0, 1000000)) + "\r\n";
}

// The program shows this page in a browser box that overhangs the page it
// sits on (12 pixels at the left, 17 at the top, 30 at the right, hiding
// the box's frame and scroll bar): the body's margins keep the text inside
// what is shown.
std::string ServiceSite::announcementPage() const {
  return R"(<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>Vidorra 公告</title>
</head>
<body bgcolor="#F4F8FC" style="margin-left:24px; margin-top:26px; margin-right:42px; margin-bottom:12px">
<table width="100%" cellpadding="6" cellspacing="0">
<tr><td bgcolor="#2B6CB0"><font color="#FFFFFF" size="5"><b>Vidorra 视频教程助手</b></font><br/>
<font color="#DCE8F5">找教程、取链接，一步到位</font></td></tr>
</table>
<h3><font color="#2B6CB0">■ 最新公告</font></h3>
<ul>
<li><b>2010-12-01</b> 新版 1.2.1 发布：列表加载更快，新增“智  能”线路（会员等级4以上）。</li>
<li><b>2010-11-18</b> 插件中心上线：在“软件升级”页可下载电驴链接提取器等实用插件。</li>
<li><b>2010-11-02</b> 会员系统升级完成，登录后可在名片中查看等级与上次登录地址。</li>
</ul>
<h3><font color="#2B6CB0">■ 使用小贴士</font></h3>
<table width="100%" cellpadding="4" cellspacing="1" bgcolor="#C9D7E6">
<tr bgcolor="#FFFFFF"><td width="30%"><b>加载列表</b></td><td>在“载入”页选择线路与类别，点击<font color="#C05621">加载</font>。</td></tr>
<tr bgcolor="#FFFFFF"><td><b>翻页</b></td><td>点击加载按钮旁的 ↓ 弹出 上一页 / 下一页。</td></tr>
<tr bgcolor="#FFFFFF"><td><b>获取链接</b></td><td>双击教程，勾选链接后点击“生成链接”，即可复制到下载工具。</td></tr>
</table>
<p><font color="#718096" size="2">本公告由 Tavrel 服务站提供 · 如有问题请在“建议提交”中反馈。</font></p>
</body>
</html>
)";
}

void ServiceSite::mount(httplib::Server& server) {
  server.Get("/qelmar/cj.html", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(pluginListPage(), "text/html; charset=gbk");
  });
  server.Get("/qelmar/peiz/configure.html", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(configurationPage(), "text/html; charset=utf-8");
  });
  server.Get("/qelmar/sg/index.html", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(announcementPage(), "text/html; charset=utf-8");
  });
  // The pattern only lets through names made of letters, digits, dots and hyphens that end in
  // ".zip". A name must also exactly match a served entry, or the answer is 404. Each package
  // holds one readme.txt that names the plug-in.
  server.Get(R"(/qelmar/plugins/([A-Za-z0-9.\-]+\.zip))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string file = req.matches[1];
    for (const Plugin& p : plugins()) {
      if (!p.served || file != p.file) continue;
      const std::string readme = std::string("Vidorra plug-in ") + p.file +
                                 "\r\nThis is a demonstration package of the local service site.\r\n";
      res.set_header("Content-Disposition", "attachment; filename=\"" + file + "\"");
      res.set_content(zipWithOneFile("readme.txt", readme), "application/zip");
      return;
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
  });
  // The root redirects to the announcement page.
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/qelmar/sg/index.html"); });
}

}  // namespace demo
