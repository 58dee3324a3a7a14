// The plug-in list page of the service site read into columns and rows.
//
// Pure functions over GBK page text: nothing here touches a window, the
// network or the program-wide state; the page's handlers only write what
// they return into the controls.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vidorra {

// The header cell pattern (one match per column: width, title) and the
// row pattern (one match per row: name, type, size, description, address)
// of the plug-in list page, as GBK text.
const std::string& pluginHeaderPattern();
const std::string& pluginRowPattern();

// A width cell read as a whole number: its leading decimal digits (after
// blanks and an optional sign); 0 when it starts with none. Negative
// widths are 0 and very large ones are held at 32767.
int columnWidthFromText(std::string_view text);

// Columns of the list: name, type, size, description, address.
inline constexpr int kPluginNameColumn = 0;
inline constexpr int kPluginDescriptionColumn = 3;
inline constexpr int kPluginAddressColumn = 4;

struct PluginColumn {
  std::string title;
  int width = 0;
};

struct PluginList {
  std::vector<PluginColumn> columns;
  // Each row's five cells; "&#10;" in a description is a line break.
  std::vector<std::array<std::string, 5>> rows;
};

// The columns and rows of a plug-in list page (read up to its first zero
// byte).
PluginList parsePluginList(std::string_view page);

}  // namespace vidorra
