// A careful INI file reader and writer.
//
// The file is handled as bytes (any ASCII-compatible encoding); a UTF-8
// byte-order mark at its start is not part of its first line. Writing a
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
std::optional<std::string> lookup(std::string_view text, std::string_view section, std::string_view key);

// The text with key set to value in section, everything else kept.
std::string assign(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// Reads a whole file; nullopt when it cannot be read (missing, a folder,
// no permission, a read error). `why` gets the reason when passed.
std::optional<std::string> readFile(const std::string& path, std::string* why = nullptr);

// readFile for a file the program takes settings from (a settings file,
// configure.ini): besides being readable, the file must be trusted
// (paths::distrust) and, when it lies in a per-user folder of the program,
// so must that folder (paths::ownFolderProblem). `refused` (when passed) is
// set when the file was there but not taken for that reason.
std::optional<std::string> readOwnFile(const std::string& path, std::string* why = nullptr, bool* refused = nullptr);

// Reads key from the file at path (readOwnFile); nullopt when the file,
// section or key is missing or the file is not taken.
std::optional<std::string> readKey(const std::string& path, std::string_view section, std::string_view key);

// Writes key into the file at path (created when missing), keeping every
// other line. The whole read-modify-write holds an exclusive lock on
// path + ".lock", so two processes writing at once both keep each other's
// keys; the new text goes to a temporary file of its own in the same
// folder, flushed to the disk, then renamed over the file. The lock file
// must be a regular file of the user's own (a symbolic link is never
// followed) and is removed again. A file or folder readOwnFile would not
// take is not written either. Returns false (with the reason in `why` when
// passed) when it cannot be written; the file is then as it was.
bool writeKey(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
              std::string* why = nullptr);

}  // namespace vidorra::ini
