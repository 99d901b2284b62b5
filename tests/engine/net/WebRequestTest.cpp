/*
 * Drives WebRequest from end to end against a loopback HTTP server, local files and two HTTPS
 * servers, and checks what the caller sees when a transfer ends. A test usually puts files,
 * handlers or faults on the server, creates a request, sets headers, limits or a download handler
 * before sending, then runs it to its end and reads result, code, error and handler. Failed
 * transfers are expected as results on the request, while changing or resending a sent request
 * throws. Tests that look at a transfer half way let the server stall at a known byte count, step
 * frames until that count has arrived, and release the stall only afterwards.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/NetModule.h"
#include "engine/net/WebRequest.h"
#include "engine/promise/Promise.h"
#include "support/NetTest.h"
#include "support/PackFixture.h"

using namespace engine;
using nettest::ResultName;
using namespace std::string_literals;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers compare against content they know is not empty.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes a repeatable pattern of n bytes, zeros included. The i / 251 term shifts the pattern so
// that blocks of 256 differ: byte 0 is 0, while byte 256 is (33536 + 1) & 0xff = 1. A block lost,
// doubled or swapped in transfer therefore shows in a comparison.
std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

class WebRequests : public NetTest {};

TEST_F(WebRequests, GetAnswersTextBytesAndHeaders) {
    // The length 5 has to be given: built from the bare literal, the string would end at the
    // leading zero and add nothing.
    const std::string binary = Bytes(70000) + std::string("\0tail", 5);
    // The accented letter takes two bytes in UTF-8, so these five characters are six bytes. That
    // is the Content-Length expected below.
    server.WriteFile("hello.txt", "h\xc3\xa9llo");
    server.WriteFile("data.bin", binary);

    auto text = WebRequest::Get(server.Url("/hello.txt"));
    Run(text);
    EXPECT_EQ(ResultName(text->result()), "Success") << text->error();
    EXPECT_EQ(text->responseCode(), 200);
    EXPECT_EQ(text->error(), "");
    EXPECT_EQ(text->downloadHandler()->text(), "h\xc3\xa9llo");
    EXPECT_EQ(text->GetResponseHeader("content-LENGTH"), "6") << "header names are case-insensitive";
    EXPECT_EQ(text->GetResponseHeader("X-Missing"), std::nullopt);

    auto data = WebRequest::Get(server.Url("/data.bin"));
    Run(data);
    const std::vector<std::uint8_t> bytes = data->downloadHandler()->data();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary) << "bytes are kept, zeros included";
    EXPECT_EQ(data->downloadedBytes(), binary.size());
    EXPECT_EQ(data->downloadProgress(), 1.0f);
}

TEST_F(WebRequests, BodiesAndFormsReachTheServerAsSent) {
    // The server answers what it parsed: method, content type, fields, files.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        // Nineteen characters are enough to tell the types apart and drop what varies:
        // "multipart/form-data" is exactly 19 long, so the boundary after it is cut, and the
        // url-encoded type shortens to "application/x-www-f".
        std::string out = req.method + "|" + req.get_header_value("Content-Type").substr(0, 19) + "|";
        // The library keeps fields sorted by name, which makes the answer predictable: x comes
        // before y, and name before picture.
        for (const auto& [k, v] : req.params) out += k + "=" + v + ";";
        for (const auto& [k, f] : req.files) out += k + ":" + f.filename + ":" + f.content + ";";
        // The raw body is added only when nothing was parsed from it, otherwise a form would show
        // up twice in the answer.
        if (req.params.empty() && req.files.empty()) out += req.body;
        res.set_content(out, "text/plain");
    };
    for (const char* method : {"POST", "PUT", "DELETE"}) server.Handle(method, "/echo", echo);

    WWWForm multipart;
    multipart.AddField("name", "Ann");
    multipart.AddBinaryData("picture", {'P', 0, 'G'}, "p.png", "image/png");
    WWWForm plain;
    // Both the space and the ampersand need escaping on the way out. Sent raw, "1&2" would be
    // split and reach the server as two fields instead of "a b=1&2".
    plain.AddField("a b", "1&2");
    const std::string url = server.Url("/echo");
    // The requests are built together with the table but sent one at a time in the loop. Each
    // object can go out just once, so a row cannot be run again.
    const struct {
        const char* what;
        std::shared_ptr<WebRequest> request;
        std::string answer;
    } cases[] = {
        {"raw text", WebRequest::Post(url, "just text", "text/plain"), "POST|text/plain|just text"},
        {"fields", WebRequest::Post(url, std::map<std::string, std::string>{{"x", "1"}, {"y", "two words"}}),
         "POST|application/x-www-f|x=1;y=two words;"},
        {"escaped form", WebRequest::Post(url, plain), "POST|application/x-www-f|a b=1&2;"},
        {"multipart", WebRequest::Post(url, multipart), "POST|multipart/form-data|name::Ann;picture:p.png:P\0G;"s},
        {"put bytes", WebRequest::Put(url, {'a', 0, 'b'}), "PUT|application/octet-s|a\0b"s},
        {"delete", WebRequest::Delete(url), "DELETE||"},
    };
    for (const auto& c : cases) {
        Run(c.request);
        EXPECT_EQ(ResultName(c.request->result()), "Success") << c.what << ": " << c.request->error();
        EXPECT_EQ(c.request->downloadHandler()->text(), c.answer) << c.what;
    }
    // Index 4 is the "put bytes" row, whose body is the three bytes a, zero and b. Adding or
    // moving rows above it means changing this index.
    EXPECT_EQ(cases[4].request->uploadedBytes(), 3u);
    EXPECT_EQ(cases[4].request->uploadProgress(), 1.0f);
}

TEST_F(WebRequests, RequestHeadersGoOutAndResponseHeadersComeBack) {
    // The two spellings name one header, and the server library sends both lines rather than
    // replacing the first. That gives the client a repeated header to handle.
    server.Handle("GET", "/h", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Answer", "one");
        res.set_header("x-answer", "two");
        res.set_content("ok", "text/plain");
    });
    auto req = WebRequest::Get(server.Url("/h"));
    req->SetRequestHeader("X-Velor-Test", "42");
    req->SetRequestHeader("x-velor-test", "43");  // the same header: replaced
    EXPECT_EQ(req->GetRequestHeader("X-VELOR-TEST"), "43");
    // A line break inside a name would end the header line early and start another one, so the
    // name is refused when it is set, before anything is sent.
    EXPECT_THROW(req->SetRequestHeader("Bad\r\nName", "v"), ArgumentError);
    Run(req);
    // What arrived is checked, not only what the request says of itself: a count of 1 shows that
    // the second spelling replaced the first instead of adding a line.
    const httplib::Headers seen = server.lastHeaders("/h");
    EXPECT_EQ(seen.count("X-Velor-Test"), 1u);
    EXPECT_EQ(seen.find("X-Velor-Test")->second, "43");

    // The single lookup gives the first value of a repeated header, while the map below joins the
    // values in the order they came.
    EXPECT_EQ(req->GetResponseHeader("X-ANSWER"), "one");
    const auto all = req->GetResponseHeaders();
    ASSERT_EQ(all.count("X-Answer"), 1u);
    EXPECT_EQ(all.at("X-Answer"), "one, two") << "repeated headers join";
    EXPECT_EQ(all.at("Content-Length"), "2");
    EXPECT_THROW(req->SetRequestHeader("Late", "x"), std::logic_error) << "a sent request is not modifiable";
    EXPECT_THROW(req->SendWebRequest(), std::logic_error);
}

TEST_F(WebRequests, HeadAnswersTheHeadWithoutTheBody) {
    server.WriteFile("big.bin", Bytes(50000));
    auto req = WebRequest::Head(server.Url("/big.bin"));
    Run(req);
    EXPECT_EQ(ResultName(req->result()), "Success");
    EXPECT_EQ(req->GetResponseHeader("Content-Length"), "50000");
    // Content-Length states the size a GET would deliver, so it must not be taken for bytes
    // received: the counter stays at 0 and the handler stays empty.
    EXPECT_EQ(req->downloadedBytes(), 0u);
    EXPECT_EQ(req->downloadHandler()->text(), "");
    EXPECT_EQ(server.bytesSent("/big.bin"), 0);
}

TEST_F(WebRequests, ErrorAnswersAreProtocolErrorsWithTheirBody) {
    server.WriteFile("f.txt", "content");
    // A status of 0 sets no fault: the first row gets its 404 because the file does not exist,
    // while the other rows force a status on a file that does.
    const struct {
        const char* path;
        int status;
        const char* error;
    } cases[] = {
        {"/missing.txt", 0, "404 Not Found"},
        {"/f.txt", 403, "403 Forbidden"},
        {"/f.txt", 500, "500 Internal Server Error"},
        {"/f.txt", 404, "404 Not Found"},
    };
    for (const auto& c : cases) {
        // Faults stay on the server until cleared, and three rows share one path, so each row
        // starts without the status of the row before.
        server.ClearFaults();
        if (c.status) server.SetFault(c.path, {.status = c.status});
        auto req = WebRequest::Get(server.Url(c.path));
        Run(req);
        EXPECT_EQ(ResultName(req->result()), "ProtocolError") << c.error;
        EXPECT_EQ(req->error(), c.error);
        // std::stol reads the leading digits and stops at the space, so "404 Not Found" gives the
        // expected code 404.
        EXPECT_EQ(req->responseCode(), std::stol(c.error));
        EXPECT_EQ(req->downloadHandler()->text(), c.error) << "the error page stays readable";
    }
}

TEST_F(WebRequests, TransportFailuresAreConnectionErrors) {
    // The port is picked as a free one, so no server should answer there and the connection
    // attempt itself fails.
    auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(loopback::FreePort()) + "/x");
    Run(refused);
    EXPECT_EQ(ResultName(refused->result()), "ConnectionError");
    // The first letter is left out so that both "Connect" and "connect" match, whichever way the
    // message is worded.
    EXPECT_NE(refused->error().find("onnect"), std::string::npos) << refused->error();
    // No answer arrived, so there is no status to report and the code stays 0.
    EXPECT_EQ(refused->responseCode(), 0);

    server.WriteFile("slow.txt", "late");
    server.SetFault("/slow.txt", {.delayHeadersMs = 3000});
    auto slow = WebRequest::Get(server.Url("/slow.txt"));
    // The timeout has to run out well inside the 3000 ms for which the server holds back its
    // headers. If the two came close, the file could arrive and the request succeed.
    slow->set_timeout(1);
    Run(slow);
    EXPECT_EQ(ResultName(slow->result()), "ConnectionError");
    EXPECT_NE(slow->error().find("timed out"), std::string::npos) << slow->error();

    // An unsupported scheme is not thrown at the caller: the request can be created and sent, and
    // the refusal comes as its result.
    auto bad = WebRequest::Get("gopher://127.0.0.1/");
    Run(bad);
    EXPECT_EQ(ResultName(bad->result()), "ConnectionError") << "only http and https go out";
}

TEST_F(WebRequests, RedirectsFollowUpToTheLimit) {
    server.WriteFile("target.txt", "arrived");
    // The chain has two hops, /one to /two to /target.txt. A limit of 2 is thus just enough; with
    // 1 the request ends on the answer of /two, and with 0 on the answer of /one.
    server.Handle("GET", "/one", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/two"); });
    server.Handle("GET", "/two", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target.txt"); });
    const struct {
        int limit;
        const char* result;
        const char* error;
        // The server's counter is not reset between rows, so the expected values add up: 1, then
        // 2, and still 2 for the rows that are stopped before the target.
        int arrivals;  // requests of the target so far
    } cases[] = {
        {32, "Success", "", 1},
        {2, "Success", "", 2},
        {1, "ProtocolError", "Redirect limit exceeded", 2},
        {0, "ProtocolError", "Redirect limit exceeded", 2},
    };
    for (const auto& c : cases) {
        auto req = WebRequest::Get(server.Url("/one"));
        req->set_redirectLimit(c.limit);
        Run(req);
        EXPECT_EQ(ResultName(req->result()), c.result) << c.limit;
        EXPECT_EQ(req->error(), c.error) << c.limit;
        if (req->result() == WebRequestResult::Success) {
            EXPECT_EQ(req->downloadHandler()->text(), "arrived");
        } else {
            // The code is that of the redirect which was not followed, so a caller can still see
            // why the request ended there.
            EXPECT_EQ(req->responseCode(), 302);
        }
        EXPECT_EQ(server.requests("/target.txt"), c.arrivals) << c.limit;
    }
}

TEST_F(WebRequests, LocalFilesAndFileUrls) {
    // The space in the folder name is what gives the percent-encoded row something to decode.
    const std::filesystem::path dir = rt().root() / "local dir";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed and flushed at the end of this statement, so the bytes are
    // on disk before the first request reads them.
    std::ofstream(dir / "a.txt") << "local bytes";
    const std::string abs = (dir / "a.txt").string();  // starts with '/'
    // No folder of this name exists on disk. The row can only succeed if %20 is turned back into a
    // space before the file is opened.
    const std::string encoded = (rt().root() / "local%20dir" / "a.txt").string();
    const struct {
        std::string url;
        const char* result;
    } cases[] = {
        {"file://" + abs, "Success"},
        {"file:///" + abs, "Success"},
        {"file://localhost" + abs, "Success"},
        {"file://" + encoded, "Success"},
        {abs, "Success"},
        {abs + ".missing", "ConnectionError"},
        {"file://" + abs + ".missing", "ConnectionError"},
    };
    for (const auto& c : cases) {
        auto req = WebRequest::Get(c.url);
        Run(req);
        EXPECT_EQ(ResultName(req->result()), c.result) << c.url;
        if (req->result() == WebRequestResult::Success) {
            EXPECT_EQ(req->downloadHandler()->text(), "local bytes") << c.url;
            // A local read has no HTTP status of its own, yet success is reported as 200, so
            // callers can test the code in the same way for files and servers.
            EXPECT_EQ(req->responseCode(), 200);
        } else {
            EXPECT_EQ(req->error(), "Cannot open file") << c.url;
        }
    }
    auto post = WebRequest::Post(abs, "x");
    Run(post);
    EXPECT_EQ(ResultName(post->result()), "ConnectionError") << "a local file is only read";
}

TEST_F(WebRequests, TextureHandlerDecodesOnTheWorker) {
    ImageBuffer image;
    image.width = 3;
    image.height = 2;
    image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  // top row
                    9, 9, 9, 128, 20, 30, 40, 255, 1, 2, 3, 4};      // bottom row
    // The encoder takes rows top first, as the pixel table is laid out, and keeps alpha. The
    // values 128 and 4 in the bottom row make it a picture with real transparency.
    const std::vector<std::uint8_t> png = EncodePng(image);
    server.WriteFile("pic.png", std::string(png.begin(), png.end()));
    server.WriteFile("junk.png", "not a picture");

    auto req = WebRequest::Get(server.Url("/pic.png"));
    auto handler = std::make_shared<DownloadHandlerTexture>(false);
    req->set_downloadHandler(handler);
    Run(req);
    ASSERT_EQ(ResultName(req->result()), "Success") << req->error();
    Texture2D* tex = DownloadHandlerTexture::GetContent(*req);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 3);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_FALSE(tex->isReadable()) << "readable false was asked";
    const std::span<const std::uint8_t> px = tex->pixelData();
    // Rows bottom first: texel (1, 0) is the file's bottom row, second pixel.
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin() + 4, px.begin() + 8), (std::vector<std::uint8_t>{20, 30, 40, 255}));

    auto junk = WebRequest::Get(server.Url("/junk.png"));
    junk->set_downloadHandler(std::make_shared<DownloadHandlerTexture>());
    Run(junk);
    // The transfer itself went well here. Only the handler's work on the bytes failed, which is
    // why this is neither a connection nor a protocol error.
    EXPECT_EQ(ResultName(junk->result()), "DataProcessingError");
    EXPECT_NE(junk->error().find("Cannot decode"), std::string::npos) << junk->error();
    EXPECT_EQ(DownloadHandlerTexture::GetContent(*junk), nullptr);
}

TEST_F(WebRequests, AssetBundleHandlerChecksTheCrc) {
    PackFixture pack("paint", 1);
    pack.File("Assets/Game/Paint/Data/notes.txt", "hello bundle").Bundle("paint/data_ab", {"Assets/Game/Paint/Data/*"});
    const auto built = pack.Build();
    std::filesystem::path bundleFile;
    // The bundle is looked up by file name through the whole output tree, so the test does not
    // depend on the folders the build puts it in.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pack.defaultOut()))
        if (entry.path().filename() == "data_ab") bundleFile = entry.path();
    ASSERT_FALSE(bundleFile.empty());
    const std::string bytes = ReadFile(bundleFile);
    server.WriteFile("data_ab", bytes);
    // The checksum is zlib's CRC-32 over the whole bundle file, exactly the bytes the server hands
    // out, and not over the packed content alone.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));

    const struct {
        std::uint32_t crc;
        const char* result;
    } cases[] = {{crc + 1, "DataProcessingError"}, {crc, "Success"}};
    for (const auto& c : cases) {
        auto req = WebRequest::Get(server.Url("/data_ab"));
        req->set_downloadHandler(std::make_shared<DownloadHandlerAssetBundle>(c.crc));
        Run(req);
        EXPECT_EQ(ResultName(req->result()), c.result) << req->error();
        AssetBundle* bundle = DownloadHandlerAssetBundle::GetContent(*req);
        if (req->result() == WebRequestResult::Success) {
            ASSERT_NE(bundle, nullptr);
            // The asset is asked for in lower case although it was packed under a mixed-case path.
            EXPECT_TRUE(bundle->Contains("assets/game/paint/data/notes.txt"));
            bundle->Unload(true);
        } else {
            EXPECT_EQ(req->error(), "CRC mismatch");
            EXPECT_EQ(req->downloadHandler()->error(), "CRC mismatch");
            EXPECT_EQ(bundle, nullptr);
        }
    }
}

TEST_F(WebRequests, FileHandlerWritesAsItGoesAndRemovesOnAbortWhenAsked) {
    const std::string body = Bytes(300000);
    server.WriteFile("f.bin", body);
    // Neither "downloads" nor "deep" exists yet; the handler has to make both before it can open
    // the file.
    const auto target = rt().root() / "downloads" / "deep" / "f.bin";

    auto whole = WebRequest::Get(server.Url("/f.bin"));
    whole->set_downloadHandler(std::make_shared<DownloadHandlerFile>(target.string()));
    Run(whole);
    EXPECT_EQ(ResultName(whole->result()), "Success") << whole->error();
    EXPECT_EQ(ReadFile(target), body) << "folders made, file written";

    // The connection drops half way: the file stays (partial) unless asked.
    server.SetFault("/f.bin", {.dropAfterBytes = 100000});
    for (const bool remove : {false, true}) {
        // The file of the run before must go first. Left in place, the complete 300000-byte
        // download could pass for the partial file that the first round expects.
        std::filesystem::remove(target);
        auto cut = WebRequest::Get(server.Url("/f.bin"));
        auto handler = std::make_shared<DownloadHandlerFile>(target.string());
        handler->set_removeFileOnAbort(remove);
        cut->set_downloadHandler(handler);
        Run(cut);
        EXPECT_EQ(ResultName(cut->result()), "ConnectionError") << remove;
        EXPECT_EQ(std::filesystem::exists(target), !remove);
        if (!remove) {
            // The size is exact: bytes received before the drop have all reached the disk by the
            // time the request is done, with none left in a buffer.
            EXPECT_EQ(std::filesystem::file_size(target), 100000u);
        }
    }
}

TEST_F(WebRequests, AbortEndsAStalledRequestAtOnce) {
    server.WriteFile("stall.bin", Bytes(200000));
    server.SetFault("/stall.bin", {.stallAfterBytes = 50000});
    const auto target = rt().root() / "stall.bin";
    auto req = WebRequest::Get(server.Url("/stall.bin"));
    auto handler = std::make_shared<DownloadHandlerFile>(target.string());
    handler->set_removeFileOnAbort(true);
    req->set_downloadHandler(handler);
    auto op = req->SendWebRequest();
    // The stall makes this count a resting point: the server sends 50000 bytes and waits, so the
    // checks below see a transfer that is surely still running.
    ASSERT_TRUE(StepUntil([&] { return req->downloadedBytes() == 50000; }));
    EXPECT_FALSE(req->isDone());
    // 50000 of 200000 bytes is 0.25. The operation reports the same value as the request.
    EXPECT_NEAR(req->downloadProgress(), 0.25f, 1e-6f) << "progress from Content-Length";
    EXPECT_NEAR(op->progress(), 0.25f, 1e-6f);
    EXPECT_TRUE(std::filesystem::exists(target)) << "written as it goes";

    // No frame is stepped between the abort and the checks: state, error and the removal of the
    // file must all be settled when the call returns.
    req->Abort();
    EXPECT_TRUE(req->isDone());
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(ResultName(req->result()), "ConnectionError");
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_FALSE(std::filesystem::exists(target));
    // The stall is released only after the checks, so the end seen above can only come from the
    // abort and not from the server finishing.
    server.ReleaseStalls();
    req->Abort();  // done: nothing more
    EXPECT_EQ(req->error(), "Request aborted");
}

TEST_F(WebRequests, ProgressStaysZeroWithoutALength) {
    server.WriteFile("c.bin", Bytes(100000));
    // A chunked answer carries no Content-Length, so the total is unknown. With 30000 of 100000
    // bytes in, the progress stays at 0 rather than being guessed, while the byte counter still
    // moves.
    server.SetFault("/c.bin", {.stallAfterBytes = 30000, .chunked = true});
    auto req = WebRequest::Get(server.Url("/c.bin"));
    req->SendWebRequest();
    ASSERT_TRUE(StepUntil([&] { return req->downloadedBytes() == 30000; }));
    EXPECT_EQ(req->downloadProgress(), 0.0f);
    server.ReleaseStalls();
    ASSERT_TRUE(StepUntil([&] { return req->isDone(); }));
    EXPECT_EQ(req->GetResponseHeader("Content-Length"), std::nullopt);
    EXPECT_EQ(req->downloadHandler()->data().size(), 100000u);
}

TEST_F(WebRequests, WaitForCompletionFinishesInsideOneCall) {
    server.WriteFile("w.txt", "waited");
    auto req = WebRequest::Get(server.Url("/w.txt"));
    bool completed = false;
    auto op = req->SendWebRequest();
    op->OnCompleted([&](AsyncOperation&) { completed = true; });
    // A request that was never sent has nothing to wait for, so the call answers false instead of
    // blocking.
    EXPECT_FALSE(WebRequest::Get("x")->WaitForCompletion()) << "never sent";
    // The call also applies the result and runs the completion callbacks before it returns, which
    // is why completed is already true without a frame.
    ASSERT_TRUE(req->WaitForCompletion());  // no frame stepped
    EXPECT_TRUE(req->isDone());
    EXPECT_TRUE(completed);
    EXPECT_EQ(req->downloadHandler()->text(), "waited");
    Step(2);  // the queued completion finds it applied
    EXPECT_EQ(req->downloadHandler()->text(), "waited");
}

class Fetcher : public Behaviour {
public:
    // The url is taken by value because the coroutine lives on after the call. A reference to the
    // caller's temporary string would dangle once the routine resumes.
    Routine Fetch(std::string url) {
        auto req = WebRequest::Get(url);
        log.push_back("start " + std::to_string(Time::frameCount()));
        // The routine sleeps until the operation is done, so the handler's text is complete on the
        // next line. The request is a local of the coroutine and stays alive across the wait.
        co_yield req->SendWebRequest();
        log.push_back(req->downloadHandler()->text());
    }
    std::vector<std::string> log;
};

TEST_F(WebRequests, RoutinesAwaitTheOperationAndPromisesSettle) {
    server.WriteFile("r.txt", "routine");
    auto* fetcher = GameObject::Create("Fetcher")->AddComponent<Fetcher>();
    fetcher->StartCoroutine(fetcher->Fetch(server.Url("/r.txt")));
    // The "start" line is the first entry and the downloaded text the second, so a size of 2 means
    // the routine has run past its wait.
    ASSERT_TRUE(StepUntil([&] { return fetcher->log.size() == 2; }));
    EXPECT_EQ(fetcher->log[1], "routine");

    std::string settled;
    auto ok = WebRequest::Get(server.Url("/r.txt"));
    ok->SendWebRequest()->ToPromise().Then([&](const std::shared_ptr<WebRequest>& r) {
        settled += "ok:" + r->downloadHandler()->text() + ";";
    });
    auto missing = WebRequest::Get(server.Url("/none"));
    missing->SendWebRequest()->ToPromise().Catch([&](std::exception_ptr e) {
        // An exception_ptr cannot be looked into directly. Throwing it again is the way to get at
        // the typed error and its response code.
        try {
            std::rethrow_exception(e);
        } catch (const WebRequestError& err) {
            settled += std::string("error:") + err.what() + ":" + std::to_string(err.responseCode()) + ";";
        }
        return std::shared_ptr<WebRequest>();
    });
    ASSERT_TRUE(StepUntil([&] { return ok->isDone() && missing->isDone(); }));
    // Either request may finish first, so the parts are searched for instead of comparing the
    // whole string.
    EXPECT_NE(settled.find("ok:routine;"), std::string::npos) << settled;
    EXPECT_NE(settled.find("error:404 Not Found:404;"), std::string::npos) << settled;
}

TEST_F(WebRequests, DroppingARequestAbortsItsTransfer) {
    server.WriteFile("long.bin", Bytes(100000));
    server.SetFault("/long.bin", {.stallAfterBytes = 1000});
    {
        // The inner block ends the life of this pointer while the transfer is stalled at 1000 of
        // 100000 bytes, so the transfer cannot have finished by itself.
        auto req = WebRequest::Get(server.Url("/long.bin"));
        req->SendWebRequest();
        ASSERT_TRUE(StepUntil([&] { return req->downloadedBytes() == 1000; }));
    }
    // The count must reach 0 while the server still stalls. Releasing it earlier would let the
    // transfer complete and prove nothing about the abort.
    ASSERT_TRUE(StepUntil([&] { return rt().runtime().module<NetModule>().activeCount() == 0; }));
    server.ReleaseStalls();
    Step(2);
}

TEST_F(WebRequests, RuntimeShutdownEndsRunningTransfers) {
    server.WriteFile("s.bin", Bytes(10000));
    server.SetFault("/s.bin", {.stallAfterBytes = 10});
    auto req = WebRequest::Get(server.Url("/s.bin"));
    req->SendWebRequest();
    ASSERT_TRUE(StepUntil([&] { return req->downloadedBytes() == 10; }));
    // The request outlives the runtime that ran it, because the test holds it. It must have been
    // ended by the shutdown, so the wait below returns at once instead of hanging on a worker that
    // is gone.
    Restart();  // stops the worker: the request ends as aborted
    ASSERT_TRUE(req->WaitForCompletion());
    EXPECT_EQ(req->error(), "Request aborted");
    server.ReleaseStalls();
}

// ---------------------------------------------------------------- HTTPS

class SecureRequests : public RuntimeTest {
protected:
    // This trust setting is static and outlasts the runtime of one test, so it is set back here or
    // it would reach later tests in the same process.
    void TearDown() override {
        WebRequest::SetTrustedCertificates("");
        RuntimeTest::TearDown();
    }
    void Run(const std::shared_ptr<WebRequest>& r) { nettest::Run(rt(), r); }
};

TEST_F(SecureRequests, CertificatesAreVerifiedAndTrustIsOnlyAdded) {
    loopback::LoopbackServer good({.scheme = loopback::LoopbackServer::Scheme::Https});
    // This certificate is made out for another name, while the request goes to 127.0.0.1. The last
    // row trusts it and must still fail, since trust does not replace the check of the host.
    loopback::LoopbackServer misnamed(
        {.scheme = loopback::LoopbackServer::Scheme::Https, .certificateNames = {"DNS:other.example"}});
    good.WriteFile("s.txt", "secret");
    misnamed.WriteFile("s.txt", "secret");
    NetModule& net = rt().runtime().module<NetModule>();
    const struct {
        const char* what;
        std::string url;
        std::string runtimeTrust, processTrust;
        const char* result;
        const char* errorPart;
    } cases[] = {
        {"untrusted", good.Url("/s.txt"), "", "", "ConnectionError", "certificate"},
        {"trusted by the runtime", good.Url("/s.txt"), good.certificateFile(), "", "Success", ""},
        {"trusted process-wide", good.Url("/s.txt"), "", good.certificateFile(), "Success", ""},
        {"another certificate trusted", good.Url("/s.txt"), misnamed.certificateFile(), "", "ConnectionError", "certificate"},
        {"wrong host name", misnamed.Url("/s.txt"), misnamed.certificateFile(), "", "ConnectionError", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // Both settings are written for each row, so trust given by one row cannot help the next.
        net.set_trustedCertificates(c.runtimeTrust);
        WebRequest::SetTrustedCertificates(c.processTrust);
        auto req = WebRequest::Get(c.url);
        Run(req);
        EXPECT_EQ(ResultName(req->result()), c.result) << c.what << ": " << req->error();
        EXPECT_NE(req->error().find(c.errorPart), std::string::npos) << c.what << ": " << req->error();
        if (req->result() == WebRequestResult::Success) {
            EXPECT_EQ(req->downloadHandler()->text(), "secret");
        }
    }
}

TEST(NetworkReachability, FollowsTheHostSetting) {
    engine::TestRuntime rt;
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork)
        << "the desktop default";
    // The static query reads the setting of the running app each time, so a change shows at once,
    // with no frame stepped.
    rt.runtime().app().set_internetReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
    rt.runtime().app().set_internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

}  // namespace
