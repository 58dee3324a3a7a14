// A careful INI file reader and writer.
//
// The file is handled as bytes (any ASCII-compatible encoding). Writing a
// key changes only that key's line, or adds the key at the end of its
// section (adding the section at the end of the file when it is missing);
// every other byte of the file, comments and line endings included, stays
// exactly as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidorra::ini {

// Value of key in section within the text, or nullopt. Section and key
// names compare ignoring ASCII case; blanks around names and values are
// dropped. A key before the first section header belongs to section "".
std::optional<std::string> lookup(std::string_view text, std::string_view section,
                                  std::string_view key);

// The text with key set to value in section, everything else kept.
std::string assign(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Reads key from the file at path; nullopt when the file, section or key
// is missing.
std::optional<std::string> readKey(const std::string& path, std::string_view section,
                                   std::string_view key);

// Writes key into the file at path (created when missing), keeping every
// other line. The file is replaced atomically (write, then rename), so a
// crash never leaves it half written. Returns false when it cannot be
// written.
bool writeKey(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value);

}  // namespace vidorra::ini
