#include "Tolvi/platform/screens/FakeScreenSet.h"

namespace tolvi {

FakeScreenSet::FakeScreenSet(QList<ScreenArea> screens, QObject* parent)
    : ScreenSet(parent)
    , m_screens(std::move(screens))
{
}

ScreenArea FakeScreenSet::screen(const QString& name, const QRect& geometry, qreal scale)
{
    return {name, geometry, geometry, scale};
}

void FakeScreenSet::setScreens(QList<ScreenArea> screens)
{
    m_screens = std::move(screens);
    emit changed();
}

} // namespace tolvi
