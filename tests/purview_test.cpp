// purview.so loaded the way the program loads it: dlopen from the program
// directory, every export bound by the GBK bytes of its name with dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "web/text/gbk.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PURVIEW_TEST_SEES_FREES 1
#endif

using namespace vidorra;

namespace {

const std::string kLibraryPath = std::string(VIDORRA_PROGRAM_DIR) + "/purview.so";

// The export names are spelled here in UTF-8 and converted, so a wrong byte
// in the library's asm labels shows up as a failed dlsym.
const std::string& lookupName() { return "数据判断"_gbk; }
const std::string& titleName() { return "信息_返回标题"_gbk; }
const std::string& colourName() { return "信息_返回颜色"_gbk; }

class Purview {
 public:
  using Lookup = const char* (*)(std::int32_t);
  using Title = const char* (*)();
  using Colour = std::int32_t (*)();

  Purview() = default;
  Purview(const Purview&) = delete;
  Purview& operator=(const Purview&) = delete;
  ~Purview() { close(); }

  // Loads the library and binds the three exports; the result is empty on
  // success, else what went wrong.
  std::string open() {
    handle_ = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return std::string("dlopen: ") + ::dlerror();
    lookup = reinterpret_cast<Lookup>(::dlsym(handle_, lookupName().c_str()));
    title = reinterpret_cast<Title>(::dlsym(handle_, titleName().c_str()));
    colour = reinterpret_cast<Colour>(::dlsym(handle_, colourName().c_str()));
    if (lookup == nullptr || title == nullptr || colour == nullptr) {
      return "an export is missing";
    }
    return {};
  }

  void close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    lookup = nullptr;
    title = nullptr;
    colour = nullptr;
  }

  void* handle() const { return handle_; }

  Lookup lookup = nullptr;
  Title title = nullptr;
  Colour colour = nullptr;

 private:
  void* handle_ = nullptr;
};

bool loaded() {
  void* h = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  ::dlclose(h);
  return true;
}

std::string shown(const char* gbk) { return gbk == nullptr ? "(null)" : utf8FromGbk(gbk); }

class PurviewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lib.open(), ""); }
  Purview lib;
};

constexpr std::int32_t kLightMagenta = 0xFFA8FF;
constexpr std::int32_t kRed = 0x0000FF;

struct Row {
  std::int32_t level;
  const char* title;  // UTF-8
  std::int32_t colour;
};

const Row kRows[] = {
    {1, "游客", kLightMagenta},
    {2, "普通会员", kLightMagenta},
    {3, "读取异常!", 0},
    {4, "铁牌会员", kRed},
    {5, "银牌会员", kRed},
    {6, "金牌会员", kRed},
    {7, "钻石会员", kRed},
    {8, "双钻会员", kRed},
    {9, "读取异常!", 0},
    {0, "读取异常!", 0},
    {-1, "读取异常!", 0},
    {-4, "读取异常!", 0},
    {260, "读取异常!", 0},   // 4 in its lowest byte
    {-252, "读取异常!", 0},  // 0xFFFFFF04
    {std::numeric_limits<std::int32_t>::min(), "读取异常!", 0},
    {std::numeric_limits<std::int32_t>::max(), "读取异常!", 0},
};

}  // namespace

TEST(PurviewLoading, ExportsAreBoundByTheirGbkNamesOnly) {
  Purview lib;
  ASSERT_EQ(lib.open(), "");
  EXPECT_EQ(::dlsym(lib.handle(), "数据判断"), nullptr) << "UTF-8 spelling must not be exported";
  EXPECT_EQ(::dlsym(lib.handle(), "信息_返回标题"), nullptr);
}

