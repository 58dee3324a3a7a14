/*
 * Loads the process-wide Settings from INI text and keeps them behind a mutex. The built-in
 * defaults are turned into a Settings object once, converted to GBK except for keys marked
 * keepUtf8. loadSettingsFiles starts from those defaults and, key by key, takes the last file's
 * value that passes takeValue's checks, reporting every refusal as one line. The numeric settings
 * stay as text and are parsed again by the ...Of accessors, each falling back to its default.
 * setSettings swaps the shared object but keeps the old ones alive, so references already returned
 * by settings() stay valid.
 */
#include "web/config/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

// Every key, required or optional, is looked up in this one section of each file.
constexpr const char* kSection = "Settings";

// The lead byte sets the sequence length (1 to 4), and each following byte must have the form
// 10xxxxxx. For example, C3 A9 passes as one 2-byte character, while a lone 0x80, or a lead byte
// from C0, C1 or F5 upward, fails at once.
bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = p[i];
    std::size_t len;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    else return false;
    // A sequence cut off by the end of the value fails instead of reading past it.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Built-in defaults, written as UTF-8; converted to GBK once.
struct Utf8Default {
  const char* key;
  const char* value;
};
// These go into defaultSettingsFileText in this order, and defaultSettings matches them to
// settingKeys by key name.
constexpr Utf8Default kDefaults[] = {
    {"catalogueSiteBase", "http://127.0.0.1:18561"},
    {"ServiceSiteBase", "http://127.0.0.3:18561"},
    {"MemberSiteBase", "http://127.0.0.2:18561"},
    {"LoginCheckCode", "127.0.0.2"},
    {"LoginSuccessMarker", "<title>Tavrel官方网(127.0.0.2)</title>"},
    {"GuestAccount", "vguest"},
    {"GuestPassword", "603981"},
    {"RecordStorePassword", "Vd#R3cStore!14"},
    {"makerWebAddress", "www.tavrel.test"},
    {"makerImNumber1", "800061211"},
    {"makerImNumber2", "800061212"},
    {"makerMessagingId", "tavrel_official"},
    {"makerEmailAddress", "service@tavrel.example"},
    {"detailAdScriptAddress", "http://127.0.0.1:18561/pagead/show_ads.js"},
    {"detailSelectScriptAddress", "http://127.0.0.1:18561/js/select.js"},
    {"MaxResponseBytes", "67108864"},
    {"WalkMaxPages", "500"},
    {"HarvestJobs", "4"},
    {"HarvestDelayMs", "0"},
    {"CheckTimeoutMs", "15000"},
    {"CheckDeadlineMs", "300000"},
    {"HistoryFile", ""},
};
// The optional keys' defaults (not written into the default settings file).
constexpr Utf8Default kOptionalDefaults[] = {
    {"Aria2RpcAddress", kDefaultAria2RpcAddress},
    {"Aria2SecretFile", ""},
    {"Aria2Directory", ""},
    {"Aria2PlainHttpConfirmed", ""},
    {"WatchClipboard", "0"},
};

// These repeat the numeric texts in kDefaults and are what the accessors return when a stored text
// does not parse.
constexpr unsigned long long kDefaultMaxResponseBytes = 67108864ull;
constexpr int kDefaultWalkMaxPages = 500;
constexpr int kDefaultHarvestJobs = 4;

// Decimal digits only, from min to max.
bool readBoundedNumber(std::string_view s, int min, int max, int* out) {
  // At most six digits keeps v below 1000000, so the int cannot overflow before the range check.
  // For example, "0500" with bounds 1 to 9999 gives 500, while "" and "-1" fail.
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  if (out) *out = v;
  return true;
}

// Decimal digits only, above zero, within 2^62.
bool readByteCount(std::string_view s, unsigned long long* out) {
  // Eighteen digits keep v below 10^18, so the unsigned long long cannot wrap. "0" and "000" both
  // reach v == 0 and are refused.
  if (s.empty() || s.size() > 18) return false;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0) return false;
  if (out) *out = v;
  return true;
}

// Decimal digits only, from 1 to max (at most 9999).
bool readPageCount(std::string_view s, int* out) { return readBoundedNumber(s, 1, kMaxWalkPages, out); }

