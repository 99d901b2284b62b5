#pragma once
// The one source of time for the engine. SystemClock is the only code that
// reads the real clocks; everything else asks the installed Clock, so tests
// can drive time with a ManualClock.
#include <chrono>
#include <mutex>
#include <string>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since this clock started; never goes backwards.
    virtual double MonotonicSeconds() const = 0;
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
    // Offset of local time from UTC right now, in minutes (UTC+8 -> 480).
    virtual int UtcOffsetMinutes() const = 0;
    // IANA name when known ("Asia/Shanghai"), else "UTC".
    virtual std::string TimeZoneId() const = 0;

    // The installed clock, or a process-wide SystemClock when none is.
    static Clock& Current();
    // The runtime installs its clock; nullptr goes back to the default.
    static void Install(Clock* clock);
};

class SystemClock final : public Clock {
public:
    SystemClock();
    double MonotonicSeconds() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
    int UtcOffsetMinutes() const override;
    std::string TimeZoneId() const override;

private:
    std::chrono::steady_clock::time_point start_;
    std::string zoneId_;  // read once: the zone does not change under us
};

// Time only moves when told to. Thread-safe, since workers may read it.
class ManualClock final : public Clock {
public:
    // Starts at monotonic 0 and wall time 2024-01-01T00:00:00Z.
    ManualClock();
    explicit ManualClock(std::chrono::system_clock::time_point utc);

    double MonotonicSeconds() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
    int UtcOffsetMinutes() const override;
    std::string TimeZoneId() const override;

    // Moves monotonic and wall time together. Negative values are ignored:
    // monotonic time cannot go back (use SetUtc to move the wall clock back).
    void Advance(double seconds);
    void SetUtc(std::chrono::system_clock::time_point utc);
    void SetUtcOffsetMinutes(int minutes);
    void SetTimeZoneId(std::string id);

private:
    mutable std::mutex mutex_;
    double monotonic_ = 0.0;
    std::chrono::system_clock::time_point utc_;
    int offsetMinutes_ = 0;
    std::string zoneId_ = "UTC";
};

// Broken-down calendar time. month 1..12, day 1..31, dayOfWeek 0 = Sunday,
// dayOfYear 1..366.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4;
    int dayOfYear = 1;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Pure calendar arithmetic (proleptic Gregorian), independent of the
// process time zone.
DateTime UtcDateTime(std::chrono::system_clock::time_point utc);
DateTime UtcDateTime(const Clock& clock);
// Wall time in the clock's time zone (UtcNow shifted by UtcOffsetMinutes).
DateTime LocalNow(const Clock& clock);
// Inverse of UtcDateTime; dayOfWeek/dayOfYear are ignored, fields may
// overflow (month 13 is January of the next year).
std::chrono::system_clock::time_point ToTimePoint(const DateTime& dt);

// strftime-like, locale-independent (English names):
// %Y %y %m %d %e %H %I %M %S %p %j %a %A %b %B %u %w %F %T %R %D %%, plus
// %f for milliseconds (3 digits). Unknown directives are copied as written.
std::string FormatDateTime(const DateTime& dt, const char* pattern);

}  // namespace engine
