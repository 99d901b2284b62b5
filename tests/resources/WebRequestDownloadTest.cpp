/*
 * Downloads files from a loopback server into a folder of the test runtime and checks the result
 * code, the callbacks, the requests the server saw and the bytes on disk. An unfinished download
 * lives in a ".download" file that ends in a 32-digit date trailer; many tests plant such a file
 * or cause one through a server fault, then look at what the next run asks for. Callbacks can come
 * from another thread, so they write into a locked Record, and a test waits for both isDone and
 * the Record's ended flag before it reads. Transfers are waited for in real time, while dates and
 * speeds follow the runtime's manual clock. The trailer functions are also tested on their own,
 * without a server.
 */
#include "resources/WebRequestDownload.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/app/Screen.h"
#include "support/NetTest.h"
#include "support/Files.h"

using AssetBundleBrowser::WebRequestDownload;
using Code = WebRequestDownload::ErrorCodeEnum;
namespace Trailer = AssetBundleBrowser::DownloadTrailer;
namespace fs = std::filesystem;

namespace {

// Repeatable pseudo-random bytes. The seed picks the sequence, so tests can tell old content from
// new, and the same seed with a smaller n gives a prefix of the longer string. The top byte is
// used because the low bits of this kind of generator repeat quickly.
std::string Bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

using testfiles::ReadAll;
using testfiles::WriteAll;

// Comparing names instead of enum values makes a failed expectation readable.
std::string CodeName(Code c) { return AssetBundleBrowser::ErrorCodeName(c); }

// What one run reported, from whatever thread it came.
struct Record {
    struct Notify {
        // The bytes that arrived since the previous notify, not a running total; bytes() adds them
        // up.
        std::int64_t bytes;
        float speed;
        float progress;
    };
    // Guards notifies, errors and events, which callbacks fill from other threads. Tests read
    // those fields without it once ended is set or the run is otherwise known to be over.
    std::mutex mutex;
    std::vector<Notify> notifies;
    std::vector<Code> errors;
    // Tag and code of each error in order, for example "old:Abort;", so a test can tell which
    // run's callback fired.
    std::string events;
    // The run's last callback returned (isDone comes before it).
    std::atomic<bool> ended{false};

    // The callback holds a plain pointer to this Record, which therefore has to outlive the run. A
    // successful run closes with a notify of 0 bytes at progress 1, and that pair is what sets
    // ended.
    WebRequestDownload::NotifyCallback OnNotify() {
        return [this](WebRequestDownload&, std::int64_t b, float s, float p) {
            std::lock_guard<std::mutex> lock(mutex);
            notifies.push_back({b, s, p});
            if (b == 0 && p == 1.f) ended = true;
        };
    }
    // A failed run reports through this callback instead of the closing notify, so ended is set
    // here too. The tag is copied into the callback.
    WebRequestDownload::ErrorCallback OnError(std::string tag = "error") {
        return [this, tag](WebRequestDownload& d) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(d.errorCode());
            events += tag + ":" + CodeName(d.errorCode()) + ";";
            ended = true;
        };
    }
    std::int64_t bytes() {
        std::lock_guard<std::mutex> lock(mutex);
        std::int64_t n = 0;
        for (auto& x : notifies) n += x.bytes;
        return n;
    }
};

// Real time, for transfers: the run's clock is the runtime's manual one.
bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    // The steady clock is unaffected by changes to the system time and independent of the
    // runtime's manual clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Header names compare without regard to case in httplib's map. A missing header gives an empty
// string, so tests that need to prove absence use count instead.
std::string Header(const httplib::Headers& h, const std::string& name) {
    auto it = h.find(name);
    return it == h.end() ? "" : it->second;
}

class WebRequestDownloadTest : public NetTest {
protected:
    fs::path Folder() { return rt().dataPath() / "dl"; }
    fs::path Target(const std::string& name) { return Folder() / name; }
    // The partial file sits beside its target, with ".download" added to the full name.
    fs::path Temp(const std::string& name) { return Folder() / (name + ".download"); }

    std::shared_ptr<WebRequestDownload> Make() { return std::make_shared<WebRequestDownload>(server.Url("/")); }

    // Starts a run and waits for its end (no frames: the clock stays).
    void Run(WebRequestDownload& d, const std::string& name, Record& r, std::int64_t limit = 0) {
        // isDone turns true before the last callback returns, so waiting for it alone would let a
        // test read the Record while it is still being written.
        d.Start(Folder().string(), name, 0, r.OnNotify(), r.OnError(), limit);
        ASSERT_TRUE(WaitFor([&] { return d.isDone() && r.ended.load(); })) << name << " never ended";
    }

    // The local ticks of a file time, with the runtime clock's offset.
    std::int64_t Ticks(std::time_t t) {
        // Ticks are 100 ns units, 10,000,000 to the second. With an offset of 480 minutes,
        // 1700000000 becomes 1700028800 local seconds before scaling and adding the Unix epoch's
        // tick count. The cast makes the arithmetic 64-bit whatever the width of time_t.
        return (static_cast<std::int64_t>(t) + rt().clock().UtcOffsetMinutes() * 60) * 10'000'000 +
               Trailer::kUnixEpochTicks;
    }

    // A fixed time in whole seconds, the resolution of HTTP dates, so the Last-Modified header and
    // the trailer can agree exactly.
    const std::time_t kMtime = 1700000000;  // 2023-11-14 22:13:20 UTC
};

// ---------------------------------------------------------------- the trailer

