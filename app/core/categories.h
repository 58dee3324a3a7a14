// The catalogue's categories: the fixed table of the category box and the
// address of each category's first list page.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct Category {
  const char* labelUtf8;  // label as shown in the category box
  int catalogueNumber;    // site catalogue number N; 0 for the prompt row
};

// The 50 rows of the category box, in order; row 0 is the prompt.
const std::vector<Category>& categoryTable();

// Label of a row as GBK text.
std::string categoryLabel(int index);

// Address of the first list page of the category at index (1 to 49):
// catalogueSiteBase + "/List000/Catalog_" + N + "_T1.html"; the empty
// text for the prompt row, -1 and any other index.
std::string categoryListAddress(int index);

// The two routes every user has, and the third one offered to members of
// level 4 and above (GBK).
const std::string& routeOne();
const std::string& routeTwo();
const std::string& routeSmart();

}  // namespace vidorra
