// The list page's filter: a one-line field laid over the bottom edge of
// the list view `超级列表框_列表读取` (Ctrl+F opens it, Esc closes it).
// Typing hides the rows whose title does not contain the text, ignoring
// the case of A to Z and treating traditional and simplified characters
// alike (catalogue/title_fold.h). Rows are only hidden: every reader of
// the list (row count, cells, double click, paging, duplicate removal)
// still sees all of them. Rows that arrive while the field is open are
// filtered as they come.
#pragma once

#include <QObject>

#include <string>

class QLineEdit;

namespace vidorra {
class MainWindow;
namespace ui {
class ListView;
class LineEdit;
}  // namespace ui

// The filter of one window's list; its catalogue page owns it.
class ListFilter : public QObject {
 public:
  // Builds the field and its Ctrl+F key on the window's list page.
  explicit ListFilter(MainWindow& w);
  ~ListFilter() override;

  bool isOpen() const;
  QLineEdit* field() const;
  void open();
  void close();
  void applyAll();

 private:
  // Hides or shows rows first to last by their titles.
  void apply(int first, int last);

  MainWindow& window_;
  ui::ListView* list_;
  ui::LineEdit* field_ = nullptr;
  std::u16string needle_;
  bool anyHidden_ = false;
};

// Builds the field (object name "编辑框_列表筛选", hidden) and its Ctrl+F
// key on the list page. Called while the window is built, before it is
// dressed, so the skin dresses the field like the other edits.
void installListFilter(MainWindow& w);

QLineEdit* listFilterField(MainWindow& w);
bool listFilterOpen(MainWindow& w);
// Shows the field and gives it the focus (Ctrl+F).
void openListFilter(MainWindow& w);
// Hides the field, empties it and shows every row (Esc).
void closeListFilter(MainWindow& w);
// Applies the field's text to every row now (the field does this on each
// change by itself).
void applyListFilter(MainWindow& w);

}  // namespace vidorra
