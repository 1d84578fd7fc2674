#pragma once

#include <QString>

class QWidget;

namespace tolvi {

// A tooltip that shows a text exactly as written, whatever markup it looks like (escaped, and
// wrapped where the screen ends).
QString plainToolTip(const QString& text);

// Gives the widget that tooltip, and the text itself, without the markup a tooltip needs, as the
// description assistive technologies read.
void setPlainToolTip(QWidget* widget, const QString& text);

} // namespace tolvi
