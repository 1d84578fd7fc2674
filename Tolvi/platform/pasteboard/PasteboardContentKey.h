#pragma once

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvi {

// What tells two offers of one copy apart from two copies: the first representation of plain
// text, an image or file references, with its bytes. An empty clipboard has a key of its own
// (no type, no bytes).
struct PasteboardContentKey {
    QString type;
    QByteArray bytes;
    friend bool operator==(const PasteboardContentKey&, const PasteboardContentKey&) = default;

    // The key of what a pasteboard (or a view of one selection) offers now; nothing for a copy
    // that offers none of those representations or could not be read.
    template <typename Board> static std::optional<PasteboardContentKey> of(Board& board);
};

template <typename Board> std::optional<PasteboardContentKey> PasteboardContentKey::of(Board& board)
{
    namespace T = PasteboardTypes;
    const std::optional<QStringList> types = board.types();
    if (!types)
        return std::nullopt;
    if (types->isEmpty())
        return PasteboardContentKey{};
    for (const QString& type : {T::plainText, T::png, T::tiff, T::jpeg, T::gif, T::webp, T::heic, T::heif}) {
        if (!types->contains(type))
            continue;
        const std::optional<QByteArray> bytes = board.data(type);
        if (!bytes)
            return std::nullopt;
        return PasteboardContentKey{type, *bytes};
    }
    QByteArray references;
    const int count = board.itemCount();
    for (int i = 0; i < count; ++i) {
        if (const std::optional<QByteArray> reference = board.itemData(i, T::fileURL))
            references += *reference + '\n';
    }
    if (references.isEmpty())
        return std::nullopt;
    return PasteboardContentKey{T::fileURL, references};
}

} // namespace tolvi
