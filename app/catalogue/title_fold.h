// Titles as the list filter compares them: the Latin letters A to Z as
// a to z, and traditional Chinese characters as their simplified forms, so
// "視頻" finds "视频" and "photoshop" finds "PhotoShop". Text is UTF-16.
//
// The character table comes from OpenCC's traditional-to-simplified
// conversion (t2s.json), run once over the CJK ideographs at first use;
// folding is then one table look-up per character. Where OpenCC is
// missing, only the Latin letters fold.
#pragma once

#include <string>
#include <string_view>

namespace vidorra {

class TitleFold {
 public:
  // The table, built at the first call (thread-safe).
  static const TitleFold& instance();

  char16_t fold(char16_t c) const { return table_[c]; }
  std::u16string fold(std::u16string_view text) const;
  // True when `title`, folded, contains `foldedNeedle` (an already folded
  // text); an empty needle is in every title.
  bool contains(std::u16string_view title, std::u16string_view foldedNeedle) const;

  // True when the traditional characters fold too (OpenCC was there).
  bool chineseFolds() const { return chinese_; }

 private:
  TitleFold();
  char16_t table_[65536];
  bool chinese_ = false;
};

}  // namespace vidorra
