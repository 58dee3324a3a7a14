/*
 * Turns a list of links from a detail page into one of three export texts: a plain list, an aria2
 * input file or a JSON array. Each writer calls prepare once per link. prepare decodes any
 * wrapper, converts the address to its exported UTF-8, percent-encoded form, checks whether aria2
 * can fetch it and builds a safe file name. exportFormatNamed maps an option name to a format, and
 * exportText picks the writer for that format.
 */
#include "app/links/link_export.h"

#include <nlohmann/json.hpp>

#include "app/links/file_name.h"
#include "app/links/real_address.h"
#include "web/text/gbk.h"

namespace vidorra::links {

PreparedLink prepare(const ExportLink& link) {
  PreparedLink out;
  const std::string real = realAddress(link.address);
  out.real = exportedAddress(real);
  // The check runs on the exported form, so the scheme test sees the same text that is written
  // out.
  out.aria2Fetches = aria2CanFetch(out.real);
  out.fileName = safeFileName(link.name);
  return out;
}

// Matching is exact and case-sensitive, so "JSON" gives nullopt.
std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
  if (name == "text") return ExportFormat::text;
  if (name == "aria2") return ExportFormat::aria2;
  if (name == "json") return ExportFormat::json;
  return std::nullopt;
}

std::string plainListText(const std::vector<ExportLink>& links) {
  std::string out;
  for (const ExportLink& l : links) out += prepare(l).real + "\n";
  return out;
}

std::string aria2InputText(const std::vector<ExportLink>& links) {
  std::string out;
  for (const ExportLink& l : links) {
    const PreparedLink p = prepare(l);
    // The line is commented out so aria2 skips it, but the address still shows in the file.
    if (!p.aria2Fetches) {
      out += "# " + p.real + "\n";
      continue;
    }
    out += p.real + "\n";
    if (p.fileName) out += "  out=" + *p.fileName + "\n";
  }
  return out;
}

nlohmann::json linkJson(const ExportLink& link) {
  // item, name and address are converted from GBK as they stand, while real goes through prepare,
  // so a wrapped link shows both its wrapped and its decoded address.
  return {{"item", utf8FromGbk(link.item)},
          {"name", utf8FromGbk(link.name)},
          {"address", utf8FromGbk(link.address)},
          {"real", prepare(link).real}};
}

std::string linksJsonText(const std::vector<ExportLink>& links) {
  nlohmann::json doc = nlohmann::json::array();
  for (const ExportLink& l : links) doc.push_back(linkJson(l));
  // The error handler is set to replace, so invalid UTF-8 becomes U+FFFD instead of making dump
  // throw; the indent is two spaces.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string exportText(ExportFormat format, const std::vector<ExportLink>& links) {
  switch (format) {
    case ExportFormat::aria2: return aria2InputText(links);
    case ExportFormat::json: return linksJsonText(links);
    // text breaks out to the shared return below, and so does any value outside the three named
    // ones.
    case ExportFormat::text: break;
  }
  return plainListText(links);
}

}  // namespace vidorra::links
