// The ticked links of an entry as files: a plain list, an aria2 input file
// or JSON (written whole by web/config/atomic_file.h).
// Pure functions (no page, no window), used by the window and vidorra-cli.
#pragma once

#include <nlohmann/json_fwd.hpp>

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
// One link as a JSON object: "item", "name", "address" (as in the page,
// UTF-8) and "real". Every JSON list of links the program writes (a file,
// vidorra-cli's output) is made of these.
nlohmann::json linkJson(const ExportLink& link);
// A JSON array of linkJson objects; ended by LF.
std::string linksJsonText(const std::vector<ExportLink>& links);
std::string exportText(ExportFormat format, const std::vector<ExportLink>& links);

}  // namespace vidorra::links
