#include "app/gui/catalogue/list_filter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>

#include <memory>
#include <string>

#include "app/catalogue/title_fold.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/toolkit/controls.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

constexpr int kFieldHeight = 22;

std::u16string_view view(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

}  // namespace

ListFilter::ListFilter(MainWindow& w) : window_(w), list_(w.超级列表框_列表读取) {
  // Laid over the list's bottom edge, inside its border.
  field_ = new ui::LineEdit(list_->parentWidget());
  field_->setObjectName(QStringLiteral("编辑框_列表筛选"));
  const QRect l = list_->geometry();
  field_->setGeometry(l.x() + 1, l.y() + l.height() - kFieldHeight - 1, l.width() - 2, kFieldHeight);
  field_->setPlaceholderText(ui::toQ("筛选标题（Esc 关闭）"_gbk));
  field_->setClearButtonEnabled(true);
  field_->setAccessibleName(QStringLiteral("筛选"));
  // The field's button closes the filter, as Esc does: every row shows
  // again and the keyboard goes back to the list.
  if (auto* clear = field_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
    clear->setText(QStringLiteral("关闭筛选"));
    clear->setToolTip(QStringLiteral("关闭筛选"));
    QObject::connect(
        clear, &QAction::triggered, this, [this] { close(); }, Qt::QueuedConnection);
  }
  field_->hide();

  QObject::connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    needle_ = TitleFold::instance().fold(view(text));
    apply(0, list_->topLevelItemCount() - 1);
  });
  QAbstractItemModel* model = list_->model();
  // New rows arrive empty and get their cells one by one: each change of
  // a title decides again.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, this,
                   [this](const QModelIndex& parent, int first, int last) {
                     if (!parent.isValid()) apply(first, last);
                   });
  QObject::connect(model, &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& from, const QModelIndex& to) {
                     if (!from.parent().isValid() && from.column() == 0) apply(from.row(), to.row());
                   });

  auto* find = new QShortcut(QKeySequence::Find, &w);
  find->setContext(Qt::WindowShortcut);
  QObject::connect(find, &QShortcut::activated, this, [this] {
    // Only while the list page is the page shown.
    if (ui::currentPage(window_.高级选择夹) == 1 && ui::currentPage(window_.高级选择夹1) == 0) open();
  });
}

ListFilter::~ListFilter() = default;

bool ListFilter::isOpen() const { return !field_->isHidden(); }

QLineEdit* ListFilter::field() const { return field_; }

void ListFilter::open() {
  (void)TitleFold::instance();  // the character table, built once, before the first key
  list_->setBottomReserve(kFieldHeight);
  // The hint in the empty field in the field's own text colour (which the
  // skin chose for its background), only fainter.
  QPalette p = field_->palette();
  QColor hint = p.color(QPalette::Text);
  hint.setAlpha(150);
  p.setColor(QPalette::PlaceholderText, hint);
  field_->setPalette(p);
  field_->show();
  field_->raise();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void ListFilter::close() {
  field_->hide();
  field_->clear();  // shows every row again
  list_->setBottomReserve(0);
  list_->setFocus(Qt::OtherFocusReason);
}

void ListFilter::applyAll() { apply(0, list_->topLevelItemCount() - 1); }

void ListFilter::apply(int first, int last) {
  const int count = list_->topLevelItemCount();
  if (last >= count) last = count - 1;
  if (first < 0) first = 0;
  if (needle_.empty() && !anyHidden_) return;
  const TitleFold& fold = TitleFold::instance();
  const QModelIndex root;
  bool anyHidden = false;
  for (int r = first; r <= last; ++r) {
    const bool hide = !fold.contains(view(list_->topLevelItem(r)->text(0)), needle_);
    if (list_->isRowHidden(r, root) != hide) list_->setRowHidden(r, root, hide);
    anyHidden = anyHidden || hide;
  }
  // Rows outside the range keep what they had: only a whole pass tells
  // that nothing is hidden any more.
  if (first == 0 && last == count - 1) anyHidden_ = anyHidden;
  else anyHidden_ = anyHidden_ || anyHidden;
}

namespace {

ListFilter* filterOf(MainWindow& w) { return CataloguePage::of(w).listFilter(); }

}  // namespace

void installListFilter(MainWindow& w) {
  if (!filterOf(w)) CataloguePage::of(w).setListFilter(std::make_unique<ListFilter>(w));
}

QLineEdit* listFilterField(MainWindow& w) {
  ListFilter* f = filterOf(w);
  return f ? f->field() : nullptr;
}

bool listFilterOpen(MainWindow& w) {
  ListFilter* f = filterOf(w);
  return f && f->isOpen();
}

void openListFilter(MainWindow& w) {
  if (ListFilter* f = filterOf(w)) f->open();
}

void closeListFilter(MainWindow& w) {
  if (ListFilter* f = filterOf(w)) f->close();
}

void applyListFilter(MainWindow& w) {
  if (ListFilter* f = filterOf(w)) f->applyAll();
}

}  // namespace vidorra
