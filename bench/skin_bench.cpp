// Skin frame figures: a full frame render of the 737 x 444 main window at
// scale factors 1 and 2, and one fade step of one caption button; the
// navigation bar over that frame: a whole-bar render and one hover fade
// step of one item.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>

#include "app/core/texts.h"
#include "app/gui/window/window_dressing.h"
#include "skin/animation_clock.h"
#include "skin/navbar.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

// The main window's frame as the program dresses it.
struct Dressed {
  SkinWindow skin;
  QWidget window;
  int idx = 0;
  Dressed() {
    setSkinWindow(&skin);
    loadSkinArt(skin);
    window.setWindowTitle(QStringLiteral("Vidorra"));
    window.resize(737, 444);
    dressFrame(skin, &window, mainWindowDressing(), programVersion(), "http://127.0.0.1:8080/");
    idx = skin.recordIndex(&window);
  }
  ~Dressed() {
    skinRecords().clear();
    setSkinWindow(nullptr);
  }
};

void frameRender(benchmark::State& state) {
  Dressed d;
  d.skin.record(d.idx)->deviceScale = static_cast<qreal>(state.range(0));
  d.skin.renderFrame(d.idx, false);
  for (auto _ : state) {
    d.skin.renderFrame(d.idx, false);
    benchmark::DoNotOptimize(d.skin.record(d.idx)->frame.constBits());
  }
}
BENCHMARK(frameRender)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void captionGlowStep(benchmark::State& state) {
  Dressed d;
  d.skin.renderFrame(d.idx, false);
  int step = 0;
  for (auto _ : state) {
    step = step % 8 + 1;
    d.skin.paintCaptionButton(d.idx, 2, nullptr, false, 30 * step);
  }
}
BENCHMARK(captionGlowStep)->Unit(benchmark::kMicrosecond);

// The main window's navigation bar, as the program dresses it, in the
// 360 x 80 host of the caption zone.
struct DressedBar : Dressed {
  QWidget* host = new QWidget(&window);
  NavBar bar;
  DressedBar() {
    host->setGeometry(264, 29, 360, 80);
    skin.renderFrame(idx, false);
    AnimationClock::instance().setManual(true);
    dressNavigationBar(bar, host, mainWindowDressing());
    bar.renderBar();
  }
};

void navRender(benchmark::State& state) {
  DressedBar d;
  for (auto _ : state) {
    d.bar.renderBar();
    benchmark::DoNotOptimize(d.bar.barImage().constBits());
  }
}
BENCHMARK(navRender)->Unit(benchmark::kMillisecond);

// The same with every item's icon and text drawn afresh (as after a text
// style change), not from the item's cached layer.
void navRenderCold(benchmark::State& state) {
  DressedBar d;
  for (auto _ : state) {
    d.bar.setThemeTextColour(true);
    d.bar.renderBar();
    benchmark::DoNotOptimize(d.bar.barImage().constBits());
  }
}
BENCHMARK(navRenderCold)->Unit(benchmark::kMillisecond);

void navHoverStep(benchmark::State& state) {
  DressedBar d;
  int step = 0;
  for (auto _ : state) {
    step = step % 8 + 1;
    d.bar.paintItem(2, nullptr, true, false, 20 * step);
    benchmark::DoNotOptimize(d.bar.barImage().constBits());
  }
}
BENCHMARK(navHoverStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
