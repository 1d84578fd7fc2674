#include "Tolvi/panels/PanelPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tolvi {

namespace {
// A window manager settles a new mapping within a few tens of milliseconds; a user who drags the
// window that soon after it opened is rare.
constexpr int placeCheckInterval = 50;
constexpr int placeChecks = 12;
} // namespace

namespace panelplacement {

QSize fittedSize(const QSize& natural, const QRect& workArea)
{
    if (workArea.isEmpty())
        return natural; // no screen to fit
    const QSize room = workArea.size() - QSize(2 * screenMargin, 2 * screenMargin);
    return natural.boundedTo(room).expandedTo(QSize(1, 1));
}

QPoint centredOrigin(const QRect& workArea, const QSize& size)
{
    const int x = workArea.x() + (workArea.width() - size.width()) / 2;
    const int y = workArea.y() + (workArea.height() - size.height()) / 2;
    return {std::max(x, workArea.x()), std::max(y, workArea.y())};
}

QSize placeCentred(QWidget* window, const QSize& natural, const ScreenArea& screen)
{
    const QSize size = fittedSize(natural, screen.workArea);
    window->setFixedSize(size);
    window->move(centredOrigin(screen.workArea, size));
    return size;
}

ScreenArea noScreen()
{
    return {};
}

} // namespace panelplacement

QSize UserSize::chosen(const QSize& current)
{
    if (current != m_fitted)
        m_chosen = m_fitted = current;
    return m_chosen;
}

ScreenKeeper::ScreenKeeper(QWidget* window, ScreenSet& screens, Place place, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_screens(screens)
    , m_place(std::move(place))
    , m_check(new QTimer(this))
{
    connect(&m_screens, &ScreenSet::changed, this, &ScreenKeeper::screensChanged);
    m_check->setInterval(placeCheckInterval);
    connect(m_check, &QTimer::timeout, this, &ScreenKeeper::keepPlace);
}

void ScreenKeeper::placeOnWorkScreen()
{
    placeOn(m_screens.workScreen().value_or(panelplacement::noScreen()));
}

void ScreenKeeper::placeOn(const ScreenArea& screen)
{
    m_placedOn = screen;
    // Qt is told the screen first: otherwise it may take the window's place on its new screen
    // at the scale and origin of the old one.
    if (m_window) {
        for (QScreen* qtScreen : QGuiApplication::screens()) {
            if (qtScreen->name() == screen.name)
                m_window->setScreen(qtScreen);
        }
    }
    m_place(screen);
    if (m_window) {
        m_placedAt = m_window->pos();
        m_checksLeft = placeChecks;
        m_check->start();
    }
}

void ScreenKeeper::moveTo(const QPoint& position)
{
    m_placedAt = position;
    if (m_window)
        m_window->move(position);
}

void ScreenKeeper::keepPlace()
{
    if (!m_window || --m_checksLeft <= 0)
        m_check->stop();
    if (m_window && m_window->isVisible() && m_window->pos() != m_placedAt)
        m_window->move(m_placedAt);
}

void ScreenKeeper::screensChanged()
{
    if (!m_window || !m_window->isVisible() || !m_placedOn)
        return;
    // Shown while there was no screen: placed now as if opened.
    if (m_placedOn->workArea.isEmpty()) {
        placeOnWorkScreen();
        return;
    }
    if (const std::optional<ScreenArea> now = m_screens.screenNamed(m_placedOn->name)) {
        if (*now != *m_placedOn)
            placeOn(*now);
        return;
    }
    // Its screen went away. Where it went is not to be trusted: the window system may already
    // have taken the window over to another screen, at that screen's origin and scale.
    const QRect frame = m_window->frameGeometry();
    for (const ScreenArea& screen : m_screens.screens()) {
        if (screen.workArea.contains(frame)) {
            m_placedOn = screen;  // the user had moved it there
            return;
        }
    }
    placeOnWorkScreen();
}

} // namespace tolvi
