#pragma once

#include "Tolvi/menu/MenuBarContent.h"

#include <functional>

class QMenu;

namespace tolvi {

// Fills a QMenu from menu entries. Titles are shown as plain text (an '&' in a clip or app
// name stays an '&', never a mnemonic). `activate` receives every chosen entry.
void fillTrayMenu(QMenu& menu, const QList<MenuBarEntry>& entries,
                  const std::function<void(const MenuBarEntry&)>& activate);

// Keeps a long menu in one column on a low screen. Where the whole menu does not fit the height
// of the work area of the screen it opens on (the pointer's), its rows give up part of their
// padding; a menu that still does not
// fit scrolls rather than breaking into columns. Holds for every showing of the menu.
void keepInOneColumn(QMenu& menu);

// A title for a menu item with '&' doubled, so it shows verbatim, on one line, with its
// bidirectional controls as their visible marks.
QString menuTitleText(const QString& title);

} // namespace tolvi
