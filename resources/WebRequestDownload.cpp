/*
 * Downloads one file over HTTP into a temporary file and renames it into place once its length
 * matches what the server announced. A run that stops partway leaves a text trailer after its body
 * bytes, holding the server's modification time, so a later run can ask whether the file changed
 * and fetch only the rest. Start opens the temporary file and sends the first request; the
 * answer's head decides between a whole body, a ranged second request and an error, and then
 * chunks are read one at a time until the run finishes or fails. Run state sits in a shared Core
 * under one mutex, and user callbacks are collected under that lock but run after it is released.
 * A relay passes the screen and background settings to the main thread.
 */
#include "resources/WebRequestDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/net/HttpClient.h"
#include "engine/net/NetModule.h"
#include "engine/threads/MainThreadQueue.h"
#include "engine/time/Clock.h"

namespace AssetBundleBrowser {

using Code = WebRequestDownload::ErrorCodeEnum;
using Content = WebRequestDownload::ContentDownload;
using ContentState = Content::ContentStateEnum;

std::string ErrorCodeName(Code code) {
    return std::string(engine::EnumNamesOf<Code>().NameOf(static_cast<std::int64_t>(code)));
}

// ---------------------------------------------------------------- trailer

namespace {

// One tick is 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year and January and
    // February belong to the year before. 1970-01-01 becomes year 1969: era 4, yoe 369, doy 306,
    // doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil by the same March-based count. Day 0 gives era 4, doe 135080, yoe 369, doy
// 306 and mp 10, which is January 1; the last line then moves the year from 1969 to 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds toward minus infinity, where plain division rounds toward zero. FloorDiv(-1, 86400) is
// -1, so one second before 1970 falls on day -1 and not on day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds since 1970 of 0001-01-01 00:00:00.
const std::int64_t kYearOneSeconds = DaysFromCivil(1, 1, 1) * 86400;

}  // namespace

namespace DownloadTrailer {

// Pads to 32 digits, more than a 64-bit number can fill, so the width is the same for every value.
// Parse accepts just FILE_LAST_MODIFIED_SIZE characters, so that constant and this width must
// change together. Negative ticks are written as 0.
std::string Format(std::int64_t ticks) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032" PRId64, std::max<std::int64_t>(0, ticks));
    return buf;
}

// Returns -1 for anything but an all-digit text of the exact size. ReadLastModified relies on this
// to tell a trailer from the last body bytes of a file that has none.
std::int64_t Parse(std::string_view text) {
    if (text.size() != static_cast<std::size_t>(Content::FILE_LAST_MODIFIED_SIZE)) return -1;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        const int digit = c - '0';
        // Tested before multiplying, so v never passes kMaxTicks and the arithmetic cannot
        // overflow.
        if (v > (kMaxTicks - digit) / 10) return -1;
        v = v * 10 + digit;
    }
    return v;
}

// Ticks here are local time: the offset is added going in and subtracted again in HttpDateOfTicks,
// so both must use the same offset to get the server's date back. With an offset of 60 minutes,
// ten seconds past 1970 UTC becomes 3610 local seconds. An empty or unreadable date, or one
// outside the tick range, gives -1.
std::int64_t TicksOfHttpDate(const std::string& httpDate, int utcOffsetMinutes) {
    if (httpDate.empty()) return -1;
    const time_t t = curl_getdate(httpDate.c_str(), nullptr);
    if (t == -1) return -1;
    const std::int64_t local = static_cast<std::int64_t>(t) + std::int64_t{utcOffsetMinutes} * 60;
    if (local < kYearOneSeconds) return -1;
    const std::int64_t ticks = (local * kTicksPerSecond) + kUnixEpochTicks;
    return ticks >= 0 && ticks <= kMaxTicks ? ticks : -1;
}

std::string HttpDateOfTicks(std::int64_t ticks, int utcOffsetMinutes) {
    std::int64_t secs = FloorDiv(std::max<std::int64_t>(0, ticks) - kUnixEpochTicks, kTicksPerSecond) -
                        std::int64_t{utcOffsetMinutes} * 60;
    // Taking off a positive offset can lead to a moment before year one, which the four-digit year
    // cannot show. The earliest date sent is therefore Mon, 01 Jan 0001 00:00:00 GMT.
    secs = std::max(secs, kYearOneSeconds);
    // Floor division keeps the rest within 0 to 86399 for dates before 1970 too, so the hours,
    // minutes and seconds below are not negative.
    const std::int64_t days = FloorDiv(secs, 86400);
    const std::int64_t rest = secs - days * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The remainder is negative for days before 1970, and adding 7 keeps the index within the
    // table: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    const std::int64_t wday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04" PRId64 " %02d:%02d:%02d GMT", kDays[wday], d, kMonths[m - 1], y,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

}  // namespace DownloadTrailer

// ---------------------------------------------------------------- content

Content::ContentDownload(std::string fileFullName) : fileFullName_(std::move(fileFullName)) {}

Content::~ContentDownload() { CloseFd(); }

void Content::CloseFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A temporary file that cannot be opened is removed and, if failedRetry is set, tried once more as
// a new file. The second call passes false, so the recursion ends there.
bool Content::OpenFile(bool isNew, bool failedRetry) {
    if (Open(isNew)) return true;
    engine::Debug::LogError("WebRequestDownload - OpenFile:" + lastError_ + "\n" + tempFileFullName());
    CloseFd();
    std::error_code ec;
    std::filesystem::remove(tempFileFullName(), ec);
    if (failedRetry) return OpenFile(true, false);
    return false;
}

