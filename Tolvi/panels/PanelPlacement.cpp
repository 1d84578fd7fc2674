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
{
    connect(&m_screens, &ScreenSet::changed, this, &ScreenKeeper::screensChanged);
}

void ScreenKeeper::placeOnWorkScreen()
{
    placeOn(m_screens.workScreen().value_or(panelplacement::noScreen()));
}

void ScreenKeeper::placeOn(const ScreenArea& screen)
{
    m_placedOn = screen;
    m_place(screen);
}

void ScreenKeeper::screensChanged()
{
    if (!m_window || !m_window->isVisible() || !m_placedOn)
        return;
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
