/*
 * Builds a made-up tutorial download site from a seed and numeric ids alone, with no stored pages.
 * pageCount gives each catalogue its number of pages, rows generates one page's entries, and
 * listPage renders them as HTML. Ids pack catalogue, page and row, so entry can rebuild any row
 * from its id and detailPage can render it with the download links from links or linkDemoLinks.
 * downloadFile supplies the bodies whose byte counts the demo links show as sizes. Two catalogues
 * differ from the rest: the walk catalogue loops back from its last page and repeats a row across
 * pages 1 and 2, and the link demo catalogue carries hand-made wrapped and malformed links.
 */
#include "demo/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "app/core/categories.h"
#include "demo/random.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace demo {
namespace {

using Words = std::vector<std::string>;

// Subjects of the tutorials, by catalogue number; every subject holds
// Latin letters so that titles differing only in letter case can be made.
const Words& subjectsFor(int n) {
  // Keyed by catalogue number, with the walk catalogue keyed through its constant. rows picks a
  // subject at random from the catalogue's list, and links uses the title up to its first '[' as
  // the stem of the long Chinese file names.
  static const std::map<int, Words> table = {
      {67, {"Windows 7", "Office 2010", "Photoshop CS5", "电脑DIY", "WinRAR"}},
      {68, {"电脑入门 Windows XP", "五笔打字 Typing", "电脑操作 PC", "Office 2003", "IE8上网"}},
      {69, {"Windows 7", "Windows Server 2008", "Ubuntu Linux", "Red Hat Linux", "Mac OS X"}},
      {70, {"SQL Server 2008", "Oracle 11g", "MySQL 5.1", "Access 2007", "DB2"}},
      {71, {"Excel 2010", "Word 2010", "PowerPoint 2010", "Office 2007", "WPS Office"}},
      {72, {"Photoshop CS5", "Illustrator CS4", "CorelDRAW X5", "InDesign CS4", "Fireworks CS5"}},
      {73, {"Photoshop CS5", "Photoshop CS4", "PS人像精修 Photoshop", "Photoshop调色", "PS抠图 Photoshop"}},
      {228, {"Illustrator CS5", "Illustrator CS4", "AI插画 Illustrator", "AI矢量绘图 Illustrator"}},
      {229, {"CorelDRAW X5", "CorelDRAW X4", "CDR平面 CorelDRAW", "CorelDRAW排版"}},
      {209, {"CorelDRAW广告 Design", "Photoshop海报", "VI设计 Illustrator", "包装设计 CDR"}},
      {200, {"PSD分层素材", "PNG图标素材", "JPG高清背景", "EPS矢量素材"}},
      {74, {"Painter 11", "SAI漫画 SAI", "Fireworks CS5", "ACDSee Pro"}},
      {75, {"Dreamweaver CS5", "DIV+CSS", "HTML5", "Fireworks CS5", "Web标准 XHTML"}},
      {76, {"Dreamweaver CS5", "Dreamweaver CS4", "Dreamweaver 8", "DW建站 Dreamweaver"}},
      {201, {"CSS模板", "HTML网页模板", "JS特效 JavaScript", "GIF图标"}},
      {77, {"FrontPage 2003", "JavaScript", "jQuery", "SEO优化 SEO"}},
      {78, {"Flash CS5", "Flash CS4", "Toon Boom", "Animate GIF"}},
      {79, {"Flash CS5", "Flash ActionScript 3.0", "Flash CS4", "Flash MV"}},
      {80, {"Ulead GIF Animator", "Toon Boom", "Swish Max", "Anime Studio"}},
      {81, {"AutoCAD 2010", "AutoCAD 2011", "CAXA", "SolidWorks 2010", "Pro/E 5.0"}},
      {82, {"3ds Max 2011", "Maya 2011", "ZBrush 3.5", "Cinema 4D", "Rhino 4.0"}},
      {83, {"3ds Max 2011", "3ds Max 2010", "3D Max室内 VRay", "3D Max建模"}},
      {84, {"Maya 2011", "Maya 2010", "Maya动画 Maya", "Maya渲染 Mental Ray"}},
      {230, {"VRay效果图", "3ds Max室外效果图", "SketchUp", "Lumion"}},
      {85, {"ZBrush 3.5", "Softimage XSI", "LightWave", "Poser Pro"}},
      {203, {"3D模型 3ds", "VRay材质库", "MAX模型库", "HDRI贴图"}},
      {86, {"Visual Studio 2010", "Java", "C++", "Python", "Delphi 7"}},
      {87, {"UML", "设计模式 Design Patterns", "数据结构 C", "算法导论 Algorithms"}},
      {89, {"Java SE", "Java EE", "Struts2", "Spring", "Hibernate"}},
      {90, {"C++", "Visual C++ 6.0", "C语言 C", "MFC", "Qt"}},
      {217, {"C#", "ASP.NET C#", "WinForm C#", "WPF", "LINQ"}},
      {215, {"ASP", "ASP.NET", "ASP+Access", "VBScript"}},
      {216, {"PHP", "PHP+MySQL", "ThinkPHP", "Discuz! PHP"}},
      {88, {"JavaScript", "Ajax", "jQuery", "HTML5 Canvas"}},
      {91, {"Delphi 7", "VB 6.0", "Python", "Perl", "Ruby on Rails"}},
      {92, {"Unity3D", "Cocos2d", "DirectX", "OpenGL", "Torque Game Engine"}},
      {94, {"电脑维修 PC", "主板维修 BIOS", "笔记本维修 Notebook", "硬盘数据恢复 HDD"}},
      {95, {"CCNA", "Cisco路由器 Cisco", "H3C交换机 H3C", "TCP/IP", "Windows Server 2008"}},
      {96, {"CCNA", "MCSE", "计算机二级 C", "软考网络工程师 CCNA", "RHCE"}},
      {188, {"After Effects CS5", "Premiere Pro CS5", "Vegas Pro 10", "EDIUS 5"}},
      {221, {"After Effects CS5", "AE特效 After Effects", "AE片头 AE", "Trapcode Particular"}},
      {222, {"Premiere Pro CS5", "Premiere Pro CS4", "PR剪辑 Premiere", "DV剪辑 Premiere"}},
      {223, {"Cool Edit Pro", "Adobe Audition 3.0", "Cubase 5", "FL Studio"}},
      {224, {"EDIUS 5", "Vegas Pro 10", "会声会影 X3 VideoStudio", "Camtasia Studio"}},
      {202, {"AE模板 After Effects", "高清视频素材 HD", "音效素材 WAV", "片头素材 AE"}},
      {206, {"Kali Linux", "Metasploit", "Web安全 SQL注入", "CISP"}},
      {205, {"ERP", "SAP", "用友U8 ERP", "Project 2010"}},
      {189, {"电脑报 PC", "PC World", "网管员世界 IT", "Computer Arts"}},
      {192, {"IT综合 IT", "电子书 PDF", "考研英语 English", "Windows技巧"}},
      {CatalogueSite::kWalkCatalogue, {"Blender 2.5", "GIMP", "Inkscape", "Linux桌面 Linux", "Audacity"}},
  };
  // A catalogue missing from the table gets these two subjects instead of failing.
  static const Words fallback = {"Windows", "Office"};
  auto it = table.find(n);
  return it == table.end() ? fallback : it->second;
}

// Title fragments drawn by rows and detailPage. Each entry must match a key of traditionalKind
// exactly, or the walk catalogue's traditional titles come out in simplified text.
const Words kKinds = {"视频教程",   "从入门到精通", "实战案例精讲", "完全自学教程", "高级技巧视频",
                      "零基础入门", "培训课程",     "项目实战",     "速成班教程",   "官方认证教程"};
const Words kSources = {"火星时代",       "清华大学出版社", "中国传媒大学", "新华电脑学院", "讲师团",
                        "电子工业出版社", "人民邮电出版社", "华章培训",     "网易学院",     "大师课堂"};
const Words kFormats = {"RMVB", "AVI", "FLV", "WMV", "MP4", "PDF", "ISO", "EXE"};
const Words kTeachers = {"王伟", "李娜", "张敏", "刘洋", "陈静", "杨帆", "赵磊", "黄晓明", "周杰", "吴芳"};
const Words kRegions = {"大陆", "台湾", "香港", "美国", "日本"};

// The kinds written in traditional characters, for the titles of the walk
// catalogue that use them.
std::string traditionalKind(const std::string& kind) {
  // Keyed by the exact simplified strings of kKinds. Any other string comes back unchanged, as
  // does a kind written the same in both forms.
  static const std::map<std::string, std::string> table = {
      {"视频教程", "視頻教程"},         {"从入门到精通", "從入門到精通"}, {"实战案例精讲", "實戰案例精講"},
      {"完全自学教程", "完全自學教程"}, {"高级技巧视频", "高級技巧視頻"}, {"零基础入门", "零基礎入門"},
      {"培训课程", "培訓課程"},         {"项目实战", "項目實戰"},         {"速成班教程", "速成班教程"},
      {"官方认证教程", "官方認證教程"}};
  auto it = table.find(kind);
  return it == table.end() ? kind : it->second;
}

// Used in two places: as the whole size cell of a row (12 in 100 chance) and as the text after a
// row's link.
const std::string kOnlineTag = "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>";

// Pads to at least two digits, so 7 gives "07". The part numbers used here go up to 30, well
// inside the 8-byte buffer.
std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// chance(25) gives a gigabyte size such as "3.07 GB". Otherwise the size is in megabytes with one
// decimal, such as "412.6 MB".
std::string sizeText(Rng& r) {
  char b[32];
  if (r.chance(25)) std::snprintf(b, sizeof b, "%d.%02d GB", r.range(1, 4), r.range(0, 99));
  else std::snprintf(b, sizeof b, "%d.%d MB", r.range(12, 980), r.range(0, 9));
  return b;
}

// Swaps the letter case of the Latin letters only.
std::string swapCase(std::string s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The u < 0x80 test leaves the bytes of UTF-8 Chinese characters untouched and keeps high
    // bytes away from the locale-dependent ctype calls, so "Office 2010视频" becomes "oFFICE
    // 2010视频".
    if (u < 0x80 && std::isalpha(u))
      c = std::isupper(u) ? static_cast<char>(std::tolower(u)) : static_cast<char>(std::toupper(u));
  }
  return s;
}

