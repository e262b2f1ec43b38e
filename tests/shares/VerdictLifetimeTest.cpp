// How long each kind of verdict, and a detail page's share, stands before it
// is asked again; a time ahead of the clock proves nothing.

#include <gtest/gtest.h>

#include "shares/VerdictLifetime.h"

namespace trevolin {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kAt = 1'700'000'000'000;

TEST(VerdictLifetimeTest, EachVerdictStandsAsLongAsItsKind) {
    const struct {
        Verdict verdict;
        std::int64_t lifetimeMs;
    } kinds[] = {
        {Verdict::Alive, 24 * kHour},     {Verdict::Reachable, 12 * kHour},
        {Verdict::Dead, 6 * kHour},       {Verdict::NeedsCode, 12 * kHour},
        {Verdict::Unknown, 30 * kMinute},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(VerdictId(kind.verdict));
        EXPECT_EQ(LifetimeOf(kind.verdict).count(), kind.lifetimeMs);
        EXPECT_TRUE(IsFreshVerdict(kind.verdict, kAt, kAt));
        EXPECT_TRUE(IsFreshVerdict(kind.verdict, kAt, kAt + kind.lifetimeMs - 1));
        EXPECT_FALSE(IsFreshVerdict(kind.verdict, kAt, kAt + kind.lifetimeMs));
        // Checked by a clock that was ahead and has since gone back.
        EXPECT_FALSE(IsFreshVerdict(kind.verdict, kAt, kAt - 1));
    }
}

TEST(VerdictLifetimeTest, AShareStandsSevenDays) {
    constexpr std::int64_t kWeek = 7 * 24 * kHour;
    EXPECT_EQ(kShareLifetime.count(), kWeek);
    EXPECT_TRUE(IsFreshShare(kAt, kAt + kWeek - 1));
    EXPECT_FALSE(IsFreshShare(kAt, kAt + kWeek));
    EXPECT_FALSE(IsFreshShare(kAt, kAt - 1));
}

}  // namespace
}  // namespace trevolin
