#pragma once

#include "Tolvi/platform/screens/ScreenSet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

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

// The size the user gives a resizable window, in logical pixels, told apart from the sizes the
// program fits it to on each screen and from what a change of scale does to it: fitting to a
// small screen never becomes the size the window has on a large one. Qt keeps a window's size in
// device pixels when its scale changes (the desktop's scale, or the screen it is on going away)
// and gives the widget the logical size that makes only with the window system's next report.
// So the user's size is taken only from a size the window system reports at the scale the
// window was last known at, within its least and largest size, when it is neither the size Qt
// kept across the last change of scale nor a size the program asked for.
class UserSize final : public QObject {
    Q_OBJECT
public:
    UserSize(QWidget* window, const QSize& initial, QObject* parent = nullptr);

    QSize chosen() const { return m_chosen; }
    // Gives the window this size to fit its screen, also where Qt still holds the size it had
    // before the scale changed. Never taken for the user's.
    void fit(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QSize m_chosen;
    // Device pixels per logical pixel when the window was last fitted or reported.
    qreal m_scale = 1;
    // The window's size in device pixels when its scale last changed, which Qt keeps and the
    // window system may report until it has answered the size asked for at the new scale.
    std::optional<QSizeF> m_keptDeviceSize;
    // The sizes asked for that the window system may still report back, oldest first.
    QList<QSize> m_asked;
};

// Keeps a window on a screen while it is shown. When the screen it was placed on goes away, the
// window is placed again, as if it opened then, on the screen the user works on (unless the user
// moved it wholly onto another screen); when that screen changes its size, work area or scale, it
// is placed again on it. `place` puts the window on a screen. A window the window system maps
// elsewhere just after it was placed (on a screen other than the primary one, with Qt 6.4 and
// openbox, now and then at the primary one's origin, and at its scale) is put back, and given
// its size again where it came back at another.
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
    // Where the window was put and the size it was given, and how many more times to look that
    // it kept them.
    QPoint m_placedAt;
    QSize m_placedSize;
    int m_checksLeft = 0;
    QTimer* m_check = nullptr;
};

} // namespace tolvi
