// Where the program's own files are. Every place that reads or writes the
// settings files, configure.ini, the credential store Data.dll or the
// default aria2 secret file takes its path from here, in the program and in
// the sign-in library alike, so the two always read the same files.
//
// A program directory that holds a file named "portable" (the build tree
// has one; a user may put one into a copy on a USB stick) keeps everything
// beside the program: settings.ini, configure.ini and Data.dll. Without it
// (an installed program, whose directory the user cannot or must not write)
// each user has files of their own:
//   $XDG_CONFIG_HOME/vidorra/settings.ini  read after the shipped settings,
//                                          key by key; the program's own
//                                          settings writes go here
//   $XDG_DATA_HOME/vidorra/configure.ini
//   $XDG_DATA_HOME/vidorra/Data.dll        copied from the shipped store
// VIDORRA_SETTINGS, when set and not empty, names the only settings file
// (read and written), in either case.
//
// Whose files are taken: the program reads settings, configure.ini and the
// store only from files of the user running it or of root (the files
// shipped in the program directory) that nobody else can write, and keeps
// a user's files only in a per-user folder of the same kind. Another user
// who can put files where the XDG variables point (a shared folder) must
// not be able to choose the program's settings or its store.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct stat;

namespace vidorra::paths {

// The marker's name in the program directory.
inline constexpr const char* kPortableMarker = "portable";

bool isPortable(const std::string& programDir);

// The folder the running program lies in (its program directory); "." when
// it cannot be read.
std::string programDirectory();

// True when something (a file, a folder, ...) is at `path`; a symbolic
// link counts when what it leads to is there.
bool fileExists(const std::string& path);

// True when two stat results describe the same file (device and inode):
// a name that still leads to the file that was checked.
bool sameFile(const struct stat& a, const struct stat& b);

// The settings files in reading order: a key found in a later file wins
// over the same key in an earlier one.
std::vector<std::string> settingsFiles(const std::string& programDir);
// The same for the running program (its program directory).
std::vector<std::string> settingsFiles();
// The settings file that the program's own settings writes go to.
std::string settingsWriteFile(const std::string& programDir);
// The settings file shipped in the program directory.
std::string shippedSettingsFile(const std::string& programDir);

std::string configureIniFile(const std::string& programDir);
// The credential store the program opens and writes, and the shipped one a
// user's store is first copied from (the same file when portable).
std::string storeFile(const std::string& programDir);
std::string shippedStoreFile(const std::string& programDir);

// $XDG_CONFIG_HOME/vidorra and $XDG_DATA_HOME/vidorra (each base taken
// only when it is an absolute path, else ~/.config and ~/.local/share).
std::string userConfigFolder();
std::string userDataFolder();

// Where the window's aria2 dialog writes the secret when no file is named.
std::string defaultAria2SecretFile();

// Makes a folder and every missing folder above it, each new one with mode
// 0700 (a user's own files are nobody else's business). False with the
// reason (UTF-8) in `why` when one cannot be made.
bool makeFolders(const std::string& folder, std::string* why);
// The same for the folder a file lies in (nothing to do for a bare name).
bool makeFolderOf(const std::string& file, std::string* why);

// Why a file or folder with this status is not trusted, or nullopt when it
// is: it must belong to the user running the program or to root, and
// nobody else may write it. Group write is harmless only when the group is
// the owner's private group (the owner's primary group, named like the
// owner, with no other members), as many systems give every user.
std::optional<std::string> distrust(const struct stat& st);

// When `file` lies in one of the program's per-user folders
// (userConfigFolder(), userDataFolder()), why that folder cannot hold the
// user's files: it is not a folder, or it is not trusted (distrust; a
// symbolic link to it must be the user's or root's too). nullopt when the
// folder is fine, missing, or the file lies elsewhere.
std::optional<std::string> ownFolderProblem(const std::string& file);

// Why an SQLite file of the user's (the history, the credential store)
// cannot be opened where it lies, or nullopt when it can. SQLite opens
// FILE-journal, FILE-wal and FILE-shm beside the file by name, following a
// symbolic link and keeping any owner, so:
// - the folder holding it must be trusted (distrust; a sticky folder others
//   may write, like /tmp, is not), as must every folder above it up to the
//   user's home folder (or up to "/" outside it), where a sticky folder
//   (/tmp) is fine: others could rename a folder below one they may write
//   and put theirs in its place. Every symbolic link on the way must be the
//   user's or root's. Works for any folder, per-user or not (a HistoryFile
//   elsewhere, a portable copy); one that cannot be reached is left to the
//   open to fail.
// - each of those side files that is there must be a regular file, not a
//   symbolic link, and trusted (distrust).
// Check after the folder is made and before SQLite opens the file: nobody
// else can add a side file to a folder that passed.
std::optional<std::string> databaseFolderProblem(const std::string& file);

}  // namespace vidorra::paths
