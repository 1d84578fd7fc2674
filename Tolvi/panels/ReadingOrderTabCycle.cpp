#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace tolvi {

namespace {

constexpr const char* predecessorProperty = "tolviTabPredecessor";

QWidget* predecessorOf(const QWidget* widget)
{
    const QVariant value = widget->property(predecessorProperty);
    return value.isValid() ? value.value<QPointer<QWidget>>().data() : nullptr;
}

bool isTabStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() && !widget->focusProxy();
}

// Two widgets side by side share at least half the height of the lower one.
bool sameRow(const QRect& a, const QRect& b)
{
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return overlap > 0 && 2 * overlap >= std::min(a.height(), b.height());
}

// A parent's shown child widgets in reading order.
QList<QWidget*> readingOrder(const QWidget* parent, const QWidget* window)
{
    QList<QWidget*> children;
    for (QObject* object : parent->children()) {
        if (!object->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(object);
        if (!child->isWindow() && child->isVisibleTo(window))
            children.append(child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    const bool leftToRight = parent->layoutDirection() == Qt::LeftToRight;
    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < children.size();) {
        qsizetype end = start + 1;
        while (end < children.size() && sameRow(children[start]->geometry(), children[end]->geometry()))
            ++end;
        std::stable_sort(children.begin() + start, children.begin() + end, [leftToRight](const QWidget* a, const QWidget* b) {
            return leftToRight ? a->geometry().left() < b->geometry().left() : a->geometry().right() > b->geometry().right();
        });
        ordered.append(children.mid(start, end - start));
        start = end;
    }
    return ordered;
}

// Every shown widget of the window, in reading order.
void collect(const QWidget* parent, const QWidget* window, QList<QWidget*>& widgets)
{
    for (QWidget* child : readingOrder(parent, window)) {
        widgets.append(child);
        collect(child, window, widgets);
    }
}

// How many widgets from `at` on are `widgets[at]` and what it holds.
qsizetype subtreeLength(const QList<QWidget*>& widgets, qsizetype at)
{
    qsizetype end = at + 1;
    while (end < widgets.size() && widgets[at]->isAncestorOf(widgets[end]))
        ++end;
    return end - at;
}

QList<QWidget*> shownWidgets(const QWidget* window)
{
    QList<QWidget*> widgets;
    if (!window)
        return widgets;
    collect(window, window, widgets);
    // The steps taken out of reading order: a widget placed after another moves there, with what
    // it holds, when both are shown (and neither holds the other).
    QList<QWidget*> placed;
    for (QWidget* widget : widgets) {
        if (predecessorOf(widget))
            placed.append(widget);
    }
    for (QWidget* widget : placed) {
        QWidget* predecessor = predecessorOf(widget);
        const qsizetype from = widgets.indexOf(widget);
        if (!widgets.contains(predecessor) || widget->isAncestorOf(predecessor) || predecessor->isAncestorOf(widget))
            continue;
        const QList<QWidget*> moved = widgets.mid(from, subtreeLength(widgets, from));
        widgets.remove(from, moved.size());
        const qsizetype after = widgets.indexOf(predecessor);
        const qsizetype to = after + subtreeLength(widgets, after);
        for (qsizetype i = 0; i < moved.size(); ++i)
            widgets.insert(to + i, moved[i]);
    }
    return widgets;
}

} // namespace

void ReadingOrderTabCycle::placeAfter(QWidget* widget, QWidget* predecessor)
{
    widget->setProperty(predecessorProperty, QVariant::fromValue(QPointer<QWidget>(predecessor)));
}

QList<QWidget*> ReadingOrderTabCycle::tabStops(const QWidget* window)
{
    QList<QWidget*> stops = shownWidgets(window);
    stops.removeIf([](const QWidget* widget) { return !isTabStop(widget); });
    return stops;
}

QWidget* ReadingOrderTabCycle::following(const QWidget* window, const QWidget* current, bool forward)
{
    const QList<QWidget*> widgets = shownWidgets(window);
    // The focused widget's place; one that is no widget of the window starts before the first.
    qsizetype at = -1;
    for (const QWidget* widget = current; widget && at < 0 && widget != window; widget = widget->parentWidget())
        at = widgets.indexOf(const_cast<QWidget*>(widget));
    const qsizetype count = widgets.size();
    if (at < 0)
        at = forward ? count - 1 : 0;
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget* candidate = widgets[((at + (forward ? step : -step)) % count + count) % count];
        if (isTabStop(candidate))
            return candidate;
    }
    return nullptr;
}

void ReadingOrderTabCycle::keepFocusIn(QWidget* area, const std::function<void()>& change, QWidget* elsewhere)
{
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool inside = area && focused && area->isAncestorOf(focused);
    const QPointer<QWidget> guardedArea = area;
    const QPointer<QWidget> fallback = elsewhere;
    change();
    if (!inside || !guardedArea || (focused && focused->isVisible()))
        return;
    QWidget* next = nullptr;
    if (guardedArea->isVisible())
        next = tabStops(guardedArea).value(0);
    if (!next && fallback && fallback->isVisible() && fallback->isEnabled())
        next = fallback;
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

} // namespace tolvi