// Packs catalogue, page and row index into one number: catalogue 67, page 2, row 5 gives
// 6,700,205. entry undoes this with id / 100000, id / 100 % 1000 and id % 100, which only
// round-trips while the row index stays below 100 and the page below 1000.
int encodeId(int catalogue, int page, int row) { return catalogue * 100000 + page * 100 + row; }

// Address of a list page relative to the site root. listPage builds every paging link and the
// breadcrumb from it, and the load benchmark builds the walk's first address by the same pattern.
std::string listPath(int catalogue, int page) {
  return "/List000/Catalog_" + std::to_string(catalogue) + "_T" + std::to_string(page) + ".html";
}

// The id here is the packed id from encodeId, not a row index.
std::string detailPath(int catalogue, int id) {
  return "/Soft/" + std::to_string(catalogue) + "/" + std::to_string(id) + ".html";
}

// Only indexPage escapes its text. Row titles and link names elsewhere go into the HTML as they
// are.
std::string htmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '"') o += "&quot;";
    else o += c;
  }
  return o;
}

// Keeps ASCII letters, digits, '.', '_' and '-' (isalnum in the default C locale) and writes every
// other byte as %XX in upper-case hex. A UTF-8 Chinese character becomes three escapes, and "a
// b.mp4" becomes "a%20b.mp4".
std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') o += static_cast<char>(c);
    else {
      o += '%';
      o += hex[c >> 4];
      o += hex[c & 15];
    }
  }
  return o;
}

