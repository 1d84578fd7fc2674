#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace tolvi {

// One screen of the desktop, in the logical (device-independent) pixels windows are placed in.
struct ScreenArea {
    QString name;
    QRect geometry;
    // What windows may cover: the geometry less the desktop's panels and docks.
    QRect workArea;
    // Device pixels per logical pixel.
    qreal scale = 1;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// Of the screens, the one that holds most of the rectangle (the one holding its centre first);
// nothing when it lies on none.
std::optional<ScreenArea> screenHolding(const QList<ScreenArea>& screens, const QRect& frame);

// The desktop's screens and where the user is on them. Asking never waits on another program:
// what it reads comes from the display server itself.
class ScreenSet : public QObject {
    Q_OBJECT
public:
    explicit ScreenSet(QObject* parent = nullptr);
    ~ScreenSet() override;

    // Every screen now, the primary one first; empty when there is none.
    virtual QList<ScreenArea> screens() const = 0;
    // Where the pointer is.
    virtual QPoint pointerPosition() const = 0;

    // The screen the user works on: the one holding the active window (most of it); where the
    // desktop names no active window, or it lies on no screen, the pointer's; else the primary.
    std::optional<ScreenArea> workScreen();
    // The screen holding the point; nothing when none does.
    std::optional<ScreenArea> screenAt(const QPoint& point) const;
    // The screen holding the point, else the primary one.
    std::optional<ScreenArea> screenAtOrPrimary(const QPoint& point) const;
    std::optional<ScreenArea> screenNamed(const QString& name) const;
    std::optional<ScreenArea> screenHolding(const QRect& frame) const { return tolvi::screenHolding(screens(), frame); }

    // The desktop's own: the real screens, with the active window read from the X server.
    static ScreenSet& system();

signals:
    // A screen came or went, or one moved or changed its size, work area or scale.
    void changed();

protected:
    // The frame of the active window; nothing when the desktop names none.
    virtual std::optional<QRect> activeWindowFrame() = 0;
};

} // namespace tolvi
