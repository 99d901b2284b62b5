#pragma once
// Resumable download of one file into a folder.
//
// The body goes into a temporary file, the target's path plus ".download".
// When a run breaks off after the server answered with 200 or 206, a
// 32-byte trailer with the answer's last-modified time is left after the
// bytes received, and the next run for the same target asks again with
// If-Modified-Since (that time); a 304 is followed by a ranged request for
// the rest, a 206 must name exactly the bytes asked for (Content-Range),
// else the file is fetched again from byte 0. The finished temporary file
// is renamed over the target.
//
//   auto d = std::make_shared<WebRequestDownload>("http://host/packs/");
//   d->Start(folder, "a/b.bin", 0, onNotify, onError, 0);   // GET http://host/packs/a/b.bin
//   ... d->isDone(), d->errorCode() ...
//
// Threads: Start, StartYield, Abort and Cancel may be called from any
// thread, callbacks included (Start from a callback of the same download
// ends the old run and begins the next one without waiting for itself).
// The transfer's completions run on the HTTP client's pool threads under
// the download's own lock; the notify and error callbacks are called on
// those threads with that lock released (the previous run's error
// callback, when Start ends it, on the caller's thread).
// errorCode is stored before isDone, so a waiter that sees isDone reads the
// final code. Destroying the download ends a running transfer (its file
// keeps what was received, with a trailer) and returns only once no
// callback of it is running on another thread; none starts afterwards.
//
// Timeouts are real time: the server's answer (answerTimeout, 30 s) and a
// body that sends nothing (bodyStallTimeout, 60 s) end the run with TimeOut.
// Cancel and Abort never wait for the network.
//
// The speed limit (kilobytes per second, 0: none) pauses 100 ms after a
// slice of at most BUFFER_SIZE bytes whenever the run's average speed is
// above it; the clock that average is read from, and the pause itself, can
// be replaced (tests count pauses instead of sleeping).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"

namespace engine {
class Clock;
}

namespace AssetBundleBrowser {

class WebRequestDownload : public std::enable_shared_from_this<WebRequestDownload> {
public:
    // Milliseconds allowed for the server's answer.
    static constexpr int TIMEOUT_TIME = 30000;
    // The default for a body that stops sending, in seconds.
    static constexpr double kDefaultBodyStallTimeout = 60;

    enum class ErrorCodeEnum {
        None = 0,
        Cancel = 1,
        NoResponse = 2,
        DownloadError = 3,
        TimeOut = 4,
        Abort = 5,
        NotFound = 6,
        Forbidden = 7,
        SpaceNotEnough = 8,
        UnmatchedLength = 9,
    };

    // (this download, bytes of this chunk, kilobytes per second, 0..1); a
    // last call (0, 0, 1) follows the end of a body that arrived whole.
    using NotifyCallback = std::function<void(WebRequestDownload&, std::int64_t, float, float)>;
    // errorCode() tells why.
    using ErrorCallback = std::function<void(WebRequestDownload&)>;

    // The temporary-file side of one run: the file's descriptor, where the
    // kept bytes end, and the trailer read from or written to it.
    class ContentDownload {
    public:
        static constexpr int FILE_LAST_MODIFIED_SIZE = 32;
        // The largest slice taken at once while a speed limit holds.
        static constexpr int BUFFER_SIZE = 1024;
        static constexpr const char* TEMP_EXTENSION_NAME = ".download";
        enum class ContentStateEnum { Downloading = 0, Canceling = 1, Completed = 2, Failed = 3 };

        explicit ContentDownload(std::string fileFullName);
        ~ContentDownload();
        ContentDownload(const ContentDownload&) = delete;
        ContentDownload& operator=(const ContentDownload&) = delete;

        const std::string& fileFullName() const { return fileFullName_; }
        std::string tempFileFullName() const { return fileFullName_ + TEMP_EXTENSION_NAME; }
        // Opens the temporary file: a new empty one when isNew or when none
        // exists; else the old one, whose bytes before a valid trailer are
        // kept (the trailer stays until the answer says the bytes are
        // wanted). With failedRetry a failure tries once more with a new file.
        // False when no file could be opened (the error is in lastError()).
        bool OpenFile(bool isNew, bool failedRetry);
        // Cuts the file to `length` and writes from there.
        bool Truncate(std::int64_t length);
        // Appends at the write position; errno of a failure in lastErrno().
        bool Write(const std::uint8_t* bytes, std::size_t count);
        // Leaves the trailer for lastModified (local ticks; -1: none, the
        // file is deleted, unless keepUntouched and it was not written to).
        void CloseFailed(std::int64_t lastModified, bool keepUntouched);
        // Closes the file and answers its length (-1 when it cannot tell).
        std::int64_t CloseCompleted();
        void DeleteTemp();

        // The trailer's time of the old file (local ticks); -1 for none.
        std::int64_t lastModified() const { return lastModified_; }
        // Body bytes kept from an earlier run.
        std::int64_t lastTimeCompletedLength() const { return lastTimeCompletedLength_; }
        std::int64_t position() const { return position_; }
        bool isOpen() const { return fd_ >= 0; }
        bool written() const { return written_; }
        ContentStateEnum state = ContentStateEnum::Downloading;
        const std::string& lastError() const { return lastError_; }
        int lastErrno() const { return lastErrno_; }

        // The trailer of the open file's last 32 bytes; -1 for none.
        std::int64_t ReadLastModified();
        bool WriteLastModified(std::int64_t ticks);

    private:
        bool Open(bool isNew);
        void CloseFd();
        std::string fileFullName_;
        int fd_ = -1;
        std::int64_t lastModified_ = -1;
        std::int64_t lastTimeCompletedLength_ = 0;
        std::int64_t position_ = 0;
        bool written_ = false;  // truncated or written by this run
        std::string lastError_;
        int lastErrno_ = 0;
    };

