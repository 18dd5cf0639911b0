/*
 * Checks a time value kept in seconds: comparison, arithmetic, conversion to milliseconds, text
 * forms and use as a Qt meta type. Most tests walk a table of inputs and expected results, so a
 * new edge case is usually one more row. The expected values pin down binary rounding effects too,
 * and changing a formula can break them even where the new result looks neater.
 */
#include "utility/CBaseTime.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

// A gap of 0.000009 s still counts as equal, one of 0.00001 s does not. Less and greater exclude
// that band, so exactly one of the three holds in each row.
TEST(CBaseTime, ToleranceGovernsAllComparisons)
{
    struct Case
    {
        double a;
        double b;
        bool equal;
        bool less;
        bool greater;
    };
    const Case cases[] = {
        {1.0, 1.000009, true, false, false}, {1.0, 1.000005, true, false, false}, {1.000005, 1.0, true, false, false},
        {1.0, 1.00001, false, true, false},  {1.00001, 1.0, false, false, true},  {-2.0, 3.0, false, true, false},
    };
    for (const Case& c : cases) {
        const CBaseTime a(c.a), b(c.b);
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a < b, c.less);
        EXPECT_EQ(a > b, c.greater);
        // The tolerance widens this operator: 1.000005 <= 1.0 is true because the two count as
        // equal.
        EXPECT_EQ(a <= b, c.less || c.equal);
        EXPECT_EQ(a >= b, c.greater || c.equal);
        // The seconds forms answer the same.
        EXPECT_EQ(a == c.b, c.equal);
        EXPECT_EQ(a < c.b, c.less);
        EXPECT_EQ(a > c.b, c.greater);
        EXPECT_EQ(a <= c.b, c.less || c.equal);
        EXPECT_EQ(a >= c.b, c.greater || c.equal);
    }
}

TEST(CBaseTime, Arithmetic)
{
    CBaseTime t(10.0);
    EXPECT_DOUBLE_EQ((t + 1.5).ToSeconds(), 11.5);
    // Negative times are kept, not clamped to zero.
    EXPECT_DOUBLE_EQ((t - CBaseTime(12.0)).ToSeconds(), -2.0);
    t += CBaseTime(0.25);
    t -= 5.0;
    EXPECT_DOUBLE_EQ(t.ToSeconds(), 5.25);
    // Self-assignment must leave the value as it was.
    t = t;
    EXPECT_DOUBLE_EQ(t.ToSeconds(), 5.25);
    t = 3.0;
    EXPECT_DOUBLE_EQ(t.ToSeconds(), 3.0);
}

// Digits below a millisecond are dropped towards zero: 1.9999 s gives 1999. Limits have to be
// tested before the cast, since converting an out-of-range double or NaN to int is undefined in
// C++. NaN becomes 0.
TEST(CBaseTime, ToMillisecondTruncatesAndClamps)
{
    const struct
    {
        double seconds;
        int ms;
    } cases[] = {
        {0.0015, 1},    {1.9999, 1999},  {-1.5, -1500},       {2147483.647, 2147483647},
        {1e9, INT_MAX}, {-1e9, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
        {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBaseTime(c.seconds).ToMillisecond(), c.ms) << c.seconds;
}

// Pictures' times at 30000/1001 and 60000/1001 (1534.867 ms, the half at
// 500.5 ms held as 500.4999... ms) name their own millisecond.
TEST(CBaseTime, ToNearestMillisecondRoundsHalvesAwayAndClamps)
{
    // Picture 100 at 30000/1001 lies at 3336.67 ms and gives 3337, where truncation would give
    // 3336. Negative halves move away from zero as well: -1500.5 ms becomes -1501.
    const struct
    {
        double seconds;
        int ms;
    } cases[] = {
        {46 * 1001 / 30000.0, 1535},
        {100 * 1001 / 30000.0, 3337},
        {15 * 1001 / 30000.0, 501},
        {10 * 1001 / 60000.0, 167},
        {8.04, 8040},
        {0.0014, 1},
        {-1.5005, -1501},
        {1e9, INT_MAX},
        {-1e9, INT_MIN},
        {INFINITY, INT_MAX},
        {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBaseTime(c.seconds).ToNearestMillisecond(), c.ms) << c.seconds;
}

TEST(CBaseTime, TextForms)
{
    // 3725.5 is 3600 + 120 + 5.5. Milliseconds are cut, not rounded: the fraction of 2.3 is held
    // slightly below 0.3 and prints 299. Hours may take more than two digits, and a negative time
    // carries the sign in each part that is not zero.
    const struct
    {
        double seconds;
        const char* hms;
        const char* dotMs;
        const char* colonMs;
    } cases[] = {
        {3725.5, "01:02:05", "01:02:05.500", "01:02:05:500"},
        {2.3, "00:00:02", "00:00:02.299", "00:00:02:299"},
        {1.001, "00:00:01", "00:00:01.000", "00:00:01:000"},
        {360000.0, "100:00:00", "100:00:00.000", "100:00:00:000"},
        {-61.5, "00:-1:-1", "00:-1:-1.-500", "00:-1:-1:-500"},
    };
    for (const auto& c : cases) {
        const CBaseTime t(c.seconds);
        EXPECT_EQ(CBaseTimeFormat::BaseTimeToStrHH_MM_SS(t), c.hms);
        EXPECT_EQ(CBaseTimeFormat::BaseTimeToStrHH_MM_SS_MS(t, false), c.dotMs);
        EXPECT_EQ(CBaseTimeFormat::BaseTimeToStrHH_MM_SS_MS(t, true), c.colonMs);
    }
    // Short texts are filled with blanks on the right up to eight characters; "3725.500" has
    // exactly eight and gets none.
    EXPECT_EQ(CBaseTimeFormat::BaseTimeToStrSecond(CBaseTime(1.5)), "1.500   ");
    EXPECT_EQ(CBaseTimeFormat::BaseTimeToStrSecond(CBaseTime(3725.5)), "3725.500");
    // A huge time prints all its digits, not a text cut short.
    const std::string huge = CBaseTimeFormat::BaseTimeToStrSecond(CBaseTime(1e300));
    // 1e300 has 301 digits before the point, and ".000" adds four.
    EXPECT_EQ(huge.size(), 305u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_EQ(huge.substr(huge.size() - 4), ".000");
}

TEST(CBaseTime, TravelsInQueuedSignals)
{
    // Looked up by name before fromValue() is used, since that call can register the type itself.
    // Queued connections need a registered type to copy their arguments.
    EXPECT_NE(QMetaType::type("CBaseTime"), static_cast<int>(QMetaType::UnknownType));
    const QVariant v = QVariant::fromValue(CBaseTime(4.0));
    EXPECT_TRUE(v.value<CBaseTime>() == 4.0);
}