// Standard base64, three input bytes to four characters per step. For "ab" the absent third byte
// leaves v = 0x616200 and the output "YWI=".
std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    // A character is emitted only when its input byte exists, else '='. The output is therefore
    // always four characters per started group of three bytes.
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

// The wrappers download tools put around an address. The tools write the
// address in GBK, so a Chinese file name is wrapped as its GBK bytes.
std::string thunder(const std::string& gbkAddress) { return "thunder://" + base64("AA" + gbkAddress + "ZZ"); }
// The FlashGet form encodes marker text on both sides of the address and adds a "&vidorra" tail
// outside the base64 part.
std::string flashget(const std::string& gbkAddress) {
  return "flashget://" + base64("[FLASHGET]" + gbkAddress + "[FLASHGET]") + "&vidorra";
}
std::string qqdl(const std::string& gbkAddress) { return "qqdl://" + base64(gbkAddress); }

// Gives the name used in page titles and breadcrumbs. The walk catalogue has a fixed name, others
// take the category label with tree-drawing marks and brackets removed, and an unknown number
// gives an empty name.
std::string categoryName(int catalogue) {
  if (catalogue == CatalogueSite::kWalkCatalogue) return "全部页演示";
  for (const auto& c : vidorra::categoryTable())
    if (c.catalogueNumber == catalogue) {
      std::string label = c.labelUtf8;
      // Drop the tree-drawing prefix of the label.
      for (const char* p : {"├─", "├", "┌", "└", "[", "]"}) {
        std::string::size_type at;
        while ((at = label.find(p)) != std::string::npos) label.erase(at, std::string(p).size());
      }
      return label;
    }
  return {};
}

const char* kPageHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";

}  // namespace

CatalogueSite::CatalogueSite(std::uint64_t seed, std::string selfBase, std::string adScriptAddress,
                             std::string selectScriptAddress)
    : seed_(seed),
      selfBase_(std::move(selfBase)),
      adScript_(std::move(adScriptAddress)),
      selectScript_(std::move(selectScriptAddress)) {}

// Built once from the category table in its order, skipping numbers that are not positive. That
// order also decides each catalogue's page-count band in pageCount.
const std::vector<int>& CatalogueSite::catalogueNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> v;
    for (const auto& c : vidorra::categoryTable())
      if (c.catalogueNumber > 0) v.push_back(c.catalogueNumber);
    return v;
  }();
  return numbers;
}

// Returns 0 for a number not in catalogueNumbers, which makes rows return nothing and listPage
// refuse every page. The walk catalogue's count does not depend on the seed.
int CatalogueSite::pageCount(int catalogue) const {
  if (catalogue == kWalkCatalogue) return kWalkPages;
  const auto& ns = catalogueNumbers();
  for (std::size_t i = 0; i < ns.size(); ++i) {
    if (ns[i] != catalogue) continue;
    // A third of the categories have one page, a third a few, a third many.
    Rng r{seed_, 1, static_cast<std::uint64_t>(catalogue)};
    // The band goes by position in the list, not by number. Positions 0, 3, 6… draw 12 to 60
    // pages, positions 1, 4, 7… draw 2 to 5, and the rest have one page. The draw comes from a
    // generator built from seed_, tag 1 and the catalogue.
    switch (i % 3) {
      case 0: return r.range(12, 60);
      case 1: return r.range(2, 5);
      default: return 1;
    }
  }
  return 0;
}

// Renders one table row, with afterLink between the link and the cell's end. The two layouts
// differ only in the newline before the closing </td> in layout B; rows gives a repeated title the
// opposite layout of its source.
std::string listRowHtml(const std::string& colour, const std::string& date, const std::string& href,
                        const std::string& title, const std::string& afterLink, bool layoutB, const std::string& size) {
  std::string h = "        <TR bgcolor=\"" + colour + "\"> \n";
  h += "          <td>" + date + "</td>\n";
  h += "          <td> <a href=\"" + href + "\">" + title + "</a>\n";
  h += afterLink;
  h += layoutB ? "\n</td>\n" : "</td>\n";
  h += "          <th>" + size + "</th>\n        </tr>\n";
  return h;
}

