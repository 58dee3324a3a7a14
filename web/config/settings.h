// The system's settings: every host name and configurable value lives in
// INI files, section [Settings], one key per setting. The program and the
// sign-in library read the same files in the same order (config/paths.h):
// the one named by the environment variable VIDORRA_SETTINGS, else
// settings.ini in the program directory and, for an installed program, the
// user's own settings file after it.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct Settings {
  // Values are GBK text, except loginSuccessMarker, which holds the UTF-8
  // bytes the member site sends.
  std::string catalogueSiteBase;
  std::string ServiceSiteBase;
  std::string MemberSiteBase;
  std::string LoginCheckCode;
  std::string LoginSuccessMarker;
  std::string GuestAccount;
  std::string GuestPassword;
  std::string RecordStorePassword;
  std::string makerWebAddress;
  std::string makerImNumber1;
  std::string makerImNumber2;
  std::string makerMessagingId;
  std::string makerEmailAddress;
  std::string detailAdScriptAddress;
  std::string detailSelectScriptAddress;
  // The largest response body a fetch accepts, in bytes (decimal digits).
  std::string MaxResponseBytes;
  // The most list pages a walk over every page of a category reads
  // (decimal digits, 1 to kMaxWalkPages).
  std::string WalkMaxPages;
  // How many entry pages a harvest fetches (and links a check probes) at
  // once (1 to kMaxHarvestJobs), and the least time between the starts of
  // two fetches to one host, in milliseconds (0 to kMaxHarvestDelayMs).
  std::string HarvestJobs;
  std::string HarvestDelayMs;
  // A link check's limit for one link, and for the whole check: links not
  // probed by then are left unchecked (milliseconds, kMinCheckMs to
  // kMaxCheckMs).
  std::string CheckTimeoutMs;
  std::string CheckDeadlineMs;
  // The history of links handed to aria2 (a path, UTF-8); empty: the
  // default place (app/links/history.h).
  std::string HistoryFile;

  // The keys below may be left out of a settings file (optionalSettingKeys):
  // they hold what the user chose in the window or wrote by hand. UTF-8.
  // aria2's JSON-RPC address (http:// or https://).
  std::string Aria2RpcAddress;
  // The file holding aria2's secret; empty: no secret.
  std::string Aria2SecretFile;
  // The folder aria2 saves into; empty: aria2's own.
  std::string Aria2Directory;
  // The plain http:// address on another machine the user agreed to send
  // the secret to in clear; empty: none.
  std::string Aria2PlainHttpConfirmed;
  // "1": the window watches the clipboard for addresses (watchClipboardOf).
  std::string WatchClipboard;
};

// MaxResponseBytes as a number (the default when it is not one).
unsigned long long maxResponseBytesOf(const Settings& s);

// The bound of WalkMaxPages (and of vidorra-cli's --max-pages).
inline constexpr int kMaxWalkPages = 9999;
// WalkMaxPages as a number (the default, 500, when it is not one).
int walkMaxPagesOf(const Settings& s);

inline constexpr int kMaxHarvestJobs = 16;
inline constexpr int kMaxHarvestDelayMs = 60000;
// HarvestJobs and HarvestDelayMs as numbers (the defaults, 4 and 0, when
// they are not numbers within their bounds).
int harvestJobsOf(const Settings& s);
int harvestDelayMsOf(const Settings& s);

inline constexpr int kMinCheckMs = 1000;
inline constexpr int kMaxCheckMs = 3600000;
inline constexpr int kDefaultCheckTimeoutMs = 15000;
inline constexpr int kDefaultCheckDeadlineMs = 300000;
// CheckTimeoutMs and CheckDeadlineMs as numbers (their defaults when they
// are not numbers within their bounds).
int checkTimeoutMsOf(const Settings& s);
int checkDeadlineMsOf(const Settings& s);

// The base addresses of the three sites the settings name (catalogue,
// service, member). Requests a page caused may reach these even where they
// run on this machine or the local network (net::Request::trustedSites).
std::vector<std::string> siteBases(const Settings& s);

// One setting: its key in the file and where its value goes.
struct SettingKey {
  const char* key;
  std::string Settings::*field;
  bool keepUtf8;  // stored as the file's UTF-8 bytes instead of GBK
};
// The keys every settings file holds (a missing one is reported, and the
// default settings file writes each), and the keys a file may leave out
// without a word (not in the default file either).
const std::vector<SettingKey>& settingKeys();
const std::vector<SettingKey>& optionalSettingKeys();

// The default aria2 JSON-RPC address: aria2c --enable-rpc on this machine.
inline constexpr const char* kDefaultAria2RpcAddress = "http://127.0.0.1:6800/jsonrpc";

// WatchClipboard as a switch: on only for "1".
bool watchClipboardOf(const Settings& s);

// The built-in defaults (GBK values, as in Settings): the demo sites on
// their fixed loopback addresses.
const Settings& defaultSettings();

// The defaults as settings-file text (UTF-8).
std::string defaultSettingsFileText();

// Reads the settings file at path (a UTF-8 byte-order mark at its start is
// accepted). A file that cannot be read (missing, a folder, no
// permission) or is not taken (ini::readOwnFile: another user's, or
// writable by others), a missing key, or a value that is not valid UTF-8, cannot
// be held in GBK, holds a control character (a line break above all) or,
// for MaxResponseBytes, is no positive number, or for WalkMaxPages, no
// whole number from 1 to kMaxWalkPages, for HarvestJobs and HarvestDelayMs,
// no whole number within their bounds, keeps the built-in default;
// each such case adds one line to `problems` (a missing optional key adds
// none).
Settings loadSettingsFile(const std::string& path, std::vector<std::string>* problems);

// Reads several settings files in order, key by key: a key set in a later
// file (the user's own settings) wins over an earlier one (the shipped
// settings). A later file that does not exist is no problem; a key missing
// from every file is reported once. Each problem adds one line, as above.
Settings loadSettingsFiles(const std::vector<std::string>& paths, std::vector<std::string>* problems);

// Process-wide settings, loaded once by loadSettings from the settings
// files of the program directory (config/paths.h; it prints each problem
// as one line on stderr) and read by everything after.
const Settings& settings();
void loadSettings(const std::string& programDir);
// Replaces the process-wide settings (tests and the start-up of tools).
void setSettings(const Settings& s);

}  // namespace vidorra
