#pragma once

#include "Tolvi/platform/screens/ScreenSet.h"

namespace tolvi {

// Screens a test lays out, with the active window and the pointer where it puts them.
class FakeScreenSet final : public ScreenSet {
    Q_OBJECT
public:
    explicit FakeScreenSet(QList<ScreenArea> screens = {}, QObject* parent = nullptr);

    // A screen whose work area is its whole geometry.
    static ScreenArea screen(const QString& name, const QRect& geometry, qreal scale = 1);

    QList<ScreenArea> screens() const override { return m_screens; }
    QPoint pointerPosition() const override { return m_pointer; }

    // Replaces the screens (the first is the primary) and announces the change.
    void setScreens(QList<ScreenArea> screens);
    void setPointerPosition(const QPoint& position) { m_pointer = position; }
    // Nothing: the desktop names no active window.
    void setActiveWindowFrame(std::optional<QRect> frame) { m_activeWindow = frame; }

protected:
    std::optional<QRect> activeWindowFrame() override { return m_activeWindow; }

private:
    QList<ScreenArea> m_screens;
    QPoint m_pointer;
    std::optional<QRect> m_activeWindow;
};

} // namespace tolvi
