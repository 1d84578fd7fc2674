#include "Tolvi/panels/PanelPlacement.h"

#include <QWidget>

#include <algorithm>

namespace tolvi {

namespace panelplacement {

QSize fittedSize(const QSize& natural, const QRect& workArea, const QSize& minimum)
{
    const QSize room = workArea.size() - QSize(2 * screenMargin, 2 * screenMargin);
    return natural.boundedTo(room).expandedTo(minimum);
}

QPoint centredOrigin(const QRect& workArea, const QSize& size)
{
    const int x = workArea.x() + (workArea.width() - size.width()) / 2;
    const int y = workArea.y() + (workArea.height() - size.height()) / 2;
    return {std::max(x, workArea.x()), std::max(y, workArea.y())};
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
{
    connect(&m_screens, &ScreenSet::changed, this, &ScreenKeeper::screensChanged);
}

void ScreenKeeper::placeOnWorkScreen()
{
    placeOn(m_screens.workScreen().value_or(panelplacement::noScreen()));
}

void ScreenKeeper::placeOn(const ScreenArea& screen)
{
    m_known = m_screens.screens();
    m_place(screen);
}

void ScreenKeeper::screensChanged()
{
    const QList<ScreenArea> before = std::exchange(m_known, m_screens.screens());
    if (!m_window || !m_window->isVisible())
        return;
    // The screen the window was on: the one that held most of it.
    const std::optional<ScreenArea> was = screenHolding(before, m_window->frameGeometry());
    if (!was) {
        // Already off every screen there was: bring it onto one.
        placeOnWorkScreen();
        return;
    }
    const std::optional<ScreenArea> now = m_screens.screenNamed(was->name);
    if (!now)
        placeOnWorkScreen();
    else if (*now != *was)
        placeOn(*now);
}

} // namespace tolvi
