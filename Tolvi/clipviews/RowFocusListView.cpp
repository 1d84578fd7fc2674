#include "Tolvi/clipviews/RowFocusListView.h"

#include <QAccessible>

namespace tolvi {

RowFocusListView::RowFocusListView(QWidget* parent)
    : QListView(parent)
{
}

void RowFocusListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Qt tells the focus given to the list after this event, for the list as a whole: its current
    // row follows.
    tellLater();
}

void RowFocusListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    m_toldFocus = QPersistentModelIndex();
    m_toldFocusRow = -1;
}

// QListView's own versions tell each step of a change at once, and every change of the current row
// as a focus wherever the keyboard focus is: they are passed over.
void RowFocusListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    tellLater();
}

void RowFocusListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    tellLater();
}

void RowFocusListView::tellLater()
{
    if (m_tellPending || !QAccessible::isActive())
        return;
    m_tellPending = true;
    QMetaObject::invokeMethod(this, &RowFocusListView::tell, Qt::QueuedConnection);
}

void RowFocusListView::tell()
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
