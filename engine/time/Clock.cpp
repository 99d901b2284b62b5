/*
 * Supplies the engine's time, from the system or from a clock moved by hand, and turns time points
 * into calendar fields and text. Callers reach the installed clock through Clock::Current; its
 * UtcNow goes through UtcDateTime or LocalNow into a DateTime, which FormatDateTime prints and
 * ToTimePoint turns back. The calendar code works on whole days counted from 1970-01-01 and the
 * milliseconds within the day, with no shared state. The installed pointer is atomic, and
 * ManualClock guards its fields with a mutex.
 */
#include "engine/time/Clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace engine {

namespace {

// Not owned: an installed clock must outlive its use here. Null selects the default clock.
std::atomic<Clock*> g_installed{nullptr};

// Built on first use, so its monotonic seconds count from then and not from process start.
SystemClock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

// Tries TZ, then /etc/timezone, then the /etc/localtime link, and takes the first that yields a
// name. A leading ':' in TZ is dropped, so ":Asia/Tokyo" gives "Asia/Tokyo".
std::string ReadZoneId() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string id = tz[0] == ':' ? tz + 1 : tz;
        if (!id.empty()) return id;
    }
    {
        std::ifstream in("/etc/timezone");
        std::string id;
        if (in && std::getline(in, id) && !id.empty()) return id;
    }
    // With an error_code a missing file or a plain file in place of the link doesn't throw; it
    // falls through to "UTC".
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    if (!ec) {
        const auto pos = target.find("zoneinfo/");
        // Skips the 9 characters of "zoneinfo/": "/usr/share/zoneinfo/Asia/Shanghai" gives
        // "Asia/Shanghai".
        if (pos != std::string::npos) return target.substr(pos + 9);
    }
    return "UTC";
}

// Howard Hinnant's civil calendar algorithms; valid far beyond any date a
// game will see.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years run from March here, so January and February belong to the year before and a leap day
    // falls last. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is day 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative z, which keeps doe in
    // 0..146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March. Day 0 gives doy 306 and mp 10, hence month 1, day 1, and the
    // year moves on from 1969 to 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Rounds towards minus infinity where C++ division truncates towards zero. One millisecond before
// the epoch must be day -1, not day 0: FloorDiv(-1, 86400000) is -1.
long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",
                               "May",     "June",     "July",      "August",
                               "September", "October", "November", "December"};

// The sign isn't counted in the width: -5 at width 4 gives "-0005".
void AppendNumber(std::string& out, long long value, int width, char fill = '0') {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += fill;
    out += digits;
}

}  // namespace

Clock& Clock::Current() {
    // Pairs with the release store in Install, so a thread that sees the pointer also sees the
    // clock's finished construction.
    Clock* c = g_installed.load(std::memory_order_acquire);
    return c ? *c : DefaultClock();
}

void Clock::Install(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

// ---- SystemClock ----------------------------------------------------------

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()), zoneId_(ReadZoneId()) {}

// Uses steady_clock, which changes to the system's wall time don't affect.
double SystemClock::MonotonicSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::chrono::system_clock::time_point SystemClock::UtcNow() const {
    return std::chrono::system_clock::now();
}

// Worked out afresh on each call for the present instant, unlike the stored zone id. tm_gmtoff is
// in seconds: 19800 gives 330. A failed conversion counts as UTC.
int SystemClock::UtcOffsetMinutes() const {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string SystemClock::TimeZoneId() const { return zoneId_; }

// ---- ManualClock ----------------------------------------------------------

ManualClock::ManualClock() : ManualClock(ToTimePoint(DateTime{2024, 1, 1})) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point utc) : utc_(utc) {}

double ManualClock::MonotonicSeconds() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

std::chrono::system_clock::time_point ManualClock::UtcNow() const {
    std::lock_guard lock(mutex_);
    return utc_;
}

int ManualClock::UtcOffsetMinutes() const {
    std::lock_guard lock(mutex_);
    return offsetMinutes_;
}

std::string ManualClock::TimeZoneId() const {
    std::lock_guard lock(mutex_);
    return zoneId_;
}

