// What tells a copy coming back after its program quit from a new copy of the same contents.
#include "Tolvi/platform/pasteboard/ReturningCopies.h"

#include <gtest/gtest.h>

using namespace tolvi;
using Origin = Pasteboard::ChangeOrigin;

namespace {

ReturningCopies::Change copyOf(const QByteArray& text, bool fromKeeper = false)
{
    return {false, fromKeeper, PasteboardContentKey{QStringLiteral("public.utf8-plain-text"), text}};
}

const ReturningCopies::Change emptied{true, false, PasteboardContentKey{}};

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
    // So are the same contents once the moment a refill comes in has passed (here: at once).
    ReturningCopies late(std::chrono::milliseconds(-1));
    late.take(copyOf("c"));
    late.take(emptied);
    EXPECT_EQ(late.take(copyOf("c")), Origin::copy);

    // A copy that was never read (marked secret) comes back from the keeper unread too.
    EXPECT_EQ(returning.take({false, false, std::nullopt}), Origin::copy);
    EXPECT_EQ(returning.take(copyOf("the secret", true)), Origin::keeperTakeover);
    // Nothing before a write of ours comes back.
    returning.forget();
    EXPECT_EQ(returning.take(copyOf("the secret", true)), Origin::copy);
}
