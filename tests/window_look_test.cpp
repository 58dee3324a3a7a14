// The dressed main window as a person sees it, at the scale factor of the
// test run (ctest runs this program once per row of its scale table, with
// QT_SCALE_FACTOR set): every text of every page fits the rectangle it is
// drawn in, the suggestion page's labels line up with their fields, and the
// member page is readable once a member has signed in. A picture of each
// page is kept in the test output folder, look_<page>@<scale>x.png, for a
// person to look at.
//
// The window runs against the demo sites, with the real sign-in libraries.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/gui/member/remembered.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/controls.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/browser_page.h"
#include "app/gui/window/main_window.h"
#include "skin/navbar.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/demo_process.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/program_folder.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

namespace fs = std::filesystem;
using namespace vidorra;

namespace {

// One text and the rectangle it is drawn in (window coordinates).
struct PlacedText {
  QString where;
  QString text;
  QRectF place;
  QSizeF need;  // advance width of the widest line, height of all lines
};

void PrintTo(const PlacedText& t, std::ostream* os) {
  *os << t.where.toStdString() << " \"" << t.text.toStdString() << "\": needs " << t.need.width() << "x"
      << t.need.height() << " in " << t.place.width() << "x" << t.place.height() << " at " << t.place.x() << ","
      << t.place.y();
}

// Sub-pixel advances of unhinted text may pass a whole number by a hair.
constexpr qreal kSlack = 0.05;

bool fits(const PlacedText& t) {
  return t.need.width() <= t.place.width() + kSlack && t.need.height() <= t.place.height() + kSlack;
}

QString name(const QWidget* w) { return w->objectName(); }

// Width of the widest line and height of all lines, as QPainter lays out
// plain text (line breaks kept, nothing wrapped).
QSizeF textSize(const QFont& font, const QString& text, const QPaintDevice* device) {
  const QFontMetricsF fm(font, device);
  const QStringList lines = text.split(QLatin1Char('\n'));
  qreal width = 0;
  for (const QString& l : lines) width = std::max(width, fm.horizontalAdvance(l));
  return {width, fm.height() + (lines.size() - 1) * fm.lineSpacing()};
}

class Collector {
 public:
  explicit Collector(QWidget* window) : window_(window) {}
  std::vector<PlacedText> texts;

  void add(const QString& where, const QString& text, const QRectF& place, const QSizeF& need) {
    if (!text.trimmed().isEmpty()) texts.push_back({where, text, place, need});
  }
  QRectF inWindow(const QWidget* w, const QRectF& r) const {
    return r.translated(QPointF(w->mapTo(window_, QPoint(0, 0))));
  }

