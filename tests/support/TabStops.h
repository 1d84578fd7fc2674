#pragma once
// What a keyboard user and a screen-reader user meet going round a window with Tab.
#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <string>

namespace tolvi::test {

// The window's Tab stops that a screen reader would find nameless or a sighted user could not
// see having the focus (it looks the same with the focus as without), each as
// "<class> '<name>': <fault>", one after another; empty when there is none.
inline std::string unnamedOrUnmarkedTabStops(QWidget* window)
{
    QStringList faults;
    const QList<QWidget*> stops = ReadingOrderTabCycle::tabStops(window);
    if (stops.isEmpty())
        return "no Tab stop";
    // Gone round with real Tab presses, as the keyboard goes (a scrolling area brings the stop
    // into view, and the window draws focus as it does for the keyboard).
    stops.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stops.first(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QWidget* stop = QApplication::focusWidget();
        if (!stop)
            return faults.join(QStringLiteral("; ")).toStdString() + "; Tab left the window";
        const QRect around = QRect(stop->mapTo(window, QPoint(0, 0)), stop->size()).adjusted(-4, -4, 4, 4);
        const QImage focused = window->grab(around).toImage();
        stop->clearFocus();
        QApplication::processEvents();
        const QImage unfocused = window->grab(around).toImage();
        stop->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(stop);
        const QString name = element ? element->text(QAccessible::Name) : QString();
        const QString which = QString::fromLatin1(stop->metaObject()->className()) + QStringLiteral(" '") + name +
                              QStringLiteral("'");
        if (name.trimmed().isEmpty())
            faults.append(which + QStringLiteral(": no name"));
        if (focused == unfocused)
            faults.append(which + QStringLiteral(": no focus mark"));
        QTest::keyClick(stop, Qt::Key_Tab);
    }
    return faults.join(QStringLiteral("; ")).toStdString();
}

} // namespace tolvi::test
