#include "Tolvi/platform/screens/SystemScreenSet.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tolvi {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window _NET_ACTIVE_WINDOW names (none: 0); nothing when the window manager keeps no such
// property, as where no window manager runs.
std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection, xcb_window_t root)
{
    // Asked once: a window manager that starts later interns it for good.
    static xcb_atom_t property = XCB_ATOM_NONE;
    if (property == XCB_ATOM_NONE)
        property = existingAtom(connection, "_NET_ACTIVE_WINDOW");
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Where a window lies on the root window, in the server's pixels.
std::optional<QRect> deviceFrame(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, window);
    const xcb_translate_coordinates_cookie_t originCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(connection, originCookie, nullptr),
                                                    &std::free);
    if (!geometry || !origin || geometry->width == 0 || geometry->height == 0)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// A screen's rectangle in the server's pixels: Qt keeps a screen's origin where the server has it
// and divides only its size by the scale.
QRect deviceGeometry(const QScreen& screen)
{
    const QRect logical = screen.geometry();
    const qreal scale = screen.devicePixelRatio();
    return {logical.topLeft(), QSize(int(std::lround(logical.width() * scale)), int(std::lround(logical.height() * scale)))};
}

} // namespace

SystemScreenSet::SystemScreenSet(QObject* parent)
    : ScreenSet(parent)
{
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        announce();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &SystemScreenSet::announce);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &SystemScreenSet::announce);
}

SystemScreenSet::~SystemScreenSet() = default;

void SystemScreenSet::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &SystemScreenSet::announce);
    connect(screen, &QScreen::availableGeometryChanged, this, &SystemScreenSet::announce);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &SystemScreenSet::announce);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &SystemScreenSet::announce);
}

void SystemScreenSet::announce()
{
    // A change of monitors comes as a burst of signals (removed, primary changed, resized): one
    // announcement, once Qt has taken in the whole burst.
    if (m_announcing)
        return;
    m_announcing = true;
    QTimer::singleShot(0, this, [this] {
        m_announcing = false;
        emit changed();
    });
}

ScreenArea SystemScreenSet::areaOf(const QScreen& screen)
{
    return {screen.name(), screen.geometry(), screen.availableGeometry(), screen.devicePixelRatio()};
}

QList<ScreenArea> SystemScreenSet::screens() const
{
    QList<ScreenArea> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(areaOf(*primary));
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(areaOf(*screen));
    }
    return areas;
}

QPoint SystemScreenSet::pointerPosition() const
{
    return QCursor::pos();
}

std::optional<QRect> SystemScreenSet::logicalFromDevice(const QRect& device)
{
    QList<ScreenArea> inDevicePixels;
    for (const QScreen* screen : QGuiApplication::screens()) {
        ScreenArea area = areaOf(*screen);
        area.geometry = deviceGeometry(*screen);
        inDevicePixels.append(area);
    }
    const std::optional<ScreenArea> holder = tolvi::screenHolding(inDevicePixels, device);
    if (!holder)
        return std::nullopt;
    const QPoint origin = holder->geometry.topLeft();
    const QPointF topLeft = QPointF(device.topLeft() - origin) / holder->scale + origin;
    return QRectF(topLeft, QSizeF(device.size()) / holder->scale).toAlignedRect();
}

std::optional<QRect> SystemScreenSet::activeWindowFrame()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::optional<xcb_window_t> active = activeWindow(connection, root);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    // One of ours: where this program last put it (it may be hiding on its way to another one).
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && xcb_window_t(window->winId()) == *active)
            return window->frameGeometry();
    }
    const std::optional<QRect> device = deviceFrame(connection, root, *active);
    return device ? logicalFromDevice(*device) : std::nullopt;
}

} // namespace tolvi
