/*
 * Checks calendar conversion, the manual clock, formatting and the choice of the current clock
 * against literal results. Unix milliseconds become time points, then DateTime fields, then text
 * or a time point again. The manual clock tests build their own ManualClock, so real time cannot
 * sway them; the last test changes the shared current clock and has to put the default back.
 */
#include "engine/time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point FromUnixMs(long long ms) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(milliseconds(ms)));
}

// The last two fields of expected are the weekday, with Sunday as 0, and the day of the year,
// counted from 1: 2000-02-29 is a Tuesday (2) and day 31 + 29 = 60.
struct CalendarCase {
    long long unixMs;
    DateTime expected;
};

TEST(ClockCalendar, BreaksDownUtcAndRoundTrips) {
    const CalendarCase cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 4, 1}},
        {951'827'696'789LL, {2000, 2, 29, 12, 34, 56, 789, 2, 60}},      // leap day
        {1'735'689'599'999LL, {2024, 12, 31, 23, 59, 59, 999, 2, 366}},  // last of a leap year
        {-500, {1969, 12, 31, 23, 59, 59, 500, 3, 365}},                 // before the epoch
        {4'107'542'400'000LL, {2100, 3, 1, 0, 0, 0, 0, 1, 60}},          // 2100 is not leap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unixMs);
        // A negative count has to round down, not toward zero: -500 ms is 23:59:59.500 on the day
        // before the epoch.
        const DateTime dt = UtcDateTime(FromUnixMs(c.unixMs));
        EXPECT_EQ(dt, c.expected);
        EXPECT_EQ(ToTimePoint(dt), FromUnixMs(c.unixMs));
    }
}

TEST(ClockCalendar, ToTimePointNormalisesOverflowingMonths) {
    // A month or day out of range carries into its neighbour: month 13 is the next January, month
    // 0 the December before, and day 0 of March the last day of February.
    EXPECT_EQ(ToTimePoint(DateTime{2023, 13, 1}), ToTimePoint(DateTime{2024, 1, 1}));
    EXPECT_EQ(ToTimePoint(DateTime{2024, 0, 1}), ToTimePoint(DateTime{2023, 12, 1}));
    EXPECT_EQ(ToTimePoint(DateTime{2024, 3, 0}), ToTimePoint(DateTime{2024, 2, 29}));
}

TEST(ClockManual, AdvanceMovesMonotonicAndWallTimeTogether) {
    ManualClock clock;
    const auto start = clock.UtcNow();
    EXPECT_EQ(UtcDateTime(start), (DateTime{2024, 1, 1, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(clock.MonotonicSeconds(), 0.0);

    clock.Advance(1.5);
    clock.Advance(-10.0);  // ignored: monotonic time never goes back
    EXPECT_DOUBLE_EQ(clock.MonotonicSeconds(), 1.5);
    EXPECT_EQ(clock.UtcNow() - start, milliseconds(1500));

    // Moving the wall clock leaves monotonic time alone.
    clock.SetUtc(start - std::chrono::hours(24));
    EXPECT_DOUBLE_EQ(clock.MonotonicSeconds(), 1.5);
    EXPECT_EQ(UtcDateTime(clock).year, 2023);
}

TEST(ClockManual, LocalNowAppliesTheOffsetAcrossDayAndYearBoundaries) {
    struct Case {
        DateTime utc;
        int offset;
        DateTime local;
    };
    // 20:00 plus 480 minutes is 28:00, so 04:00 the next day; 02:00 minus 300 minutes is 21:00 on
    // the last day of 2023. Weekday and day of the year move along.
    const Case cases[] = {
        {{2024, 1, 1, 20, 0, 0}, 480, {2024, 1, 2, 4, 0, 0, 0, 2, 2}},
        {{2024, 1, 1, 2, 0, 0}, -300, {2023, 12, 31, 21, 0, 0, 0, 0, 365}},
        {{2024, 6, 15, 12, 0, 0}, 330, {2024, 6, 15, 17, 30, 0, 0, 6, 167}},
    };
    for (const auto& c : cases) {
        ManualClock clock(ToTimePoint(c.utc));
        clock.SetUtcOffsetMinutes(c.offset);
        EXPECT_EQ(LocalNow(clock), c.local) << c.offset;
        EXPECT_EQ(UtcDateTime(clock).hour, c.utc.hour);
    }
}

TEST(ClockFormat, Directives) {
    const DateTime dt = UtcDateTime(FromUnixMs(951'827'696'789LL));  // Tue 2000-02-29 12:34:56.789
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // An unknown directive and a lone % at the end come out as they stand.
    const Case cases[] = {
        {"%Y-%m-%dT%H:%M:%S.%f", "2000-02-29T12:34:56.789"},
        {"%F %T", "2000-02-29 12:34:56"},
        {"%a %A %b %B", "Tue Tuesday Feb February"},
        {"%I %p %j %u %w %y", "12 PM 060 2 2 00"},
        {"%D %R", "02/29/00 12:34"},
        {"100%% %Q", "100% %Q"},
        {"tail %", "tail %"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(dt, c.pattern), c.expected) << c.pattern;

    // Hour 0 prints as 12 AM, %e pads with a space and %f pads to three digits.
    const DateTime early{2024, 1, 5, 0, 7, 3, 4, 5, 5};
    EXPECT_EQ(FormatDateTime(early, "%I:%M %p|%e|%f"), "12:07 AM| 5|004");
}

TEST(ClockCurrent, InstalledClockWinsAndUninstallFallsBack) {
    ManualClock manual;
    Clock::Install(&manual);
    EXPECT_EQ(&Clock::Current(), &manual);
    // The installed clock is a local passed by address, so it must be uninstalled before it goes
    // out of scope.
    Clock::Install(nullptr);
    Clock& fallback = Clock::Current();
    EXPECT_NE(&fallback, &manual);
    EXPECT_NE(dynamic_cast<SystemClock*>(&fallback), nullptr);

    const double a = fallback.MonotonicSeconds();
    EXPECT_GE(fallback.MonotonicSeconds(), a);
    EXPECT_FALSE(fallback.TimeZoneId().empty());
    EXPECT_GE(fallback.UtcOffsetMinutes(), -12 * 60);
    EXPECT_LE(fallback.UtcOffsetMinutes(), 14 * 60);
}

}  // namespace
}  // namespace engine
