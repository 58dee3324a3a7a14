# The toolkit and standard headers that nearly every widget source of the
# program includes, parsed once per library instead of once per source
# (a widget source spends about half its compile time reading them). The
# skin library makes the header; the window's libraries reuse it.
set(VIDORRA_WIDGET_HEADERS
  <QApplication> <QWidget> <QString> <QObject> <QTimer> <QPointer> <QEvent> <QPainter> <QImage>
  <QMenu> <QAction> <QPushButton> <QListWidget> <QTreeWidget> <QHeaderView> <QLineEdit> <QLabel>
  <QMouseEvent> <QKeyEvent> <QDir>
  <string> <vector> <memory> <optional> <functional> <algorithm> <mutex>)

# vidorra_widget_headers(TARGET): precompiles those headers for TARGET.
function(vidorra_widget_headers target)
  target_precompile_headers(${target} PRIVATE ${VIDORRA_WIDGET_HEADERS})
endfunction()
