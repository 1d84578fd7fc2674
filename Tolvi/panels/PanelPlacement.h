#pragma once

#include "Tolvi/platform/screens/ScreenSet.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>

class QWidget;

namespace tolvi {

namespace panelplacement {

// The space a window fitted to a screen leaves free on each side of its work area.
inline constexpr int screenMargin = 12;

// A window's size on a work area: its natural size, shrunk to leave the margin free on each side
// (kept where there is no screen, an empty work area).
QSize fittedSize(const QSize& natural, const QRect& workArea);

// The top-left corner that centres a window on the work area. A window larger than the area
// keeps its top-left corner inside it, so its top edge and title stay on screen.
QPoint centredOrigin(const QRect& workArea, const QSize& size);

// Gives a window of fixed size its natural size fitted to the screen's work area and centres it
// there; returns the size it got.
QSize placeCentred(QWidget* window, const QSize& natural, const ScreenArea& screen);

// The screen area a window goes to when there is no screen at all: empty, at the origin.
ScreenArea noScreen();

} // namespace panelplacement

// The size the user gives a resizable window, told apart from the sizes the program fits it to
// on each screen: fitting to a small screen never becomes the size the window has on a large one.
class UserSize {
public:
    explicit UserSize(const QSize& initial) : m_chosen(initial), m_fitted(initial) {}

    // The size the user chose: the window's size now when that differs from the size it was last
    // fitted to (the user resized it since), else the one chosen before.
    QSize chosen(const QSize& current);
    // The window was given this size to fit its screen.
    void setFitted(const QSize& size) { m_fitted = size; }

private:
    QSize m_chosen;
    QSize m_fitted;
};

// Keeps a window on a screen while it is shown. When the screen it was placed on goes away, the
// window is placed again, as if it opened then, on the screen the user works on (unless the user
// moved it wholly onto another screen); when that screen changes its size, work area or scale, it
// is placed again on it. `place` puts the window on a screen. A window the window system maps
// elsewhere just after it was placed (on a screen other than the primary one, with Qt 6.4 and
// openbox, now and then at the primary one's origin) is put back.
class ScreenKeeper final : public QObject {
    Q_OBJECT
public:
    using Place = std::function<void(const ScreenArea&)>;

    ScreenKeeper(QWidget* window, ScreenSet& screens, Place place, QObject* parent = nullptr);

    // Places the window on the screen the user works on, as it is placed when it opens.
    void placeOnWorkScreen();
    // Places the window on the given screen.
    void placeOn(const ScreenArea& screen);
    // Moves the placed window on (a panel growing upward, say): its place from now on.
    void moveTo(const QPoint& position);

    ScreenSet& screens() const { return m_screens; }

private:
    void screensChanged();
    void keepPlace();

    QPointer<QWidget> m_window;
    ScreenSet& m_screens;
    Place m_place;
    // The screen the window was last placed on, as it was then.
    std::optional<ScreenArea> m_placedOn;
    // Where the window was put, and how many more times to look that it stayed there.
    QPoint m_placedAt;
    int m_checksLeft = 0;
    QTimer* m_check = nullptr;
};

} // namespace tolvi