  // Every text a control of the page shows.
  void controls(QWidget* page) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(window_) || name(w).isEmpty()) continue;
      if (auto* b = qobject_cast<QPushButton*>(w)) pushButton(b);
      else if (auto* c = qobject_cast<QCheckBox*>(w)) boxText(c, 17);
      else if (auto* r = qobject_cast<QRadioButton*>(w)) boxText(r, 18);
      else if (auto* cb = qobject_cast<QComboBox*>(w)) combo(cb);
      else if (auto* e = qobject_cast<QLineEdit*>(w)) lineEdit(e);
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) plainText(e);
      else if (auto* lv = qobject_cast<QTreeWidget*>(w)) header(lv);
      else if (auto* cl = qobject_cast<QListWidget*>(w)) checkList(cl);
      else if (auto* tb = qobject_cast<QTextBrowser*>(w)) browser(tb);
      else if (auto* l = qobject_cast<QLabel*>(w)) label(l);
    }
  }

  // The skin's push button: centred in (0, 2, W, H - 2), wrapped over two
  // lines on a tall button that one line does not fit.
  void pushButton(QPushButton* b) {
    const QFont f = b->font();
    const QFontMetricsF fm(f, b);
    const QString t = b->text();
    const qreal W = b->width(), H = b->height();
    if (QFontMetrics(f).horizontalAdvance(t) > W - 4 && H >= 2 * QFontMetrics(f).height()) {
      const QRectF place(2, 2, W - 4, H - 2);
      const QRectF need = fm.boundingRect(place, Qt::AlignCenter | Qt::TextWrapAnywhere, t);
      add(name(b), t, inWindow(b, place), need.size());
    } else {
      add(name(b), t, inWindow(b, QRectF(2, 2, W - 4, H - 2)), {fm.horizontalAdvance(t), fm.height()});
    }
  }
  // Check boxes and radio buttons: the text right of the box.
  void boxText(QAbstractButton* b, int left) {
    add(name(b), b->text(), inWindow(b, QRectF(left, 0, b->width() - left, b->height())),
        textSize(b->font(), b->text(), b));
  }
  // A drop-down list shows its chosen item in (2, (H - 12) / 2, W - 21, ...):
  // every item it may show.
  void combo(QComboBox* cb) {
    const qreal W = cb->width(), H = cb->height();
    const QRectF place(2, std::floor((H - 12) / 2), W - 21, H - std::floor((H - 12) / 2) - 1);
    for (int i = 0; i < cb->count(); ++i)
      add(name(cb) + QStringLiteral(" item %1").arg(i), cb->itemText(i), inWindow(cb, place),
          textSize(cb->font(), cb->itemText(i), cb));
  }
  void lineEdit(QLineEdit* e) {
    const QRect inner = e->contentsRect().adjusted(2, 1, -2, -1);  // the frame and the text margins
    const QString shown = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    const QFontMetricsF fm(e->font(), e);
    add(name(e), shown.isEmpty() ? QStringLiteral("Ag") : shown, inWindow(e, inner),
        {shown.isEmpty() ? 0.0 : fm.horizontalAdvance(shown), fm.height()});
  }
  void plainText(QPlainTextEdit* e) {
    const QRectF inner = QRectF(e->viewport()->geometry())
                             .adjusted(e->document()->documentMargin(), 0, -e->document()->documentMargin(), 0);
    const QStringList lines = e->toPlainText().split(QLatin1Char('\n'));
    for (const QString& l : lines)
      add(name(e), l, inWindow(e, QRectF(inner.x(), inner.y(), inner.width(), inner.height())),
          textSize(e->font(), l, e));
  }
  void header(QTreeWidget* lv) {
    QHeaderView* h = lv->header();
    for (int i = 0; i < lv->columnCount(); ++i) {
      const QRectF place(h->sectionViewportPosition(i) + 4, 0, h->sectionSize(i) - 7, h->height());
      const QString t = lv->headerItem()->text(i);
      add(name(lv) + QStringLiteral(" column %1").arg(i), t, inWindow(h->viewport(), place), textSize(h->font(), t, h));
    }
  }
  void checkList(QListWidget* cl) {
    for (int i = 0; i < cl->count(); ++i) {
      const QRect r = cl->visualItemRect(cl->item(i));
      const QString t = cl->item(i)->text();
      // The tick box and its gap come first.
      add(name(cl) + QStringLiteral(" item %1").arg(i), t,
          inWindow(cl->viewport(), QRectF(r.x() + 20, r.y(), cl->viewport()->width() - r.x() - 20, r.height())),
          textSize(cl->font(), t, cl));
    }
  }
  // Page text: every laid-out line lies inside the visible part of the
  // browser's page (the browser is larger than the page on purpose).
  void browser(QTextBrowser* b) {
    QWidget* page = b->parentWidget();
    const QRectF visible = inWindow(page, QRectF(page->rect()));
    QTextDocument* doc = b->document();
    const QPointF scroll(b->horizontalScrollBar()->value(), b->verticalScrollBar()->value());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      const QRectF br = doc->documentLayout()->blockBoundingRect(block);
      QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QString t = block.text().mid(line.textStart(), line.textLength()).trimmed();
        if (t.isEmpty()) continue;
        const QRectF r = line.naturalTextRect().translated(br.topLeft() - scroll);
        const QRectF onPage = inWindow(b->viewport(), r);
        // Placed where it is drawn; it fits when it lies inside the page.
        const QRectF place = visible.intersected(onPage);
        texts.push_back({name(b), t, QRectF(onPage.topLeft(), place.size()), onPage.size()});
        if (!visible.contains(onPage)) texts.back().place = QRectF(onPage.topLeft(), QSizeF(0, 0));
      }
    }
  }
  // Labels draw their lines in their contents rectangle.
  void label(QLabel* l) {
    if (l->text().isEmpty()) return;
    add(name(l), l->text(), inWindow(l, QRectF(l->contentsRect())), textSize(l->font(), l->text(), l));
  }

 private:
  QWidget* window_;
};

