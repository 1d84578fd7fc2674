#pragma once

#include <QScrollArea>
#include <QWidget>

namespace tolvi {

// Keeps all a window draws inside its rounded shape: a see-through layer over the window's
// content that takes away whatever its surfaces and scroll bars painted outside the rounded
// corners (where nothing composes the window, its corners stay square and nothing is taken).
// It takes no input and no focus, and stays the window's top child.
class WindowCornerClip final : public QWidget {
    Q_OBJECT
public:
    // Clips the window to a rounded rectangle of the radius.
    static WindowCornerClip* install(QWidget* window, qreal cornerRadius);

    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowCornerClip(QWidget* window, qreal cornerRadius);

    qreal m_cornerRadius;
};

// Gives the area's scroll bars the windows' slim style (slimScrollBarStyleSheet) with the given
// CSS margins, in the colours of the theme it is shown in, now and after every theme change.
void keepSlimScrollBars(QAbstractScrollArea* area, const QString& verticalMargin, const QString& horizontalMargin);

// A see-through scroll area, taking no focus, for a window's content or a part of it: the content
// takes the area's size, down to the least size its layout allows; where the area is smaller than
// that (a window fitted to a small screen) the content scrolls, with slim scroll bars kept clear of
// the window's rounded corners. A widget inside that takes the focus is scrolled into sight.
class FittingScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget* parent = nullptr);

    // Puts the content in the area (the one before is deleted, as QScrollArea does) and keeps it
    // see-through.
    void setContent(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitContent();
};

} // namespace tolvi
