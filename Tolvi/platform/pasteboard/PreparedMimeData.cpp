#include "Tolvi/platform/pasteboard/PreparedMimeData.h"

#include "Tolvi/platform/pasteboard/Pasteboard.h"

namespace tolvi {

void PreparedMimeData::setPreparedData(const QString& format, QFuture<QByteArray> made)
{
    prepared_.append({format, std::move(made)});
}

QStringList PreparedMimeData::formats() const
{
    QStringList result = QMimeData::formats();
    for (const auto& entry : prepared_) {
        if (!result.contains(entry.first))
            result.append(entry.first);
    }
    return result;
}

bool PreparedMimeData::hasFormat(const QString& format) const
{
    return formats().contains(format);
}

bool PreparedMimeData::isPending(const QString& format) const
{
    for (const auto& entry : prepared_) {
        if (entry.first == format)
            return !entry.second.isFinished();
    }
    return false;
}

QVariant PreparedMimeData::retrieveData(const QString& format, QMetaType type) const
{
    for (const auto& entry : prepared_) {
        if (entry.first == format) {
            const QByteArray bytes = RepresentationBytes(entry.second).bytes();
            // Nothing to give when it could not be made: the requestor is refused.
            return bytes.isEmpty() ? QVariant() : QVariant(bytes);
        }
    }
    return QMimeData::retrieveData(format, type);
}

} // namespace tolvi
