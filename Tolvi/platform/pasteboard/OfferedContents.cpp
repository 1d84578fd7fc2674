#include "Tolvi/platform/pasteboard/OfferedContents.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/SelectionTargetView.h"

namespace tolvi {

namespace {

const QString uriListTarget = QStringLiteral("text/uri-list");
// A list of 100 references of 8,192 bytes each, with line ends, fits well below this.
constexpr qint64 maximumUriListBytes = 2 * 1024 * 1024;
// Kept rich text is at most 1,000,000 bytes: a longer one is never kept, so never read whole.
constexpr qint64 maximumRichTextBytes = 1'000'000;
constexpr qint64 maximumDataBytes = 64 * 1024 * 1024;

} // namespace

QStringList OfferedContents::identifiersOf(const QStringList& targets)
{
    QStringList identifiers;
    for (const QString& name : targets) {
        std::optional<QString> identifier = PasteboardTypes::typeIdentifierForTarget(name);
        if (name == uriListTarget || name == PasteboardTypes::gnomeCopiedFilesTarget)
            identifier = PasteboardTypes::fileURL;
        if (identifier && !identifiers.contains(*identifier))
            identifiers.append(*identifier);
    }
    return identifiers;
}

bool OfferedContents::read(const ReadTarget& read, const std::function<bool(const QStringList&)>& mayRead)
{
    if (!targets)
        return true;
    const QStringList identifiers = identifiersOf(*targets);
    if (mayRead ? !mayRead(identifiers) : identifiers.contains(PasteboardTypes::passwordManagerHint)) {
        // Passed over, but known again if another program brings it back without its mark: read
        // into a scratch copy for the fingerprint alone, whose bytes are wiped before they go.
        OfferedContents scratch;
        scratch.targets = targets;
        const bool complete = scratch.readAll(read);
        fingerprint = scratch.fingerprintOfData();
        for (QByteArray& bytes : scratch.data)
            bytes.fill('\0');
        return complete;
    }
    const bool complete = readAll(read);
    fingerprint = fingerprintOfData();
    return complete;
}

std::optional<CopyFingerprint> OfferedContents::fingerprintOfData() const
{
    const auto readData = [this](const QString& name) { return target(name); };
    SelectionTargetView view{[this] { return targets; }, readData,
                             [readData] { return SelectionTargetView::offeredFileUris(readData); }};
    return CopyFingerprint::of(view);
}

bool OfferedContents::readAll(const ReadTarget& read)
{
    bool interrupted = false;
    bool unanswered = false;
    // Reads the first listed target of the list that gives bytes (non-empty ones only when
    // asked); none giving any makes the first failure the copy's issue.
    const auto readFirst = [&](const QStringList& candidates, qint64 limit, bool nonEmpty) {
        std::optional<Pasteboard::ReadIssue> firstIssue;
        for (const QString& name : candidates) {
            if (interrupted || unanswered)
                break;
            if (!targets->contains(name))
                continue;
            const Answer answer = read(name, limit);
            if (answer.bytes)
                data.insert(name, *answer.bytes);
            if (answer.bytes && (!nonEmpty || !answer.bytes->isEmpty()))
                return;
            if (!answer.bytes && !answer.issue)
                interrupted = true;
            if (answer.issue && !firstIssue)
                firstIssue = answer.issue;
            unanswered = answer.issue == Pasteboard::ReadIssue::noAnswer ||
                         answer.issue == Pasteboard::ReadIssue::abandoned;
        }
        if (firstIssue && !issue && !interrupted)
            issue = firstIssue;
    };
    namespace T = PasteboardTypes;
    readFirst(T::targetsForTypeIdentifier(T::plainText), maximumDataBytes, false);
    readFirst(T::targetsForTypeIdentifier(T::rtf), maximumRichTextBytes, false);
    readFirst(T::targetsForTypeIdentifier(T::html), maximumRichTextBytes, false);
    readFirst({uriListTarget}, maximumUriListBytes, false);
    readFirst({T::gnomeCopiedFilesTarget}, maximumUriListBytes, false);
    QStringList imageTargets;
    for (const QString& identifier : {T::png, T::tiff, T::jpeg, T::gif, T::heic, T::heif, T::webp})
        imageTargets += T::targetsForTypeIdentifier(identifier);
    readFirst(imageTargets, maximumDataBytes, true);
    return !interrupted;
}

std::optional<QByteArray> OfferedContents::target(const QString& name) const
{
    if (!targets || !targets->contains(name))
        return std::nullopt;
    const auto found = data.constFind(name);
    if (found == data.constEnd())
        return std::nullopt;
    return found.value();
}

} // namespace tolvi
