#pragma once

#include <QAccessible>

class QWidget;

namespace tolvi {

// Gives a widget the accessibility role a screen reader needs where Qt's own is not it: a panel
// read as a window or dialog instead of a filler, a label as a heading, a drawing of sample
// clips as one illustration whose parts are not read as real clips. The widget then shows on the
// accessibility bus as an element of that role with its name and description (a label's text
// when it has no name of its own) and, unless `partsHidden`, its child widgets as children.
class AccessibleRole {
public:
    static void set(QWidget* widget, QAccessible::Role role, bool partsHidden = false);
};

} // namespace tolvi