// Leaves the file in one of two states: empty with position_ 0, or holding an earlier run's bytes
// with position_ at their end, just before the trailer.
bool Content::Open(bool isNew) {
    lastModified_ = -1;
    lastTimeCompletedLength_ = 0;
    position_ = 0;
    written_ = false;
    const std::string temp = tempFileFullName();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(temp).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        lastError_ = "cannot make the folder: " + ec.message();
        return false;
    }
    struct stat st{};
    if (isNew || ::stat(temp.c_str(), &st) != 0) {
        engine::Debug::Log("WebRequestDownload - OpenFile - create new file\n" + temp);
        fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            lastError_ = std::strerror(errno);
            return false;
        }
        // From here the file is this run's own, so CloseFailed does not take it for an earlier
        // run's untouched bytes.
        written_ = true;
        return true;
    }
    engine::Debug::Log("WebRequestDownload - OpenFile - read old file\n" + temp);
    fd_ = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    const std::int64_t trailer = ReadLastModified();
    if (trailer >= 0) {
        // The trailer stays on disk until an answer says the kept bytes are
        // wanted: a run that ends before that leaves the file as it was.
        lastModified_ = trailer;
        lastTimeCompletedLength_ = position_ = static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_END)) -
                                               FILE_LAST_MODIFIED_SIZE;
        return true;
    }
    // Without a valid trailer nobody can tell which version of the file the bytes belong to, so
    // they are dropped and the download starts from zero.
    return Truncate(0);
}

std::int64_t Content::ReadLastModified() {
    if (fd_ < 0) return -1;
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    // A file no longer than the trailer has no body bytes to resume. The test also catches a
    // failed seek, which returns -1, and it means that a valid trailer comes with at least one
    // kept byte.
    if (size <= FILE_LAST_MODIFIED_SIZE) return -1;
    char text[FILE_LAST_MODIFIED_SIZE];
    if (::pread(fd_, text, sizeof text, size - FILE_LAST_MODIFIED_SIZE) != FILE_LAST_MODIFIED_SIZE) return -1;
    const std::int64_t ticks = DownloadTrailer::Parse(std::string_view(text, sizeof text));
    if (ticks < 0)
        engine::Debug::Log("WebRequestDownload - ReadLastModified: no valid trailer\n" + tempFileFullName());
    return ticks;
}

bool Content::Truncate(std::int64_t length) {
    if (fd_ < 0) return false;
    // Set before the call, so that even a failed truncation counts as having touched the file.
    written_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        lastErrno_ = errno;
        lastError_ = std::strerror(errno);
        return false;
    }
    position_ = length;
    // Any other length leaves lastTimeCompletedLength_ alone: a resume cuts off the old trailer
    // through here and still needs the kept length for its progress.
    if (length == 0) lastTimeCompletedLength_ = 0;
    return true;
}

bool Content::Write(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0) {
        lastErrno_ = EBADF;
        lastError_ = "the file is not open";
        return false;
    }
    written_ = true;
    while (count > 0) {
        // pwrite may store fewer bytes than asked, hence the loop. position_ advances by what was
        // really stored, so after a failure it still marks the end of the good bytes, which is
        // where WriteLastModified puts the trailer.
        const ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(position_));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastErrno_ = errno;
            lastError_ = std::strerror(errno);
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        position_ += n;
    }
    return true;
}

// Cuts the file at position_ and appends the trailer there: 1000 body bytes make a file of 1032.
// The cut matters because ReadLastModified looks for the trailer at the very end of the file.
bool Content::WriteLastModified(std::int64_t ticks) {
    const std::string text = DownloadTrailer::Format(ticks);
    if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0) return false;
    return ::pwrite(fd_, text.data(), text.size(), static_cast<off_t>(position_)) ==
           static_cast<ssize_t>(text.size());
}

// A lastModified of 0 or more says that body bytes of a known version are in the file, so it is
// kept with a new trailer. With -1 the file is deleted, unless keepUntouched is set and this run
// changed nothing in it.
void Content::CloseFailed(std::int64_t lastModified, bool keepUntouched) {
    state = ContentStateEnum::Failed;
    if (fd_ < 0) return;
    if (lastModified >= 0) {
        if (!WriteLastModified(lastModified))
            engine::Debug::LogWarning("WebRequestDownload - the trailer could not be written\n" + tempFileFullName());
        CloseFd();
        return;
    }
    CloseFd();
    // A run that ended before any answer keeps an earlier run's bytes it
    // never touched; otherwise nothing in the file can be resumed.
    if (keepUntouched && !written_ && lastTimeCompletedLength_ > 0) return;
    DeleteTemp();
}

// Returns the file's real length, or -1 if it is not open or cannot be measured. FinishLocked
// compares this with the announced size, so it is taken from the disk and not from a counter.
std::int64_t Content::CloseCompleted() {
    state = ContentStateEnum::Completed;
    std::int64_t length = -1;
    if (fd_ >= 0) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        length = end < 0 ? -1 : static_cast<std::int64_t>(end);
    }
    CloseFd();
    return length;
}

