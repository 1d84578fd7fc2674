#pragma once

#include "Tolvi/platform/pasteboard/CopyFingerprint.h"
#include "Tolvi/platform/pasteboard/Pasteboard.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvi {

// What a copy offers, as far as readers of a pasteboard may ask for it, read in one go when the
// copy is made (on a thread of the pasteboard's own, so that no reader ever waits for another
// program): the offered targets (X11 selection targets or MIME types) and the bytes of the first
// target of each kind that gave any: plain text, RTF, HTML, file lists and an image.
struct OfferedContents {
    // The longest a copy may take to be read, however steadily it arrives.
    static constexpr std::chrono::milliseconds wholeReadTime{10000};

    // Nothing when the owner did not list them.
    std::optional<QStringList> targets;
    // The targets read, by name, with their bytes.
    QHash<QString, QByteArray> data;
    // The first kind that could not be read at all, and why.
    std::optional<Pasteboard::ReadIssue> issue;
    // What tells this copy from others when it comes back (see CopyFingerprint); of a copy
    // marked not to be read too, whose bytes are read for it alone and let go at once.
    std::optional<CopyFingerprint> fingerprint;

    // What asking the owner for one target gave.
    struct Answer {
        std::optional<QByteArray> bytes;
        // Why there are no bytes; nothing when the read was interrupted (a newer copy, or the
        // pasteboard going away), which ends the whole read.
        std::optional<Pasteboard::ReadIssue> issue;
    };
    using ReadTarget = std::function<Answer(const QString& target, qint64 maximumBytes)>;

    // Reads the listed targets through `read`, most preferred first, unless the listed types
    // carry a mark that forbids reading (`mayRead`, given type identifiers): of such a copy only
    // the fingerprint is kept. An owner that stops answering is asked nothing more. False when a
    // read was interrupted.
    bool read(const ReadTarget& read, const std::function<bool(const QStringList&)>& mayRead);

    // The bytes of a listed target that was read.
    std::optional<QByteArray> target(const QString& name) const;
    // The type identifiers a list of targets stands for, before its file references are known.
    static QStringList identifiersOf(const QStringList& targets);

private:
    // Reads the representations, whatever marks the copy carries.
    bool readAll(const ReadTarget& read);
    std::optional<CopyFingerprint> fingerprintOfData() const;
};

} // namespace tolvi