    // What StartYield waits with: keeps waiting while the run goes on.
    class WaitForWebRequestDownload final : public engine::CustomYieldInstruction {
    public:
        explicit WaitForWebRequestDownload(std::shared_ptr<WebRequestDownload> download)
            : download_(std::move(download)) {}
        bool keepWaiting() override { return download_ && !download_->isDone(); }

    private:
        std::shared_ptr<WebRequestDownload> download_;
    };

    explicit WebRequestDownload(std::string url);
    ~WebRequestDownload();
    WebRequestDownload(const WebRequestDownload&) = delete;
    WebRequestDownload& operator=(const WebRequestDownload&) = delete;

    // Downloads url + localFileName into root/localFileName, ending a run
    // still open first (its error callback gets Abort). fullLength is not
    // used: the length checked is the server's. A name that is absolute or
    // climbs out of root ("..") ends the run with DownloadError at once.
    void Start(const std::string& root, const std::string& localFileName, std::int64_t fullLength,
               NotifyCallback notify, ErrorCallback error, std::int64_t speedLimit = 0);
    // Start, then waits while the run goes on: a routine, whose Start
    // happens when it is first stepped (the download must be held by a
    // shared_ptr then).
    engine::Routine StartYield(std::string root, std::string localFileName, std::int64_t fullLength,
                               NotifyCallback notify, ErrorCallback error, std::int64_t speedLimit = 0);
    // Ends a running transfer with Abort at once.
    void Abort();
    // A running transfer ends with Cancel as soon as the client lets go of
    // it (now, without waiting for a chunk); an idle download is marked done.
    void Cancel();

    bool isDone() const;
    ErrorCodeEnum errorCode() const;
    // The finished file's length once the server told it; -1 when it did
    // not (a chunked body: then the length is what arrived, at the end).
    std::int64_t length() const;
    std::int64_t totalSize() const;
    // Body bytes written by this run (bytes kept from an earlier one not counted).
    std::int64_t completedSize() const;
    std::int64_t speedLimit() const;
    std::string localName() const;
    std::string rootPath() const;
    // rootPath/localName, or "" when either is empty.
    std::string fullName() const;
    // 0..1 of the whole file; 0 while the length is unknown; 1 after a
    // success; the last value after another end.
    float progress() const;
    const std::string& url() const { return url_; }

    // ---- settings (take effect at the next request) ----
    double answerTimeout() const;
    void set_answerTimeout(double seconds);
    double bodyStallTimeout() const;
    void set_bodyStallTimeout(double seconds);
    // A PEM file trusted besides the system's store; "" (the default): the
    // current runtime's setting (NetModule), else the process-wide one.
    std::string trustedCertificates() const;
    void set_trustedCertificates(std::string pemPath);

    // ---- seams ----
    // The clock the speed is read from: the current runtime's clock when
    // Start runs, unless set.
    void set_clock(std::shared_ptr<engine::Clock> clock);
    // Replaces the 100 ms sleep of the speed limit; gets the seconds.
    void set_speedLimitPause(std::function<void(double)> pause);
    // Speed-limit pauses taken since construction.
    std::int64_t speedLimitPauses() const;

    // Hands jobs to the main thread of the runtime current now (callbacks
    // that must run there, such as Lua's); jobs posted after that runtime
    // ended are dropped. Any thread may call the poster.
    static std::function<void(std::function<void()>)> MainThreadPoster();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::string url_;
};

VELOR_ENUM_NAMES(WebRequestDownload::ErrorCodeEnum, "AssetBundleBrowser.WebRequestDownload.ErrorCodeEnum",
                 {"None", WebRequestDownload::ErrorCodeEnum::None},
                 {"Cancel", WebRequestDownload::ErrorCodeEnum::Cancel},
                 {"NoResponse", WebRequestDownload::ErrorCodeEnum::NoResponse},
                 {"DownloadError", WebRequestDownload::ErrorCodeEnum::DownloadError},
                 {"TimeOut", WebRequestDownload::ErrorCodeEnum::TimeOut},
                 {"Abort", WebRequestDownload::ErrorCodeEnum::Abort},
                 {"NotFound", WebRequestDownload::ErrorCodeEnum::NotFound},
                 {"Forbidden", WebRequestDownload::ErrorCodeEnum::Forbidden},
                 {"SpaceNotEnough", WebRequestDownload::ErrorCodeEnum::SpaceNotEnough},
                 {"UnmatchedLength", WebRequestDownload::ErrorCodeEnum::UnmatchedLength})

// The name of a code ("TimeOut").
std::string ErrorCodeName(WebRequestDownload::ErrorCodeEnum code);

// The temporary file's trailer: 32 ASCII decimal digits with leading
// zeros, the tick count (100 ns units since 0001-01-01 00:00:00) of a
// last-modified time in local time.
namespace DownloadTrailer {
// Ticks of the largest date (9999-12-31 23:59:59.9999999).
constexpr std::int64_t kMaxTicks = 3155378975999999999LL;
// Ticks of 1970-01-01 00:00:00.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
std::string Format(std::int64_t ticks);
// The ticks of exactly 32 digits of a valid date; -1 otherwise.
std::int64_t Parse(std::string_view text);
// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as local ticks with the
// given UTC offset; -1 when it does not read.
std::int64_t TicksOfHttpDate(const std::string& httpDate, int utcOffsetMinutes);
// Local ticks as an HTTP date (seconds kept; year 1 for ticks 0).
std::string HttpDateOfTicks(std::int64_t ticks, int utcOffsetMinutes);
}  // namespace DownloadTrailer

}  // namespace AssetBundleBrowser