// Returns no rows for a page outside 1..pageCount. Each page's draws come from a generator built
// from seed_, tag 2, catalogue and page, and entry calls rows again to find a row by id.
std::vector<ListRow> CatalogueSite::rows(int catalogue, int page) const {
  std::vector<ListRow> out;
  const int pages = pageCount(catalogue);
  if (page < 1 || page > pages) return out;
  Rng r{seed_, 2, static_cast<std::uint64_t>(catalogue), static_cast<std::uint64_t>(page)};
  const int count = r.range(20, 40);
  const Words& subjects = subjectsFor(catalogue);
  // Newer entries come first: page 1 holds the latest dates.
  int dayIndex = 4000 - (page - 1) * 45;
  std::vector<int> originals;  // indices into out of rows with their own title
  for (int i = 0; i < count; ++i) {
    ListRow row;
    row.id = encodeId(catalogue, page, i);
    dayIndex -= r.range(0, 1);
    // Turns the day count into a date with 365-day years, 31-day months and days taken mod 28,
    // which keeps the month in 1..12 and the day in 1..28. Day 4000 gives year 2003 + 10 = 2013
    // and yday 350, so month 350 / 31 + 1 = 12 and day 350 % 28 + 1 = 15: "2013-12-15".
    const int year = 2003 + dayIndex / 365, yday = dayIndex % 365;
    row.date = std::to_string(year) + "-" + twoDigits(yday / 31 + 1) + "-" + twoDigits(yday % 28 + 1);
    row.layoutB = r.chance(40);
    row.size = r.chance(12) ? kOnlineTag : sizeText(r);
    const int after = r.range(1, 10);
    row.afterLink = after <= 3 ? "荐" : after == 4 ? kOnlineTag : "";
    // The first four rows, and any row before an own title exists, always get their own title (the
    // fixed 50). Later rows draw 1 to 100: 8 or less copies an earlier title exactly, 93 or more
    // copies it with swapped letter case, and anything between makes a new title.
    const int copyOf = (i >= 4 && !originals.empty()) ? r.range(1, 100) : 50;
    if (copyOf <= 8 || copyOf >= 93) {
      // A row repeating an earlier title in the other layout: the same
      // entry listed twice, or the title written with other letter case.
      const ListRow& src = out[static_cast<std::size_t>(r.pick(originals))];
      // A copy always takes the opposite layout of its source. An exact copy also takes the
      // source's id, so both rows lead to the same detail page. A case-swapped copy keeps its own
      // id.
      row.layoutB = !src.layoutB;
      if (copyOf <= 8) {
        row.title = src.title;
        row.id = src.id;
      } else {
        row.title = swapCase(src.title);
      }
    } else {
      const std::string& subject = r.pick(subjects);
      // Every third own title of the walk catalogue is written in
      // traditional characters.
      const bool traditional = catalogue == kWalkCatalogue && originals.size() % 3 == 1;
      const auto kind = [&] { return traditional ? traditionalKind(r.pick(kKinds)) : r.pick(kKinds); };
      // Five title forms, each ending in a bracketed format such as "[MP4]". links and detailPage
      // read that bracket back as the file extension and the file format.
      switch (r.range(0, 4)) {
        case 0: row.title = r.pick(kSources) + " " + subject + kind() + "[" + r.pick(kFormats) + "]"; break;
        case 1:
          row.title = subject + kind() + " 共" + std::to_string(r.range(8, 120)) + "集[" + r.pick(kFormats) + "]";
          break;
        case 2: row.title = "《" + subject + kind() + "》配套视频[" + r.pick(kFormats) + "]"; break;
        case 3: row.title = subject + " " + kind() + "(" + r.pick(kTeachers) + "主讲)[" + r.pick(kFormats) + "]"; break;
        default: row.title = subject + " " + kind() + " 中文版[" + r.pick(kFormats) + "]"; break;
      }
      originals.push_back(i);
    }
    out.push_back(std::move(row));
  }
  // rows calls itself for page 1 here, and page 1 never takes this branch, so the recursion is one
  // level deep. The inserted row keeps its page-1 id. Page 2 of the walk thus lists one row more
  // than it drew, and that first row's detail page belongs to page 1.
  if (catalogue == kWalkCatalogue && page == 2) {
    // The last entry of page 1 in the first layout begins page 2 as well,
    // as when a new entry pushes it over while the pages are read.
    const std::vector<ListRow> first = rows(catalogue, 1);
    const auto last = std::find_if(first.rbegin(), first.rend(), [](const ListRow& x) { return !x.layoutB; });
    if (last != first.rend()) out.insert(out.begin(), *last);
  }
  // These rows are appended after the drawn ones, so they come last on the page. Their row index
  // is the entry constant itself. titles[] holds five titles, one per entry from
  // kFirstLinkDemoEntry to kLastLinkDemoEntry, so that range can span at most five entries.
  if (catalogue == kLinkDemoCatalogue && page == 1) {
    // The link demo entries come last, with the date of the row before.
    const char* titles[] = {
        "迅雷专用链接 thunder 示例 Premiere剪辑教程[MP4]",
        "快车专用链接 FlashGet 示例 After Effects片头[FLV]",
        "旋风专用链接 qqdl 示例 Vegas Pro 10入门[AVI]",
        "aria2 批量下载示例 EDIUS 5 共24集[MP4]",
        "链接名称检验 Link names 示例[RAR]",
    };
    for (int entry = kFirstLinkDemoEntry; entry <= kLastLinkDemoEntry; ++entry) {
      ListRow row;
      row.id = encodeId(catalogue, page, entry);
      // A page with no drawn rows falls back to a fixed date.
      row.date = out.empty() ? "2010-12-01" : out.back().date;
      row.title = titles[entry - kFirstLinkDemoEntry];
      row.size = entry == kManyLinksEntry ? "2.6 KB" : "1.0 KB";
      out.push_back(std::move(row));
    }
  }
  return out;
}

