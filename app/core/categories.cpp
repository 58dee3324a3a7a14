/*
 * Maps the category box's rows to GBK labels and to the address of each category's first list
 * page, reading one fixed table built on first use.
 */
#include "app/core/categories.h"

#include "web/config/settings.h"
#include "web/text/gbk.h"

namespace vidorra {

const std::vector<Category>& categoryTable() {
  // Row order is the box's order: an index given to categoryLabel or categoryListAddress is a
  // position here.
  static const std::vector<Category> table = {
      {"请选择类别...", 0}, {"[电脑]", 67},          {"┌电脑入门", 68},   {"├操作系统", 69},      {"├数据库", 70},
      {"├办公应用", 71},    {"├平面设计", 72},       {"├─PhotoShop", 73}, {"├─Illustrator", 228}, {"├─CorelDRAW", 229},
      {"├─广告设计", 209},  {"├─图片素材库", 200},   {"├─其它", 74},      {"├网页设计", 75},      {"├─Dreamweaver", 76},
      {"├─网页素材", 201},  {"├─其它", 77},          {"├动画设计", 78},   {"├─Flash", 79},        {"├─其它", 80},
      {"├CAD设计", 81},     {"├3D设计", 82},         {"├─3D Max", 83},    {"├─maya", 84},         {"├─效果图", 230},
      {"├─其它", 85},       {"├─3d模型材质", 203},   {"├编程开发", 86},   {"├─编程思想", 87},     {"├─Java语言", 89},
      {"├─C/C++语言", 90},  {"├─C#编程", 217},       {"├─ASP编程", 215},  {"├─PHP编程", 216},     {"├─网页编程", 88},
      {"├─其它编程", 91},   {"├游戏制作", 92},       {"├电脑硬件", 94},   {"├网络", 95},          {"├认证/考试", 96},
      {"├影音处理", 188},   {"├─AfterEffects", 221}, {"├─Premiere", 222}, {"├─音频处理", 223},    {"├─其它", 224},
      {"├影音素材", 202},   {"├信息安全", 206},      {"├信息管理", 205},  {"├电脑杂志", 189},     {"└综合资料", 192},
  };
  return table;
}

std::string categoryLabel(int index) {
  const auto& t = categoryTable();
  // Out-of-range rows give the empty text rather than failing.
  if (index < 0 || index >= static_cast<int>(t.size())) return {};
  return gbkFromUtf8(t[static_cast<std::size_t>(index)].labelUtf8);
}

std::string categoryListAddress(int index) {
  const auto& t = categoryTable();
  // Starting at 1 excludes row 0, the prompt.
  if (index < 1 || index >= static_cast<int>(t.size())) return {};
  // Row 1 ([电脑], 67) gives catalogueSiteBase + "/List000/Catalog_67_T1.html"; the base is read
  // from the settings at each call.
  return settings().catalogueSiteBase + "/List000/Catalog_" +
         std::to_string(t[static_cast<std::size_t>(index)].catalogueNumber) + "_T1.html";
}

// Each route name is returned as GBK text.
const std::string& routeOne() { return "线路一"_gbk; }
const std::string& routeTwo() { return "线路二"_gbk; }
const std::string& routeSmart() { return "智  能"_gbk; }

}  // namespace vidorra
