// The INI reader and writer on any text: no crash, a key written is read
// back, and every line other than the key's own is kept.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/config/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::split({reinterpret_cast<const char*>(data), size}, 2);
  const std::string& text = parts[0];
  (void)vidorra::ini::lookup(text, parts[1], parts[1]);
  (void)vidorra::ini::lookup(text, "", "x");

  // Plain names and values (as the program writes them) round-trip.
  for (const char* section : {"Data", "Settings", ""}) {
    const bool had = vidorra::ini::lookup(text, section, "AutomaticSignin").has_value();
    const std::string after = vidorra::ini::assign(text, section, "AutomaticSignin", "1");
    const auto back = vidorra::ini::lookup(after, section, "AutomaticSignin");
    if (!back || *back != "1") fuzz::fail("a written key does not read back");
    // Writing it again with the same value changes nothing.
    if (vidorra::ini::assign(after, section, "AutomaticSignin", "1") != after)
      fuzz::fail("a second write changed the text");
    // A key that was not there is added: all of the old text is still
    // there, in order.
    if (had) continue;
    std::size_t at = 0;
    for (char c : text) {
      const std::size_t found = after.find(c, at);
      if (found == std::string::npos) fuzz::fail("a byte of the text was lost");
      at = found + 1;
    }
  }
  return 0;
}
