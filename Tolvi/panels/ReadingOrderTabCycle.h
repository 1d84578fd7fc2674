#pragma once

#include <QList>

#include <functional>

class QWidget;

namespace tolvi {

// The Tab cycle of a window in the order a reader takes in what it shows: the window's widgets as
// a tree, each level read in rows from top to bottom and each row from the leading edge, a
// container's tab stops all before the next sibling's. Widgets that Qt would give the focus by Tab
// (shown, enabled, taking Tab focus, no focus proxy) are its stops. Every panel moves its focus
// with Tab and Shift+Tab along it, whatever order its widgets were made or moved in.
//
// A window may take one step out of reading order on purpose (a search field whose Tab goes
// straight to its results): `widget` then comes right after `predecessor`, with everything inside
// it, and leaves its own place; the rest of the cycle keeps reading order and Shift+Tab stays its
// exact reverse.
class ReadingOrderTabCycle {
public:
    static void placeAfter(QWidget* widget, QWidget* predecessor);
    static QList<QWidget*> tabStops(const QWidget* window);
    // The stop after (or before) `current` in the window's cycle, going round; the first (or last)
    // stop when `current` is none of them; nothing when the window has no stop.
    static QWidget* following(const QWidget* window, const QWidget* current, bool forward);

    // Runs `change`. When the keyboard focus was inside `area` and the change hid the focused
    // control, the focus goes to the first control `area` still shows, or else to `elsewhere`
    // (when given), not to whatever control happens to follow.
    static void keepFocusIn(QWidget* area, const std::function<void()>& change, QWidget* elsewhere = nullptr);
};

} // namespace tolvi
