// What tells a copy coming back after its program quit from a new copy.
#include "Tolvi/platform/pasteboard/OfferedContents.h"
#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/ReturningCopies.h"

#include <gtest/gtest.h>

using namespace tolvi;
using Origin = Pasteboard::ChangeOrigin;
namespace T = tolvi::PasteboardTypes;

namespace {

CopyFingerprint fingerprintOf(const QList<std::pair<QString, QByteArray>>& representations)
{
    CopyFingerprint fingerprint;
    for (const auto& [type, bytes] : representations)
        fingerprint.digests.append(CopyFingerprint::digest(type, bytes));
    return fingerprint;
}

ReturningCopies::Change copyOf(const QByteArray& text, bool fromKeeper = false, bool madeInFront = false)
{
    return {false, fromKeeper, fingerprintOf({{T::plainText, text}}), madeInFront};
}

const ReturningCopies::Change emptied{true, false, CopyFingerprint{}};

// What a copy offering these targets gives its reader.
OfferedContents read(const QList<std::pair<QString, QByteArray>>& targets)
{
    OfferedContents contents;
    contents.targets = QStringList();
    for (const auto& target : targets)
        contents.targets->append(target.first);
    contents.read(
        [&](const QString& name, qint64) -> OfferedContents::Answer {
            for (const auto& [target, bytes] : targets) {
                if (target == name)
                    return {bytes, std::nullopt};
            }
            return {std::nullopt, Pasteboard::ReadIssue::refused};
        },
        {});
    return contents;
}

} // namespace

TEST(ReturningCopiesTest, OnlyTheSameCopyBackFromAKeeperOrARefillIsNoNewCopy)
{
    ReturningCopies returning(std::chrono::milliseconds(200));
    EXPECT_EQ(returning.take(copyOf("a")), Origin::copy);
    // Copied again by the user, in any program but the keeper: a copy.
    EXPECT_EQ(returning.take(copyOf("a")), Origin::copy);
    EXPECT_EQ(returning.take(copyOf("a", true)), Origin::keeperTakeover);
    // The keeper's own copy of something else is a copy.
    EXPECT_EQ(returning.take(copyOf("b", true)), Origin::copy);

    EXPECT_EQ(returning.take(emptied), Origin::copy);
    EXPECT_EQ(returning.take(copyOf("b")), Origin::refill);
    // Other contents right after the clipboard emptied are a copy.
    EXPECT_EQ(returning.take(emptied), Origin::copy);
    EXPECT_EQ(returning.take(copyOf("c")), Origin::copy);
    // Made by the program in front, the same contents are the user's copy however soon they come,
    // unless that program is the keeper.
    returning.take(emptied);
    EXPECT_EQ(returning.take(copyOf("c", false, true)), Origin::copy);
    EXPECT_EQ(returning.take(copyOf("c", true, true)), Origin::keeperTakeover);
    // The same contents once the moment a refill comes in has passed (here: at once) are told apart.
    ReturningCopies late(std::chrono::milliseconds(-1));
    late.take(copyOf("c"));
    late.take(emptied);
    EXPECT_EQ(late.take(copyOf("c")), Origin::sameAfterEmptied);
    late.take(emptied);
    EXPECT_EQ(late.take(copyOf("c", false, true)), Origin::copy);
    // Only as the first copy after the clipboard emptied.
    EXPECT_EQ(late.take(copyOf("c")), Origin::copy);

    // Nothing before a write of ours comes back.
    returning.take(copyOf("d"));
    returning.forget();
    EXPECT_EQ(returning.take(copyOf("d", true)), Origin::copy);
}

// A copy whose contents could not be compared is never taken for the one before: a different
// copy made right after a secret one left the clipboard is a copy. Only a keeper's claim is taken
// for the copy it keeps unless its contents are known to differ.
TEST(ReturningCopiesTest, WhatIsNotKnownToBeTheSameIsACopy)
{
    ReturningCopies returning;
    const OfferedContents secret =
        read({{QStringLiteral("UTF8_STRING"), "hunter2"}, {T::passwordManagerHint, "secret"}});
    EXPECT_TRUE(secret.data.isEmpty());
    ASSERT_TRUE(secret.fingerprint.has_value());
    returning.take({false, false, secret.fingerprint});
    returning.take(emptied);
    EXPECT_EQ(returning.take(copyOf("another text")), Origin::copy);

    // The secret brought back without its mark, by a refill or a keeper, is known by its contents.
    returning.take({false, false, secret.fingerprint});
    returning.take(emptied);
    const OfferedContents unmarked = read({{QStringLiteral("text/plain;charset=utf-8"), "hunter2"}});
    EXPECT_EQ(returning.take({false, false, unmarked.fingerprint}), Origin::refill);
    returning.take({false, false, secret.fingerprint});
    EXPECT_EQ(returning.take({false, true, unmarked.fingerprint}), Origin::keeperTakeover);

    // Unread contents before the clipboard emptied make nothing after it a refill.
    returning.take({false, false, std::nullopt});
    returning.take(emptied);
    EXPECT_EQ(returning.take(copyOf("a copy")), Origin::copy);
    // A keeper that kept only some of a copy's representations keeps that copy; one whose
    // contents cannot be read keeps the copy it took over.
    returning.take({false, false, fingerprintOf({{T::plainText, "caption"}, {T::png, "png bytes"}})});
    EXPECT_EQ(returning.take({false, true, fingerprintOf({{T::png, "png bytes"}})}), Origin::keeperTakeover);
    EXPECT_EQ(returning.take({false, true, std::nullopt}), Origin::keeperTakeover);
    EXPECT_EQ(returning.take({false, true, fingerprintOf({{T::png, "other png bytes"}})}), Origin::copy);
}
