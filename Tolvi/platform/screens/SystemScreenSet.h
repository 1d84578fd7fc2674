#pragma once

#include "Tolvi/platform/screens/ScreenSet.h"

class QScreen;

namespace tolvi {

// The screens Qt knows. The active window is the one the window manager names in
// _NET_ACTIVE_WINDOW on X11, its frame read from the X server (or, for a window of this program,
// known already); other platforms name none.
class SystemScreenSet final : public ScreenSet {
    Q_OBJECT
public:
    explicit SystemScreenSet(QObject* parent = nullptr);
    ~SystemScreenSet() override;

    QList<ScreenArea> screens() const override;
    QPoint pointerPosition() const override;

    static ScreenArea areaOf(const QScreen& screen);
    // A rectangle in the X server's (device) pixels in logical pixels, through the screen that
    // holds most of it; nothing when no screen does.
    static std::optional<QRect> logicalFromDevice(const QRect& device);

protected:
    std::optional<QRect> activeWindowFrame() override;

private:
    void watch(QScreen* screen);
    void announce();

    bool m_announcing = false;
};

} // namespace tolvi
