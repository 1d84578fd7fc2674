#include "Tolvi/platform/screens/ScreenSet.h"

#include "Tolvi/platform/screens/SystemScreenSet.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace tolvi {

std::optional<ScreenArea> screenHolding(const QList<ScreenArea>& screens, const QRect& frame)
{
    std::optional<ScreenArea> best;
    qint64 most = 0;
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(frame.center()))
            return screen;
        const QRect common = screen.geometry.intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = screen;
        }
    }
    return best;
}

ScreenSet::ScreenSet(QObject* parent)
    : QObject(parent)
{
}

ScreenSet::~ScreenSet() = default;

std::optional<ScreenArea> ScreenSet::workScreen()
{
    if (const std::optional<QRect> frame = activeWindowFrame()) {
        if (std::optional<ScreenArea> screen = screenHolding(*frame))
            return screen;
    }
    return screenAtOrPrimary(pointerPosition());
}

std::optional<ScreenArea> ScreenSet::screenAt(const QPoint& point) const
{
    for (const ScreenArea& screen : screens()) {
        if (screen.geometry.contains(point))
            return screen;
    }
    return std::nullopt;
}

std::optional<ScreenArea> ScreenSet::screenAtOrPrimary(const QPoint& point) const
{
    if (std::optional<ScreenArea> screen = screenAt(point))
        return screen;
    const QList<ScreenArea> all = screens();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<ScreenArea> ScreenSet::screenNamed(const QString& name) const
{
    for (const ScreenArea& screen : screens()) {
        if (screen.name == name)
            return screen;
    }
    return std::nullopt;
}

ScreenSet& ScreenSet::system()
{
    // One for the application, going with it.
    static QPointer<SystemScreenSet> screens;
    if (!screens)
        screens = new SystemScreenSet(QCoreApplication::instance());
    return *screens;
}

} // namespace tolvi
