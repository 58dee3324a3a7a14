// What a screen reader sees of the parts the skin paints itself. Qt shows
// the child widgets of a window; the caption buttons, the status bar's
// parts and the navigation bar's items are painted, so the skin gives
// them accessible objects of their own:
// - an attached window: its caption buttons (push buttons named by their
//   tooltips, with a press action) first, then its child widgets, then its
//   status parts (labels with their texts);
// - a navigation bar's host: a page tab list whose children are the items
//   (page tabs named by their texts, with press and select actions, the
//   selected and focused states).
// The objects are made on demand through a factory installed once; the
// announcements tell an assistive tool what changed.
#pragma once

#include <QAccessible>

class QWidget;

namespace vidorra::skin {

class NavBar;
struct SkinRecord;

// Installs the factory that makes the objects above (once per process).
void installSkinAccessibility();
// Forgets the accessible object already made for a widget, so the next
// query makes the skin's (a window attached, a bar set up after an
// assistive tool had asked).
void renewAccessible(QWidget* w);

// The action that selects a navigation item (besides the press action).
QString selectAction();

// Announcements: a status part's text, a caption button's name (maximize
// and restore), a navigation item's selection or keyboard focus.
void announceStatusPart(const SkinRecord& r, int part);
void announceCaptionButton(const SkinRecord& r, int button);
void announceNavItem(const NavBar& bar, int item, QAccessible::Event event);

}  // namespace vidorra::skin
