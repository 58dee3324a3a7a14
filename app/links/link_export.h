// The ticked links of an entry as files: a plain list, an aria2 input file
// or JSON, and the atomic write that puts such a file in place.
// Pure functions (no page, no window), used by the window and vidorra-cli.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidorra::links {

// One download link as the detail page gives it (GBK texts).
struct ExportLink {
  std::string item;     // text of its item in the link list
  std::string name;     // the name the page gives it
  std::string address;  // the address as written in the page
  // The full address of the entry page the link was found on (UTF-8);
  // aria2 gets it as the download's referer. Empty when not known.
  std::string entry;
};

// What leaves the program for one link.
struct PreparedLink {
  std::string real;                     // real address, exported form (UTF-8, percent-encoded)
  std::optional<std::string> fileName;  // safe file name, absent when none can be made
  bool aria2Fetches = false;            // aria2 can fetch the real address on its own
};
PreparedLink prepare(const ExportLink& link);

enum class ExportFormat { text, aria2, json };
// "text", "aria2" or "json".
std::optional<ExportFormat> exportFormatNamed(std::string_view name);

// One real address a line, each ended by LF.
std::string plainListText(const std::vector<ExportLink>& links);
// An aria2 input file: each address aria2 fetches on its own line,
// followed by "  out=" and the safe file name when there is one; every
// other link as the comment line "# " + address.
std::string aria2InputText(const std::vector<ExportLink>& links);
// A JSON array of objects with "item", "name", "address" (as in the page)
// and "real"; ended by LF.
std::string linksJsonText(const std::vector<ExportLink>& links);
std::string exportText(ExportFormat format, const std::vector<ExportLink>& links);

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

// Writes the bytes to path whole or not at all: a temporary file in the
// target's folder (writeTarget), flushed to disk, then renamed over the
// target. A file already there keeps its permissions (never set-id bits);
// a new one gets the usual ones (0666 less the umask); `mode`, when given,
// wins over both. On failure, or when writeTarget refuses the path, what
// was there stays as it was, no temporary file is left, and `error` (when
// given) says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         std::optional<unsigned> mode = std::nullopt);

}  // namespace vidorra::links