// The demo sites, a program directory with the sign-in libraries, the
// skin and the dressed main window, for the whole test program.
struct Stage {
  std::unique_ptr<test::DemoSites> sites;
  fs::path dir;
  std::unique_ptr<MainWindow> window;
};
Stage* stage = nullptr;

qreal scale() { return stage->window->devicePixelRatioF(); }
QString scaleName() { return QString::number(scale()); }

// The window as the screen shows it.
QImage shot() {
  QApplication::processEvents();
  return stage->window->grab().toImage();
}
void keep(const QImage& img, const QString& page) {
  EXPECT_TRUE(img.save(test::outputDir() + QStringLiteral("/look_%1@%2x.png").arg(page, scaleName())))
      << page.toStdString();
}

class WindowLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage = new Stage;
    stage->sites = std::make_unique<test::DemoSites>(std::string(VIDORRA_PROGRAM_DIR) + "/vidorra-demo-sites");
    if (!stage->sites->running()) return;
    ::setenv("VIDORRA_SETTINGS", stage->sites->settingsPath.c_str(), 1);
    setSettings(stage->sites->settings);
    stage->dir = test::freshProgramFolderName("vidorra_window_look");
    test::makeProgramFolder(stage->dir, VIDORRA_PROGRAM_DIR);

    skin::createSkinObjects();
    skin::startSkin();
    stage->window = makeMainWindow();
    stage->window->created();
    BrowserPageLoader* loader = BrowserPageLoader::of(stage->window->超文本浏览框_公告);
    QElapsedTimer t;
    t.start();
    while (loader->busy() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ui::waitForTasks();
  }
  static void TearDownTestSuite() {
    ui::waitForTasks();
    if (stage->window) stage->window.reset();
    skin::releaseSkin();
    if (!stage->dir.empty()) fs::remove_all(stage->dir);
    delete stage;
    stage = nullptr;
    setSettings(defaultSettings());
  }
  void SetUp() override { ASSERT_TRUE(stage->sites->running()) << stage->sites->error; }

  MainWindow& w() { return *stage->window; }
  void showPage(int page, int inner = 0) {
    ui::setCurrentPage(w().高级选择夹, page);
    ui::setCurrentPage(w().高级选择夹1, inner);
    QApplication::processEvents();
  }
  test::MessageBoxRecorder boxes;
};

// The texts the skin draws on the frame itself: caption, status bar parts
// and navigation items.
std::vector<PlacedText> frameTexts(MainWindow& window) {
  std::vector<PlacedText> out;
  skin::SkinWindow& skin = *skin::skinWindow();
  const skin::SkinRecord& r = *skin.record(skin.recordIndex(&window));
  const int m = skin.frameMargin;
  const QFont caption = skin::makeFont(r.captionFontName, r.captionFontSize, r.captionFontStyle);
  out.push_back({QStringLiteral("caption"), window.windowTitle(),
                 QRectF(m + 26, m + 5, window.width() - r.rowWidth - 10 - 2 * m, 32),
                 textSize(caption, window.windowTitle(), &window)});
  const QFont status = skin::makeFont(r.statusFontName, r.statusFontSize, 0);
  for (std::size_t i = 0; i < r.statusParts.size(); ++i) {
    const QRect pr = r.statusPartRects[i];
    const qreal top = pr.y() + (r.statusHeight - 12) / 2;
    const QString t = QString::fromStdString(utf8FromGbk(r.statusParts[i].text));
    if (t.isEmpty()) continue;
    out.push_back({QStringLiteral("status part %1").arg(i + 1), t,
                   QRectF(pr.x() + 3, top, pr.right() + 1 - (pr.x() + 3), pr.bottom() + 1 - top),
                   textSize(status, t, &window)});
  }
  skin::NavBar& bar = *skin::navigationBar();
  const QFont navFont = skin::makeFont(QStringLiteral("宋体"), 13, 0);
  for (int i = 1; i <= bar.itemCount(); ++i) {
    const QRect ir = bar.itemRect(i);
    const qreal v = std::min((ir.height() - 13) * 0.8, ir.width() - 4.0);
    const qreal top = std::floor(0.05 * ir.height());
    // The item's text line, with its one-pixel halo, below the icon and
    // inside the item.
    const QRectF place(ir.x(), ir.y() + v + top + 3, ir.width(), ir.height() - v - top - 3);
    const QPoint at = bar.host()->mapTo(&window, QPoint(0, 0));
    const QString t = bar.items()[static_cast<std::size_t>(i - 1)].label;
    QSizeF need = textSize(navFont, t, &window);
    need += QSizeF(2, 2);
    out.push_back({QStringLiteral("navigation item %1").arg(i), t, place.translated(at), need});
  }
  return out;
}

}  // namespace

