// The picture download queue against a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/image/ImageCodec.h"
#include "resources/ImageDownloader.h"
#include "support/NetTest.h"

using namespace engine;
using VESKO::ImageDownloader;

namespace {

// The width serves as the picture's identity: callbacks report it, so a result can be traced to
// its file. Pixels take four bytes each, so Png(3) fills 3 * 2 * 4 = 24 bytes.
std::string Png(int width) {
    ImageBuffer image;
    image.width = width;
    image.height = 2;
    image.pixels.assign(static_cast<std::size_t>(width) * 2 * 4, 90);
    const std::vector<std::uint8_t> png = EncodePng(image);
    return {png.begin(), png.end()};
}

class ImageDownloaderTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        downloader = ImageDownloader::Instance();
        // Both events and the per-request callbacks write to one list, so their relative order can
        // be checked. A null texture is written as -1.
        downloader->OnDone.Add([this](std::shared_ptr<WebRequest> r, Texture2D* t) {
            events.push_back("done " + Name(r->url()) + " " + std::to_string(t ? t->width() : -1));
        });
        downloader->OnError.Add([this](std::shared_ptr<WebRequest> r, std::string e) {
            events.push_back("error " + Name(r->url()) + " " + e);
        });
    }
    // Cuts the server's origin off the front, leaving for example "/p0.png"; the address must
    // therefore begin with that origin.
    std::string Name(const std::string& url) const { return url.substr(server.origin().size()); }
    ImageDownloader::Callback Note(const std::string& label) {
        return [this, label](Texture2D* t) { events.push_back(label + " " + std::to_string(t ? t->width() : -1)); };
    }

    ImageDownloader* downloader = nullptr;
    std::vector<std::string> events;
};

TEST_F(ImageDownloaderTest, OneWorkerStartsPerFrameAndNeverMoreThanTenRun) {
    // Widths run from 10 to 20 without repeats, so each callback line belongs to exactly one file.
    for (int i = 0; i < 11; ++i) server.WriteFile("p" + std::to_string(i) + ".png", Png(10 + i));
    // With every reply held back, no worker can finish, and runningCount can only grow while the
    // frames are counted.
    server.SetGlobalFault({.stallAfterBytes = 0});
    for (int i = 0; i < 11; ++i) downloader->Enqueue(server.Url("/p" + std::to_string(i) + ".png"), Note("cb"));
    EXPECT_EQ(downloader->queuedCount(), 11);

    for (int frame = 1; frame <= 10; ++frame) {
        // Clearing first makes the count below cover this frame alone.
        log().Clear();
        Step();
        EXPECT_EQ(downloader->runningCount(), frame);
        EXPECT_EQ(log().CountContaining("Start: "), 1) << "frame " << frame;
    }
    // The log now holds only the tenth frame, so finding p9 there shows that requests start in the
    // order they were queued.
    EXPECT_TRUE(log().Contains(LogType::Log, "Start: " + server.Url("/p9.png")));
    ASSERT_TRUE(StepUntil([&] { return server.stalledBodies() == 10; }));
    Step(20);
    EXPECT_EQ(downloader->runningCount(), ImageDownloader::MAX_REQUEST);
    EXPECT_EQ(downloader->queuedCount(), 1) << "the eleventh waits for a free slot";

    // The fault goes before the release; otherwise the eleventh request would be stalled in its
    // turn.
    server.ClearFaults();
    server.ReleaseStalls();
    // Frame by frame: the eleventh leaves the queue only in a frame after
    // one that ended with a free slot.
    bool sawFreeSlot = false;
    ASSERT_TRUE(StepUntil([&] {
        EXPECT_LE(downloader->runningCount(), ImageDownloader::MAX_REQUEST);
        // This test comes before the flag is updated, so sawFreeSlot can only have been set by an
        // earlier frame.
        if (downloader->queuedCount() == 0) {
            EXPECT_TRUE(sawFreeSlot) << "started before a slot was free";
            return true;
        }
        if (downloader->runningCount() < ImageDownloader::MAX_REQUEST) sawFreeSlot = true;
        return false;
    }));
    ASSERT_TRUE(StepUntil([&] { return downloader->runningCount() == 0; }));
    // Eleven downloads give two entries each, one from the callback and one from OnDone.
    ASSERT_EQ(events.size(), 22u);
    for (int i = 0; i < 11; ++i) {
        const std::string width = std::to_string(10 + i);
        auto cb = std::find(events.begin(), events.end(), "cb " + width);
        auto done = std::find(events.begin(), events.end(), "done /p" + std::to_string(i) + ".png " + width);
        ASSERT_NE(cb, events.end()) << i;
        ASSERT_NE(done, events.end()) << i;
        EXPECT_EQ(done - cb, 1) << "OnDone follows the request's own callback";
    }
}