// Returns nothing outside 1..pageCount. Otherwise the page is a table header, one row per entry of
// rows, then the paging bar and a page counter.
std::optional<std::string> CatalogueSite::listPage(int catalogue, int page) const {
  const int pages = pageCount(catalogue);
  if (page < 1 || page > pages) return std::nullopt;
  const std::vector<ListRow> list = rows(catalogue, page);
  const std::string name = categoryName(catalogue);
  std::string h = kPageHead;
  h += "<title>" + name + "_教程下载_第" + std::to_string(page) + "页 - 学无止境教程网</title>\n";
  h += "<link href=\"/css/style.css\" rel=\"stylesheet\" type=\"text/css\" />\n</head>\n<body>\n";
  h +=
      "<div id=\"top\"><a href=\"/\">首页</a> &gt; <a href=\"" + listPath(catalogue, 1) + "\">" + name + "</a></div>\n";
  h += "<table width=\"100%\" border=\"0\" cellpadding=\"3\" cellspacing=\"1\" class=\"list\">\n";
  h += "        <tr bgcolor=\"#E4EDF9\">\n          <td width=\"80\">发布日期</td>\n"
       "          <td>教程名称</td>\n          <th width=\"90\">大小</th>\n        </tr>\n";
  int n = 0;
  for (const ListRow& row : list) {
    // Row colours alternate by position on the page, starting white, not by id. A duplicate row
    // may therefore be coloured differently from its source.
    const char* colour = (n++ % 2) ? "#F7F7F7" : "#FFFFFF";
    h += listRowHtml(colour, row.date, detailPath(catalogue, row.id), row.title, row.afterLink, row.layoutB, row.size);
  }
  h += "</table>\n<div class=\"page\">\n";
  // Paging bar: each link line stands alone, so a link pattern never
  // reaches from one link into the next.
  if (pages > 1) {
    // Single-page catalogues get no paging links at all, only the counter below.
    h += "<a href=\"" + listPath(catalogue, 1) + "\">首页</a>";
    if (page > 1) h += "  <a href=\"" + listPath(catalogue, page - 1) + "\">上一页</a>";
    h += "\n";
    // The last page of the walk catalogue leads back to an earlier one.
    const int next = page < pages ? page + 1 : catalogue == kWalkCatalogue ? kWalkLoopTarget : 0;
    if (next > 0) h += "<a href=\"" + listPath(catalogue, next) + "\">下一页</a>  ";
    h += "<a href=\"" + listPath(catalogue, pages) + "\">尾页</a>\n";
  }
  // The counter reads page/pages, e.g. 3/12, then this page's row count. That count includes the
  // inserted walk row and any link-demo rows.
  h += "页次：<font color=red>" + std::to_string(page) + "</font>/" + std::to_string(pages) + " <b>" +
       std::to_string(list.size()) + "</b>个教程/页\n</div>\n";
  h += "<div id=\"foot\">Copyright &copy; 学无止境教程网 本站资源仅供学习交流</div>\n</body>\n</html>\n";
  return h;
}

// Rebuilds a row from its id alone. The catalogue part of the id must equal catalogue, so id
// 6700205 is found only under catalogue 67.
std::optional<ListRow> CatalogueSite::entry(int catalogue, int id) const {
  if (id / 100000 != catalogue) return std::nullopt;
  // The two check entries appear on no list page. They exist only as detail pages with fixed rows.
  if (catalogue == kLinkDemoCatalogue && (id == linkDemoId(kCheckEntry) || id == linkDemoId(kManyChecksEntry))) {
    ListRow row;
    row.id = id;
    row.date = "2010-12-01";
    row.title = id == linkDemoId(kCheckEntry) ? "链接检查示例 Link check[MP4]" : "链接检查 100 个文件[MP4]";
    row.size = "1.0 KB";
    return row;
  }
  // For 6700205, page = 67002 % 1000 = 2 and index = 5. A page out of range yields no rows and so
  // no entry. An exact copy sharing its source's id resolves to the source, the first row with
  // that id.
  const int page = id / 100 % 1000, index = id % 100;
  for (const ListRow& row : rows(catalogue, page))
    if (row.id == id && encodeId(catalogue, page, index) == id) return row;
  return std::nullopt;
}