// Tab counts too, and so does DEL. Bytes from 0x80 upward do not count, since the check casts to
// unsigned, so UTF-8 text passes.
bool hasControlCharacter(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::mutex& settingsMutex() {
  static std::mutex m;
  return m;
}
// Built from the defaults on first use, so settings() works before any load. Callers hold
// settingsMutex while reading or replacing it.
std::shared_ptr<const Settings>& current() {
  static std::shared_ptr<const Settings> s = std::make_shared<Settings>(defaultSettings());
  return s;
}

}  // namespace

// Only LoginSuccessMarker and HistoryFile keep the file's UTF-8 bytes, and loadSettingsFiles
// reports a missing key in this order.
const std::vector<SettingKey>& settingKeys() {
  static const std::vector<SettingKey> keys = {
      {"catalogueSiteBase", &Settings::catalogueSiteBase, false},
      {"ServiceSiteBase", &Settings::ServiceSiteBase, false},
      {"MemberSiteBase", &Settings::MemberSiteBase, false},
      {"LoginCheckCode", &Settings::LoginCheckCode, false},
      {"LoginSuccessMarker", &Settings::LoginSuccessMarker, true},
      {"GuestAccount", &Settings::GuestAccount, false},
      {"GuestPassword", &Settings::GuestPassword, false},
      {"RecordStorePassword", &Settings::RecordStorePassword, false},
      {"makerWebAddress", &Settings::makerWebAddress, false},
      {"makerImNumber1", &Settings::makerImNumber1, false},
      {"makerImNumber2", &Settings::makerImNumber2, false},
      {"makerMessagingId", &Settings::makerMessagingId, false},
      {"makerEmailAddress", &Settings::makerEmailAddress, false},
      {"detailAdScriptAddress", &Settings::detailAdScriptAddress, false},
      {"detailSelectScriptAddress", &Settings::detailSelectScriptAddress, false},
      {"MaxResponseBytes", &Settings::MaxResponseBytes, false},
      {"WalkMaxPages", &Settings::WalkMaxPages, false},
      {"HarvestJobs", &Settings::HarvestJobs, false},
      {"HarvestDelayMs", &Settings::HarvestDelayMs, false},
      {"CheckTimeoutMs", &Settings::CheckTimeoutMs, false},
      {"CheckDeadlineMs", &Settings::CheckDeadlineMs, false},
      {"HistoryFile", &Settings::HistoryFile, true},
  };
  return keys;
}

// Every optional key keeps UTF-8.
const std::vector<SettingKey>& optionalSettingKeys() {
  static const std::vector<SettingKey> keys = {
      {"Aria2RpcAddress", &Settings::Aria2RpcAddress, true},
      {"Aria2SecretFile", &Settings::Aria2SecretFile, true},
      {"Aria2Directory", &Settings::Aria2Directory, true},
      {"Aria2PlainHttpConfirmed", &Settings::Aria2PlainHttpConfirmed, true},
      {"WatchClipboard", &Settings::WatchClipboard, true},
  };
  return keys;
}

const Settings& defaultSettings() {
  static const Settings s = [] {
    Settings d;
    const auto fill = [&](const std::vector<SettingKey>& keys, const auto& defaults) {
      for (const SettingKey& k : keys) {
        for (const Utf8Default& def : defaults) {
          if (std::string_view(def.key) == k.key) {
            // A key with no entry in the defaults table stays an empty string.
            d.*(k.field) = k.keepUtf8 ? std::string(def.value) : gbkFromUtf8(def.value);
          }
        }
      }
    };
    fill(settingKeys(), kDefaults);
    fill(optionalSettingKeys(), kOptionalDefaults);
    return d;
  }();
  return s;
}

// The values are written as the raw UTF-8 from kDefaults, not as GBK, and the optional keys are
// left out.
std::string defaultSettingsFileText() {
  std::string text =
      "; Vidorra settings. UTF-8. Every host name the program uses is set here.\n"
      "[Settings]\n";
  for (const Utf8Default& def : kDefaults) {
    text += def.key;
    text += "=";
    text += def.value;
    text += "\n";
  }
  return text;
}