TEST(DownloadTrailer, FormatsAndReadsThirtyTwoDigits) {
    // The 18-digit value is padded with 14 zeros. The fixed width lets a reader find the trailer
    // by counting back from the end of the file.
    EXPECT_EQ(Trailer::Format(638400000000000000), "00000000000000638400000000000000");
    EXPECT_EQ(Trailer::Parse("00000000000000638400000000000000"), 638400000000000000);
    // 0 is a valid date, so a bad trailer is reported as -1 and callers must test for that value,
    // not for zero.
    EXPECT_EQ(Trailer::Parse(Trailer::Format(0)), 0);
    EXPECT_EQ(Trailer::Parse(Trailer::Format(Trailer::kMaxTicks)), Trailer::kMaxTicks);
    // Not a trailer: wrong length, a sign, letters, past the largest date.
    for (const std::string& bad : {std::string("0638400000000000000"), std::string(31, '0') + "-",
                                   std::string(31, '0') + "x", std::string(32, '9'),
                                   "0000000000000" + std::to_string(Trailer::kMaxTicks + 1)})
        EXPECT_EQ(Trailer::Parse(bad), -1) << bad;
}

// The trailer holds local time while HTTP dates are GMT, so both directions need the same offset.
// At 480 minutes the ticks lie 28800 seconds ahead of the GMT value, and the way back takes them
// off again.
TEST(DownloadTrailer, HttpDatesRoundTripInLocalTime) {
    // 2023-11-14 22:13:20 UTC, written in UTC+8 local time.
    const std::int64_t ticks = Trailer::TicksOfHttpDate("Tue, 14 Nov 2023 22:13:20 GMT", 480);
    EXPECT_EQ(ticks, (1700000000LL + 8 * 3600) * 10'000'000 + Trailer::kUnixEpochTicks);
    EXPECT_EQ(Trailer::HttpDateOfTicks(ticks, 480), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(Trailer::HttpDateOfTicks(0, 0), "Mon, 01 Jan 0001 00:00:00 GMT");
    // Taking eight hours off tick 0 would land before the first day of the calendar, so the result
    // stays at the minimum date.
    EXPECT_EQ(Trailer::HttpDateOfTicks(0, 480), "Mon, 01 Jan 0001 00:00:00 GMT");
    EXPECT_EQ(Trailer::TicksOfHttpDate("", 0), -1);
    // Text that is not a date gives -1, the same mark that Parse uses.
    EXPECT_EQ(Trailer::TicksOfHttpDate("yesterday-ish", 0), -1);
}

// ---------------------------------------------------------------- the edge cases

TEST_F(WebRequestDownloadTest, FreshDownloadAsksWithTheMinimumDateAndWritesTheWholeBody) {
    const std::string body = Bytes(100000);
    server.WriteFile("a.bin", body, kMtime);
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::None);
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
    EXPECT_FALSE(fs::exists(Temp("a.bin")));
    const auto h = server.lastHeaders("/a.bin");
    // With no trailer there is no date to offer, so the run sends the earliest one. The file is
    // newer than that, and the server answers with the whole body.
    EXPECT_EQ(Header(h, "If-Modified-Since"), "Mon, 01 Jan 0001 00:00:00 GMT");
    EXPECT_FALSE(h.count("Range"));
    // Asking for an unencoded body keeps byte offsets equal to those of the stored file, which the
    // later Range requests depend on.
    EXPECT_EQ(Header(h, "Accept-Encoding"), "identity");
    EXPECT_EQ(d->length(), 100000);
    EXPECT_EQ(d->completedSize(), 100000);
    EXPECT_FLOAT_EQ(d->progress(), 1.f);
    EXPECT_EQ(d->fullName(), Target("a.bin").string());
    ASSERT_FALSE(r.notifies.empty());
    // The closing notify carries no bytes, so the sum over the notifies is still exactly the body
    // size.
    EXPECT_EQ(r.notifies.back().bytes, 0);
    EXPECT_FLOAT_EQ(r.notifies.back().progress, 1.f);
    EXPECT_EQ(r.bytes(), 100000);
    EXPECT_TRUE(r.errors.empty());
}

// Two requests are expected. The first sends the trailer's date without a range and gets a 304;
// the second asks for the bytes from 1000 on and receives the missing 500.
TEST_F(WebRequestDownloadTest, TrailerAsksIfModifiedSinceThenResumesWithARange) {
    // An offset other than zero makes the test fail if the trailer's local time is sent without
    // being converted back to GMT.
    rt().clock().SetUtcOffsetMinutes(480);
    const std::string body = Bytes(1500);
    server.WriteFile("a.bin", body, kMtime);
    WriteAll(Temp("a.bin"), body.substr(0, 1000) + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::None);
    const auto log = server.headersLog("/a.bin");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Header(log[0], "If-Modified-Since"), loopback::HttpDate(kMtime));
    EXPECT_FALSE(log[0].count("Range"));
    EXPECT_EQ(Header(log[1], "Range"), "bytes=1000-");
    EXPECT_EQ(server.bytesSent("/a.bin"), 500);
    // length is the size of the whole file, while completedSize covers what this run fetched: 1500
    // against 500.
    EXPECT_EQ(d->length(), 1500);
    EXPECT_EQ(d->completedSize(), 500);
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
    EXPECT_FALSE(fs::exists(Temp("a.bin")));
}

