// Test entry for tests that need the widget toolkit: a QApplication on the
// offscreen platform (unless the environment chose another), then GoogleTest.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#ifdef VIDORRA_NO_LEAK_CHECK
  // Ends without the exit handlers, so the leak checker's final pass (whose
  // tracer crashes at this program's exit) does not run.
  std::fflush(nullptr);
  std::_Exit(result);
#endif
  return result;
}
