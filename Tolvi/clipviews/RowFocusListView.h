#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace tolvi {

// A list whose focus, to assistive technologies, is its current row, told only while the list has
// the keyboard focus: when the focus comes into the list (also by the window opening with the focus
// left there) and when the current row moves. What changed is told once, when the event loop is
// back: a list refilled under a selection that stays on its clip tells nothing, and a move tells
// the row that took the selection, the row that lost it and the row that took the focus. A move
// made while the keyboard is elsewhere tells the selection only.
class RowFocusListView : public QListView {
    Q_OBJECT
public:
    explicit RowFocusListView(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void tellLater();
    void tell();

    bool m_tellPending = false;
    // The selected and the focused row as last told, by clip and place.
    QPersistentModelIndex m_toldSelected;
    int m_toldSelectedRow = -1;
    QPersistentModelIndex m_toldFocus;
    int m_toldFocusRow = -1;
};

} // namespace tolvi
