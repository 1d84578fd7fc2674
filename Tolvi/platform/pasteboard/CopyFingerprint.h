#pragma once

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvi {

// What tells whether a copy that comes back is one seen before: a digest of each representation
// that tells copies apart (the plain text, each image type read, the file references), keyed with
// a secret drawn at random when the program starts. The key never leaves memory, so a digest
// means nothing outside this run and cannot be checked against a guess by anyone who sees it;
// digests are kept in memory only, never stored and never logged.
//
// Two copies are known to be the same when they share one digest: a program that keeps or puts
// back a copy may keep only some of its representations, but never changes the bytes of one.
struct CopyFingerprint {
    QList<QByteArray> digests;

    // The digest of one representation.
    static QByteArray digest(const QString& type, const QByteArray& bytes);

    // Of what a pasteboard (or a view of one selection) offers now. Nothing when its types could
    // not be read or none of those representations could be; an empty clipboard has no digests.
    template <typename Board> static std::optional<CopyFingerprint> of(Board& board);

    bool sharesAnyWith(const CopyFingerprint& other) const;
    // Takes in the digests of the same copy seen again (with other representations, maybe).
    void merge(const CopyFingerprint& other);
};

template <typename Board> std::optional<CopyFingerprint> CopyFingerprint::of(Board& board)
{
    namespace T = PasteboardTypes;
    const std::optional<QStringList> types = board.types();
    if (!types)
        return std::nullopt;
    if (types->isEmpty())
        return CopyFingerprint{};
    CopyFingerprint fingerprint;
    for (const QString& type : {T::plainText, T::png, T::tiff, T::jpeg, T::gif, T::webp, T::heic, T::heif}) {
        if (!types->contains(type))
            continue;
        if (const std::optional<QByteArray> bytes = board.data(type))
            fingerprint.digests.append(digest(type, *bytes));
    }
    QByteArray references;
    const int count = board.itemCount();
    for (int i = 0; i < count; ++i) {
        if (const std::optional<QByteArray> reference = board.itemData(i, T::fileURL))
            references += *reference + '\n';
    }
    if (!references.isEmpty())
        fingerprint.digests.append(digest(T::fileURL, references));
    if (fingerprint.digests.isEmpty())
        return std::nullopt;
    return fingerprint;
}

} // namespace tolvi
