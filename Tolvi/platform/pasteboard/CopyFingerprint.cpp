#include "Tolvi/platform/pasteboard/CopyFingerprint.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tolvi {

namespace {

const QByteArray& runKey()
{
    static const QByteArray key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    return key;
}

} // namespace

QByteArray CopyFingerprint::digest(const QString& type, const QByteArray& bytes)
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, runKey());
    // The type and the bytes kept apart: no two pairs give the same input.
    code.addData(type.toUtf8());
    code.addData("\0", 1);
    code.addData(bytes);
    return code.result();
}

bool CopyFingerprint::sharesAnyWith(const CopyFingerprint& other) const
{
    for (const QByteArray& digest : digests) {
        if (other.digests.contains(digest))
            return true;
    }
    return false;
}

void CopyFingerprint::merge(const CopyFingerprint& other)
{
    for (const QByteArray& digest : other.digests) {
        if (!digests.contains(digest))
            digests.append(digest);
    }
}

} // namespace tolvi