// Link-demo ids get the fixed demo links: page 1 (the 100 in encodeId), row index from
// kFirstLinkDemoEntry to kManyChecksEntry. All other ids get random links from a generator built
// from seed_, tag 3 and the id.
std::vector<CatalogueSite::Link> CatalogueSite::links(int catalogue, int id, const ListRow& row) const {
  if (catalogue == kLinkDemoCatalogue && id % 100000 >= 100 + kFirstLinkDemoEntry &&
      id % 100000 <= 100 + kManyChecksEntry)
    return linkDemoLinks(id);
  // id % 100000 drops the catalogue and leaves page * 100 + index, so 103 is page 1, index 3.
  std::vector<Link> out;
  // The fourth entry of every category's first page has no download links.
  if (id % 100000 == 103) return out;
  Rng r{seed_, 3, static_cast<std::uint64_t>(id)};
  const int count = r.range(1, 30);
  // The title up to its first '['. "Flash CS5视频教程 共12集[FLV]" gives "Flash CS5视频教程 共12集", the stem
  // of the long Chinese names.
  const std::string subject = [&] {
    std::string t = row.title;
    const auto cut = t.find('[');
    return cut == std::string::npos ? t : t.substr(0, cut);
  }();
  // The text of the last bracket pair, lowered, so "[FLV]" gives "flv". A title without a
  // non-empty last bracket pair keeps "rmvb".
  const std::string fmt = [&] {
    std::string f = "rmvb";
    const auto a = row.title.rfind('['), b = row.title.rfind(']');
    if (a != std::string::npos && b != std::string::npos && b > a + 1) {
      f = row.title.substr(a + 1, b - a - 1);
      f = vidorra::lowerAscii(f);
    }
    return f;
  }();
  for (int i = 1; i <= count; ++i) {
    Link l;
    switch (r.range(0, 4)) {
      case 0: l.name = "Part" + twoDigits(i) + "." + fmt; break;              // short
      case 1: l.name = "Lesson" + twoDigits(i) + "_Introduce.rmvb"; break;    // 23 bytes
      case 2: l.name = "Lesson" + twoDigits(i) + "_Introduction.mp4"; break;  // 25 bytes
      case 3: l.name = "第" + twoDigits(i) + "集." + fmt; break;              // short, Chinese
      default: l.name = subject + ".第" + twoDigits(i) + "讲." + fmt; break;  // long, Chinese
    }
    // Every space becomes a dot, so names built on the subject carry no spaces into ed2k or
    // download addresses.
    for (char& c : l.name)
      if (c == ' ') c = '.';
    // Sizes start at 10,000,000 bytes and are shown in units of 1,048,576 with one decimal, so
    // 10,000,000 shows as "9.5 MB".
    const std::uint64_t bytes = 10'000'000ull + r.next() % 700'000'000ull;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    l.size = size;
    if (r.chance(70)) {
      char hash[40];
      // Two 64-bit draws printed as 16 upper-case hex digits each make the 32-digit hash. The
      // 40-byte buffer holds it with its terminator.
      std::snprintf(hash, sizeof hash, "%016llX%016llX", static_cast<unsigned long long>(r.next()),
                    static_cast<unsigned long long>(r.next()));
      l.address = "ed2k://|file|" + l.name + "|" + std::to_string(bytes) + "|" + hash + "|/";
    } else {
      // The links that miss chance(70) point at this site's own download path, with the entry id,
      // the part number and the name percent-encoded.
      l.address = selfBase_ + "/down/" + std::to_string(id) + "/" + std::to_string(i) + "/" + percentEncode(l.name);
    }
    out.push_back(std::move(l));
  }
  (void)catalogue;
  return out;
}

