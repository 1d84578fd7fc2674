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
    // Qt tells the focus given to the list after this event, for the list as a whole: its current
    // row follows.
    tellLater();
}

void HistoryListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    m_toldFocus = QPersistentModelIndex();
    m_toldFocusRow = -1;
}

// QListView's own versions tell each step of a change at once, and every change of the current row
// as a focus wherever the keyboard focus is: they are passed over.
void HistoryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    tellLater();
}

void HistoryListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    tellLater();
}

void HistoryListView::tellLater()
{
    if (m_tellPending || !QAccessible::isActive())
        return;
    m_tellPending = true;
    QMetaObject::invokeMethod(this, &HistoryListView::tell, Qt::QueuedConnection);
}

void HistoryListView::tell()
{
    m_tellPending = false;
    if (!QAccessible::isActive() || !selectionModel())
        return;
    const auto send = [this](QAccessible::Event type, int row) {
        QAccessibleEvent event(this, type);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    };
    const QModelIndex selected = selectionModel()->selectedIndexes().value(0);
    if (QModelIndex(m_toldSelected) != selected || selected.row() != m_toldSelectedRow) {
        if (selected.isValid())
            send(QAccessible::SelectionAdd, selected.row());
        if (m_toldSelected.isValid() && !selectionModel()->isSelected(m_toldSelected))
            send(QAccessible::SelectionRemove, m_toldSelected.row());
        m_toldSelected = selected;
        m_toldSelectedRow = selected.row();
    }
    const QModelIndex current = currentIndex();
    if (hasFocus() && current.isValid() && (QModelIndex(m_toldFocus) != current || current.row() != m_toldFocusRow)) {
        send(QAccessible::Focus, current.row());
        m_toldFocus = current;
        m_toldFocusRow = current.row();
    }
}

} // namespace tolvi
