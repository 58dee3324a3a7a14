// Skin frame figures: a full frame render of the 737 x 444 main window at
// scale factors 1 and 2, and one fade step of one caption button; the
// navigation bar over that frame: a whole-bar render and one hover fade
// step of one item.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <memory>

#include "skin/animation_clock.h"
#include "skin/navbar.h"
#include "skin/skin_window.h"
#include "text/gbk.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

QByteArray art(const char* name) {
  QFile f(QStringLiteral(":/vidorra/skin/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window's frame as the program dresses it.
struct Dressed {
  SkinWindow skin;
  QWidget window;
  int idx = 0;
  Dressed() {
    setSkinWindow(&skin);
    skin.captionPictures = CaptionPictures{art("caption_help.png"),     art("caption_menu.png"),
                                           art("caption_minimize.png"), art("caption_maximize.png"),
                                           art("caption_restore.png"),  art("caption_close.png"),
                                           art("caption_help@2x.png"),     art("caption_menu@2x.png"),
                                           art("caption_minimize@2x.png"), art("caption_maximize@2x.png"),
                                           art("caption_restore@2x.png"),  art("caption_close@2x.png")};
    skin.applicationIcon = QIcon(QStringLiteral(":/vidorra/skin/icon.png"));
    ThemeOptions t;
    t.pictureBytes = art("background.jpg");
    t.pictureBytes2x = art("background@2x.jpg");
    t.highlight = rgb(81, 174, 81);
    t.layout = 0;
    skin.setTheme(t);
    window.setWindowTitle(QStringLiteral("Vidorra"));
    window.resize(737, 444);
    AttachOptions o;
    o.captionHeight = 110;
    o.menuButton = true;
    o.statusHeight = 25;
    o.statusParts = std::vector<StatusPart>{{550, {}, {}, 0}, {20, {}, {}, 0}, {-1, {}, {}, 0}};
    skin.attachWindow(&window, o);
    idx = skin.recordIndex(&window);
    skin.setStatusText(&window, 1, " Version 1.2.1");
    skin.setStatusText(&window, 3, "http://127.0.0.1:8080/");
    StatusStyle s;
    s.inverted = false;
    s.glow = true;
    skin.setStatusStyle(&window, s);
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

// The main window's navigation bar: four 85 x 65 items in tab mode in the
// 360 x 80 host of the caption zone, halo text.
struct DressedBar : Dressed {
  QWidget* host = new QWidget(&window);
  NavBar bar;
  DressedBar() {
    host->setGeometry(264, 29, 360, 80);
    skin.renderFrame(idx, false);
    AnimationClock::instance().setManual(true);
    bar.createBar(host, 85, 65, 0, 0, true);
    const std::pair<const char*, std::string> items[] = {{"nav_home.png", "首页"_gbk},
                                                         {"nav_load.png", "载入"_gbk},
                                                         {"nav_suggest.png", "建议提交"_gbk},
                                                         {"nav_upgrade.png", "软件升级"_gbk}};
    bool first = true;
    for (const auto& [icon, text] : items) {
      NavItemOptions o;
      o.style = 0;
      if (first) o.selected = true;
      first = false;
      bar.addItem(art(icon), text, 1, o);
    }
    NavTextStyle style;
    style.textColour = 0xFFFFFF;
    style.haloColour = rgb(255, 128, 0);
    style.haloText = true;
    bar.setTextStyle(style);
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
