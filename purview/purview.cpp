// purview: turns a member's level number into the level title shown in the
// member info box and the colour it is drawn in.
//
// The caller works in two steps: a lookup, then one getter for the title and
// one for the colour. The library keeps the result of the last lookup and
// the last title copy it handed out, one set for the whole process; the
// caller keeps lookup and getters together on one thread, so no lock is
// taken. Everything kept is released when the library is unloaded.
//
// The exports are looked up by name with dlsym, so each one carries the GBK
// bytes of its name as its symbol (the asm labels below). Texts going out
// are zero-terminated GBK; they are fixed byte strings here because the
// library has no text conversion of its own and its titles must exist
// before the first call.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define PURVIEW_EXPORT extern "C" __attribute__((visibility("default")))

// 数据判断: looks the level up; returns the row's fixed title text.
PURVIEW_EXPORT const char* 数据判断(std::int32_t level) noexcept __asm__("\xCA\xFD\xBE\xDD\xC5\xD0\xB6\xCF");
// 信息_返回标题: a new copy of the current title (null before any lookup),
// valid until the next call of this function or unload.
PURVIEW_EXPORT const char* 信息_返回标题() noexcept __asm__("\xD0\xC5\xCF\xA2_\xB7\xB5\xBB\xD8\xB1\xEA\xCC\xE2");
// 信息_返回颜色: the current colour, 0x00BBGGRR (0 before any lookup).
PURVIEW_EXPORT std::int32_t 信息_返回颜色() noexcept __asm__("\xD0\xC5\xCF\xA2_\xB7\xB5\xBB\xD8\xD1\xD5\xC9\xAB");

namespace {

struct LevelRow {
  std::int32_t level;
  const char* title;
  std::int32_t colour;
};

constexpr std::int32_t kLightMagenta = 0xFFA8FF;  // red 255, green 168, blue 255
constexpr std::int32_t kRed = 0x0000FF;           // red in the lowest byte

// Searched in this order; the first equal level wins. Level 3 has no row.
constexpr LevelRow kLevels[] = {
    {1, "\xD3\xCE\xBF\xCD", kLightMagenta},                  // 游客
    {2, "\xC6\xD5\xCD\xA8\xBB\xE1\xD4\xB1", kLightMagenta},  // 普通会员
    {4, "\xCC\xFA\xC5\xC6\xBB\xE1\xD4\xB1", kRed},           // 铁牌会员
    {5, "\xD2\xF8\xC5\xC6\xBB\xE1\xD4\xB1", kRed},           // 银牌会员
    {6, "\xBD\xF0\xC5\xC6\xBB\xE1\xD4\xB1", kRed},           // 金牌会员
    {7, "\xD7\xEA\xCA\xAF\xBB\xE1\xD4\xB1", kRed},           // 钻石会员
    {8, "\xCB\xAB\xD7\xEA\xBB\xE1\xD4\xB1", kRed},           // 双钻会员
};
// Every other number, 0 and negatives included.
constexpr LevelRow kDefaultRow = {0, "\xB6\xC1\xC8\xA1\xD2\xEC\xB3\xA3!", 0};  // 读取异常!

// The library's process-wide state. The current title points at a fixed
// table text; the handed-out copy is owned here and freed when it is
// replaced or when the library is unloaded (this object's destructor runs
// at dlclose).
class State {
 public:
  constexpr State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    std::free(handedOut_);
    handedOut_ = nullptr;
    title_ = nullptr;
    colour_ = 0;
  }

  const char* lookup(std::int32_t level) {
    const LevelRow* row = &kDefaultRow;
    for (const LevelRow& candidate : kLevels) {
      if (candidate.level == level) {
        row = &candidate;
        break;
      }
    }
    title_ = row->title;
    colour_ = row->colour;
    return row->title;
  }

  const char* handOutTitle() {
    char* copy = nullptr;
    if (title_ != nullptr) {
      const std::size_t size = std::strlen(title_) + 1;
      copy = static_cast<char*>(std::malloc(size));
      if (copy != nullptr) std::memcpy(copy, title_, size);
    }
    std::free(handedOut_);
    handedOut_ = copy;
    return copy;
  }

  std::int32_t colour() const { return colour_; }

 private:
  const char* title_ = nullptr;
  std::int32_t colour_ = 0;
  char* handedOut_ = nullptr;
};

constinit State state;

}  // namespace

const char* 数据判断(std::int32_t level) noexcept { return state.lookup(level); }

const char* 信息_返回标题() noexcept { return state.handOutTitle(); }

std::int32_t 信息_返回颜色() noexcept { return state.colour(); }