TEST_F(WindowLook, EveryTextOfEveryPageFitsItsPlace) {
  // The pages as they look in use: a category's list page and the plug-in
  // list read from the demo sites, the paging bar shown by "↓", the plug-in
  // details panel shown as for a chosen row.
  ui::combo::setCurrentIndex(w().组合框_类别, 1);
  w().按钮_加载->click();
  w().按钮_读取列表->click();
  ASSERT_GT(ui::listview::rowCount(w().超级列表框_列表读取), 0);
  ASSERT_GT(ui::listview::columnCount(w().超级列表框_插件下载), 0);
  w().外形框3->show();
  w().外形框1->show();
  for (const test::ShownPage& pg : test::kEveryPage) {
    SCOPED_TRACE(pg.name);
    showPage(pg.page, pg.inner);
    keep(shot(), QString::fromLatin1(pg.name));
    Collector c(&w());
    c.controls(w().高级选择夹->currentWidget());
    c.controls(w().外形框_个人信息总);
    EXPECT_GT(c.texts.size(), 3u);
    for (const PlacedText& t : c.texts) EXPECT_TRUE(fits(t)) << ::testing::PrintToString(t);
  }
  for (const PlacedText& t : frameTexts(w())) EXPECT_TRUE(fits(t)) << ::testing::PrintToString(t);
  w().外形框3->hide();
  w().外形框1->hide();
}

TEST_F(WindowLook, TheAnnouncementLeavesTheHiddenEdgesOfItsBrowser) {
  showPage(0);
  Collector c(&w());
  c.browser(w().超文本浏览框_公告);
  ASSERT_GT(c.texts.size(), 5u) << "the announcement did not arrive";
  for (const PlacedText& t : c.texts) EXPECT_TRUE(fits(t)) << ::testing::PrintToString(t);
}

// The label column of the suggestion form holds one line per row of the
// form: each name sits beside its field, each heading between the field
// above and the one it names.
TEST_F(WindowLook, SuggestionLabelsLineUpWithTheirFields) {
  showPage(2);
  QLabel* column = w().透明标签1;
  const QStringList lines = column->text().split(QLatin1Char('\n'));
  const QFontMetricsF fm(column->font(), column);
  const qreal first = column->geometry().top() + column->contentsRect().top();
  auto lineBox = [&](const QString& text) {
    const int i = static_cast<int>(lines.indexOf(text));
    EXPECT_GE(i, 0) << text.toStdString();
    const qreal top = first + i * fm.lineSpacing();
    return QRectF(column->x(), top, fm.horizontalAdvance(text), fm.height());
  };
  const struct {
    const char* text;
    QWidget* field;
  } beside[] = {{"昵称：", w().意见提交_昵称},
                {"QQ号码：", w().意见提交_QQ号码},
                {"邮箱地址：", w().意见提交_邮箱地址},
                {"验证码：", w().意见提交_验证码}};
  for (const auto& b : beside) {
    SCOPED_TRACE(b.text);
    const QRectF line = lineBox(QString::fromUtf8(b.text));
    const QRect field = b.field->geometry();
    // The line's middle lies on the field, and so does all of the line.
    EXPECT_GE(line.top(), field.top());
    EXPECT_LE(line.bottom(), field.bottom() + 1);
  }
  const struct {
    const char* text;
    QWidget* above;
    QWidget* field;
  } headings[] = {{"意见描述：", w().意见提交_昵称, w().意见提交_意见描述},
                  {"意见分类：", w().意见提交_意见描述, w().意见提交_单选框_我来改进产品}};
  for (const auto& h : headings) {
    SCOPED_TRACE(h.text);
    const QRectF line = lineBox(QString::fromUtf8(h.text));
    EXPECT_GE(line.top(), h.above->geometry().bottom() + 1);
    EXPECT_LE(line.bottom(), h.field->geometry().top() + (h.field->height() - fm.height()) / 2);
  }
}

