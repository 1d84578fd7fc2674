#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <functional>

namespace tolvi {

// The history window's clip list: a click selects, nothing activates, and the bare digits 1 to
// 9 select the first nine rows. A press on a row's multi-paste mark toggles the clip's place in
// the choice. Typing never searches inside the list (the search field does that).
//
// To assistive technologies the list's focus is its current row, told only while the list has the
// keyboard focus: when the focus comes into the list (also by the window opening with the focus
// left there) and when the current row moves. What changed is told once, when the event loop is
// back: a list refilled under a selection that stays on its clip tells nothing, and a move tells
// the row that took the selection, the row that lost it and the row that took the focus.
class HistoryListView : public QListView {
    Q_OBJECT
public:
    std::function<void(int row)> selectRow;
    // A press on a row's multi-paste mark.
    std::function<void(int row)> toggleMark;

    explicit HistoryListView(QWidget* parent = nullptr);

    static constexpr int layoutBatchSize = 2000;

    void keyboardSearch(const QString&) override {}
    // A row further down than the batches laid out so far is shown after all rows are laid out.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