namespace {

// The value of one key as it goes into Settings, or nullopt (after a line
// in `report`) when the file's value cannot be taken.
template <typename Report>
std::optional<std::string> takeValue(const SettingKey& k, const std::string& value, const std::string& path,
                                     Report& report) {
  // UTF-8 validity is checked first, because both the control-character check and the GBK round
  // trip below rely on it.
  if (!isValidUtf8(value)) {
    report("vidorra: setting " + std::string(k.key) + " in " + path + " is not UTF-8 text; using " +
           "the built-in default");
    return std::nullopt;
  }
  // A line break in a value would reach request lines and headers.
  if (hasControlCharacter(value)) {
    report("vidorra: setting " + std::string(k.key) + " in " + path +
           " holds a control character; using the built-in default");
    return std::nullopt;
  }
  // The numeric parsers are called with nullptr only to check the value. The text itself is
  // stored, and the accessors parse it again.
  if (k.field == &Settings::MaxResponseBytes && !readByteCount(value, nullptr)) {
    report("vidorra: setting MaxResponseBytes in " + path +
           " is not a positive number of bytes; using the built-in default");
    return std::nullopt;
  }
  if (k.field == &Settings::WalkMaxPages && !readPageCount(value, nullptr)) {
    report("vidorra: setting WalkMaxPages in " + path + " is not a whole number of pages from 1 to " +
           std::to_string(kMaxWalkPages) + "; using the built-in default");
    return std::nullopt;
  }
  if (k.field == &Settings::HarvestJobs && !readBoundedNumber(value, 1, kMaxHarvestJobs, nullptr)) {
    report("vidorra: setting HarvestJobs in " + path + " is not a whole number from 1 to " +
           std::to_string(kMaxHarvestJobs) + "; using the built-in default");
    return std::nullopt;
  }
  if (k.field == &Settings::HarvestDelayMs && !readBoundedNumber(value, 0, kMaxHarvestDelayMs, nullptr)) {
    report("vidorra: setting HarvestDelayMs in " + path + " is not a whole number of milliseconds from 0 to " +
           std::to_string(kMaxHarvestDelayMs) + "; using the built-in default");
    return std::nullopt;
  }
  if ((k.field == &Settings::CheckTimeoutMs || k.field == &Settings::CheckDeadlineMs) &&
      !readBoundedNumber(value, kMinCheckMs, kMaxCheckMs, nullptr)) {
    report("vidorra: setting " + std::string(k.key) + " in " + path + " is not a whole number of milliseconds from " +
           std::to_string(kMinCheckMs) + " to " + std::to_string(kMaxCheckMs) + "; using the built-in default");
    return std::nullopt;
  }
  if (k.keepUtf8) return value;
  // The value is converted to GBK and back. If the result differs from the original, some
  // character did not survive, so the value is refused rather than stored changed.
  std::string gbk = gbkFromUtf8(value);
  if (utf8FromGbk(gbk) != value) {
    report("vidorra: setting " + std::string(k.key) + " in " + path +
           " holds characters GBK cannot represent; using the built-in default");
    return std::nullopt;
  }
  return gbk;
}

// Only ENOENT counts as missing. Any other stat failure, such as a permission error, goes on to
// readOwnFile and gets reported.
bool fileMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

Settings loadSettingsFile(const std::string& path, std::vector<std::string>* problems) {
  return loadSettingsFiles({path}, problems);
}

Settings loadSettingsFiles(const std::vector<std::string>& paths, std::vector<std::string>* problems) {
  Settings s = defaultSettings();
  const auto report = [&](std::string line) {
    if (problems) problems->push_back(std::move(line));
  };
  // The texts of the files that could be read, in reading order.
  std::vector<std::pair<std::string, std::string>> texts;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A later file (the user's own) is there only when the user made one.
    if (i > 0 && fileMissing(paths[i])) continue;
    std::string why;
    bool refused = false;
    if (auto text = ini::readOwnFile(paths[i], &why, &refused)) {
      texts.emplace_back(paths[i], std::move(*text));
    } else {
      report("vidorra: settings file " + paths[i] +
             (refused ? " is not used: " + why : " cannot be read (" + why + ")") +
             (paths.size() == 1 ? "; using built-in defaults" : "; it is left out"));
    }
  }
  // With no readable file, the defaults are returned without any missing-key lines.
  if (texts.empty()) return s;
  // A required key missing from every file is reported; an optional one
  // keeps its default without a word.
  const auto load = [&](const SettingKey& k, bool optional) {
    // The last file that holds a usable value wins; a value that cannot be
    // taken leaves the earlier files' value (or the default) in place.
    bool present = false;
    // The search runs newest file first. A refused value is reported and the search falls back to
    // an earlier file. For example, with HarvestJobs=99 in the user's file and 8 in the shipped
    // one, 99 is reported and 8 is used.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
      const auto value = ini::lookup(it->second, kSection, k.key);
      if (!value) continue;
      present = true;
      if (auto taken = takeValue(k, *value, it->first, report)) {
        s.*(k.field) = std::move(*taken);
        break;
      }
    }
    // A missing key is reported against the first file read, normally the shipped settings.
    if (!present && !optional)
      report("vidorra: setting " + std::string(k.key) + " missing in " + texts.front().first +
             "; using the built-in default");
  };
  for (const SettingKey& k : settingKeys()) load(k, false);
  for (const SettingKey& k : optionalSettingKeys()) load(k, true);
  return s;
}