namespace {

// The pixels a control's text changes: the page drawn with the control and
// without it. Returns the largest luminance difference between a text
// pixel and the ground under it (0..255).
int textContrast(MainWindow& window, QWidget* control) {
  const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
  const QImage with = window.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
  control->hide();
  const QImage without = window.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
  control->show();
  auto luminance = [](QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; };
  int best = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      best = std::max(best, std::abs(luminance(with.pixel(x, y)) - luminance(without.pixel(x, y))));
  return best;
}

}  // namespace

TEST_F(WindowLook, TheSignedInMemberPageIsReadable) {
  showPage(4);
  ui::setText(w().编辑框_帐号, "vmember4");
  ui::setText(w().编辑框_密码, "lv4pass");
  const QPoint at(w().超级按钮_登录注销->width() / 2, w().超级按钮_登录注销->height() / 2);
  test::sendMouse(w().超级按钮_登录注销, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  test::sendMouse(w().超级按钮_登录注销, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ui::waitForTasks();
  QApplication::processEvents();
  ASSERT_EQ(ui::text(w().超级按钮_登录注销), "注销"_gbk);
  ASSERT_TRUE(ui::visible(w().外形框_会员基本信息));
  keep(shot(), QStringLiteral("member"));

  Collector c(&w());
  c.controls(w().高级选择夹->currentWidget());
  c.controls(w().外形框_个人信息总);
  for (const PlacedText& t : c.texts) EXPECT_TRUE(fits(t)) << ::testing::PrintToString(t);

  // Each text of the member info box and the member card stands out from
  // what lies behind it.
  for (QWidget* label : std::initializer_list<QWidget*>{w().透明标签_问候, w().透明标签_会员ID, w().透明标签_当前阶位,
                                                        w().透明标签_阶位, w().透明标签_上次登录IP, w().透明标签_IP,
                                                        w().透明标签2, w().透明标签_昵称, w().透明标签_上次登录}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_GE(textContrast(w(), label), 96);
  }

  // Signed out again: the box goes, the card shows the guest.
  test::sendMouse(w().超级按钮_登录注销, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  test::sendMouse(w().超级按钮_登录注销, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ui::waitForTasks();
  EXPECT_EQ(ui::text(w().超级按钮_登录注销), "登录"_gbk);
}

namespace {

int luminance(QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; }

// How much of each device pixel of `area` a white glyph covers in the
// window as shown: 0 where the caption's ground shows (the area's median
// brightness), 1 where it is white.
std::vector<double> shownCoverage(const QImage& shot, const QRect& area) {
  std::vector<int> lum;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) lum.push_back(luminance(shot.pixel(x, y)));
  std::vector<int> sorted = lum;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double ground = sorted[sorted.size() / 2];
  std::vector<double> out;
  for (int l : lum) out.push_back(std::clamp((l - ground) / (255.0 - ground), 0.0, 1.0));
  return out;
}

// The same for a picture drawn smoothly into `into` (device pixels): its
// alpha times its brightness.
std::vector<double> pictureCoverage(const QImage& picture, const QRectF& into, const QRect& area) {
  QImage canvas(area.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage plain = picture;
    plain.setDevicePixelRatio(1);
    p.drawImage(into.translated(-QPointF(area.topLeft())), plain);
  }
  std::vector<double> out;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb px = canvas.pixel(x, y);  // premultiplied: brightness already carries the alpha
      out.push_back(luminance(px) / 255.0);
    }
  return out;
}

double meanDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 1 : sum / a.size();
}

}  // namespace

// The frame as the scale factor lays it on device pixels: the window is the
// scaled size, its dark outer line and light inner line each lie on whole
// device pixels on all four edges (no half tones), and each caption button
// sits in its scaled place, inside the window and clear of its neighbours,
// its glyph whole and drawn from the picture made for the scale (twice the
// size above scale 1), not an enlarged smaller one.
TEST_F(WindowLook, TheFrameEdgesAndCaptionButtonsSitOnTheDevicePixelsOfTheScale) {
  showPage(0);
  const qreal s = scale();
  const QImage img = shot().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(img.size(), QSize(qRound(737 * s), qRound(444 * s)));
  const int n = std::max(1, qRound(s));
  const int W = img.width(), H = img.height();

  // From the outside in along a line across an edge: n dark pixels, n
  // light ones, then the window's own ground.
  struct Edge {
    const char* name;
    QPoint start, inward;
  } edges[] = {{"left", {0, H / 2}, {1, 0}},        {"left", {0, H / 3}, {1, 0}},
               {"right", {W - 1, H / 2}, {-1, 0}},  {"right", {W - 1, H / 3}, {-1, 0}},
               {"top", {W / 2, 0}, {0, 1}},         {"top", {W / 3, 0}, {0, 1}},
               {"bottom", {W / 2, H - 1}, {0, -1}}, {"bottom", {W / 3, H - 1}, {0, -1}}};
  for (const Edge& e : edges) {
    SCOPED_TRACE(::testing::Message() << e.name << " edge at " << e.start.x() << "," << e.start.y());
    for (int i = 0; i < 2 * n + 1; ++i) {
      const QPoint at = e.start + e.inward * i;
      const int l = luminance(img.pixel(at));
      if (i < n) {
        EXPECT_LT(l, 48) << "pixel " << i << " of the outer line";
      } else if (i < 2 * n) EXPECT_GT(l, 170) << "pixel " << i << " of the inner line";
      else EXPECT_LT(l, 110) << "pixel " << i << " inside the lines";
    }
  }

  skin::SkinWindow& skin = *skin::skinWindow();
  const skin::SkinRecord& r = *skin.record(skin.recordIndex(&w()));
  ASSERT_FALSE(r.buttons.empty());
  QRect previous;
  for (const skin::CaptionButton& b : r.buttons) {
    SCOPED_TRACE(b.tooltip.toStdString());
    // Where the skin draws the button: its hit rectangle's column, on the
    // caption row.
    const QRectF logical(b.hit.x() - 1, r.rowY + 1, b.width, b.height);
    const QRectF device(logical.x() * s, logical.y() * s, logical.width() * s, logical.height() * s);
    const QRect placed = device.toAlignedRect();
    EXPECT_TRUE(img.rect().contains(placed));
    EXPECT_FALSE(placed.adjusted(1, 0, -1, 0).intersects(previous)) << "overlaps the button before it";
    previous = placed;
    // The button's own pixels: not the frame's lines, which run over its
    // top (and the last button's right end).
    const QRect area = placed.intersected(QRect(2 * n, 2 * n, W - 4 * n, H - 4 * n));

    std::vector<double> shown = shownCoverage(img, area);
    // Nor the rounded corner, where the frame's light line bends into the
    // last button.
    const int corner = static_cast<int>(std::ceil(8 * s)) + 2 * n;
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        if (area.x() + x >= W - corner && area.y() + y < corner)
          shown[static_cast<std::size_t>(y * area.width() + x)] = 0;
    // The glyph is whole: nothing of it at the area's outer columns.
    int glyphPixels = 0;
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x) {
        if (shown[static_cast<std::size_t>(y * area.width() + x)] < 0.5) continue;
        ++glyphPixels;
        EXPECT_TRUE(x > 0 && x < area.width() - 1) << "glyph clipped at column " << x;
      }
    EXPECT_GT(glyphPixels, 3);

    ASSERT_FALSE(b.image.isNull());
    ASSERT_FALSE(b.image2x.isNull());
    const double fromNatural = meanDifference(shown, pictureCoverage(b.image.image(), device, area));
    const double fromTwice = meanDifference(shown, pictureCoverage(b.image2x.image(), device, area));
    // (At scale 1 the natural picture and the reduced twice-size one look
    // alike; above it an enlarged natural picture is the blurred one.)
    if (s > 1.01) {
      EXPECT_LT(fromTwice, fromNatural) << "drawn from the natural-size picture";
    }
    EXPECT_LT(s > 1.01 ? fromTwice : fromNatural, 0.05);
  }
  // The last button ends at the frame's right edge.
  EXPECT_LE(W - previous.right(), 6 * n);
}