void Content::DeleteTemp() {
    std::error_code ec;
    std::filesystem::remove(tempFileFullName(), ec);
}

// ---------------------------------------------------------------- main thread

namespace {

// The screen and background settings belong to the main thread: changes
// made from a transfer's thread go through the runtime's queue, and none
// after that runtime ended. Counted, so that one download ending does not
// let the screen sleep while another still runs.
class MainThreadRelay {
public:
    // The queue is not owned and may be null, in which case jobs are dropped.
    explicit MainThreadRelay(engine::MainThreadQueue* queue) : queue_(queue) {}

    void Post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_) queue_->Post(std::move(job));
    }
    // Takes the same lock as the posting methods, so once it returns none of them touches the
    // queue again, even from runs that still hold this relay.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_ = nullptr;
    }
    // Only the step from 0 to 1 posts. With two downloads at once, Begin, Begin, End, End posts
    // KeepAwake at the first call and Restore at the last.
    void Begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_++ == 0 && queue_) queue_->Post(&KeepAwake);
    }
    void End() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ > 0 && --running_ == 0 && queue_) queue_->Post(&Restore);
    }
    // Serves Cancel on a download that is not running: the settings go back to normal unless some
    // other download is still counted.
    void RestoreIfIdle() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ == 0 && queue_) queue_->Post(&Restore);
    }

private:
    static void KeepAwake() {
        engine::Screen::set_sleepTimeout(engine::SleepTimeout::NeverSleep);
        engine::Application::set_runInBackground(true);
    }
    static void Restore() {
        engine::Screen::set_sleepTimeout(engine::SleepTimeout::SystemSetting);
        engine::Application::set_runInBackground(false);
    }

    std::mutex mutex_;
    engine::MainThreadQueue* queue_;
    int running_ = 0;
};

struct RelayRegistry {
    std::mutex mutex;
    engine::Runtime* runtime = nullptr;
    std::shared_ptr<MainThreadRelay> relay;
};

// Allocated once and never deleted, so a transfer thread or a static destructor that comes late
// still finds a valid mutex.
RelayRegistry& Relays() {
    static RelayRegistry* registry = new RelayRegistry;
    return *registry;
}

// The relay of the current runtime (one without a queue when none runs).
std::shared_ptr<MainThreadRelay> CurrentRelay() {
    RelayRegistry& r = Relays();
    std::lock_guard<std::mutex> lock(r.mutex);
    engine::Runtime* rt = engine::Runtime::Current();
    // A relay belongs to one runtime. When the runtime has changed, the old relay is closed first,
    // so runs that still hold it stop posting to a queue that may be gone.
    if (!r.relay || r.runtime != rt) {
        if (r.relay) r.relay->Close();
        r.relay = std::make_shared<MainThreadRelay>(rt ? &rt->mainThread() : nullptr);
        r.runtime = rt;
    }
    return r.relay;
}

// Registers the reset during static initialization. Comparing pointers in CurrentRelay is not
// enough by itself: a later runtime could be created at the same address and would then get the
// relay of the earlier one's queue.
[[maybe_unused]] const bool kRelayReset = [] {
    engine::Runtime::RegisterStaticReset([] {
        RelayRegistry& r = Relays();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.relay) r.relay->Close();
        r.relay = nullptr;
        r.runtime = nullptr;
    });
    return true;
}();