std::vector<CatalogueSite::Link> CatalogueSite::linkDemoLinks(int id) const {
  std::vector<Link> out;
  const int entry = id % 100;
  const std::string down = selfBase_ + "/down/" + std::to_string(id) + "/";
  const auto file = [&](int number) { return down + std::to_string(number) + "/"; };
  // A numbered file's size is the byte count of the body downloadFile gives it. Number 0 marks a
  // link without such a body and shows a fixed "8.8 MB".
  const auto size = [&](int number) { return std::to_string(downloadFile(id, number).size()) + " B"; };
  const auto add = [&](std::string address, std::string name, int number) {
    out.push_back({std::move(address), std::move(name), number > 0 ? size(number) : std::string("8.8 MB")});
  };
  const std::string ed2k = "ed2k://|file|";
  switch (entry) {
    case kThunderEntry:
    case kFlashgetEntry:
    case kQqdlEntry: {
      // The three wrapper entries share one list and differ only in the wrapper applied. The names
      // inside the wrapped addresses are GBK bytes converted from the UTF-8 names.
      const auto wrap = [&](const std::string& gbk) {
        return entry == kThunderEntry ? thunder(gbk) : entry == kFlashgetEntry ? flashget(gbk) : qqdl(gbk);
      };
      for (int i = 1; i <= 4; ++i) {
        const std::string name = "第" + twoDigits(i) + "集.mp4";
        // The displayed name stays UTF-8, while the wrapped address carries its GBK form.
        add(wrap(file(i) + vidorra::gbkFromUtf8(name)), name, i);
      }
      // The fifth name is ASCII, so its bytes are the same in GBK and UTF-8.
      add(wrap(file(5) + "Lesson05_Review.mp4"), "Lesson05_Review.mp4", 5);
      add(ed2k + "第06集.mp4|9227468|0123456789ABCDEF0123456789ABCDEF|/", "第06集.mp4", 0);
      // A wrapper that does not decode stays as it is.
      const std::string broken = entry == kThunderEntry    ? "thunder://QUFodHRwOi8v%%%"
                                 : entry == kFlashgetEntry ? "flashget://" + base64("http://no-markers/x.mp4")
                                                           : "qqdl://" + base64("AAZZ");
      add(broken, "损坏的链接.mp4", 0);
      break;
    }
    case kManyLinksEntry:
      // 24 files rotate through four forms by i % 4: 1 thunder, 2 flashget, 3 qqdl, and 0 a plain
      // percent-encoded address. With the two ed2k links below, the entry has 26 links.
      for (int i = 1; i <= 24; ++i) {
        const std::string name = "EDIUS教程第" + twoDigits(i) + "集.mp4";
        const std::string gbk = file(i) + vidorra::gbkFromUtf8(name);
        switch (i % 4) {
          case 1: add(thunder(gbk), name, i); break;
          case 2: add(flashget(gbk), name, i); break;
          case 3: add(qqdl(gbk), name, i); break;
          default: add(file(i) + percentEncode(name), name, i); break;
        }
      }
      add(ed2k + "EDIUS.Plugins.rar|9227468|FEDCBA9876543210FEDCBA9876543210|/", "EDIUS.Plugins.rar", 0);
      add(ed2k + "EDIUS.Extras.rar|4113632|00112233445566778899AABBCCDDEEFF|/", "EDIUS.Extras.rar", 0);
      break;
    case kCheckEntry: {
      // One link for each answer a link check meets (demo/README.md).
      const std::string check = selfBase_ + "/check/";
      const auto at = [&](const char* kind, int number, const char* name) {
        return check + kind + "/" + std::to_string(id) + "/" + std::to_string(number) + "/" + name;
      };
      // Numbers 1 to 5 have bodies from downloadFile, so their sizes are real byte counts. The
      // links with number 0 show the fixed size.
      add(file(1) + "ok.mp4", "ok.mp4", 1);
      add(thunder(file(2) + "wrapped.mp4"), "wrapped.mp4", 2);
      add(at("nohead", 3, "nohead.mp4"), "nohead.mp4", 3);
      add(at("nolength", 4, "nolength.mp4"), "nolength.mp4", 4);
      add(at("redirect", 5, "moved.mp4"), "moved.mp4", 5);
      add(at("missing", 6, "missing.mp4"), "missing.mp4", 0);
      add(at("gone", 7, "gone.mp4"), "gone.mp4", 0);
      add(at("broken", 8, "broken.mp4"), "broken.mp4", 0);
      // Nothing listens on port 1: the connection is refused.
      add("http://127.0.0.1:1/refused.mp4", "refused.mp4", 0);
      add(ed2k + "check.mp4|9227468|0123456789ABCDEF0123456789ABCDEF|/", "check.mp4", 0);
      add("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=check.mp4", "magnet.mp4", 0);
      add("thunder://QUFodHRwOi8v%%%", "undecodable.mp4", 0);
      break;
    }
    case kManyChecksEntry:
      for (int i = 1; i <= kManyChecksCount; ++i) {
        const std::string name = "file" + std::to_string(i) + ".mp4";
        add(down + std::to_string(i) + "/" + name, name, i);
      }
      break;
    default: {
      // Names no file may be called as they stand.
      std::string longName;
      while (longName.size() < 4096) longName += "超长文件名";
      // longName stops at the first multiple of 15 bytes at or above 4096. Each repeat of the five
      // characters is 15 UTF-8 bytes, so 274 repeats give 4110 bytes before ".mp4". The tab
      // literal is split after \x01 because a hex escape would otherwise also take the 'b' of
      // "bell".
      const std::string names[] = {"../../escape.mp4",
                                   "a/b\\c.mp4",
                                   longName + ".mp4",
                                   "tab\tand\x01"
                                   "bell.mp4",
                                   "..",
                                   "...",
                                   " ",
                                   "正常名称.mp4"};
      int number = 0;
      for (const std::string& name : names) {
        ++number;
        // The address ends in a plain "n<number>" segment; only the displayed name carries the
        // awkward text.
        add(file(number) + "n" + std::to_string(number), name, number);
      }
      // Half a GBK character at the end of a wrapped address.
      ++number;
      add(thunder(file(number) + "half" + "\xB5"), "半个字.mp4", number);
      // An address aria2 refuses ("No URI to download.").
      add("http://[::1/broken", "坏地址.mp4", 0);
      break;
    }
  }
  return out;
}

