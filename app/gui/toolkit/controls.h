// The control kinds of the window form, as Qt widgets.
//
// Each kind the handlers use is a plain Qt class or a thin subclass that
// adds what the kind offers beyond it (a picture from bytes, a link target,
// a text colour, left-button-released). Handlers never touch these
// directly: they go through the adapter in ui.h.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdint>
#include <string>

namespace vidorra::ui {

// An item's mark shown after its text (a link's check and download state):
// the text of the item ends with it, and a row too narrow for both keeps
// the mark whole at the right edge and shortens the rest in the middle.
inline constexpr int kTrailingMarkRole = Qt::UserRole + 2;

// The items of the lists: a text too long for the width the list shows is
// shortened in the middle ("…"), so its start and its end both show; an
// item's mark (kTrailingMarkRole) stays whole at the right edge of the
// visible part. The full text is the item's tooltip, always as plain text:
// what a page gives ("<b>推荐</b>") is shown as it is written.
class ReadableItems : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The text the item shows in `view` as it lies now (its head shortened,
  // two spaces, its mark).
  QString shownText(const QAbstractItemView* view, const QModelIndex& index) const;
};

// Frame (外形框): a plain container.
class Frame : public QFrame {
  Q_OBJECT
 public:
  explicit Frame(QWidget* parent = nullptr);
};

// Label and transparent label (标签, 透明标签): text with a text colour
// (0x00BBGGRR), no background of its own, left-aligned and in the middle
// of its height.
class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  std::uint32_t textColour() const { return colour_; }
  void setTextColour(std::uint32_t bgr);

 private:
  std::uint32_t colour_ = 0;
};

// Picture box (图片框): shows a picture set from image bytes, scaled to
// the box; can hold child controls.
class PictureBox : public QLabel {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  // Returns false (and shows nothing) when the bytes are no picture.
  bool setPictureBytes(const std::string& bytes);
  bool hasPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
};

// Hyperlink box (超级链接框): a text with a link address (its second text).
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent = nullptr);
  const std::string& linkAddress() const { return link_; }
  void setLinkAddress(const std::string& gbk) { link_ = gbk; }

 private:
  std::string link_;
};

// Button and super button (按钮, 超级按钮).
class Button : public QPushButton {
  Q_OBJECT
 public:
  explicit Button(QWidget* parent = nullptr);
};

// Single-line and multi-line edit boxes (编辑框).
class LineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit LineEdit(QWidget* parent = nullptr);
};
class TextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextEdit(QWidget* parent = nullptr);
};

// Drop-down list the user cannot type into (组合框).
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr);
};

class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit CheckBox(QWidget* parent = nullptr);
};
class RadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit RadioButton(QWidget* parent = nullptr);
};

// List view in report style (超级列表框): columns with titles and widths,
// rows of cell texts. A press on the blank area below or beside the rows
// leaves no row chosen, so a double click there names no row.
class ListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ListView(QWidget* parent = nullptr);
  // Keeps a strip of `pixels` free below the rows (for a field laid over
  // the list's bottom edge): the rows and the scroll range end above it.
  void setBottomReserve(int pixels);
  int bottomReserve() const { return bottomReserve_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void updateGeometries() override;

 private:
  int bottomReserve_ = 0;
  QWidget* reserveBelowScrollBar_ = nullptr;
};

// Check list box (选择列表框): items that can be ticked.
class CheckList : public QListWidget {
  Q_OBJECT
 public:
  explicit CheckList(QWidget* parent = nullptr);
};

// Tab control (选择夹).
class TabControl : public QTabWidget {
  Q_OBJECT
 public:
  explicit TabControl(QWidget* parent = nullptr);
  // Hides or shows the row of tabs; pages then fill the whole control.
  void setTabRowVisible(bool visible);
};

// Hypertext browser box (超文本浏览框). Its page is put in by the
// program; the box itself opens no links and loads no resources (no
// pictures, style sheets or local files named by a page): its document
// answers every resource request with nothing.
class Browser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit Browser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
};

// Balloon tip (气球提示框): an invisible component that pops up a tip at
// a screen position. The tip shows its text as plain text.
class BalloonTip : public QWidget {
  Q_OBJECT
 public:
  explicit BalloonTip(QWidget* parent = nullptr);
  void popUp(const QPoint& screenPos, const QString& text);
  const QString& lastText() const { return last_; }

 private:
  QString last_;
};

// Animation box (动画框) and the animation object placed into it.
class AnimationBox : public QFrame {
  Q_OBJECT
 public:
  explicit AnimationBox(QWidget* parent = nullptr);
};
class AnimationObject : public QWidget {
  Q_OBJECT
 public:
  explicit AnimationObject(QWidget* parent = nullptr);
};

}  // namespace vidorra::ui