// Disk full, file size limit and disk quota: FileFailLocked reports these as SpaceNotEnough and
// other file errors as DownloadError.
bool IsOutOfSpace(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

// A name relative to the root and to the base address: no absolute path,
// no "..", no empty or "." segments, no backslashes or NULs.
bool IsSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The bound includes name.size() so that a trailing slash is caught: for "a/" the second pass
    // starts at 2, finds an empty segment and refuses the name.
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// "bytes a-b/total" (total may be "*": -1).
bool ParseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    long long a = 0, b = 0, t = -1;
    char star = 0;
    if (std::sscanf(text.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3) {
    } else if (std::sscanf(text.c_str(), "bytes %lld-%lld/%c", &a, &b, &star) == 3 && star == '*') {
        t = -1;
    } else {
        return false;
    }
    // Positions are inclusive, so the last one must be below a known total.
    if (a < 0 || b < a || (t >= 0 && b >= t)) return false;
    first = a;
    last = b;
    total = t;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the download

struct WebRequestDownload::Core : std::enable_shared_from_this<WebRequestDownload::Core> {
    using Call = std::function<void(WebRequestDownload&)>;
    using Calls = std::vector<Call>;

    // Guards the fields that are not atomic. Methods with Locked in their name expect it to be
    // held. It is not recursive, so they only add user callbacks to a Calls list, which Invoke
    // runs after the lock is released; a callback may then call Start or Abort itself.
    std::mutex mutex;
    std::condition_variable callbacksEnded;
    WebRequestDownload* owner = nullptr;  // null once the download is destroyed
    // Threads that are inside a user callback right now. A thread appears twice when a callback
    // starts something that calls back again.
    std::vector<std::thread::id> inCallbacks;
    std::string url;

    // What readers see without the lock.
    std::atomic<bool> isDone{false};
    std::atomic<Code> errorCode{Code::None};
    // Negative while a body of unknown length is being received; FinishLocked then replaces it
    // with the length of the finished file.
    std::atomic<std::int64_t> totalSize{0};
    // Bytes received in this run only. Kept bytes of an earlier run are added where the progress
    // is worked out.
    std::atomic<std::int64_t> completedSize{0};
    // In units of 1024 bytes per second, like the speed given to notify; 0 or less means no limit.
    std::atomic<std::int64_t> speedLimit{0};
    std::atomic<float> progress{0};
    // Counts over the life of the download, as Start does not reset it.
    std::atomic<std::int64_t> pauses{0};

    // Settings.
    double answerTimeout = TIMEOUT_TIME / 1000.0;
    double stallTimeout = kDefaultBodyStallTimeout;
    std::string trusted;
    std::shared_ptr<engine::Clock> clock;
    // Whether set_clock supplied the clock. If not, each Start picks it again from the current
    // runtime.
    bool clockSet = false;
    std::function<void(double)> pause;

    // The current run.
    bool running = false;
    std::string localName, rootPath;
    NotifyCallback notify;
    ErrorCallback error;
    std::unique_ptr<Content> content;
    std::unique_ptr<engine::HttpClient> client;
    std::uint64_t request = 0;  // the current request's number
    // Whether the current request asked for a range, which changes what 206, 304 and 416 mean in
    // HeadLocked.
    bool ranged = false;
    bool headSeen = false;
    std::int64_t ifModifiedSince = -1;  // local ticks; -1: the minimum date
    bool attached = false;              // a 200 or 206 body is being written
    std::int64_t attachedLastModified = -1;
    double beginTime = 0;
    std::string effectiveTrusted;
    // Kept for the whole run, so that End reaches the same counter as Begin even if the runtime
    // changes in between.
    std::shared_ptr<MainThreadRelay> relay;
    // Read once per Start, so that the date sent and the date stored in the trailer are converted
    // with the same offset.
    int utcOffset = 0;

    // Tells whether an answer still matters. Every client callback carries the number of its
    // request; one from a replaced request or an ended run fails this test and is dropped.
    bool Current(std::uint64_t req) const { return running && request == req && content != nullptr; }

    std::string FullName() const {
        if (rootPath.empty() || localName.empty()) return "";
        return (std::filesystem::path(rootPath) / localName).string();
    }

    double Now() const { return clock ? clock->MonotonicSeconds() : 0; }

    // Runs the collected callbacks with the lock released; none once the
    // download is gone. The destructor waits for the ones running.
    void Invoke(Calls& calls) {
        for (Call& call : calls) {
            WebRequestDownload* o = nullptr;
            {
                // The owner is checked and the thread registered under one lock. The destructor
                // clears the owner under the same lock, so it either prevents the call or sees the
                // thread in the list and waits for it.
                std::lock_guard<std::mutex> lock(mutex);
                o = owner;
                if (!o) break;
                inCallbacks.push_back(std::this_thread::get_id());
            }
            // Exceptions are logged and go no further. If one escaped, the entry in inCallbacks
            // would stay and a destructor on another thread would wait for good.
            try {
                call(*o);
            } catch (const std::exception& e) {
                engine::Debug::LogException(e);
            } catch (...) {
                engine::Debug::LogError("WebRequestDownload - a callback threw");
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Removes a single entry, so an outer callback on the same thread stays registered
                // when a nested one ends. The callback may have destroyed the download, so only
                // Core is used after the call; the callers of Invoke hold it alive.
                auto it = std::find(inCallbacks.begin(), inCallbacks.end(), std::this_thread::get_id());
                if (it != inCallbacks.end()) inCallbacks.erase(it);
            }
            callbacksEnded.notify_all();
        }
        calls.clear();
    }

    void DropClientLocked() {
        if (client) client->Abort();
        client.reset();
    }

    // The code is stored before the flag, with release order, so a reader that sees isDone true
    // also reads the final error code.
    void StoreEnd(Code code) {
        errorCode.store(code, std::memory_order_release);
        isDone.store(true, std::memory_order_release);
    }

    // The run ends with `code`. userEnded: Cancel or Abort from a caller.
    void FailLocked(Code code, Calls& calls, bool userEnded) {
        const std::string name = ErrorCodeName(code);
        engine::Debug::LogError("OnFailed: " + name);
        if (content) {
            // With a body attached, the bytes received so far are kept under its date. Otherwise
            // userEnded decides: a caller's Abort before any body leaves an earlier run's bytes in
            // place, while a 404 deletes them.
            content->CloseFailed(attached ? attachedLastModified : -1, userEnded);
            content.reset();
        }
        DropClientLocked();
        running = false;
        attached = false;
        StoreEnd(code);
        if (relay) relay->End();
        engine::Debug::LogError(url + localName + "\n==>ERROR_CODE:" + name);
        // The callback is copied into the call, because a callback that runs earlier may start a
        // new run and replace the error field.
        if (error) calls.push_back([cb = error](WebRequestDownload& d) { cb(d); });
    }

    void FinishLocked(Calls& calls) {
        const std::int64_t length = content->CloseCompleted();
        const std::int64_t expected = totalSize.load();
        DropClientLocked();
        Code code = Code::None;
        // A negative expected length means the server gave none, so there is nothing to compare.
        // With 1000 announced and 990 on disk, the temporary file is deleted and the run ends with
        // UnmatchedLength.
        if (expected >= 0 && length != expected) {
            content->DeleteTemp();
            code = Code::UnmatchedLength;
        } else {
            std::error_code ec;
            // Replaces a file that already has the final name. It comes before StoreEnd, so
            // whoever sees isDone with no error finds the new file in place.
            std::filesystem::rename(content->tempFileFullName(), content->fileFullName(), ec);
            if (ec) {
                engine::Debug::LogError("WebRequestDownload - \"" + localName + "\" cannot be moved into place: " +
                                        ec.message());
                content->DeleteTemp();
                code = Code::DownloadError;
            } else if (expected < 0) {
                totalSize.store(length);
            }
        }
        content.reset();
        running = false;
        attached = false;
        if (code != Code::DownloadError) progress.store(1);
        StoreEnd(code);
        if (relay) relay->End();
        if (code != Code::None) {
            engine::Debug::LogError(url + localName + "\n==>ERROR_CODE:" + ErrorCodeName(code));
            if (error) calls.push_back([cb = error](WebRequestDownload& d) { cb(d); });
        }
        // Also runs after UnmatchedLength, in which case the error callback comes first and this
        // one second.
        if (code != Code::DownloadError && notify)
            calls.push_back([cb = notify](WebRequestDownload& d) { cb(d, 0, 0, 1); });
    }

    // A range above 0 asks for the bytes from that offset on; 0 asks for the whole file, on the
    // condition that it changed since ifModifiedSince.
    void SendLocked(std::int64_t range, Calls& calls) {
        DropClientLocked();
        beginTime = Now();
        // The new number makes Current reject callbacks of the previous request that are still
        // waiting for the lock.
        const std::uint64_t req = ++request;
        ranged = range > 0;
        headSeen = false;
        engine::HttpRequestOptions o;
        // The two parts are joined as they are, so url has to end with its own slash if it needs
        // one.
        o.url = url + localName;
        // Asks for the body without compression, since range offsets and the length check count
        // the bytes as they are stored on disk.
        o.headers.emplace_back("Accept-Encoding", "identity");
        o.headers.emplace_back("Connection", "close");
        if (!ranged) o.headers.emplace_back("If-Modified-Since", DownloadTrailer::HttpDateOfTicks(ifModifiedSince < 0 ? 0 : ifModifiedSince, utcOffset));
        else o.headers.emplace_back("Range", "bytes=" + std::to_string(range) + "-");
        o.answerTimeout = answerTimeout;
        o.stallTimeout = stallTimeout;
        o.redirectLimit = 10;  // as a browser-like client would
        o.trustedCertificates = effectiveTrusted;
        // The client belongs to Core and holds these callbacks; a shared pointer in them would
        // form a cycle and keep Core alive.
        std::weak_ptr<Core> weak = weak_from_this();
        try {
            client = std::make_unique<engine::HttpClient>();
            client->Start(
                std::move(o), [weak, req](const engine::HttpResponseHead& head) { OnHead(weak, req, head); },
                [weak, req](const std::string& e) { OnDone(weak, req, e); });
        } catch (const std::exception& e) {
            engine::Debug::LogError("WebRequestDownload - \"" + localName + "\" download failed!\nMessage:" +
                                    e.what());
            FailLocked(Code::NoResponse, calls, false);
        }
    }

    // Requests a single chunk. OnChunk asks for the next one only after this one is written, so a
    // slow disk or a speed limit pause holds back the reading too.
    void ReadLocked(std::uint64_t req) {
        std::weak_ptr<Core> weak = weak_from_this();
        client->ReadNext([weak, req](engine::HttpChunk chunk) { OnChunk(weak, req, std::move(chunk)); });
    }

    static void OnHead(const std::weak_ptr<Core>& weak, std::uint64_t req, const engine::HttpResponseHead& head) {
        auto core = weak.lock();
        if (!core) return;
        Calls calls;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            if (!core->Current(req)) return;
            core->HeadLocked(req, head, calls);
        }
        core->Invoke(calls);
    }

    // From here on a failure keeps the file with a trailer. It is therefore called only after the
    // file was cut to the length that the coming body continues from.
    void Attach(const engine::HttpResponseHead& head) {
        attached = true;
        attachedLastModified = DownloadTrailer::TicksOfHttpDate(head.lastModified, utcOffset);
        if (attachedLastModified < 0) {
            // Without a readable Last-Modified the trailer carries the local
            // time now; the Content-Range check keeps a resume honest.
            const auto utc = clock ? clock->UtcNow() : std::chrono::system_clock::now();
            const std::int64_t secs =
                std::chrono::duration_cast<std::chrono::seconds>(utc.time_since_epoch()).count() +
                std::int64_t{utcOffset} * 60;
            attachedLastModified = secs * kTicksPerSecond + DownloadTrailer::kUnixEpochTicks;
        }
    }

    void HeadLocked(std::uint64_t req, const engine::HttpResponseHead& head, Calls& calls) {
        // From now on OnDone leaves the ending of the run to the body's last chunk.
        headSeen = true;
        switch (head.status) {
            case 200: {
                // The whole file follows.
                if (!content->Truncate(0)) {
                    FileFailLocked(calls);
                    return;
                }
                totalSize.store(head.contentLength);
                progress.store(0);
                Attach(head);
                ReadLocked(req);
                return;
            }
            case 304:
                // Not modified: the kept bytes belong to the server's present version, so the rest
                // is requested with a range. A 200 to the same question means the file changed,
                // and the kept bytes were dropped above.
                if (!ranged) {
                    SendLocked(content->lastTimeCompletedLength(), calls);
                } else {
                    FailLocked(Code::Abort, calls, false);
                }
                return;
            case 206: {
                const std::int64_t asked = ranged ? content->lastTimeCompletedLength() : 0;
                std::int64_t first = 0, last = 0, total = -1;
                const bool parsed = ParseContentRange(head.contentRange, first, last, total);
                // The answer must start exactly where the kept bytes end and reach the end of the
                // file. With 1000 bytes kept of 5000, that is "bytes 1000-4999/5000" with a
                // content length of 4000. Anything else would join bytes that do not belong
                // together.
                const bool fits = parsed && first == asked && (total < 0 || last == total - 1) &&
                                  (head.contentLength < 0 || head.contentLength == last - first + 1);
                if (!fits) {
                    engine::Debug::LogWarning("WebRequestDownload - \"" + localName +
                                              "\" answered a range that was not asked for (" + head.contentRange +
                                              "); fetching it whole");
                    if (ranged) RestartWholeLocked(calls);
                    else FailLocked(Code::DownloadError, calls, false);
                    return;
                }
                // The kept bytes end where the range starts: what lay after
                // them (the old trailer) goes.
                if (!content->Truncate(asked)) {
                    FileFailLocked(calls);
                    return;
                }
                totalSize.store(total >= 0 ? total : last + 1);
                // The kept part counts at once: 1000 of 5000 bytes starts the progress at 0.2.
                progress.store(totalSize.load() > 0 ? static_cast<float>(asked) / totalSize.load() : 0.f);
                Attach(head);
                ReadLocked(req);
                return;
            }
            case 416:
                // The kept bytes reach the file's end (a run cut off after
                // its last byte): nothing is left to resume, so it is fetched
                // whole rather than failing the same way at every run.
                if (ranged) RestartWholeLocked(calls);
                else FailLocked(Code::NoResponse, calls, false);
                return;
            case 404: FailLocked(Code::NotFound, calls, false); return;
            case 403: FailLocked(Code::Forbidden, calls, false); return;
            default: FailLocked(Code::NoResponse, calls, false); return;
        }
    }

    // A resume that cannot go on: the kept bytes go and the whole file is
    // asked for, with no date that could answer "not modified".
    void RestartWholeLocked(Calls& calls) {
        if (!content->Truncate(0)) {
            FileFailLocked(calls);
            return;
        }
        ifModifiedSince = -1;
        // This request has no range, and a misfitting 206 or a 416 to such a request fails the run
        // instead of coming back here, so a run restarts at most once.
        SendLocked(0, calls);
    }

    void FileFailLocked(Calls& calls) {
        engine::Debug::LogError("WebRequestDownload - \"" + localName + "\" download failed!\nMessage:" +
                                content->lastError());
        FailLocked(IsOutOfSpace(content->lastErrno()) ? Code::SpaceNotEnough : Code::DownloadError, calls, false);
    }

    static void OnChunk(const std::weak_ptr<Core>& weak, std::uint64_t req, engine::HttpChunk chunk) {
        auto core = weak.lock();
        if (!core) return;
        Calls calls;
        std::unique_lock<std::mutex> lock(core->mutex);
        if (!core->Current(req)) return;
        const std::size_t n = chunk.bytes.size();
        std::size_t done = 0;
        while (done < n) {
            const std::int64_t limit = core->speedLimit.load();
            // With a limit set, the chunk is written in pieces of BUFFER_SIZE, so that speed and
            // limit are compared after each piece and not just once per chunk.
            const std::size_t slice =
                limit > 0 ? std::min<std::size_t>(Content::BUFFER_SIZE, n - done) : n - done;
            if (!core->content->Write(chunk.bytes.data() + done, slice)) {
                core->FileFailLocked(calls);
                lock.unlock();
                core->Invoke(calls);
                return;
            }
            done += slice;
            const std::int64_t completed = core->completedSize.fetch_add(static_cast<std::int64_t>(slice)) +
                                           static_cast<std::int64_t>(slice);
            // At least a millisecond, which avoids a division by zero on the first bytes.
            const double elapsed = std::max(core->Now() - core->beginTime, 1e-3);
            // An average since the request was sent: 2097152 bytes after 4 seconds is 512. With a
            // limit of 256 each further slice pauses until enough time has passed to bring the
            // average down.
            const float speed = static_cast<float>(static_cast<double>(completed) / 1024.0 / elapsed);
            const std::int64_t total = core->totalSize.load();
            const float progress =
                total > 0 ? static_cast<float>(static_cast<double>(completed +
                                                                   core->content->lastTimeCompletedLength()) /
                                               static_cast<double>(total))
                          : 0.f;
            core->progress.store(progress);
            auto pause = core->pause;
            auto notify = core->notify;
            // The pause and the callback run without the lock, so other threads can read fields,
            // Abort or Cancel meanwhile. What they need was copied above.
            lock.unlock();
            if (limit > 0 && speed > static_cast<float>(limit)) {
                core->pauses.fetch_add(1);
                if (pause) pause(0.1);
                else std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (notify) {
                calls.push_back([notify, slice, speed, progress](WebRequestDownload& d) {
                    notify(d, static_cast<std::int64_t>(slice), speed, progress);
                });
                core->Invoke(calls);
            }
            lock.lock();
            // Ended meanwhile (Abort, a new Start, destruction): the rest is not ours.
            if (!core->Current(req)) return;
        }
        // Reached after the chunk's bytes are written, so the length check or the trailer covers
        // them as well.
        if (chunk.end) {
            if (chunk.error.empty()) {
                core->FinishLocked(calls);
            } else if (core->content->state == ContentState::Canceling) {
                core->FailLocked(Code::Cancel, calls, true);
            } else if (chunk.error == "the body stalled") {
                core->FailLocked(Code::TimeOut, calls, false);
            } else {
                engine::Debug::LogError("WebRequestDownload - \"" + core->localName + "\" download failed!\nMessage:" +
                                        chunk.error);
                core->FailLocked(Code::DownloadError, calls, false);
            }
        } else if (core->content->state == ContentState::Canceling) {
            // Cancel came while this chunk was being handled and no read was outstanding to answer
            // it, so the run ends here instead of asking for more.
            core->FailLocked(Code::Cancel, calls, true);
        } else {
            core->ReadLocked(req);
        }
        lock.unlock();
        core->Invoke(calls);
    }

    static void OnDone(const std::weak_ptr<Core>& weak, std::uint64_t req, const std::string& e) {
        auto core = weak.lock();
        if (!core) return;
        Calls calls;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            // After a head the body's end decides.
            if (!core->Current(req) || core->headSeen) return;
            // Checked before the text, because Cancel aborts the client and the message then says
            // nothing about the caller's wish. The timeout test below matches only the beginning
            // of the text.
            if (core->content->state == ContentState::Canceling) {
                core->FailLocked(Code::Cancel, calls, true);
            } else if (e.rfind("timed out", 0) == 0) {
                core->FailLocked(Code::TimeOut, calls, false);
            } else if (e == "aborted") {
                return;
            } else {
                engine::Debug::LogError("WebRequestDownload - \"" + core->localName + "\" download failed!\nMessage:" + e);
                core->FailLocked(Code::DownloadError, calls, false);
            }
        }
        core->Invoke(calls);
    }
};

// Core is shared because client callbacks and running user callbacks may still need it after this
// object is gone.
WebRequestDownload::WebRequestDownload(std::string url) : core_(std::make_shared<Core>()), url_(std::move(url)) {
    core_->owner = this;
    core_->url = url_;
}

WebRequestDownload::~WebRequestDownload() {
    std::unique_lock<std::mutex> lock(core_->mutex);
    if (core_->running) {
        // Ends like Abort, without calling back: the owner is going.
        core_->error = nullptr;
        Core::Calls none;
        // Passing true keeps an earlier run's untouched bytes for the next start. No callbacks are
        // collected, since error was cleared first.
        core_->FailLocked(Code::Abort, none, true);
    }
    core_->owner = nullptr;
    core_->notify = nullptr;
    core_->error = nullptr;
    // A callback may destroy its own download. Its thread is then in the list and would wait for
    // itself, so only other threads count.
    const auto self = std::this_thread::get_id();
    core_->callbacksEnded.wait(lock, [&] {
        return std::all_of(core_->inCallbacks.begin(), core_->inCallbacks.end(),
                           [self](std::thread::id t) { return t == self; });
    });
}

// The unnamed number is not used: the size comes from the server's answer. Failures are reported
// through the error callback and errorCode, not by a return value or an exception.
void WebRequestDownload::Start(const std::string& root, const std::string& localFileName, std::int64_t,
                               NotifyCallback notify, ErrorCallback error, std::int64_t speedLimit) {
    // A local reference, because a callback run from here may destroy this object.
    auto core = core_;
    Core::Calls calls;
    // A run still open ends first, its error callback told Abort.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            if (!core->running) break;
            core->FailLocked(Code::Abort, calls, true);
        }
        // The callback may start yet another run, so the loop checks again until none is open.
        core->Invoke(calls);
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->owner != this) return;  // a callback let go of the download
    }
    std::unique_lock<std::mutex> lock(core->mutex);
    core->speedLimit.store(speedLimit);
    core->completedSize.store(0);
    core->totalSize.store(0);
    core->progress.store(0);
    core->localName = localFileName;
    core->rootPath = root;
    core->notify = std::move(notify);
    core->error = std::move(error);
    core->errorCode.store(Code::None, std::memory_order_release);
    core->isDone.store(false, std::memory_order_release);
    core->running = true;
    core->attached = false;
    core->relay = CurrentRelay();
    // Balanced by End in FailLocked or FinishLocked, so every way out of a run has to pass through
    // one of them. The early failures below do so as well.
    core->relay->Begin();
    engine::Runtime* rt = engine::Runtime::Current();
    if (!core->clockSet) {
        core->clock = rt && rt->options().clock ? rt->options().clock : nullptr;
        if (!core->clock) core->clock = std::make_shared<engine::SystemClock>();
    }
    core->utcOffset = core->clock->UtcOffsetMinutes();
    core->effectiveTrusted = core->trusted;
    if (core->effectiveTrusted.empty() && rt)
        if (auto* net = rt->findModule<engine::NetModule>()) core->effectiveTrusted = net->EffectiveTrustedCertificates();

    if (!IsSafeRelativeName(localFileName) || root.empty()) {
        engine::Debug::LogError("WebRequestDownload - \"" + localFileName + "\" is not a file name below \"" + root +
                                "\"");
        core->FailLocked(Code::DownloadError, calls, false);
    } else {
        core->content = std::make_unique<Content>(core->FullName());
        // Prefers the file of an earlier run, and replaces it with a new one if it cannot be
        // opened.
        if (!core->content->OpenFile(false, true)) {
            core->FailLocked(Code::DownloadError, calls, false);
        } else {
            // The date from the trailer, or -1 for a new file; SendLocked turns -1 into the
            // earliest date.
            core->ifModifiedSince = core->content->lastModified();
            core->SendLocked(0, calls);
        }
    }
    // Failures before any request call back with the lock released.
    lock.unlock();
    core->Invoke(calls);
}

