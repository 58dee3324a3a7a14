// Writes the default settings file; run by the build into the program
// directory, so the shipped file and the built-in defaults never differ.
#include <cstdio>
#include <fstream>

#include "web/config/settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const std::string text = vidorra::defaultSettingsFileText();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return out ? 0 : 1;
}