void ManualClock::Advance(double seconds) {
    // Written as a negated test so that NaN is turned away along with zero and negative values.
    if (!(seconds > 0.0)) return;
    std::lock_guard lock(mutex_);
    monotonic_ += seconds;
    utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

// Leaves monotonic_ alone, so elapsed time isn't disturbed by a wall clock jump.
void ManualClock::SetUtc(std::chrono::system_clock::time_point utc) {
    std::lock_guard lock(mutex_);
    utc_ = utc;
}

// Offset and zone id are independent; setting one doesn't change the other.
void ManualClock::SetUtcOffsetMinutes(int minutes) {
    std::lock_guard lock(mutex_);
    offsetMinutes_ = minutes;
}

void ManualClock::SetTimeZoneId(std::string id) {
    std::lock_guard lock(mutex_);
    zoneId_ = std::move(id);
}

// ---- calendar -------------------------------------------------------------

DateTime UtcDateTime(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(utc.time_since_epoch()).count();
    const long long days = FloorDiv(ms, 86'400'000LL);
    // FloorDiv leaves this in 0..86399999 even before 1970, so the fields below can't be negative.
    long long rest = ms - days * 86'400'000LL;

    DateTime dt;
    CivilFromDays(days, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(rest / 3'600'000);
    rest %= 3'600'000;
    dt.minute = static_cast<int>(rest / 60'000);
    rest %= 60'000;
    dt.second = static_cast<int>(rest / 1000);
    dt.millisecond = static_cast<int>(rest % 1000);
    // 1970-01-01 was a Thursday.
    dt.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);
    // Counted from January 1 as day 1, so December 31 of a leap year is 366.
    dt.dayOfYear = static_cast<int>(days - DaysFromCivil(dt.year, 1, 1) + 1);
    return dt;
}

DateTime UtcDateTime(const Clock& clock) { return UtcDateTime(clock.UtcNow()); }

DateTime LocalNow(const Clock& clock) {
    // Shifts the instant so that its UTC fields read as local time. Passing the result to
    // ToTimePoint gives the shifted instant, not the true UTC one.
    return UtcDateTime(clock.UtcNow() + std::chrono::minutes(clock.UtcOffsetMinutes()));
}

std::chrono::system_clock::time_point ToTimePoint(const DateTime& dt) {
    // Normalise the month first so DaysFromCivil gets 1..12.
    long long monthIndex = static_cast<long long>(dt.year) * 12 + (dt.month - 1);
    // Month 13 of 2023 has index 24288, giving year 2024, month 1. Month 0 of 2024 has index 24287
    // and gives December 2023.
    const long long year = FloorDiv(monthIndex, 12);
    const unsigned month = static_cast<unsigned>(monthIndex - year * 12 + 1);
    // Days are added to the first of the month, so January 32 is February 1 and day 0 is the last
    // day of the month before.
    const long long days = DaysFromCivil(year, month, 1) + (dt.day - 1);
    const long long ms = ((days * 24 + dt.hour) * 60 + dt.minute) * 60'000LL +
                         static_cast<long long>(dt.second) * 1000 + dt.millisecond;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(ms)));
}

std::string FormatDateTime(const DateTime& dt, const char* pattern) {
    std::string out;
    if (!pattern) return out;
    // Callers can fill a DateTime by hand, so an index outside the name table prints "?" instead
    // of reading past it.
    const auto weekday = [&]() -> const char* {
        return dt.dayOfWeek >= 0 && dt.dayOfWeek < 7 ? kWeekdays[dt.dayOfWeek] : "?";
    };
    const auto monthName = [&]() -> const char* {
        return dt.month >= 1 && dt.month <= 12 ? kMonths[dt.month - 1] : "?";
    };
    for (const char* p = pattern; *p; ++p) {
        // A lone '%' at the end is copied as text; reading on from it would step past the
        // terminator.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        const char c = *++p;
        switch (c) {
            case 'Y': AppendNumber(out, dt.year, 4); break;
            // The second modulo keeps years before 0 in 0..99: -5 gives 95.
            case 'y': AppendNumber(out, ((dt.year % 100) + 100) % 100, 2); break;
            case 'm': AppendNumber(out, dt.month, 2); break;
            case 'd': AppendNumber(out, dt.day, 2); break;
            case 'e': AppendNumber(out, dt.day, 2, ' '); break;
            case 'H': AppendNumber(out, dt.hour, 2); break;
            // Hours 0 and 12 both print as 12, and 13 prints as 01.
            case 'I': AppendNumber(out, dt.hour % 12 == 0 ? 12 : dt.hour % 12, 2); break;
            case 'M': AppendNumber(out, dt.minute, 2); break;
            case 'S': AppendNumber(out, dt.second, 2); break;
            case 'f': AppendNumber(out, dt.millisecond, 3); break;
            case 'p': out += dt.hour < 12 ? "AM" : "PM"; break;
            case 'j': AppendNumber(out, dt.dayOfYear, 3); break;
            case 'a': out += std::string_view(weekday()).substr(0, 3); break;
            case 'A': out += weekday(); break;
            case 'b': out += std::string_view(monthName()).substr(0, 3); break;
            case 'B': out += monthName(); break;
            case 'u': AppendNumber(out, dt.dayOfWeek == 0 ? 7 : dt.dayOfWeek, 1); break;
            case 'w': AppendNumber(out, dt.dayOfWeek, 1); break;
            // The combined directives call back with fixed patterns that hold only simple ones, so
            // the recursion stops one level down.
            case 'F': out += FormatDateTime(dt, "%Y-%m-%d"); break;
            case 'T': out += FormatDateTime(dt, "%H:%M:%S"); break;
            case 'R': out += FormatDateTime(dt, "%H:%M"); break;
            case 'D': out += FormatDateTime(dt, "%m/%d/%y"); break;
            case '%': out += '%'; break;
            default:
                out += '%';
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace engine