engine::Routine WebRequestDownload::StartYield(std::string root, std::string localFileName,
                                               std::int64_t, NotifyCallback notify, ErrorCallback error,
                                               std::int64_t speedLimit) {
    // Keeps the download alive while the routine waits. It has to be owned by a shared_ptr
    // already, or shared_from_this throws.
    auto self = shared_from_this();
    self->Start(root, localFileName, 0, std::move(notify), std::move(error), speedLimit);
    co_yield std::static_pointer_cast<engine::CustomYieldInstruction>(
        std::make_shared<WaitForWebRequestDownload>(self));
}

// Ends the run before returning and calls the error callback on this thread. A run already being
// canceled is left alone, so that it ends with Cancel.
void WebRequestDownload::Abort() {
    auto core = core_;
    Core::Calls calls;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->running && core->content && core->content->state == ContentState::Downloading)
            core->FailLocked(Code::Abort, calls, true);
    }
    core->Invoke(calls);
}

// Only marks the run and cuts the client short; the run ends later, from OnChunk or OnDone, which
// also call the error callback. isDone may therefore still be false on return.
void WebRequestDownload::Cancel() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->running && core_->content) {
        if (core_->content->state == ContentState::Downloading) core_->content->state = ContentState::Canceling;
        // The client answers an outstanding read (or the wait for the
        // answer) at once; that answer ends the run with Cancel.
        if (core_->client) core_->client->Abort();
    } else if (!core_->running) {
        // With no run open, the download just counts as done; errorCode stays as it was and
        // nothing is called back.
        core_->isDone.store(true, std::memory_order_release);
        CurrentRelay()->RestoreIfIdle();
    }
}

