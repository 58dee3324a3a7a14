// Places an SQLite file of the user's (the history, the credential store)
// may lie in, for the tests of where it is opened. SQLite opens FILE-wal,
// FILE-shm and FILE-journal beside the file by name, through any symbolic
// link: in a folder another user may write, a link planted there has the
// program overwrite the file it names (the victim). The trusted open that
// the history and the credential store share runs these cases.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/other_user.h"

namespace vidorra::test {

// A fresh folder for one case, and a victim file beside it (outside it)
// with bytes of its own; both removed afterwards.
class PlaceFolder {
 public:
  PlaceFolder() {
    char name[] = "/tmp/vidorra_place.XXXXXX";
    if (const char* made = ::mkdtemp(name)) {
      char* real = ::realpath(made, nullptr);  // the paths the refusals name
      root_ = real ? real : made;
      std::free(real);
    }
    folder = root_ + "/place";
    victim = root_ + "/victim";
    ::mkdir(folder.c_str(), 0700);
    std::ofstream(victim, std::ios::binary) << kVictimBytes;
  }
  ~PlaceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PlaceFolder(const PlaceFolder&) = delete;
  PlaceFolder& operator=(const PlaceFolder&) = delete;

  // Whether the victim still holds exactly its own bytes.
  bool victimIntact() const {
    std::ifstream in(victim, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str() == kVictimBytes;
  }

  static constexpr const char* kVictimBytes = "the victim's own bytes\n";
  std::string folder;  // empty, the test's own, mode 0700
  std::string victim;

 private:
  std::string root_;
};

struct PlantedPlace {
  std::string file;    // where the database file lies
  std::string reason;  // why it is not used; empty where it is fine
};

struct DatabasePlace {
  const char* name;
  bool needsRoot;  // gives a file or folder to another user or group
  // Sets the case up in `folder`: make(file) is called to make the database
  // file first (before the folder is opened to others or links are planted
  // beside it, as an attacker would find it).
  std::function<PlantedPlace(const std::string& folder, const std::string& victim,
                             const std::function<void(const std::string&)>& make)>
      plant;
};

// The cases: where the file must not be used (with the reason) and, last,
// where it must keep working.
inline std::vector<DatabasePlace> databasePlaces() {
  using Make = std::function<void(const std::string&)>;
  const std::string other = std::to_string(unusedUid());
  const auto refused = [](const std::string& folder, const std::string& why) {
    return "its folder " + folder + " must be yours alone: " + why;
  };
  const auto side = [](const std::string& file, const std::string& why) {
    return "its side file " + file + " must be yours alone: " + why;
  };
  // The file right in `folder`, which others may then write (`mode`), and
  // the side file `linked` planted there as a link to the victim.
  const auto openFolder = [=](mode_t mode, const char* linked, const std::string& why) {
    return [=](const std::string& folder, const std::string& victim, const Make& make) {
      const std::string file = folder + "/data.sqlite";
      make(file);
      ::chmod(folder.c_str(), mode);
      ::symlink(victim.c_str(), (file + linked).c_str());
      return PlantedPlace{file, refused(folder, why)};
    };
  };
  return {
      {"a folder anybody may write, with -shm linked to a victim", false,
       openFolder(0777, "-shm", "others can write it (mode 0777)")},
      {"a sticky folder anybody may write, like /tmp, with -journal linked to a victim", false,
       openFolder(01777, "-journal", "others can write it (mode 1777)")},
      {"a folder a group of others may write", true,
       [=](const std::string& folder, const std::string&, const Make& make) {
         const std::string file = folder + "/data.sqlite";
         make(file);
         ::lchown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(unusedUid()));
         ::chmod(folder.c_str(), 0770);
         return PlantedPlace{file, refused(folder, "its group can write it (mode 0770)")};
       }},
      {"a folder above it anybody may write (its own folder could be swapped)", false,
       [=](const std::string& folder, const std::string&, const Make& make) {
         const std::string inner = folder + "/inner";
         ::mkdir(inner.c_str(), 0700);
         make(inner + "/data.sqlite");
         ::chmod(folder.c_str(), 0777);
         return PlantedPlace{inner + "/data.sqlite", "its folder " + inner + " must be yours alone, and so must " +
                                                         folder + " on the way to it: others can write it (mode 0777)"};
       }},
      {"a symbolic link of another user's on the way", true,
       [=](const std::string& folder, const std::string&, const Make& make) {
         ::mkdir((folder + "/real").c_str(), 0700);
         make(folder + "/real/data.sqlite");
         const std::string link = folder + "/link";
         ::symlink("real", link.c_str());
         giveTo(link, unusedUid());
         return PlantedPlace{link + "/data.sqlite",
                             "its folder " + link + " must be yours alone, and so must " + "the symbolic link " + link +
                                 " on the way to it: it belongs to another user (uid " + other + ")"};
       }},
      {"-wal linked to a victim in a folder of the user's", false,
       [=](const std::string& folder, const std::string& victim, const Make& make) {
         const std::string file = folder + "/data.sqlite";
         make(file);
         ::symlink(victim.c_str(), (file + "-wal").c_str());
         return PlantedPlace{file, side(file + "-wal", "it is a symbolic link")};
       }},
      {"-shm of another user's", true,
       [=](const std::string& folder, const std::string&, const Make& make) {
         const std::string file = folder + "/data.sqlite";
         make(file);
         std::ofstream(file + "-shm", std::ios::binary) << std::string(32768, '\0');
         giveTo(file + "-shm", unusedUid());
         return PlantedPlace{file, side(file + "-shm", "it belongs to another user (uid " + other + ")")};
       }},
      {"-journal a FIFO", false,
       [=](const std::string& folder, const std::string&, const Make& make) {
         const std::string file = folder + "/data.sqlite";
         make(file);
         ::mkfifo((file + "-journal").c_str(), 0600);
         return PlantedPlace{file, side(file + "-journal", "it is not a regular file")};
       }},
      {"a folder of the user's", false,
       [=](const std::string& folder, const std::string&, const Make& make) {
         make(folder + "/data.sqlite");
         return PlantedPlace{folder + "/data.sqlite", ""};
       }},
      {"a folder others may read, reached through the user's own link, in a sticky folder anybody may write", false,
       [=](const std::string& folder, const std::string&, const Make& make) {
         const std::string sticky = folder + "/shared", mine = sticky + "/mine";
         ::mkdir(sticky.c_str(), 0700);
         ::mkdir(mine.c_str(), 0700);
         ::chmod(sticky.c_str(), 01777);
         ::chmod(mine.c_str(), 0755);
         make(mine + "/data.sqlite");
         ::symlink(mine.c_str(), (folder + "/link").c_str());
         return PlantedPlace{folder + "/link/data.sqlite", ""};
       }},
  };
}

}  // namespace vidorra::test