// Each accessor parses with the same bounds as takeValue, so a Settings object built by hand or
// passed to setSettings still yields a number within range.
unsigned long long maxResponseBytesOf(const Settings& s) {
  unsigned long long v = kDefaultMaxResponseBytes;
  return readByteCount(s.MaxResponseBytes, &v) ? v : kDefaultMaxResponseBytes;
}

int walkMaxPagesOf(const Settings& s) {
  int v = kDefaultWalkMaxPages;
  return readPageCount(s.WalkMaxPages, &v) ? v : kDefaultWalkMaxPages;
}

int harvestJobsOf(const Settings& s) {
  int v = kDefaultHarvestJobs;
  return readBoundedNumber(s.HarvestJobs, 1, kMaxHarvestJobs, &v) ? v : kDefaultHarvestJobs;
}

int harvestDelayMsOf(const Settings& s) {
  // The fallback 0 matches the "0" in kDefaults and has no named constant.
  int v = 0;
  return readBoundedNumber(s.HarvestDelayMs, 0, kMaxHarvestDelayMs, &v) ? v : 0;
}

int checkTimeoutMsOf(const Settings& s) {
  int v = kDefaultCheckTimeoutMs;
  return readBoundedNumber(s.CheckTimeoutMs, kMinCheckMs, kMaxCheckMs, &v) ? v : kDefaultCheckTimeoutMs;
}

int checkDeadlineMsOf(const Settings& s) {
  int v = kDefaultCheckDeadlineMs;
  return readBoundedNumber(s.CheckDeadlineMs, kMinCheckMs, kMaxCheckMs, &v) ? v : kDefaultCheckDeadlineMs;
}

// The lock covers only reading the shared pointer. The object it points to is never freed, because
// setSettings keeps every replaced one.
const Settings& settings() {
  std::lock_guard lock(settingsMutex());
  // The object stays alive: settings are set at start and kept for the run.
  return *current();
}

// Every problem is printed to stderr before the new settings are installed, and loading never
// fails outright.
void loadSettings(const std::string& programDir) {
  std::vector<std::string> problems;
  Settings s = loadSettingsFiles(paths::settingsFiles(programDir), &problems);
  for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  setSettings(s);
}

// Only the exact text "1" turns it on, so "true" and " 1" leave it off.
bool watchClipboardOf(const Settings& s) { return s.WatchClipboard == "1"; }

// The order is catalogue, service, member.
std::vector<std::string> siteBases(const Settings& s) {
  return {s.catalogueSiteBase, s.ServiceSiteBase, s.MemberSiteBase};
}

void setSettings(const Settings& s) {
  std::lock_guard lock(settingsMutex());
  // Earlier objects are kept alive for references handed out before; the
  // settings are replaced only at start-up and in tests, a handful of times.
  static std::vector<std::shared_ptr<const Settings>> retired;
  // The replaced object moves into `retired`, which lives until the process ends. This is what
  // keeps earlier references from settings() valid.
  retired.push_back(current());
  current() = std::make_shared<Settings>(s);
}

}  // namespace vidorra
