#include "Tolvi/history/HistoryListView.h"

#include "Tolvi/history/ClipRowDelegate.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace tolvi {

HistoryListView::HistoryListView(QWidget* parent)
    : QListView(parent)
{
    setViewportMargins(0, 6, 0, 6);
    // A changed list is laid out a batch of rows at a time: the rows in view right away, the
    // rest of a long list (100,000 rows take several milliseconds) in the moments after, so a
    // keystroke's result is painted without waiting for the rows far below.
    setLayoutMode(QListView::Batched);
    setBatchSize(layoutBatchSize);
}

void HistoryListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.isValid() && !visualRect(index).isValid()) {
        setLayoutMode(QListView::SinglePass);
        doItemsLayout();
        setLayoutMode(QListView::Batched);
    }
    QListView::scrollTo(index, hint);
}

void HistoryListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton && toggleMark
        && ClipRowDelegate::markRect(visualRect(index)).contains(event->position().toPoint())) {
        toggleMark(index.row());
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void HistoryListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (selectRow && key - Qt::Key_1 < model()->rowCount())
            selectRow(key - Qt::Key_1);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void HistoryListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The focus given to the list is told to assistive technologies after this event, for the list
    // as a whole: its current row follows it, once the event loop is back.
    if (!QAccessible::isActive())
        return;
    QMetaObject::invokeMethod(
        this,
        [list = QPointer<HistoryListView>(this)] {
            if (list && list->hasFocus())
                list->tellFocusedRow();
        },
        Qt::QueuedConnection);
}

// QListView's own versions tell every change of the current row as a focus, wherever the keyboard
// focus is, and are passed over.
void HistoryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus())
        tellFocusedRow();
}

void HistoryListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    const auto tell = [this](const QItemSelection& rows, QAccessible::Event type) {
        for (const QModelIndex& index : rows.indexes()) {
            QAccessibleEvent event(this, type);
            event.setChild(index.row());
            QAccessible::updateAccessibility(&event);
        }
    };
    tell(selected, QAccessible::SelectionAdd);
    tell(deselected, QAccessible::SelectionRemove);
}

void HistoryListView::tellFocusedRow()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

} // namespace tolvi