// Gives no page for an id that entry cannot rebuild. Draws come from a generator built from seed_,
// tag 4 and the id, so the teacher, episode count and ISBN follow the entry's id.
std::optional<std::string> CatalogueSite::detailPage(int catalogue, int id) const {
  const std::optional<ListRow> row = entry(catalogue, id);
  if (!row) return std::nullopt;
  Rng r{seed_, 4, static_cast<std::uint64_t>(id)};
  const std::string name = categoryName(catalogue);
  const int which = id % 100000;
  const bool withInfo = which != 101;         // second entry of page 1: no information block
  const bool withDescription = which != 102;  // third entry of page 1: no description
  const std::string teacher = r.pick(kTeachers);
  std::string h = kPageHead;
  h += "<title>" + row->title + " - " + name + " - 学无止境教程网</title>\n";
  // selectScript_ is referenced twice, here in the head and again at the start of the description
  // block.
  h += "<script type=\"text/javascript\" src=\"" + selectScript_ + "\"></script>\n</head>\n<body>\n";
  h +=
      "<div id=\"top\"><a href=\"/\">首页</a> &gt; <a href=\"" + listPath(catalogue, 1) + "\">" + name + "</a></div>\n";
  h += "<div id=\"main\">\n\t<h1>" + row->title + "</h1>\n";
  h += "\t<div id=\"xdinfo\">\n\t\t<table width=\"100%\">\n\t\t\t<tr>\n\t\t\t\t<td width=\"300\">\n";
  if (withInfo) {
    h += "<script type=\"text/javascript\"\r\nsrc=\"" + adScript_ + "\">\r\n</script>\n\t\t\t\t</td>\n\t\t\t\t<td>";
  } else {
    h += "<!-- 广告位招租 -->\n\t\t\t\t</td>\n\t\t\t\t<td>";
  }
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomKind\"><b>资料类型：</b>视频教程</div>";
  // The format is the text between the title's last '[' and last ']'. A title without '[' shows
  // "RMVB".
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomFiletype\"><b>文件格式：</b>" + [&] {
    const auto a = row->title.rfind('['), b = row->title.rfind(']');
    return (a != std::string::npos && b > a) ? row->title.substr(a + 1, b - a - 1) : std::string("RMVB");
  }() + "</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomTrack\"><b>集数：</b>共" + std::to_string(r.range(6, 80)) +
       "集</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomVersion\"><b>版本：</b>简体中文版</div>";
  h += "\n\t\t\t\t<div class=\"iptcom-multiline\" id=\"iptcomCompany\"><b>发行公司：</b>" + r.pick(kSources) + "</div>";
  h += "\n\t\t\t\t<div class=\"iptcom-multiline\" id=\"IptcomISBN\"><b>ISBN：</b>978-7-" +
       std::to_string(r.range(100, 899)) + "-" + std::to_string(r.range(10000, 99999)) + "-" +
       std::to_string(r.range(0, 9)) + "</div>";
  // The release year is the first four characters of the row's date.
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomTime\"><b>发行时间：</b>" + row->date.substr(0, 4) + "年</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomCountry\"><b>地区：</b>" + r.pick(kRegions) + "</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomLanguageWriting\"><b>语言：</b>普通话</div>";
  h += "\n\t\t\t\t<div class=\"iptcom-multiline\" id=\"iptcomDirector\"><b>主讲：</b>" + teacher + "</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomCname\"><b>中文名：</b>" + row->title + "</div>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomContents\"><b>简介：</b></div>";
  h += "</td>\n\t\t\t</tr>\n\t\t</table>\n\t\t<div id=\"xdcontent\">\n";
  if (withDescription) {
    h += "<script type=\"text/javascript\" src=\"" + selectScript_ +
         "\"></script>\n\t\t\t\t<!-- google_ad_section_start -->";
  } else {
    h += "<script type=\"text/javascript\" src=\"" + selectScript_ + "\"></script>\n\t\t\t\t<!-- 简介整理中 -->";
  }
  h += "<p class=\"inner_content\"><strong>【教程简介】</strong><br/>\n";
  h += "\t&nbsp;&nbsp;&nbsp;&nbsp;本套<b>" + row->title + "</b>由<u>" + teacher +
       "</u>老师主讲，从基础操作讲起，循序渐进&hellip;&hellip;<br>\n";
  h += "\t全程<em>高清录制</em>，配合大量实例，适合初学者与进阶用户。</p>\n";
  h += "<p><img src=\"" + selfBase_ + "/uploads/pic/" + std::to_string(id) + ".jpg\" name=\"xd_pic\" alt=\"" +
       row->title + " 截图\"></p>\n";
  h += "<p><strong>【课程目录】</strong><br>\n";
  const int chapters = r.range(3, 6);
  for (int c = 1; c <= chapters; ++c) h += "\t第" + std::to_string(c) + "章&nbsp;" + r.pick(kKinds) + "<br/>\n";
  h += "</p>\n";
  if (withDescription) h += "<!-- google_ad_section_end -->\n";
  h += "\t\t</div>\n";
  // Download table.
  h += "\t\t<div id=\"xddown\">\n<form name=\"downform\">\n<table width=\"100%\" class=\"down\">\n";
  h += "<tr><th colspan=\"2\">下载地址（请使用电驴或迅雷下载）</th></tr>\n";
  // Each link appears twice, as a checkbox value and as an anchor with the same address, so either
  // can be read to collect the links.
  for (const Link& l : links(catalogue, id, *row)) {
    h += "<tr>\n<td  align=\"left\" width=\"86%\"><input type=\"checkbox\" name=\"down_url\" value=\"" + l.address +
         "\">  <a href=\"" + l.address + "\">" + l.name + "</a></td><td align=\"center\" nowrap>" + l.size +
         "</td>\n</tr>\n";
  }
  h += "</table>\n</form>\n\t\t</div>\n</div>\n";
  h += "<div id=\"foot\">Copyright &copy; 学无止境教程网 本站资源仅供学习交流</div>\n</body>\n</html>\n";
  return h;
}

// Lists each category with a positive number and its page count, linking to its first page. The
// walk catalogue appears only if the category table holds its number.
std::string CatalogueSite::indexPage() const {
  std::string h = kPageHead;
  h += "<title>学无止境教程网 - 视频教程下载</title>\n</head>\n<body>\n<h2>教程分类</h2>\n<ul>\n";
  for (const auto& c : vidorra::categoryTable()) {
    if (c.catalogueNumber <= 0) continue;
    h += "<li><a href=\"" + listPath(c.catalogueNumber, 1) + "\">" + htmlEscape(c.labelUtf8) + "</a> (" +
         std::to_string(pageCount(c.catalogueNumber)) + "页)</li>\n";
  }
  h += "</ul>\n</body>\n</html>\n";
  return h;
}

// A download body is a line naming the entry and file, then 64 lower-case letters drawn from a
// generator built from seed_, tag 5, id and number, then a newline. linkDemoLinks shows its length
// in bytes as the link's size.
std::string CatalogueSite::downloadFile(int id, int number) const {
  Rng r{seed_, 5, static_cast<std::uint64_t>(id), static_cast<std::uint64_t>(number)};
  std::string text = "Vidorra demo download, entry " + std::to_string(id) + ", file " + std::to_string(number) + "\n";
  for (int i = 0; i < 64; ++i) text += static_cast<char>('a' + r.range(0, 25));
  text += "\n";
  return text;
}

}  // namespace demo
