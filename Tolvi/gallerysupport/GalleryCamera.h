#pragma once

#include <QDir>
#include <QString>

class QImage;
class QPixmap;
class QWidget;

namespace tolvi::gallery {

// The most opaque pixel a picture of a window has outside the rounded rectangle of the radius
// (in the picture's logical pixels) that fills it, apart from the pixel its smoothed edge may
// reach into; 0 where the corners are clear.
int alphaOutsideRoundedCorners(const QImage& picture, qreal cornerRadius);

// Where a screenshot program puts its pictures, and what went wrong on the way. A picture of a
// state is <prefix>-<state>-<theme>.png in the output folder (<state>-<theme>.png without a
// prefix); trouble goes to the error stream as "<program>: <what>" and makes the program fail.
class GalleryCamera {
public:
    GalleryCamera(QDir folder, QString program, QString prefix = QString());

    void setTheme(const QString& theme) { m_theme = theme; }
    const QString& theme() const { return m_theme; }

    bool failed() const { return m_failed; }
    void fail(const QString& what);

    // The file a state's picture goes to in the current theme.
    QString pathFor(const QString& state) const;

    // Writes the picture of a state and names the file on the output stream; a null picture or
    // one that cannot be written is a failure.
    bool save(const QImage& picture, const QString& state);
    bool save(const QPixmap& picture, const QString& state);

    // Saves the picture of a window as it draws itself. A window clipped to a rounded shape
    // (WindowCornerClip) must leave everything outside its rounded corners clear: a picture that
    // does not is a failure.
    bool saveWindow(QWidget* window, const QString& state);

    // Saves the screen area that holds the window and its dialog (or popup; none: null), with a
    // margin, as the compositor shows it now.
    void saveScreenArea(QWidget* window, QWidget* dialog, const QString& state);

private:
    QDir m_folder;
    QString m_program;
    QString m_prefix;
    QString m_theme;
    bool m_failed = false;
};

} // namespace tolvi::gallery
