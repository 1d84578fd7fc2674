#pragma once

#include "TolviCore/model/ClipboardImage.h"

#include <memory>
#include <optional>

namespace tolvi::testing {

// An image whose bytes were kept in a file that has changed since: nothing can be had of them any
// more (its bytes decode to nothing, and it cannot be written out).
inline ClipboardImage vanishedImage(qint64 byteCount, std::optional<qint64> pixelWidth = std::nullopt,
                                    std::optional<qint64> pixelHeight = std::nullopt)
{
    class Vanished final : public StoredImageBytes {
    public:
        std::optional<QByteArray> decode() const override { return std::nullopt; }
        bool intact() const override { return false; }
        bool writeBase64(const std::function<void(std::string_view)>&) const override { return false; }
    };
    return ClipboardImage(std::make_shared<Vanished>(), byteCount, 0, QStringLiteral("public.png"), pixelWidth,
                          pixelHeight);
}

} // namespace tolvi::testing
