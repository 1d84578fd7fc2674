#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMimeData>
#include <QString>

#include <utility>

namespace tolvi {

// The MIME data of one of our writes: the formats given at once, and formats whose bytes are
// still being made on a worker thread, listed after them. Asking for one of those waits until it
// is made, so the clipboard answers a request for it on the main thread only once it is ready
// (see isPending()).
class PreparedMimeData final : public QMimeData {
    Q_OBJECT
public:
    void setPreparedData(const QString& format, QFuture<QByteArray> made);

    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;
    // The formats being made, with their bytes to come.
    const QList<std::pair<QString, QFuture<QByteArray>>>& prepared() const { return prepared_; }
    // Whether the bytes of a format are still being made.
    bool isPending(const QString& format) const;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    QList<std::pair<QString, QFuture<QByteArray>>> prepared_;
};

} // namespace tolvi
