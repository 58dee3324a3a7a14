#include "config/ini.h"


#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace vidorra::ini {
namespace {

struct Line {
  std::size_t begin;    // offset of the line's first byte
  std::size_t end;      // offset just past its content (before CR LF / LF)
  std::size_t next;     // offset of the next line
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::size_t end = stop;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.push_back({pos, end, lf == std::string_view::npos ? text.size() : lf + 1});
    pos = lines.back().next;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Section name of a header line "[name]", or nullopt when it is no header.
std::optional<std::string_view> sectionHeader(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Where the key's line is, and where its section's content ends.
struct Location {
  std::optional<Line> keyLine;
  std::optional<std::size_t> sectionEnd;  // offset after the section's last non-blank line
};

Location locate(std::string_view text, std::string_view section, std::string_view key) {
  Location loc;
  bool inSection = section.empty();
  if (inSection) loc.sectionEnd = 0;
  for (const Line& l : splitLines(text)) {
    const std::string_view content = text.substr(l.begin, l.end - l.begin);
    if (auto header = sectionHeader(content)) {
      inSection = equalsIgnoringAsciiCase(*header, section);
      if (inSection && !loc.sectionEnd) loc.sectionEnd = l.next;
      continue;
    }
    if (!inSection) continue;
    if (!trim(content).empty()) loc.sectionEnd = l.next;
    if (auto kl = keyLine(content); kl && !loc.keyLine && equalsIgnoringAsciiCase(kl->key, key)) {
      loc.keyLine = l;
    }
  }
  return loc;
}

std::string_view lineEnding(std::string_view text) {
  const std::size_t lf = text.find('\n');
  if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') return "\r\n";
  if (lf != std::string_view::npos) return "\n";
  return "\r\n";
}

}  // namespace

std::optional<std::string> lookup(std::string_view text, std::string_view section,
                                  std::string_view key) {
  const Location loc = locate(text, section, key);
  if (!loc.keyLine) return std::nullopt;
  const Line& l = *loc.keyLine;
  return std::string(keyLine(text.substr(l.begin, l.end - l.begin))->value);
}

std::string assign(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
  const Location loc = locate(text, section, key);
  std::string out(text);
  const std::string_view eol = lineEnding(text);
  if (loc.keyLine) {
    // Keep the key as written and whatever precedes the "=" sign.
    const Line& l = *loc.keyLine;
    const std::size_t eq = text.find('=', l.begin);
    out.replace(eq + 1, l.end - eq - 1, std::string(value));
    return out;
  }
  std::string entry = std::string(key) + "=" + std::string(value) + std::string(eol);
  if (loc.sectionEnd) {
    std::size_t at = *loc.sectionEnd;
    // The section's last line may lack a line ending (end of file).
    if (at > 0 && at == out.size() && out.back() != '\n') {
      out += eol;
      at = out.size();
    }
    out.insert(at, entry);
    return out;
  }
  if (!out.empty() && out.back() != '\n') out += eol;
  out += "[" + std::string(section) + "]" + std::string(eol) + entry;
  return out;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::optional<std::string> readKey(const std::string& path, std::string_view section,
                                   std::string_view key) {
  const auto text = readFile(path);
  if (!text) return std::nullopt;
  return lookup(*text, section, key);
}

bool writeKey(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value) {
  const std::string before = readFile(path).value_or(std::string());
  const std::string after = assign(before, section, key, value);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(after.data(), static_cast<std::streamsize>(after.size()));
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace vidorra::ini