TEST_F(WebRequestDownloadTest, ARemainderShorterThanTheTrailerLeavesNoTrailerBytes) {
    const std::string body = Bytes(1010);
    server.WriteFile("a.bin", body, kMtime);
    // Ten bytes are missing but the trailer has 32. Writing them over the trailer without cutting
    // it off first would leave 22 digits behind the body.
    WriteAll(Temp("a.bin"), body.substr(0, 1000) + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(CodeName(d->errorCode()), "None");
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

TEST_F(WebRequestDownloadTest, AChangedFileAnswersWholeAndIsWrittenFromTheStart) {
    const std::string body = Bytes(3000, 7);
    // The server's file is an hour newer than the trailer's date, so the conditional request is
    // answered with the full body and no range request follows. The 2000 old bytes come from
    // another seed, so any that survived would show up in the comparison.
    server.WriteFile("a.bin", body, kMtime + 3600);
    WriteAll(Temp("a.bin"), Bytes(2000, 3) + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::None);
    EXPECT_EQ(server.requests("/a.bin"), 1);
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

TEST_F(WebRequestDownloadTest, AFileWithoutAValidTrailerIsEmptiedAndFetchedWhole) {
    const std::string body = Bytes(5000);
    server.WriteFile("a.bin", body, kMtime);
    // Three ways to have no valid trailer: bytes that merely fill the place, a file shorter than
    // 32 bytes, and 31 zeros followed by a letter.
    for (const std::string& old : {Bytes(1000, 9), std::string(20, '1'), Bytes(900) + std::string(31, '0') + "z"}) {
        WriteAll(Temp("a.bin"), old);
        // The request count is checked for each case, so it has to start from zero each time.
        server.ResetCounters();
        auto d = Make();
        Record r;
        Run(*d, "a.bin", r);
        EXPECT_EQ(d->errorCode(), Code::None);
        EXPECT_EQ(Header(server.lastHeaders("/a.bin"), "If-Modified-Since"), "Mon, 01 Jan 0001 00:00:00 GMT");
        EXPECT_EQ(server.requests("/a.bin"), 1);
        EXPECT_EQ(ReadAll(Target("a.bin")), body);
        // Without this, the next case could pass on the file left by the previous one.
        fs::remove(Target("a.bin"));
    }
}

TEST_F(WebRequestDownloadTest, ADropLeavesATrailerAndTheNextRunFetchesOnlyTheRest) {
    const std::string body = Bytes(200000);
    server.WriteFile("a.bin", body, kMtime);
    // The connection breaks in the middle of the body. The exact number of bytes kept is not
    // assumed; it is read from the partial file and compared with completedSize.
    server.SetFault("/a.bin", {.dropAfterBytes = 70000});
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::DownloadError);
    EXPECT_EQ(r.errors, std::vector<Code>{Code::DownloadError});
    EXPECT_FALSE(fs::exists(Target("a.bin")));
    const std::string partial = ReadAll(Temp("a.bin"));
    ASSERT_GT(partial.size(), 32u);
    const std::size_t kept = partial.size() - 32;
    EXPECT_EQ(partial.substr(0, kept), body.substr(0, kept));
    // The trailer carries the server's Last-Modified time, so the next run can ask whether the
    // file has changed since.
    EXPECT_EQ(partial.substr(kept), Trailer::Format(Ticks(kMtime)));
    EXPECT_EQ(static_cast<std::int64_t>(kept), d->completedSize());

    server.ClearFaults();
    server.ResetCounters();
    // A new Record, because ended stays set in the first one. The download object itself is
    // reused.
    Record again;
    Run(*d, "a.bin", again);
    EXPECT_EQ(d->errorCode(), Code::None);
    // The range starts at the first byte not on disk. With 65536 bytes kept it would be
    // "bytes=65536-", and the server would send 134464.
    EXPECT_EQ(Header(server.lastHeaders("/a.bin"), "Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(server.bytesSent("/a.bin"), static_cast<std::int64_t>(body.size() - kept));
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

TEST_F(WebRequestDownloadTest, WithoutLastModifiedTheTrailerHoldsTheLocalTimeAndTheResumeIsChecked) {
    rt().clock().SetUtcOffsetMinutes(-300);
    const std::string body = Bytes(100000);
    server.WriteFile("a.bin", body, kMtime);
    server.SetFault("/a.bin", {.dropAfterBytes = 30000, .omitLastModified = true});
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    ASSERT_EQ(d->errorCode(), Code::DownloadError);
    // The runtime clock is manual and no frame has been stepped, so reading it after the run gives
    // the second that went into the trailer.
    const auto utc = std::chrono::duration_cast<std::chrono::seconds>(rt().clock().UtcNow().time_since_epoch());
    const std::string partial = ReadAll(Temp("a.bin"));
    ASSERT_GT(partial.size(), 32u);
    EXPECT_EQ(partial.substr(partial.size() - 32), Trailer::Format(Ticks(static_cast<std::time_t>(utc.count()))));

    // The clock's "now" is after the file's time: the server says not
    // modified, the range that follows names the bytes asked for.
    server.SetFault("/a.bin", {.omitLastModified = true});
    // The answer still has no Last-Modified, so the resume rests on the trailer's clock time and
    // on the range the server names in its reply.
    Record again;
    Run(*d, "a.bin", again);
    EXPECT_EQ(d->errorCode(), Code::None);
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

// Three requests: the dated one gets a 304, the range from 10000 is answered with a different
// range, and the third asks for the whole file. Appending the misplaced range would have produced
// a corrupt file.
TEST_F(WebRequestDownloadTest, ARangeThatWasNotAskedForRestartsFromZero) {
    const std::string body = Bytes(50000);
    server.WriteFile("a.bin", body, kMtime);
    // The kept bytes are wrong: only a check of the answered range shows it.
    WriteAll(Temp("a.bin"), body.substr(0, 10000) + Trailer::Format(Ticks(kMtime)));
    server.SetFault("/a.bin", {.misplaceRangeBy = 100});
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::None);
    const auto log = server.headersLog("/a.bin");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(Header(log[1], "Range"), "bytes=10000-");
    EXPECT_FALSE(log[2].count("Range"));
    // The restart goes back to the minimum date. Sending the trailer's date again would bring
    // another 304 instead of a body.
    EXPECT_EQ(Header(log[2], "If-Modified-Since"), "Mon, 01 Jan 0001 00:00:00 GMT");
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

TEST_F(WebRequestDownloadTest, KeptBytesThatReachTheEndRestartFromZero) {
    // A run cut off after its last byte kept the whole body: the server
    // answers the range with 416, and the file is fetched whole, at once
    // and not only by a later run.
    const std::string body = Bytes(50000);
    server.WriteFile("a.bin", body, kMtime);
    WriteAll(Temp("a.bin"), body + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(CodeName(d->errorCode()), "None");
    const auto log = server.headersLog("/a.bin");
    ASSERT_EQ(log.size(), 3u);
    // Positions count from zero, so the last byte is 49999 and a range from 50000 has nothing to
    // deliver.
    EXPECT_EQ(Header(log[1], "Range"), "bytes=50000-");
    EXPECT_FALSE(log[2].count("Range"));
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
}

TEST_F(WebRequestDownloadTest, ABodyWithoutALengthIsTakenAsItComes) {
    const std::string body = Bytes(150000);
    server.WriteFile("a.bin", body, kMtime);
    server.SetFault("/a.bin", {.chunked = true});
    auto d = Make();
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(CodeName(d->errorCode()), "None");
    EXPECT_EQ(ReadAll(Target("a.bin")), body);
    EXPECT_EQ(d->length(), 150000);
    // A chunked answer does not announce its size, so progress stays at 0 until the closing
    // notify, which the loop leaves out. Writing the bound as i + 1 also keeps an empty list from
    // wrapping around. The length is known once the body has ended.
    for (std::size_t i = 0; i + 1 < r.notifies.size(); ++i) EXPECT_EQ(r.notifies[i].progress, 0.f);
}

// Answers that end a run before any body: the partial file goes.
TEST_F(WebRequestDownloadTest, AnswersWithoutABodyEndTheRunAndDeleteThePartialFile) {
    struct Case {
        loopback::Fault fault;
        Code code;
    };
    // The fault applies to the first, dated request. A 416 there ends the run as NoResponse,
    // unlike a 416 to a range request, which leads to a fresh fetch.
    const Case cases[] = {
        {{.status = 404}, Code::NotFound},
        {{.status = 403}, Code::Forbidden},
        {{.status = 500}, Code::NoResponse},
        {{.status = 416}, Code::NoResponse},
    };
    for (const Case& c : cases) {
        server.WriteFile("a.bin", Bytes(3000), kMtime);
        server.SetFault("/a.bin", c.fault);
        // Planted anew for each case, since the run before has deleted it.
        WriteAll(Temp("a.bin"), Bytes(1000) + Trailer::Format(Ticks(kMtime)));
        auto d = Make();
        Record r;
        Run(*d, "a.bin", r);
        EXPECT_EQ(CodeName(d->errorCode()), CodeName(c.code)) << c.fault.status;
        EXPECT_EQ(r.errors, std::vector<Code>{c.code});
        EXPECT_FALSE(fs::exists(Temp("a.bin"))) << c.fault.status;
        EXPECT_FALSE(fs::exists(Target("a.bin")));
    }
}

// The server really has no such file here, so the 404 is its own answer and not a configured
// fault.
TEST_F(WebRequestDownloadTest, AMissingFileIsNotFoundAndItsPartialFileIsDeleted) {
    WriteAll(Temp("gone.bin"), Bytes(1000) + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    Record r;
    Run(*d, "gone.bin", r);
    EXPECT_EQ(d->errorCode(), Code::NotFound);
    EXPECT_FALSE(fs::exists(Temp("gone.bin")));
}

// The headers are held back for 10 seconds while the download waits 0.2. A time-out before any
// answer removes the partial file, whereas one in the middle of a body keeps it.
TEST_F(WebRequestDownloadTest, NoAnswerInTimeIsTimeOutAndDeletesThePartialFile) {
    server.WriteFile("a.bin", Bytes(3000), kMtime);
    server.SetFault("/a.bin", {.delayHeadersMs = 10000});
    WriteAll(Temp("a.bin"), Bytes(1000) + Trailer::Format(Ticks(kMtime)));
    auto d = Make();
    d->set_answerTimeout(0.2);
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(d->errorCode(), Code::TimeOut);
    EXPECT_FALSE(fs::exists(Temp("a.bin")));
}

TEST_F(WebRequestDownloadTest, AStalledBodyTimesOutAndKeepsWhatArrived) {
    server.WriteFile("a.bin", Bytes(100000), kMtime);
    server.SetFault("/a.bin", {.stallAfterBytes = 20000});
    auto d = Make();
    // The default is 60 seconds, longer than WaitFor's 20, so it is lowered before the run.
    EXPECT_EQ(d->bodyStallTimeout(), 60);
    d->set_bodyStallTimeout(0.3);
    Record r;
    Run(*d, "a.bin", r);
    // Frees the server from the stall it is still holding for this request.
    server.ReleaseStalls();
    EXPECT_EQ(d->errorCode(), Code::TimeOut);
    // The 20000 bytes that came before the stall, plus the 32-digit trailer.
    EXPECT_EQ(ReadAll(Temp("a.bin")).size(), 20000u + 32u);
}

TEST_F(WebRequestDownloadTest, CancelEndsAStalledTransferAtOnceAndKeepsTheTrailer) {
    const std::string body = Bytes(100000);
    server.WriteFile("a.bin", body, kMtime);
    server.SetFault("/a.bin", {.stallAfterBytes = 20000});
    auto d = Make();  // the stall time-out (60 s) is far away
    Record r;
    d->Start(Folder().string(), "a.bin", 0, r.OnNotify(), r.OnError(), 0);
    // Once all 20000 bytes are counted the server sends no more, so Cancel meets a transfer that
    // is blocked waiting for data.
    ASSERT_TRUE(WaitFor([&] { return d->completedSize() == 20000; }));
    d->Cancel();
    // The limit of 10 seconds is well below the 60-second stall time-out, so the run cannot have
    // ended by timing out.
    ASSERT_TRUE(WaitFor([&] { return d->isDone() && r.ended.load(); }, 10)) << "Cancel waited for the stalled body";
    server.ReleaseStalls();
    EXPECT_EQ(d->errorCode(), Code::Cancel);
    EXPECT_EQ(r.errors, std::vector<Code>{Code::Cancel});
    EXPECT_EQ(ReadAll(Temp("a.bin")), body.substr(0, 20000) + Trailer::Format(Ticks(kMtime)));
}

// Nothing of this run has reached the disk when the cancel comes, so the earlier partial file must
// stay as it was, byte for byte, with its trailer. A time-out at the same stage would delete it.
TEST_F(WebRequestDownloadTest, CancelBeforeTheAnswerKeepsAnEarlierRunsFile) {
    const std::string kept = Bytes(1000) + Trailer::Format(Ticks(kMtime));
    server.WriteFile("a.bin", Bytes(3000), kMtime);
    server.SetFault("/a.bin", {.delayHeadersMs = 10000});
    WriteAll(Temp("a.bin"), kept);
    auto d = Make();
    Record r;
    d->Start(Folder().string(), "a.bin", 0, r.OnNotify(), r.OnError(), 0);
    // The server has counted the request but is still holding back its headers, so the cancel
    // falls between request and answer.
    ASSERT_TRUE(WaitFor([&] { return server.requests("/a.bin") == 1; }));
    d->Cancel();
    ASSERT_TRUE(WaitFor([&] { return d->isDone() && r.ended.load(); }, 10));
    EXPECT_EQ(d->errorCode(), Code::Cancel);
    EXPECT_EQ(ReadAll(Temp("a.bin")), kept);
}

// Without a run there is nothing to stop and no callback. The object just becomes done, and its
// code stays None instead of turning into Cancel.
TEST_F(WebRequestDownloadTest, CancelOnAnIdleDownloadMarksItDone) {
    auto d = Make();
    EXPECT_FALSE(d->isDone());
    d->Cancel();
    EXPECT_TRUE(d->isDone());
    EXPECT_EQ(d->errorCode(), Code::None);
}

TEST_F(WebRequestDownloadTest, AbortEndsARunningTransferAndKeepsTheTrailer) {
    server.WriteFile("a.bin", Bytes(100000), kMtime);
    server.SetFault("/a.bin", {.stallAfterBytes = 10000});
    auto d = Make();
    Record r;
    d->Start(Folder().string(), "a.bin", 0, r.OnNotify(), r.OnError(), 0);
    ASSERT_TRUE(WaitFor([&] { return d->completedSize() == 10000; }));
    // Abort returns after the run has ended: code, error callback and trailer are checked right
    // away with no waiting. Cancel only requests the end, which is why its tests wait.
    d->Abort();
    EXPECT_TRUE(d->isDone());
    EXPECT_EQ(d->errorCode(), Code::Abort);
    EXPECT_EQ(r.errors, std::vector<Code>{Code::Abort});
    EXPECT_EQ(ReadAll(Temp("a.bin")).size(), 10000u + 32u);
    server.ReleaseStalls();
}

// Start on a busy object performs an abort first, so the old run's error callback and trailer are
// finished before the new run begins.
TEST_F(WebRequestDownloadTest, StartWhileRunningAbortsTheOldRunFirst) {
    server.WriteFile("slow.bin", Bytes(100000), kMtime);
    server.WriteFile("b.bin", Bytes(4000, 5), kMtime);
    server.SetFault("/slow.bin", {.stallAfterBytes = 10000});
    auto d = Make();
    Record first, second;
    d->Start(Folder().string(), "slow.bin", 0, first.OnNotify(), first.OnError("old"), 0);
    ASSERT_TRUE(WaitFor([&] { return d->completedSize() == 10000; }));
    d->Start(Folder().string(), "b.bin", 0, second.OnNotify(), [&](WebRequestDownload& x) {
        second.OnError("new")(x);
    });
    // The old run's callback came before Start returned.
    EXPECT_EQ(first.events, "old:Abort;");
    ASSERT_TRUE(WaitFor([&] { return d->isDone() && second.ended.load(); }));
    server.ReleaseStalls();
    EXPECT_EQ(d->errorCode(), Code::None);
    // Notifies do not write to events, so an empty string means that the new run never called its
    // error callback.
    EXPECT_EQ(second.events, "");
    EXPECT_EQ(ReadAll(Target("b.bin")), Bytes(4000, 5));
    EXPECT_EQ(ReadAll(Temp("slow.bin")).size(), 10000u + 32u);
    EXPECT_EQ(first.errors.size(), 1u);  // no late completion of the old run
}

// The chain is missing.bin, whose error callback starts b.bin, whose closing notify starts c.bin.
// A Start that waited for the running callback to return would hang here, as it is called from
// inside that callback.
TEST_F(WebRequestDownloadTest, StartFromTheDownloadsOwnCallbacksDoesNotWaitForItself) {
    server.WriteFile("b.bin", Bytes(4000, 5), kMtime);
    server.WriteFile("c.bin", Bytes(5000, 6), kMtime);
    auto d = Make();
    std::atomic<int> stage{0};
    // Declared before it is assigned so that the lambda can capture it by reference and pass
    // itself on to the next Start.
    std::function<void(WebRequestDownload&, std::int64_t, float, float)> onNotify;
    onNotify = [&](WebRequestDownload& self, std::int64_t bytes, float, float progress) {
        // The last call of a whole body: go on with the next file here.
        if (bytes == 0 && progress == 1.f && stage.fetch_add(1) == 0)
            self.Start(Folder().string(), "c.bin", 0, onNotify, nullptr, 0);
    };
    // From the error callback of a failed run.
    d->Start(Folder().string(), "missing.bin", 0, nullptr, [&](WebRequestDownload& self) {
        self.Start(Folder().string(), "b.bin", 0, onNotify, nullptr, 0);
    });
    ASSERT_TRUE(WaitFor([&] { return stage.load() == 2; }));
    EXPECT_EQ(ReadAll(Target("b.bin")), Bytes(4000, 5));
    EXPECT_EQ(ReadAll(Target("c.bin")), Bytes(5000, 6));
    EXPECT_EQ(d->errorCode(), Code::None);
}

TEST_F(WebRequestDownloadTest, DestroyingTheDownloadWaitsForACallbackRunningElsewhere) {
    server.WriteFile("a.bin", Bytes(400000), kMtime);
    // At 2 MiB per second the 400000 bytes take about a fifth of a second, so the transfer is
    // still under way at the first notify.
    server.SetFault("/a.bin", {.bytesPerSecond = 2 << 20});
    auto d = Make();
    std::atomic<bool> destroying{false}, inside{false}, returned{false};
    std::atomic<int> afterDestruction{0};
    std::atomic<bool> destroyed{false};
    d->Start(Folder().string(), "a.bin", 0, [&](WebRequestDownload&, std::int64_t, float, float) {
        // Counts calls that come after the destructor has returned; there must be none.
        if (destroyed.load()) ++afterDestruction;
        // The first call alone stays to block; a later one returns at once.
        if (inside.exchange(true)) return;
        while (!destroying.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Let the destructor run into this callback.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        returned = true;
    }, nullptr);
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    std::thread destroyer([&] {
        // Set just before the reset, so the callback stops waiting and then stays for another 100
        // ms while the destructor runs.
        destroying = true;
        d.reset();
        EXPECT_TRUE(returned.load()) << "the destructor returned while a callback was running";
        destroyed = true;
    });
    destroyer.join();
    // Gives a late callback time to show itself before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(afterDestruction.load(), 0);
    // The transfer ended as aborted: what arrived is kept for a resume.
    const std::string partial = ReadAll(Temp("a.bin"));
    ASSERT_GT(partial.size(), 32u);
    EXPECT_EQ(partial.substr(partial.size() - 32), Trailer::Format(Ticks(kMtime)));
}

TEST_F(WebRequestDownloadTest, DestroyingTheDownloadInItsOwnCallbackDoesNotHang) {
    auto d = Make();
    std::atomic<bool> called{false};
    // A second owner on the heap, which the callback can release by deleting it.
    auto* raw = new std::shared_ptr<WebRequestDownload>(d);
    d->Start(Folder().string(), "missing.bin", 0, nullptr, [&, raw](WebRequestDownload&) {
        // If d was already reset, this runs the destructor inside the download's own callback,
        // where waiting for that callback to finish would never end. The flag is set afterwards,
        // so seeing it proves that the destructor came back.
        delete raw;  // the last owner lets go here
        called = true;
    });
    d.reset();
    ASSERT_TRUE(WaitFor([&] { return called.load(); }));
}

// A waiter reading without the lock sees the final code once it sees the end.
TEST_F(WebRequestDownloadTest, AWaiterThatSeesTheEndReadsTheFinalCode) {
    // Repeated because the order being tested depends on how the two threads happen to interleave.
    for (int i = 0; i < 30; ++i) {
        auto d = Make();
        std::atomic<bool> stop{false};
        // A plain variable is enough: the waiter writes it, and the test reads it only after the
        // join.
        Code seen = Code::None;
        std::thread waiter([&] {
            // Spins without sleeping, so that errorCode is read as soon as possible after isDone
            // turns true.
            while (!d->isDone()) {
                if (stop.load()) return;
            }
            seen = d->errorCode();
        });
        Record r;
        d->Start(Folder().string(), "missing.bin", 0, nullptr, r.OnError(), 0);
        // If the run never ends, stop lets the waiter leave its loop, so the join below cannot
        // hang.
        if (!WaitFor([&] { return d->isDone() && r.ended.load(); })) stop = true;
        waiter.join();
        ASSERT_EQ(CodeName(seen), "NotFound") << "run " << i;
    }
}

TEST_F(WebRequestDownloadTest, RangeStartsBeyondTwoGibibytesAreSentWhole) {
    // Sparse files: no disk is used for the holes.
    const std::int64_t size = (std::int64_t{1} << 31) + 1000;
    const std::int64_t kept = (std::int64_t{1} << 31) + 500;
    const std::string tail = Bytes(1000, 4);
    server.WriteFile("big.bin", "", kMtime);
    {
        const fs::path p = server.folder() / "big.bin";
        // Growing the empty file to exactly 2 GiB creates the hole; the 1000 bytes of the tail are
        // then appended after it.
        fs::resize_file(p, size - 1000);
        std::ofstream out(p, std::ios::binary | std::ios::app);
        out << tail;
        out.close();
        // The writes above have changed the file's time. It is set back to the trailer's date, or
        // the server would take the file as modified and send more than 2 GiB.
        const timespec times[2] = {{kMtime, 0}, {kMtime, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    fs::create_directories(Folder());
    {
        WriteAll(Temp("big.bin"), "");
        // The same 2 GiB hole on the receiving side, followed by the first half of the tail and
        // the trailer, so 500 bytes remain to fetch.
        fs::resize_file(Temp("big.bin"), kept - 500);
        std::ofstream out(Temp("big.bin"), std::ios::binary | std::ios::app);
        out << tail.substr(0, 500) << Trailer::Format(Ticks(kMtime));
    }
    auto d = Make();
    Record r;
    Run(*d, "big.bin", r);
    EXPECT_EQ(CodeName(d->errorCode()), "None");
    EXPECT_EQ(Header(server.lastHeaders("/big.bin"), "Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(server.bytesSent("/big.bin"), 500);
    ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(Target("big.bin"))), size);
    std::ifstream in(Target("big.bin"), std::ios::binary);
    // Checks the 1000 bytes around the joint at 2 GiB + 500: half were kept, half were fetched.
    // The hole is not read.
    in.seekg(size - 1000);
    std::string last(1000, '\0');
    in.read(last.data(), 1000);
    EXPECT_EQ(last, tail);
    in.close();
    fs::remove(Target("big.bin"));
}

TEST_F(WebRequestDownloadTest, AWriteRefusedForLackOfSpaceIsSpaceNotEnough) {
    server.WriteFile("a.bin", Bytes(1 << 20), kMtime);
    // A file size limit makes writes past it fail with EFBIG, as a full
    // disk fails them with ENOSPC.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. When it is ignored, the write returns an
    // error instead, and the download can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, to a quarter of the 1 MiB body. The hard limit stays, so the
    // old value can be restored. The limit covers the whole process, hence the server's file is
    // written before this point.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto d = Make();
    Record r;
    d->Start(Folder().string(), "a.bin", 0, r.OnNotify(), r.OnError(), 0);
    // The result is stored and not asserted yet, because a failed ASSERT leaves the test at once
    // and the limit and signal handler must be restored first.
    const bool ended = WaitFor([&] { return d->isDone() && r.ended.load(); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_EQ(CodeName(d->errorCode()), "SpaceNotEnough");
    EXPECT_EQ(r.errors, std::vector<Code>{Code::SpaceNotEnough});
    EXPECT_FALSE(fs::exists(Target("a.bin")));
}

TEST_F(WebRequestDownloadTest, NamesOutsideTheFolderAreRefusedBeforeAnyRequest) {
    server.WriteFile("a.bin", Bytes(100), kMtime);
    // Climbing out at the front and in the middle, an absolute path, an empty name, backslashes as
    // separators, and a leading dot segment. The refusal arrives as an ordinary DownloadError
    // through the error callback.
    for (const char* name : {"../a.bin", "/a.bin", "x/../../a.bin", "", "a\\..\\b", "./a.bin"}) {
        auto d = Make();
        Record r;
        Run(*d, name, r);
        EXPECT_EQ(d->errorCode(), Code::DownloadError) << name;
        EXPECT_EQ(r.errors.size(), 1u) << name;
    }
    // No case may have sent a request, even though a.bin exists on the server.
    EXPECT_EQ(server.requests("/a.bin"), 0);
    EXPECT_FALSE(fs::exists(rt().dataPath() / "a.bin"));
    // Folders below the root are fine.
    server.WriteFile("sub/b.bin", Bytes(100), kMtime);
    auto d = Make();
    Record r;
    Run(*d, "sub/b.bin", r);
    EXPECT_EQ(d->errorCode(), Code::None);
    EXPECT_EQ(ReadAll(Target("sub/b.bin")), Bytes(100));
}

// The speed limit, with the pause moving the manual clock instead of sleeping.
TEST_F(WebRequestDownloadTest, TheSpeedLimitPausesWhileTheAverageIsAboveIt) {
    server.WriteFile("a.bin", Bytes(400 * 1024), kMtime);
    struct Case {
        std::int64_t limit;
    };
    // The limit is in KiB per second, and 0 turns it off.
    for (const std::int64_t limit : {std::int64_t{400}, std::int64_t{0}}) {
        auto d = Make();
        auto clock = rt().sharedClock();
        std::mutex m;
        std::vector<std::string> seq;  // "p" for a pause, "n>"/"n<" for a notify above / not above
        // Replaces the real pause. Time in this test moves only when a pause advances the clock by
        // 0.1 s, so the measured speed depends on bytes and pauses and not on the machine. The
        // clock is held by a shared pointer copied into the callback.
        d->set_speedLimitPause([&, clock](double seconds) {
            EXPECT_DOUBLE_EQ(seconds, 0.1);
            clock->Advance(seconds);
            std::lock_guard<std::mutex> lock(m);
            seq.push_back("p");
        });
        float lastSpeed = 0;
        d->Start(Folder().string(), "a.bin", 0, [&](WebRequestDownload&, std::int64_t bytes, float speed, float) {
            // The closing notify has no bytes and takes no part in the pause pattern.
            if (bytes == 0) return;
            std::lock_guard<std::mutex> lock(m);
            seq.push_back(limit > 0 && speed > limit ? "n>" : "n<");
            // Under a limit the data is reported in pieces of at most 1 KiB, so the average can be
            // checked often.
            EXPECT_LE(bytes, limit > 0 ? 1024 : 1 << 20);
            lastSpeed = speed;
        }, nullptr, limit);
        ASSERT_TRUE(WaitFor([&] { return d->isDone(); }));
        ASSERT_EQ(d->errorCode(), Code::None);
        // Every notify above the limit comes right after a pause, and no other does.
        int pauses = 0;
        // Checks the pairing from both sides: a pause must be followed by a notify above the
        // limit, and such a notify must have a pause right before it. Thus "p", "n>", "n<" passes,
        // while "n<", "n>" does not.
        for (std::size_t i = 0; i < seq.size(); ++i) {
            if (seq[i] == "p") {
                ++pauses;
                ASSERT_LT(i + 1, seq.size());
                EXPECT_EQ(seq[i + 1], "n>") << i;
            } else if (seq[i] == "n>") {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(seq[i - 1], "p") << i;
            }
        }
        EXPECT_EQ(pauses, d->speedLimitPauses());
        if (limit > 0) {
            // 400 KiB at 400 KiB/s: about ten pauses of 0.1 s, the average near the limit.
            EXPECT_GE(pauses, 9);
            // 400 KiB over ten pauses, one second, is exactly 400 KiB/s; over eleven it is about
            // 364, which still lies inside the bounds below.
            EXPECT_LE(pauses, 11);
            EXPECT_LE(lastSpeed, 411.f);
            EXPECT_GE(lastSpeed, 360.f);
        } else {
            EXPECT_EQ(pauses, 0);
        }
    }
}

TEST_F(WebRequestDownloadTest, HttpsNeedsATrustedCertificate) {
    // This server's certificate is not among those trusted by default, so the first run must fail
    // during the connection and leave neither a target nor a partial file.
    loopback::LoopbackServer https({.scheme = loopback::LoopbackServer::Scheme::Https});
    https.WriteFile("a.bin", Bytes(20000), kMtime);
    auto d = std::make_shared<WebRequestDownload>(https.Url("/"));
    Record r;
    Run(*d, "a.bin", r);
    EXPECT_EQ(CodeName(d->errorCode()), "DownloadError");
    EXPECT_FALSE(fs::exists(Target("a.bin")));
    EXPECT_FALSE(fs::exists(Temp("a.bin")));

    // The same download succeeds once the server's own certificate is named as trusted, which
    // shows that the first failure came from the certificate.
    d->set_trustedCertificates(https.certificateFile().string());
    Record again;
    Run(*d, "a.bin", again);
    EXPECT_EQ(CodeName(d->errorCode()), "None");
    EXPECT_EQ(ReadAll(Target("a.bin")), Bytes(20000));
}

TEST_F(WebRequestDownloadTest, TheScreenStaysAwakeWhileAnyDownloadRuns) {
    server.WriteFile("a.bin", Bytes(100000), kMtime);
    server.WriteFile("b.bin", Bytes(1000), kMtime);
    // a.bin stalls after 1000 bytes and keeps its run alive while b.bin finishes. The end of one
    // download must not release the screen for the other.
    server.SetFault("/a.bin", {.stallAfterBytes = 1000});
    auto a = Make();
    auto b = Make();
    Record ra, rb;
    a->Start(Folder().string(), "a.bin", 0, ra.OnNotify(), ra.OnError(), 0);
    b->Start(Folder().string(), "b.bin", 0, rb.OnNotify(), rb.OnError(), 0);
    ASSERT_TRUE(WaitFor([&] { return b->isDone() && rb.ended.load(); }));
    // Screen and application settings are checked after a frame has been stepped, both here and
    // after the cancel.
    Step(1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_TRUE(engine::Application::runInBackground());
    a->Cancel();
    ASSERT_TRUE(WaitFor([&] { return a->isDone() && ra.ended.load(); }));
    server.ReleaseStalls();
    Step(1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::SystemSetting);
    EXPECT_FALSE(engine::Application::runInBackground());
}

TEST_F(WebRequestDownloadTest, StartYieldWaitsInARoutineUntilTheRunEnds) {
    server.WriteFile("a.bin", Bytes(30000), kMtime);
    auto d = Make();
    // StartYield hands back a routine, which is then run as the inner part of another one on a
    // component.
    auto routine = d->StartYield(Folder().string(), "a.bin", 123, nullptr, nullptr, 0);
    auto* go = engine::GameObject::Create("runner");
    auto* host = go->AddComponent<CoroutineRunner>();
    bool resumed = false;
    // Starts with a value the run should not produce, so reading None later proves that the
    // routine has stored the code.
    Code seen = Code::Cancel;
    // The lambda captures nothing: it is a temporary, and its captures would be gone when the
    // coroutine resumes. The routine and the download are passed by value and live in the
    // coroutine's frame; the two references point to locals that outlast the wait.
    host->StartCoroutine([](engine::Routine inner, bool& resumed, Code& seen,
                            std::shared_ptr<WebRequestDownload> d) -> engine::Routine {
        // The outer routine goes on only after the inner one has finished, so errorCode on the
        // following lines is the final one.
        co_yield std::move(inner);
        resumed = true;
        seen = d->errorCode();
    }(std::move(routine), resumed, seen, d));
    // Frames have to be stepped here, since a routine moves on only with the runtime. WaitFor only
    // sleeps and would never see it resume.
    ASSERT_TRUE(StepUntil([&] { return resumed; }, 20));
    EXPECT_EQ(seen, Code::None);
    EXPECT_TRUE(d->isDone());
    EXPECT_EQ(ReadAll(Target("a.bin")), Bytes(30000));
}

}  // namespace
