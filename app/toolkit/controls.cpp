#include "app/toolkit/controls.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

#include "skin/draw.h"

namespace vidorra::ui {

Frame::Frame(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

Label::Label(QWidget* parent) : QLabel(parent) {
  // A label's text sits in the middle of its height, as the form's labels
  // are placed beside their fields; multi-line labels are set to the top.
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

void Label::setTextColour(std::uint32_t bgr) {
  colour_ = bgr & 0xFFFFFFu;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
  setPalette(p);
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {}

bool PictureBox::setPictureBytes(const std::string& bytes) {
  const QImage image =
      bytes.empty() ? QImage() : skin::decodeImage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  const bool ok = !image.isNull();
  picture_ = ok ? QPixmap::fromImage(image) : QPixmap();
  update();
  return ok;
}

void PictureBox::paintEvent(QPaintEvent* e) {
  if (picture_.isNull()) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), picture_);
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  // Light link blue: the member card sits over the dark frame picture.
  p.setColor(QPalette::WindowText, QColor(0x9c, 0xd8, 0xff));
  setPalette(p);
}

Button::Button(QWidget* parent) : QPushButton(parent) {}
LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {}
TextEdit::TextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }
CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {}
RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) {}

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setColumnCount(0);
  setHeaderLabels({});
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
}

void ListView::mousePressEvent(QMouseEvent* e) {
  QTreeWidget::mousePressEvent(e);
  if (!itemAt(e->position().toPoint())) {
    clearSelection();
    setCurrentItem(nullptr);
  }
}

void ListView::setBottomReserve(int pixels) {
  bottomReserve_ = std::max(0, pixels);
  // The vertical scroll bar ends above the strip as well: a blank piece
  // below it takes the strip's height.
  if (!reserveBelowScrollBar_ && bottomReserve_ > 0) {
    reserveBelowScrollBar_ = new QWidget(this);
    reserveBelowScrollBar_->setObjectName(QStringLiteral("vidorraListReserve"));
    addScrollBarWidget(reserveBelowScrollBar_, Qt::AlignBottom);
  }
  if (reserveBelowScrollBar_) {
    reserveBelowScrollBar_->setFixedHeight(bottomReserve_);
    reserveBelowScrollBar_->setVisible(bottomReserve_ > 0);
  }
  updateGeometries();
}

void ListView::updateGeometries() {
  // The tree view sets the header's margin at the top; the reserve is kept
  // at the bottom.
  QTreeWidget::updateGeometries();
  const QMargins m = viewportMargins();
  if (m.bottom() != bottomReserve_) setViewportMargins(m.left(), m.top(), m.right(), bottomReserve_);
}

CheckList::CheckList(QWidget* parent) : QListWidget(parent) { setSelectionMode(QAbstractItemView::SingleSelection); }

TabControl::TabControl(QWidget* parent) : QTabWidget(parent) {}

void TabControl::setTabRowVisible(bool visible) {
  tabBar()->setVisible(visible);
  setDocumentMode(!visible);
}

namespace {
// A document that loads nothing a page names. QTextDocument reads local
// files itself when its browser gives no resource (a FIFO or a device
// named by a page would block the window for good), so the document
// answers every request with an empty, non-null value.
class NoResourceDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) return QImage();
    return QByteArray("");
  }
};
}  // namespace

Browser::Browser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setDocument(new NoResourceDocument(this));
}

QVariant Browser::loadResource(int, const QUrl&) { return {}; }

BalloonTip::BalloonTip(QWidget* parent) : QWidget(parent) { hide(); }

void BalloonTip::popUp(const QPoint& screenPos, const QString& text) {
  last_ = text;
  // Escaped, with its line breaks kept: markup in the text is shown as it
  // stands and never loads anything.
  QToolTip::showText(screenPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), parentWidget());
}

AnimationBox::AnimationBox(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }
AnimationObject::AnimationObject(QWidget* parent) : QWidget(parent) {}

}  // namespace vidorra::ui
