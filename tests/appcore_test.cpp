// Category table, list addresses, fixed texts and program-wide state.
#include <gtest/gtest.h>

#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/core/texts.h"
#include "tests/support/scoped_settings.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;

TEST(Categories, TableHasFiftyRowsWithTheSiteNumbers) {
  ASSERT_EQ(categoryTable().size(), 50u);
  EXPECT_EQ(categoryLabel(0), "请选择类别..."_gbk);
  EXPECT_EQ(categoryLabel(7), "├─PhotoShop"_gbk);
  EXPECT_EQ(categoryLabel(49), "└综合资料"_gbk);
  EXPECT_EQ(categoryLabel(50), "");
}

TEST(Categories, ListAddressByIndex) {
  Settings s = defaultSettings();
  s.catalogueSiteBase = "http://cat.example";
  const test::ScopedSettings scoped(s);
  struct Case {
    int index;
    std::string address;
  } cases[] = {
      {0, ""},
      {-1, ""},
      {50, ""},
      {1, "http://cat.example/List000/Catalog_67_T1.html"},
      {29, "http://cat.example/List000/Catalog_89_T1.html"},
      {34, "http://cat.example/List000/Catalog_88_T1.html"},
      {49, "http://cat.example/List000/Catalog_192_T1.html"},
  };
  // Index 0 (the prompt row), -1 and 50 all give an empty address; any other index gives the base
  // plus "/List000/Catalog_", a number taken from that row, and "_T1.html". That number does not
  // follow the index: 29 gives 89 and 34 gives 88.
  for (const auto& c : cases) EXPECT_EQ(categoryListAddress(c.index), c.address) << c.index;
}

TEST(Texts, AboutTextUsesTheContactSettings) {
  Settings s = defaultSettings();
  s.makerImNumber1 = "111";
  s.makerImNumber2 = "222";
  s.makerMessagingId = "wx";
  s.makerEmailAddress = "a@b";
  s.makerWebAddress = "www.m.example";
  const std::string t = aboutText(s);
  EXPECT_NE(t.find(" 联系官方QQ:111、222(添加时请注明:用户视频分享)\r\n"_gbk), std::string::npos);
  EXPECT_NE(t.find(" 类型  微信:微信号:wx\r\n"_gbk), std::string::npos);
  EXPECT_NE(t.find(" 联系  邮箱:a@b（推荐）\r\n"_gbk), std::string::npos);
  // The web line must end the text: comparing the tail of the same length checks both its content
  // and that nothing comes after it.
  EXPECT_EQ(t.substr(t.size() - std::string(" 官方  网络:www.m.example\r\n"_gbk).size()),
            " 官方  网络:www.m.example\r\n"_gbk);
}

TEST(ProgramState, ReleaseEmptiesEverything) {
  programState().downloadLinks = {"a", "b"};
  programState().prevPageLink = "/p";
  programState().remoteConfigText = "x";
  // Program state is shared across the program, so fields are set through programState() and then
  // read back through it after the release.
  releaseProgramState();
  EXPECT_TRUE(programState().downloadLinks.empty());
  EXPECT_TRUE(programState().prevPageLink.empty());
  EXPECT_TRUE(programState().remoteConfigText.empty());
}
