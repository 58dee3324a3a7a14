// Writing a file whole or not at all (web/config/atomic_file.h): the bytes
// land complete or the old file stays, permissions are kept, only regular
// files are replaced (links of the user's own are written through), and
// two writers never mix their files.
#include "web/config/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/other_user.h"
#include "tests/support/scratch_folder.h"

using namespace vidorra;
using namespace vidorra::files;

namespace {

using vidorra::test::modeOf;
using vidorra::test::readAll;
using Folder = vidorra::test::ScratchFolder;

}  // namespace

TEST(AtomicWrite, FolderOf) {
  const struct {
    const char *path, *folder;
  } cases[] = {{"links.txt", "."}, {"/links.txt", "/"}, {"/a/b/links.txt", "/a/b"}, {"a/links.txt", "a"}};
  for (const auto& c : cases) EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

TEST(AtomicWrite, WritesWholeFilesAndKeepsPermissions) {
  Folder f;
  const std::string path = f / "links.txt";
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path, "one\n", &error)) << error;
  EXPECT_EQ(readAll(path), "one\n");
  EXPECT_EQ(modeOf(path), static_cast<mode_t>(0666 & ~[] {
              const mode_t m = ::umask(0);
              ::umask(m);
              return m;
            }()));
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(writeFileAtomically(path, "two\n"));
  EXPECT_EQ(readAll(path), "two\n");
  EXPECT_EQ(modeOf(path), 0640u);
  ASSERT_TRUE(writeFileAtomically(path, "three\n", nullptr, 0600));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(f.names(), std::vector<std::string>{"links.txt"});  // no temporary file left

  EXPECT_FALSE(writeFileAtomically(f / "missing/links.txt", "x", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(writeFileAtomically(f.path, "x", &error));  // a folder
  EXPECT_FALSE(writeFileAtomically(f.path + "/", "x", &error));
  EXPECT_FALSE(writeFileAtomically("", "x", &error));
  EXPECT_EQ(readAll(path), "three\n");
}

TEST(AtomicWrite, AFailedWriteKeepsTheOldFile) {
  Folder f;
  const std::string path = f / "links.txt";
  ASSERT_TRUE(writeFileAtomically(path, "old\n"));
  // The file-size limit makes the write fail half way, as a full disk would.
  struct rlimit before {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool written = writeFileAtomically(path, std::string(64 * 1024, 'x'), &error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(readAll(path), "old\n");
  EXPECT_EQ(f.names(), std::vector<std::string>{"links.txt"});
}

// Only a regular file is replaced: renaming over a named pipe, a device or
// a socket would put a file in its place (as root, over /dev/null itself)
// and hand it the device's permissions. A link is written through to the
// regular file it leads to, if the user or root made it.
TEST(AtomicWrite, ReplacesOnlyRegularFilesAndWritesThroughLinks) {
  Folder f;
  std::string error;
  const std::string fifo = f / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ::chmod(fifo.c_str(), 0666);
  const std::string socketPath = f / "socket";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::symlink("pipe", (f / "to-pipe").c_str());
  ::symlink("missing", (f / "to-nothing").c_str());
  const struct {
    std::string path, why;
  } refused[] = {
      {fifo, "pipe: a named pipe (FIFO), not a regular file; it was left as it is"},
      {socketPath, "socket: a socket, not a regular file"},
      {f / "to-pipe", "pipe: a named pipe (FIFO), not a regular file"},
      {f / "to-nothing", "a symbolic link to nothing"},
      {f.path, "a folder, not a regular file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    error.clear();
    EXPECT_FALSE(writeFileAtomically(c.path, "links\n", &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  ::close(sock);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  ASSERT_EQ(::lstat((f / "to-pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(f / "missing")) << "a link to nothing made its target";
  EXPECT_EQ(f.names(), (std::vector<std::string>{"pipe", "socket", "to-nothing", "to-pipe"}));
  // A device is only looked at: the check writes nothing.
  EXPECT_FALSE(writeTarget("/dev/null", &error));
  EXPECT_NE(error.find("/dev/null: a character device, not a regular file"), std::string::npos) << error;

  // Links (a chain of two, relative and absolute) are written through:
  // the links stay, the regular file at their end is replaced whole and
  // keeps its permissions, without set-id bits.
  std::filesystem::create_directory(f / "real");
  const std::string file = f / "real/links.txt";
  std::ofstream(file) << "old\n";
  ASSERT_EQ(::chmod(file.c_str(), 04750), 0);
  ASSERT_EQ(::symlink("real/links.txt", (f / "first").c_str()), 0);
  ASSERT_EQ(::symlink((f / "first").c_str(), (f / "second").c_str()), 0);
  ASSERT_TRUE(writeFileAtomically(f / "second", "new\n", &error)) << error;
  EXPECT_EQ(readAll(file), "new\n");
  EXPECT_EQ(modeOf(file), 0750u);
  for (const char* link : {"first", "second"}) {
    ASSERT_EQ(::lstat((f / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f / "real"), std::filesystem::directory_iterator()), 1);

  // Another user's link is not followed: planted in a shared folder, it
  // would lead the write to any file of this user's.
  if (!test::canActAsOtherUsers()) GTEST_SKIP() << "giving a link to another user needs root";
  ASSERT_EQ(::symlink(file.c_str(), (f / "planted").c_str()), 0);
  ASSERT_TRUE(test::giveTo(f / "planted", test::unusedUid()));
  EXPECT_FALSE(writeFileAtomically(f / "planted", "attack\n", &error));
  EXPECT_NE(error.find("a symbolic link of another user; it is not followed"), std::string::npos) << error;
  EXPECT_EQ(readAll(file), "new\n");
}

TEST(AtomicWrite, TwoWritersNeverMixTheirFiles) {
  Folder f;
  const std::string path = f / "links.txt";
  const std::string a(200000, 'a'), b(300000, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string now = readAll(path);
      if (!now.empty() && now != a && now != b) ++bad;
    }
  });
  std::thread one([&] {
    for (int i = 0; i < 40; ++i) writeFileAtomically(path, a);
  });
  std::thread two([&] {
    for (int i = 0; i < 40; ++i) writeFileAtomically(path, b);
  });
  one.join();
  two.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(f.names(), std::vector<std::string>{"links.txt"});
}

// A folder nothing can be written into gives the reason and leaves no
// file behind, neither the target nor a temporary one.
TEST(AtomicWrite, ARefusedFolderGivesTheReasonAndNoFile) {
  Folder f;
  std::ofstream(f / "plain") << "x";
  std::filesystem::create_directory(f / "shut");
  const struct {
    std::string path, why;
    bool needsNonRoot;
  } cases[] = {
      {f / "missing/links.txt", "No such file or directory", false},
      {f / "plain/links.txt", "Not a directory", false},
      {f / "shut/links.txt", "Permission denied", true},
  };
  ::chmod((f / "shut").c_str(), 0500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes any folder
    std::string error;
    EXPECT_FALSE(writeFileAtomically(c.path, "links\n", &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  ::chmod((f / "shut").c_str(), 0700);
  EXPECT_EQ(f.names(), (std::vector<std::string>{"plain", "shut"}));
  EXPECT_TRUE(std::filesystem::is_empty(f / "shut"));
  EXPECT_EQ(readAll(f / "plain"), "x");
}

// replaceFile puts the file at the name itself: a link there is replaced,
// its target left alone (the settings writer relies on it).
TEST(AtomicWrite, ReplaceFileReplacesALinkInsteadOfFollowingIt) {
  Folder f;
  std::ofstream(f / "target") << "kept\n";
  ASSERT_EQ(::symlink("target", (f / "name").c_str()), 0);
  std::string error;
  ASSERT_TRUE(replaceFile(f / "name", "new\n", 0640, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat((f / "name").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readAll(f / "name"), "new\n");
  EXPECT_EQ(readAll(f / "target"), "kept\n");
  EXPECT_EQ(f.names(), (std::vector<std::string>{"name", "target"}));
}
