// Tooltip object: tools by id and rectangle on an owner widget. When the
// owner asks for a tooltip, the tool whose rectangle holds the pointer
// shows its text in the object's own tip window, in the object's colours,
// wrapped to its maximum width, as a plain box or as a balloon.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace vidorra::skin {

class TipWindow;

class TooltipObject : public QObject {
  Q_OBJECT
 public:
  TooltipObject();
  ~TooltipObject() override;

  // Watches the owner's tooltip requests; the tip window (a top-level
  // window owned by nobody) is made when a tip first shows. Creating again
  // moves to another owner and keeps the tools.
  void create(QWidget* owner, bool balloon = false);
  void addTool(const QRect& rect, const QString& text, int id);
  // The text of this tool is asked from the owner when it shows: the
  // owner's "toolTipText" property, else its own tooltip.
  void addTextAskingTool(const QRect& rect, int id);
  void setBackgroundColour(const QColor& c);
  void setTextColour(const QColor& c);
  // Texts wider than this many pixels are wrapped; 0: never.
  void setMaximumWidth(int px);
  void newToolRect(int id, const QRect& rect);
  void updateToolText(int id, const QString& text);
  // The tip window (null until a tip has shown).
  QWidget* window() const;
  QWidget* owner() const { return owner_; }
  bool balloon() const { return balloon_; }

  struct Tool {
    int id = 0;
    QRect rect;
    QString text;
    bool asksOwner = false;
  };
  const std::vector<Tool>& tools() const { return tools_; }
  // The tool under a point of the owner, or nullptr.
  const Tool* toolAt(QPoint pos) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Tool* find(int id);

  QPointer<QWidget> owner_;
  QPointer<TipWindow> tip_;
  std::vector<Tool> tools_;
  QColor background_, text_;
  int maxWidth_ = 0;
  bool balloon_ = false;
};

}  // namespace vidorra::skin
