// Writing a file whole or not at all: the new bytes go to a temporary file
// of their own in the target's folder, are flushed to the disk and renamed
// over the target, so a reader (or a second copy of the program writing the
// same file) sees the old file or the new one, never a mix. Every file the
// program writes goes through here. Never reads a file, never follows a
// link another user made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidorra::files {

// The folder a path lies in: "." for a bare name, "/" for a name at the top.
std::string folderOf(const std::string& path);

// Where a write to a path lands: the path itself, or the regular file that
// a symbolic link there leads to (the link stays).
struct WriteTarget {
  std::string path;
  std::optional<unsigned> mode;  // permissions of the regular file it replaces
};

// Looks at what the path names without following it: nothing yet (a new
// file), a regular file, or a symbolic link of the user's own or of root
// that leads, link by link, to a regular file. Anything else (a folder, a
// named pipe, a device, a socket, a link to nothing, another user's link)
// is refused: nullopt, and `error` (when given) says why. Changes nothing.
std::optional<WriteTarget> writeTarget(const std::string& path, std::string* error = nullptr);

// Puts the bytes at exactly `path` (a link there is replaced, not
// followed) with permissions `mode` (never set-id bits): a unique
// temporary file beside it, written whole, flushed, renamed over it, and
// the folder flushed after. On failure what was there stays as it was, no
// temporary file is left, and `error` (when given) says why.
bool replaceFile(const std::string& path, std::string_view bytes, unsigned mode, std::string* error = nullptr);

// Writes the bytes to path whole or not at all (replaceFile) at the place
// writeTarget names. A file already there keeps its permissions (never
// set-id bits); a new one gets the usual ones (0666 less the umask);
// `mode`, when given, wins over both. On failure, or when writeTarget
// refuses the path, what was there stays as it was, no temporary file is
// left, and `error` (when given) says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         std::optional<unsigned> mode = std::nullopt);

}  // namespace vidorra::files
