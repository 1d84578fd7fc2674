#include "Tolvi/panels/PanelPlacement.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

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

UserSize::UserSize(QWidget* window, const QSize& initial, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_chosen(initial)
    , m_scale(window->devicePixelRatioF())
{
    window->installEventFilter(this);
}

void UserSize::fit(const QSize& size)
{
    if (!m_window)
        return;
    m_scale = m_window->devicePixelRatioF();
    m_asked.append(size);
    // More than the windows ask for (a fit, then a few heights as a panel's content settles)
    // before the window system has answered the first.
    constexpr qsizetype outstanding = 8;
    if (m_asked.size() > outstanding)
        m_asked.remove(0, m_asked.size() - outstanding);
    QWindow* shown = m_window->windowHandle();
    if (m_window->size() != size)
        m_window->resize(size);
    else if (shown && shown->size() != size)
        shown->resize(size); // the widget still has its size from before the scale changed
}

bool UserSize::eventFilter(QObject* watched, QEvent* event)
{
    // The program's own resizes come straight from the widget; the window system's reports
    // (the user's drag, a change of scale, the answer to a size asked for) are spontaneous.
    if (watched != m_window || event->type() != QEvent::Resize || !event->spontaneous())
        return QObject::eventFilter(watched, event);
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    const qreal scale = m_window->devicePixelRatioF();
    if (!qFuzzyCompare(scale, m_scale)) {
        m_scale = scale; // the device size kept at another scale
        return false;
    }
    // At a fractional scale the size comes back through device pixels, a pixel off at most.
    const auto asked = std::find_if(m_asked.begin(), m_asked.end(), [size](const QSize& asked) {
        return std::abs(asked.width() - size.width()) <= 1 && std::abs(asked.height() - size.height()) <= 1;
    });
    if (asked != m_asked.end()) {
        // The window system answers in order: the sizes asked for before this one are past.
        m_asked.erase(m_asked.begin(), asked + 1);
        return false;
    }
    m_asked.clear();
    m_chosen = size;
    return false;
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
