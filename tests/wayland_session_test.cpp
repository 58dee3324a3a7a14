// The program on a Wayland compositor, weston, with the client side of the
// protocol logged (WAYLAND_DEBUG=1): it runs natively there (an
// xdg_toplevel with the desktop entry's app id and the window's title), and
// the pointer on its caption asks the compositor to move the window after a
// drag and to maximize it after a double click; its rounded corners show
// what lies behind the window. Each test skips where
// weston, Qt's wayland platform or the X tools that drive the pointer are
// missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using vidorra::test::ChildProcess;
using vidorra::test::Output;
using Clock = std::chrono::steady_clock;

constexpr char kAppId[] = "io.github.vidorra.Vidorra";
constexpr char kSocket[] = "vidorra-test";

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string file = dirs.substr(start, end - start) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool qtWaylandPlatform() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty();
}

// A private runtime folder (the compositor's socket lives there), removed
// at the end.
class RuntimeDir {
 public:
  RuntimeDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vidorra-wayland-XXXXXX").string();
    if (::mkdtemp(templ.data())) {
      path_ = templ;
      ::chmod(path_.c_str(), 0700);
    }
  }
  ~RuntimeDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  RuntimeDir(const RuntimeDir&) = delete;
  RuntimeDir& operator=(const RuntimeDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Waits at most `limit` for a condition, checking it every 50 ms.
template <class Pred>
bool waitUntil(std::chrono::milliseconds limit, Pred&& done) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The program on the compositor's socket, with its protocol log on its
// standard error.
std::unique_ptr<ChildProcess> startProgram(const RuntimeDir& runtime) {
  return std::make_unique<ChildProcess>(VIDORRA_PROGRAM, std::vector<std::string>{},
                                        std::map<std::string, std::string>{
                                            {"QT_QPA_PLATFORM", "wayland"},
                                            {"WAYLAND_DISPLAY", kSocket},
                                            {"WAYLAND_DEBUG", "1"},
                                            {"XDG_RUNTIME_DIR", runtime.path()},
                                            {"DISPLAY", ""},
                                            {"VIDORRA_SETTINGS", "/nonexistent/vidorra-settings.ini"},
                                        },
                                        Output::Discard, Output::Capture);
}

// The end of a long log, for a failure message.
std::string tail(const std::string& log) { return log.substr(log.size() > 6000 ? log.size() - 6000 : 0); }

// Collects the program's log until it holds a match of `pattern` (at most
// `limit`).
bool logShows(ChildProcess& program, const std::regex& pattern, std::chrono::milliseconds limit) {
  return waitUntil(limit, [&] {
    program.waitFor(50ms);
    return std::regex_search(program.err(), pattern);
  });
}

// The client's requests on its xdg_toplevel: the object's number from
// get_toplevel, then every request on that object.
std::vector<std::string> toplevelRequests(const std::string& log) {
  std::smatch m;
  if (!std::regex_search(log, m, std::regex(R"(get_toplevel\(new id xdg_toplevel@(\d+)\))"))) return {};
  const std::regex request(" -> xdg_toplevel@" + m[1].str() + R"(\.(\w+)\()");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), request); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("weston")) GTEST_SKIP() << "weston is not installed";
    if (!qtWaylandPlatform()) GTEST_SKIP() << "Qt's wayland platform plugin is not installed";
    ASSERT_FALSE(runtime.path().empty());
  }
  void TearDown() override {
    if (program) program->stop(5s);
    if (weston) weston->stop(5s);
    if (xserver) xserver->stop(5s);
  }

  // Starts weston with a backend and its options; true once its socket is
  // there.
  bool startWeston(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    // The user's weston.ini is never read: a test gives its own or none.
    const bool ownConfig =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--config=", 0) == 0; });
    if (!ownConfig) args.push_back("--no-config");
    args.insert(args.end(),
                {std::string("--socket=") + kSocket, "--idle-time=0", "--log=" + runtime.path() + "/weston.log"});
    env["XDG_RUNTIME_DIR"] = runtime.path();
    weston = std::make_unique<ChildProcess>("weston", args, env, Output::Discard, Output::Discard);
    const std::string socket = runtime.path() + "/" + kSocket;
    return weston->started() &&
           waitUntil(20s, [&] { return ::access(socket.c_str(), F_OK) == 0 || !weston->running(); }) &&
           weston->running();
  }
  std::string westonLog() const {
    std::ifstream in(runtime.path() + "/weston.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // For the pointer: weston on a virtual X display (Xvfb), its output as
  // large as the program's window, so that the kiosk shell shows the window
  // at the output's top left corner; xdotool then drives the X pointer that
  // weston passes on as a Wayland seat. True once the program's window is
  // drawn.
  bool startPointerSession() {
    xserver = std::make_unique<ChildProcess>(
        "Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "800x500x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, Output::Capture, Output::Discard);
    std::string number;
    if (!xserver->started() || !xserver->readLine(number, 20s) || number.empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    display = ":" + number;
    if (!startWeston(
            {"--backend=x11-backend.so", "--use-pixman", "--width=737", "--height=444", "--shell=kiosk-shell.so"},
            {{"DISPLAY", display}})) {
      ADD_FAILURE() << "weston did not start\n" << westonLog();
      return false;
    }
    program = startProgram(runtime);
    if (!program->started() || !logShows(*program, std::regex(R"(wl_surface@\d+\.attach\(wl_buffer@\d+)"), 60s)) {
      ADD_FAILURE() << "the window did not show\n" << program->err().substr(0, 4000);
      return false;
    }
    return true;
  }
  // Runs xdotool on the virtual display.
  void pointer(const std::vector<std::string>& args) {
    const auto r = vidorra::test::runProgram("xdotool", args, {{"DISPLAY", display}}, 30);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The program's requests on its toplevel so far, after a pause for the
  // pointer's events to be handled.
  std::vector<std::string> requestsAfter(std::chrono::milliseconds pause) {
    program->waitFor(pause);
    return toplevelRequests(program->err());
  }
  static int count(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }

  RuntimeDir runtime;
  std::string display;
  std::unique_ptr<ChildProcess> xserver, weston, program;
};

// On a headless weston the program's window is a native Wayland toplevel
// named by the desktop entry's id, with the window's title.
TEST_F(WaylandSession, RunsNativelyWithTheDesktopEntrysAppId) {
  ASSERT_TRUE(startWeston({"--backend=headless-backend.so"})) << westonLog();
  program = startProgram(runtime);
  ASSERT_TRUE(program->started());
  EXPECT_TRUE(logShows(*program, std::regex(std::string(R"(xdg_toplevel@\d+\.set_app_id\(")") + kAppId + "\"\\)"), 60s))
      << program->err().substr(0, 4000);
  EXPECT_TRUE(logShows(*program, std::regex(R"(xdg_toplevel@\d+\.set_title\("Vidorra"\))"), 10s));
  // Its window shows: a buffer is attached to a surface once it is drawn.
  EXPECT_TRUE(logShows(*program, std::regex(R"(wl_surface@\d+\.attach\(wl_buffer@\d+)"), 30s));
  EXPECT_TRUE(program->running()) << tail(program->err());
}

// On a headless weston with a green desktop, the window at the output's
// top left corner: the pixels outside its rounded frame show the desktop
// (the surface is translucent there, not dark squares), the pixels just
// inside show the frame's dark edge, and the surface claims no opaque
// region that would let a compositor fill its corners.
TEST_F(WaylandSession, TheRoundedCornersShowTheDesktopBehindTheWindow) {
  if (!onPath("weston-screenshooter")) GTEST_SKIP() << "weston-screenshooter is not installed";
  const std::string config = runtime.path() + "/weston.ini";
  {
    std::ofstream ini(config);
    ini << "[shell]\nbackground-color=0xff00c000\npanel-position=none\nlocking=false\n"
           "animation=none\nstartup-animation=none\n";
  }
  // The output as large as the window: the shell places it at the top left.
  ASSERT_TRUE(startWeston({"--backend=headless-backend.so", "--use-pixman", "--width=737", "--height=444",
                           "--shell=desktop-shell.so", "--config=" + config, "--debug"}))
      << westonLog();
  program = startProgram(runtime);
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(logShows(*program, std::regex(R"(wl_surface@\d+\.attach\(wl_buffer@\d+)"), 60s))
      << program->err().substr(0, 4000);
  const QColor desktop(0, 192, 0);
  const auto isDesktop = [&](const QColor& c) {
    return std::abs(c.red() - desktop.red()) + std::abs(c.green() - desktop.green()) +
               std::abs(c.blue() - desktop.blue()) <
           12;
  };
  // The output's picture once the window is drawn on it and stays as it
  // is (its middle no longer the desktop, two pictures in a row the same:
  // the first pictures may show the window before its frame is painted).
  QImage shot, previous;
  const std::string folder = runtime.path() + "/shots";
  std::filesystem::create_directories(folder);
  const bool drawn = waitUntil(60s, [&] {
    for (const auto& f : std::filesystem::directory_iterator(folder)) std::filesystem::remove(f.path());
    vidorra::test::runProgram("sh", {"-c", "cd \"$0\" && exec weston-screenshooter", folder},
                              {{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", kSocket}}, 30);
    previous = shot;
    shot = QImage();
    for (const auto& f : std::filesystem::directory_iterator(folder))
      shot = QImage(QString::fromStdString(f.path().string()));
    return !shot.isNull() && !isDesktop(shot.pixelColor(shot.width() / 2, 10)) &&
           !isDesktop(shot.pixelColor(shot.width() / 2, shot.height() - 5)) && shot == previous;
  });
  ASSERT_TRUE(drawn) << "no picture of the window\n" << tail(program->err());
  ASSERT_EQ(shot.size(), QSize(737, 444));
  // The corner pixels lie outside the rounded frame (the lower ones by most
  // of their area: the frame's edge covers a little of them): the desktop
  // shows there; just inside, the frame.
  const auto showsDesktop = [](const QColor& c) { return c.green() - std::max(c.red(), c.blue()) > 60; };
  const int r = shot.width() - 1, b = shot.height() - 1;
  for (QPoint corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
    EXPECT_TRUE(showsDesktop(shot.pixelColor(corner)))
        << corner.x() << "," << corner.y() << " " << shot.pixelColor(corner).name().toStdString();
  for (QPoint inside : {QPoint(3, 3), QPoint(r - 3, 3), QPoint(3, b - 3), QPoint(r - 3, b - 3), QPoint(300, 0)})
    EXPECT_FALSE(showsDesktop(shot.pixelColor(inside))) << inside.x() << "," << inside.y();
  EXPECT_FALSE(std::regex_search(program->err(), std::regex(R"(wl_surface@\d+\.set_opaque_region\(wl_region@)")))
      << "the window claims an opaque region";
}

// A press on the caption asks for nothing while the pointer stays within
// the drag distance; past it, the compositor is asked to move the window.
TEST_F(WaylandSession, ACaptionDragAsksTheCompositorToMove) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ASSERT_TRUE(startPointerSession());
  pointer({"mousemove", "300", "15", "sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mousemove", "302", "16"});
  EXPECT_EQ(count(requestsAfter(1000ms), "move"), 0) << "a move started within the drag distance";
  pointer({"mousemove", "320", "20", "sleep", "0.2", "mousemove", "340", "25"});
  EXPECT_TRUE(waitUntil(10s, [&] { return count(requestsAfter(50ms), "move") == 1; })) << tail(program->err());
  pointer({"mouseup", "1"});
}

// A double click on the member card's name changes nothing; on the
// caption's own area it asks for the maximized state, and no move.
TEST_F(WaylandSession, ADoubleClickMaximizesOnlyOnTheCaptionsOwnArea) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ASSERT_TRUE(startPointerSession());
  // The name label: 16 + 74 + 20, 29 + 9 + 8 in the window.
  pointer({"mousemove", "110", "46", "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"});
  auto requests = requestsAfter(1500ms);
  EXPECT_EQ(count(requests, "set_maximized"), 0);
  EXPECT_EQ(count(requests, "move"), 0);
  pointer({"mousemove", "300", "15", "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(waitUntil(10s, [&] { return count(requestsAfter(50ms), "set_maximized") == 1; })) << tail(program->err());
  // Had the label's double click (however late) maximized the window, this
  // one would have restored it.
  requests = requestsAfter(500ms);
  EXPECT_EQ(count(requests, "unset_maximized"), 0);
  EXPECT_EQ(count(requests, "move"), 0);
}

}  // namespace
