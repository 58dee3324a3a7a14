// Skin frame figures: a full frame render of the 737 x 444 main window at
// scale factors 1 and 2, and one fade step of one caption button.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <memory>

#include "skin/skin_window.h"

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