// State before the first lookup can only be seen in a process that has
// never loaded the library, so it is checked in a freshly started copy of
// this test program.
TEST(PurviewLoading, GettersBeforeAnyLookupGiveNullAndZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto fail = [](const std::string& why) {
          std::fprintf(stderr, "%s\n", why.c_str());
          std::exit(1);
        };
        if (loaded()) fail("library already loaded in the fresh process");
        Purview lib;
        if (const std::string error = lib.open(); !error.empty()) fail(error);
        if (lib.title() != nullptr) fail("title before any lookup is not null");
        if (lib.colour() != 0) fail("colour before any lookup is not 0");
        if (lib.title() != nullptr) fail("second title call before any lookup is not null");
        lib.lookup(4);
        const char* t = lib.title();
        if (t == nullptr || t != "铁牌会员"_gbk) fail("title after lookup: " + shown(t));
        if (lib.colour() != kRed) fail("colour after lookup: " + std::to_string(lib.colour()));
        lib.close();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PurviewTest, LevelTable) {
  for (const Row& row : kRows) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    const std::string expected = gbkFromUtf8(row.title);
    const char* fixed = lib.lookup(row.level);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(std::string(fixed), expected) << shown(fixed);
    const char* copy = lib.title();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), expected) << shown(copy);
    EXPECT_NE(copy, fixed) << "the getter hands out a copy, not the table text";
    EXPECT_EQ(lib.colour(), row.colour);
  }
}

TEST_F(PurviewTest, LookupReturnsFixedTextThatOutlivesLaterCalls) {
  const char* iron = lib.lookup(4);
  const char* guest = lib.lookup(1);
  lib.title();
  lib.title();
  EXPECT_EQ(lib.lookup(4), iron);
  EXPECT_EQ(std::string(iron), "铁牌会员"_gbk);
  EXPECT_EQ(std::string(guest), "游客"_gbk);
}

TEST_F(PurviewTest, SecondLookupReplacesTheFirst) {
  const std::pair<std::int32_t, std::int32_t> pairs[] = {{7, 1}, {1, 7}, {2, 9}, {8, -1}, {3, 5}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
    const Row& want =
        *std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.level == second; });
    lib.lookup(first);
    lib.lookup(second);
    const char* t = lib.title();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), gbkFromUtf8(want.title)) << shown(t);
    EXPECT_EQ(lib.colour(), want.colour);
  }
}

TEST_F(PurviewTest, NextTitleCallReplacesTheHandedOutCopy) {
  lib.lookup(5);
  const char* first = lib.title();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first), "银牌会员"_gbk);

  // A lookup alone leaves the handed-out copy as it was.
  lib.lookup(6);
  EXPECT_EQ(std::string(first), "银牌会员"_gbk);
#ifdef PURVIEW_TEST_SEES_FREES
  EXPECT_FALSE(__asan_address_is_poisoned(first));
#endif

  const char* second = lib.title();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(std::string(second), "金牌会员"_gbk);
#ifdef PURVIEW_TEST_SEES_FREES
  EXPECT_TRUE(__asan_address_is_poisoned(first)) << "previous copy was not released";
#endif

  // Two calls with no lookup between them: equal texts, separate copies.
  const char* third = lib.title();
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, second);
  EXPECT_EQ(std::string(third), "金牌会员"_gbk);
#ifdef PURVIEW_TEST_SEES_FREES
  EXPECT_TRUE(__asan_address_is_poisoned(second));
#endif
}

// Unloading frees the handed-out copy (the sanitizer build also reports a
// leak at exit otherwise), and loading again starts from the empty state.
TEST(PurviewLoading, UnloadReleasesStateAndReloadStartsEmpty) {
  const char* copy = nullptr;
  {
    Purview lib;
    ASSERT_EQ(lib.open(), "");
    lib.lookup(8);
    copy = lib.title();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), "双钻会员"_gbk);
  }
  ASSERT_FALSE(loaded()) << "dlclose left the library loaded";
#ifdef PURVIEW_TEST_SEES_FREES
  EXPECT_TRUE(__asan_address_is_poisoned(copy)) << "handed-out copy survived unload";
#endif

  Purview again;
  ASSERT_EQ(again.open(), "");
  EXPECT_EQ(again.title(), nullptr);
  EXPECT_EQ(again.colour(), 0);
}
