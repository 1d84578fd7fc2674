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
    const qreal scale = m_window->devicePixelRatioF();
    if (!qFuzzyCompare(scale, m_scale))
        m_keptDeviceSize = QSizeF(m_window->size()) * m_scale; // the widget's size is still the one before
    m_scale = scale;
    m_asked.append(size);
    // More than the windows ask for (a fit, then a few heights as a panel's content settles)
    // before the window system has answered the first.
    constexpr qsizetype outstanding = 8;
    if (m_asked.size() > outstanding)
        m_asked.remove(0, m_asked.size() - outstanding);
    QWindow* shown = m_window->windowHandle();
    if (m_window->size() != size)
        m_window->resize(size);
    else if (shown && shown->size() != size) {
        // The widget still has its size from before the scale changed, and what it shows was
        // drawn at that scale: a window that shrinks is not exposed again, so it is drawn anew.
        shown->resize(size);
        m_window->update();
    }
}

bool UserSize::eventFilter(QObject* watched, QEvent* event)
{
    // The program's own resizes come straight from the widget; the window system's reports
    // (the user's drag, a change of scale, the answer to a size asked for) are spontaneous.
    if (watched != m_window || event->type() != QEvent::Resize || !event->spontaneous())
        return QObject::eventFilter(watched, event);
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    // The window manager holds a drag to the window's least and largest size; a report beyond
    // them is Qt's, of a device size kept at another scale (at times before the widget's scale
    // is the new one).
    if (size != size.expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize()))
        return false;
    const qreal scale = m_window->devicePixelRatioF();
    if (!qFuzzyCompare(scale, m_scale)) {
        m_scale = scale; // the device size kept at another scale
        m_keptDeviceSize = QSizeF(size) * scale;
        return false;
    }
    // At a fractional scale a size comes back through device pixels, a pixel off at most.
    const auto near = [](const QSizeF& a, const QSizeF& b, qreal slack) {
        return std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
    };
    // The window system still reporting the size kept across the scale change (or that size
    // held to the window's least and largest size), before it has answered the size asked for.
    if (m_keptDeviceSize) {
        const QSizeF held = m_keptDeviceSize->expandedTo(QSizeF(m_window->minimumSize()) * scale)
                                .boundedTo(QSizeF(m_window->maximumSize()) * scale);
        const QSizeF reported = QSizeF(size) * scale;
        if (near(reported, *m_keptDeviceSize, scale) || near(reported, held, scale))
            return false;
    }
    const auto asked = std::find_if(m_asked.begin(), m_asked.end(),
                                    [&](const QSize& asked) { return near(size, asked, 1); });
    if (asked != m_asked.end()) {
        // The window system answers in order: the sizes asked for before this one are past.
        m_asked.erase(m_asked.begin(), asked + 1);
        return false;
    }
    m_keptDeviceSize.reset();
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
        m_placedSize = m_window->size();
        m_checksLeft = placeChecks;
        m_check->start();
    }
}

void ScreenKeeper::moveTo(const QPoint& position)
{
    m_placedAt = position;
    if (m_window) {
        m_placedSize = m_window->size();
        m_window->move(position);
    }
}

void ScreenKeeper::keepPlace()
{
    if (!m_window || --m_checksLeft <= 0)
        m_check->stop();
    if (!m_window || !m_window->isVisible())
        return;
    // Mapped on another screen first, the window comes back at the size Qt gave it there (its
    // size in device pixels, held to its least and largest size): it is placed again.
    if (m_window->size() != m_placedSize && m_placedOn) {
        m_place(*m_placedOn);
        m_placedAt = m_window->pos();
        m_placedSize = m_window->size();
    } else if (m_window->pos() != m_placedAt)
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
