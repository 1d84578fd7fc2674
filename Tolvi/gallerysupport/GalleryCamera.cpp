#include "Tolvi/gallerysupport/GalleryCamera.h"

#include "Tolvi/design/TolviTheme.h"
#include "Tolvi/design/WindowShape.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvi::gallery {

int alphaOutsideRoundedCorners(const QImage& picture, qreal cornerRadius)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const qreal radius = cornerRadius * image.devicePixelRatio();
    const int side = int(std::ceil(radius));
    int most = 0;
    for (int y = 0; y < std::min(side, image.height()); ++y) {
        for (int x = 0; x < std::min(side, image.width()); ++x) {
            // How far the pixel's centre lies outside the corner's arc.
            const qreal beyond = std::hypot(radius - (x + 0.5), radius - (y + 0.5)) - radius;
            if (beyond <= 1.0)
                continue;
            for (const QPoint pixel : {QPoint(x, y), QPoint(image.width() - 1 - x, y), QPoint(x, image.height() - 1 - y),
                                       QPoint(image.width() - 1 - x, image.height() - 1 - y)})
                most = std::max(most, qAlpha(image.pixel(pixel)));
        }
    }
    return most;
}

GalleryCamera::GalleryCamera(QDir folder, QString program, QString prefix)
    : m_folder(std::move(folder))
    , m_program(std::move(program))
    , m_prefix(std::move(prefix))
{
}

void GalleryCamera::fail(const QString& what)
{
    QTextStream(stderr) << m_program << ": " << what << "\n";
    m_failed = true;
}

QString GalleryCamera::pathFor(const QString& state) const
{
    QStringList parts;
    if (!m_prefix.isEmpty())
        parts.append(m_prefix);
    parts.append(state);
    if (!m_theme.isEmpty())
        parts.append(m_theme);
    return m_folder.filePath(parts.join(QLatin1Char('-')) + QStringLiteral(".png"));
}

bool GalleryCamera::save(const QImage& picture, const QString& state)
{
    const QString path = pathFor(state);
    if (picture.isNull() || !picture.save(path, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

bool GalleryCamera::save(const QPixmap& picture, const QString& state)
{
    return save(picture.toImage(), state);
}

bool GalleryCamera::saveWindow(QWidget* window, const QString& state)
{
    const QImage picture = window->grab().toImage();
    if (!save(picture, state))
        return false;
    const auto* clip = window->findChild<WindowCornerClip*>(QString(), Qt::FindDirectChildrenOnly);
    if (clip && DesignContext::of(window).translucencyAvailable) {
        if (const int alpha = alphaOutsideRoundedCorners(picture, clip->cornerRadius())) {
            fail(QStringLiteral("\"%1\" draws outside its rounded corners (alpha %2)").arg(state).arg(alpha));
            return false;
        }
    }
    return true;
}

void GalleryCamera::saveScreenArea(QWidget* window, QWidget* dialog, const QString& state)
{
    QScreen* screen = window->screen();
    if (!screen) {
        fail(QStringLiteral("no screen to capture \"%1\" from").arg(state));
        return;
    }
    const QRect area = window->frameGeometry()
                           .united(dialog ? dialog->frameGeometry() : QRect())
                           .adjusted(-24, -24, 24, 24)
                           .intersected(screen->geometry());
    save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()), state);
}

} // namespace tolvi::gallery
