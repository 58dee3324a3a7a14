// Tooltip object: tools by id and rectangle on an owner widget. When the
// owner asks for a tooltip, the tool whose rectangle holds the pointer
// shows its text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace vidorra::skin {

class TooltipObject : public QObject {
  Q_OBJECT
 public:
  TooltipObject() = default;

  // Watches the owner's tooltip requests; creating again moves to another
  // owner and keeps the tools.
  void create(QWidget* owner, bool balloon = false);
  void addTool(const QRect& rect, const QString& text, int id);
  // The text of this tool is asked from the owner when it shows: the
  // owner's "toolTipText" property, else its own tooltip.
  void addTextAskingTool(const QRect& rect, int id);
  void setBackgroundColour(const QColor& c) { background_ = c; }
  void setTextColour(const QColor& c) { text_ = c; }
  void setMaximumWidth(int px) { maxWidth_ = px; }
  void newToolRect(int id, const QRect& rect);
  void updateToolText(int id, const QString& text);
  QWidget* window() const { return owner_; }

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
  std::vector<Tool> tools_;
  QColor background_;
  QColor text_;
  int maxWidth_ = 0;
  bool balloon_ = false;
};

}  // namespace vidorra::skin
