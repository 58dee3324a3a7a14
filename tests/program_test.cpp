// The program as a whole process: it starts, reports a missing settings
// file in one line, and closes cleanly (exit 0, after its shutdown
// routine) when asked to terminate.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/stalled_program.h"

TEST(Program, StartsAndClosesCleanlyOnTerminate) {
  vidorra::test::ChildProcess program(
      VIDORRA_PROGRAM, {},
      {{"QT_QPA_PLATFORM", "offscreen"}, {"VIDORRA_SETTINGS", "/nonexistent/vidorra-settings.ini"}},
      vidorra::test::Output::Discard, vidorra::test::Output::Capture);
  ASSERT_TRUE(program.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!program.catches(SIGTERM) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(program.catches(SIGTERM));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it reach its message loop
  ASSERT_TRUE(program.signal(SIGTERM));
  ASSERT_TRUE(program.waitFor(std::chrono::seconds(60))) << "still running after the terminate request";
  ASSERT_EQ(program.endingSignal(), 0) << "ended by signal " << program.endingSignal();
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_NE(program.err().find("vidorra: settings file /nonexistent/vidorra-settings.ini cannot be read (No such file "
                               "or directory); using built-in defaults\n"),
            std::string::npos)
      << program.err();
}

// Closed while a background task (the automatic sign-in) and a load (the
// announcement) wait on servers that never answer, the program ends at
// once, not when their time limits pass.
TEST(Program, EndsAtOnceWhenClosedWhileLoadsWaitOnStalledServers) {
  vidorra::test::StalledProgram program(VIDORRA_PROGRAM_DIR);
  ASSERT_TRUE(program.startAndWait(std::chrono::seconds(60)));
  const auto took = program.closeAndTime(std::chrono::seconds(30));
  ASSERT_TRUE(took.has_value()) << "still running 30 s after the close";
  EXPECT_LT(*took, std::chrono::seconds(5));
  EXPECT_EQ(program.exitStatus(), 0);
}