bool WebRequestDownload::isDone() const { return core_->isDone.load(std::memory_order_acquire); }
WebRequestDownload::ErrorCodeEnum WebRequestDownload::errorCode() const {
    return core_->errorCode.load(std::memory_order_acquire);
}
std::int64_t WebRequestDownload::length() const { return core_->totalSize.load(); }
std::int64_t WebRequestDownload::totalSize() const { return core_->totalSize.load(); }
std::int64_t WebRequestDownload::completedSize() const { return core_->completedSize.load(); }
std::int64_t WebRequestDownload::speedLimit() const { return core_->speedLimit.load(); }
float WebRequestDownload::progress() const { return core_->progress.load(); }
std::int64_t WebRequestDownload::speedLimitPauses() const { return core_->pauses.load(); }

std::string WebRequestDownload::localName() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->localName;
}
std::string WebRequestDownload::rootPath() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->rootPath;
}
std::string WebRequestDownload::fullName() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->FullName();
}

double WebRequestDownload::answerTimeout() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->answerTimeout;
}
// Negative values become 0. SendLocked reads the setting, so a change during a run applies from
// its next request on. The stall timeout works the same way.
void WebRequestDownload::set_answerTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->answerTimeout = std::max(0.0, seconds);
}
double WebRequestDownload::bodyStallTimeout() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->stallTimeout;
}
void WebRequestDownload::set_bodyStallTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->stallTimeout = std::max(0.0, seconds);
}
std::string WebRequestDownload::trustedCertificates() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->trusted;
}
// Copied by Start, so a change takes effect with the next run. While it is empty, Start takes the
// certificates of the runtime's NetModule, if there is one.
void WebRequestDownload::set_trustedCertificates(std::string pemPath) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->trusted = std::move(pemPath);
}
// Null hands the choice back to the next Start. Set it between runs: speeds compare the clock with
// beginTime, and both readings have to come from the same clock.
void WebRequestDownload::set_clock(std::shared_ptr<engine::Clock> clock) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->clock = std::move(clock);
    core_->clockSet = core_->clock != nullptr;
}
// Called with 0.1 seconds on the transfer's thread and without the lock. An empty function brings
// back the plain 100 millisecond sleep.
void WebRequestDownload::set_speedLimitPause(std::function<void(double)> pause) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->pause = std::move(pause);
}

// The function stays tied to the runtime that is current now. After that runtime's relay is
// closed, jobs given to it are dropped without notice.
std::function<void(std::function<void()>)> WebRequestDownload::MainThreadPoster() {
    auto relay = CurrentRelay();
    return [relay](std::function<void()> job) { relay->Post(std::move(job)); };
}

}  // namespace AssetBundleBrowser
