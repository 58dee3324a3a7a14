// Fixed texts and values of the program shared by its pages (texts GBK).
#pragma once

#include <cstdint>
#include <string>

#include "web/config/settings.h"

namespace vidorra {

// The program's general help: how to load a category and its links.
const std::string& generalHelpText();

// The about message, with the maker's contact values from the settings.
std::string aboutText(const Settings& s);

// The message of a feature that is not open yet.
const std::string& notOpenYetText();

// The member site's sign-up page, the link of the member card while no one
// is signed in.
std::string signUpAddress(const Settings& s);

// Colour of the guest's name on the member card (0x00BBGGRR).
inline constexpr std::uint32_t kGuestNameColour = 0xFFA8FF;

// The program's version ("1.2.1"), as the build names it.
const std::string& programVersion();

}  // namespace vidorra
