#pragma once

#include <QByteArray>
#include <QFuture>

#include <optional>
#include <utility>

namespace tolvi {

// The bytes of one representation to offer: given when it is written, or still being made on a
// worker thread (a form that takes long to make, offered at once and served once it is ready).
class RepresentationBytes {
public:
    RepresentationBytes(QByteArray bytes = {}) : bytes_(std::move(bytes)) {}
    explicit RepresentationBytes(QFuture<QByteArray> made) : made_(std::move(made)) {}

    bool isReady() const { return !made_ || made_->isFinished(); }
    // The bytes; waits for bytes still being made. Empty when they could not be made.
    QByteArray bytes() const
    {
        if (!made_)
            return bytes_;
        QFuture<QByteArray> made = *made_;
        made.waitForFinished();
        return made.resultCount() > 0 ? made.result() : QByteArray();
    }
    // Bytes being made, or made on a worker thread.
    const std::optional<QFuture<QByteArray>>& made() const { return made_; }

    friend bool operator==(const RepresentationBytes& a, const RepresentationBytes& b)
    {
        return a.bytes() == b.bytes();
    }

private:
    QByteArray bytes_;
    std::optional<QFuture<QByteArray>> made_;
};

} // namespace tolvi