TEST_F(ImageDownloaderTest, GetAllGivesCallbacksByPosition) {
    server.WriteFile("a.png", Png(3));
    server.WriteFile("b.png", Png(4));
    server.WriteFile("c.png", Png(5));
    // Only the first address has a callback; the other two still raise OnDone, which makes four
    // events for three files.
    downloader->GetAll({server.Url("/a.png"), server.Url("/b.png"), server.Url("/c.png")}, {Note("first")});
    ASSERT_TRUE(StepUntil([&] { return events.size() == 4; }));
    Step(5);
    // Downloads may finish in any order, so the events are sorted before they are compared.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"done /a.png 3", "done /b.png 4", "done /c.png 5", "first 3"}));
}

TEST_F(ImageDownloaderTest, AFailedDownloadGivesTheCallbackNullThenOnError) {
    // This file is served normally and fails only at decoding, while missing.png fails at the
    // server; both must end in the same pair of events.
    server.WriteFile("junk.png", "not a picture");
    downloader->GetOne(server.Url("/missing.png"), Note("missing"));
    downloader->GetOne(server.Url("/junk.png"), Note("junk"));
    ASSERT_TRUE(StepUntil([&] { return events.size() == 4; }));
    Step(5);
    ASSERT_EQ(events.size(), 4u);
    const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    EXPECT_EQ(at("error /missing.png 404 Not Found") - at("missing -1"), 1) << testing::PrintToString(events);
    // Only the start of the message is compared, so the decoder's own detail after it may vary.
    const auto junkError = std::find_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("error /junk.png Cannot decode", 0) == 0; });
    ASSERT_NE(junkError, events.end()) << testing::PrintToString(events);
    EXPECT_EQ(junkError - events.begin() - at("junk -1"), 1);
    EXPECT_TRUE(log().Contains(LogType::Log, "404 Not Found")) << log().Dump();
    EXPECT_EQ(downloader->runningCount(), 0);
}

TEST_F(ImageDownloaderTest, AHungServerFailsTheRequestAtItsTimeoutAndFreesTheSlot) {
    server.WriteFile("hung.png", Png(8));
    server.WriteFile("next.png", Png(9));
    server.SetFault("/hung.png", {.stallAfterBytes = 0});
    // Must be set before the request is queued, so that the stalled download runs under the short
    // limit.
    downloader->set_requestTimeout(1);
    downloader->GetOne(server.Url("/hung.png"), Note("hung"));
    ASSERT_TRUE(StepUntil([&] { return events.size() == 2; }, 20));
    EXPECT_EQ(events[0], "hung -1");
    EXPECT_EQ(events[1].rfind("error /hung.png ", 0), 0u) << events[1];
    EXPECT_EQ(downloader->runningCount(), 0);
    // The hung reply is still held at this point, so this success shows that the timeout alone
    // freed the slot.
    downloader->GetOne(server.Url("/next.png"), Note("next"));
    ASSERT_TRUE(StepUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events[2], "next 9");
    server.ReleaseStalls();
}

TEST_F(ImageDownloaderTest, QueuedRequestsAreDroppedWhenTheComponentGoes) {
    server.WriteFile("a.png", Png(3));
    server.WriteFile("b.png", Png(4));
    // The stall keeps the started download from finishing before the component is gone.
    server.SetGlobalFault({.stallAfterBytes = 0});
    downloader->GetOne(server.Url("/a.png"), Note("a"));
    downloader->GetOne(server.Url("/b.png"), Note("b"));
    downloader->DestroySelf();  // goes at the end of this frame: one worker has started by then
    Step(5);
    // The answer to a.png arrives only after its component has been destroyed, and the later
    // frames would reveal any callback it still caused.
    server.ReleaseStalls();
    Step(5);
    EXPECT_TRUE(events.empty()) << testing::PrintToString(events);
    EXPECT_EQ(ImageDownloader::Instance(), nullptr) << "no second instance for the run";
    // One worker starts per frame and the component lasts just one, so b.png was still queued when
    // it went.
    EXPECT_EQ(server.requests("/b.png"), 0);
}

}  // namespace
