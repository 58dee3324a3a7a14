// Fixed texts of the application shell (GBK).
#pragma once

#include <string>

#include "config/settings.h"

namespace vidorra {

// The program's general help: how to load a category and its links.
const std::string& generalHelpText();

// The about message, with the maker's contact values from the settings.
std::string aboutText(const Settings& s);

}  // namespace vidorra
