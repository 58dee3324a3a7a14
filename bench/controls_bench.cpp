// Control-skin figures: painting one push button, one edit border and one
// list view frame, and showing the list page of the dressed main window
// with all its skinned controls.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <memory>

#include "app/gui/shell/make_main_window.h"
#include "app/gui/window/main_window.h"
#include "skin/control_paint.h"
#include "skin/setup.h"
#include "skin/skin_window.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

// Colours shared by the painting benchmarks: a fixed highlight and no overlay, so every run paints
// the same thing.
ControlColours colours() {
  ControlColours c;
  c.highlight = rgb(81, 174, 81);
  c.overlayAlpha = 0;
  return c;
}

void pushButton(benchmark::State& state) {
  QImage img(96, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::gray);
  const ControlFont font;
  const QString text = QStringLiteral("加载");
  // A new painter each iteration, so the timed cost includes beginning and ending painting on the
  // image as well as the button itself.
  for (auto _ : state) {
    QPainter p(&img);
    paintPushButton(p, img.size(), kHot, colours(), text, font);
  }
}
BENCHMARK(pushButton);

void editBorder(benchmark::State& state) {
  QImage img(376, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::gray);
  for (auto _ : state) {
    QPainter p(&img);
    paintSkinnedBorder(p, img.size(), QRect(2, 2, 372, 60), kFocused, false, colours());
  }
}
BENCHMARK(editBorder);

void listFrame(benchmark::State& state) {
  QImage img(689, 248, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::gray);
  for (auto _ : state) {
    QPainter p(&img);
    paintSkinnedBorder(p, img.size(), QRect(1, 1, 687, 246), kHot, true, colours());
  }
}
BENCHMARK(listFrame);

void pageSwitch(benchmark::State& state) {
  // The skin is created and started before the window is made and released only after the window's
  // scope ends, so the window is destroyed while the skin still exists.
  createSkinObjects();
  startSkin();
  {
    const auto made = makeMainWindow();
    MainWindow& window = *made;
    window.created();
    QApplication::processEvents();
    QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
      // Going back to page 0 is untimed, so each timed step covers only switching to the list page
      // and rendering the whole window with its children into the image.
      state.PauseTiming();
      window.高级选择夹->setCurrentIndex(0);
      QApplication::processEvents();
      state.ResumeTiming();
      window.高级选择夹->setCurrentIndex(1);
      window.高级选择夹1->setCurrentIndex(0);
      QPainter p(&img);
      window.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
  }
  releaseSkin();
}
BENCHMARK(pageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so the benchmark runs without a display; a value already
  // set is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
