#include "resources/GZipOutputStreamWithName.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/time/Clock.h"
#include "engine/core/Errors.h"
#include "support/RuntimeTest.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Gunzipped {
    bool ok = false;
    Bytes data;
    std::string name, comment;
    std::uint32_t mtime = 0;
};

// zlib in gzip mode: checks the header, the CRC-32 and the length.
Gunzipped Gunzip(const std::string& member) {
    Gunzipped g;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return g;
    char name[256] = {}, comment[256] = {};
    gz_header h{};
    h.name = reinterpret_cast<Bytef*>(name);
    h.name_max = sizeof name - 1;
    h.comment = reinterpret_cast<Bytef*>(comment);
    h.comm_max = sizeof comment - 1;
    inflateGetHeader(&z, &h);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    z.avail_in = static_cast<uInt>(member.size());
    std::uint8_t buf[4096];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        g.data.insert(g.data.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    g.ok = rc == Z_STREAM_END && z.avail_in == 0;
    g.name = h.name && name[0] ? name : "";
    g.comment = h.comment && comment[0] ? comment : "";
    g.mtime = static_cast<std::uint32_t>(h.time);
    inflateEnd(&z);
    return g;
}

Bytes SomeData(std::size_t n) {
    std::mt19937 rng(5);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rng() : 'a' + i % 13);
    return b;
}

class GZipOutputStreamWithNameTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // 2024-01-01T00:00:00Z at UTC+8.
        rt().clock().SetUtcOffsetMinutes(480);
    }
    static constexpr std::uint32_t kLocalSeconds = 1704067200u + 8 * 3600;
};

TEST_F(GZipOutputStreamWithNameTest, WritesAHeaderWithNameCommentAndLocalTime) {
    struct Case {
        const char* what;
        bool named;  // the name/comment constructor
        std::string name, comment;
        std::uint8_t flags;
        std::string expectName, expectComment;
    } cases[] = {
        {"name and comment", true, "data.bin", "made by a test", 0x18, "data.bin", "made by a test"},
        {"name only", true, "only.txt", "", 0x08, "only.txt", ""},
        {"non-ASCII", true, "d\xC3\xA9j\xC3\xA0.txt", "\xE4\xB8\x96", 0x18, "d?j?.txt", "?"},
        {"buffer-size constructor", false, "", "", 0x00, "", ""},
    };
    const Bytes data = SomeData(100000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        {
            auto gz = c.named ? std::make_unique<GZipOutputStreamWithName>(out, c.name, c.comment)
                              : std::make_unique<GZipOutputStreamWithName>(out, 512);
            // Uneven slices through offset and count.
            gz->Write(data, 0, 1);
            gz->Write(data, 1, 40000);
            gz->Write(data, 40001, data.size() - 40001);
            gz->Finish();
            EXPECT_EQ(gz->state(), GZipOutputStreamWithName::OutputState::Finished);
        }
        const std::string bytes = out.str();
        ASSERT_GE(bytes.size(), 18u);
        const std::string fixed("\x1F\x8B\x08", 3);
        EXPECT_EQ(bytes.substr(0, 3), fixed);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[3]), c.flags);
        std::uint32_t mtime;
        std::memcpy(&mtime, bytes.data() + 4, 4);
        EXPECT_EQ(mtime, kLocalSeconds) << "local time, not UTC";
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]), 0);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[9]), 255);
        std::string fields;
        if (!c.expectName.empty()) fields += c.expectName + '\0';
        if (!c.expectComment.empty()) fields += c.expectComment + '\0';
        EXPECT_EQ(bytes.substr(10, fields.size()), fields);

        const Gunzipped g = Gunzip(bytes);
        ASSERT_TRUE(g.ok);
        EXPECT_TRUE(g.data == data);
        EXPECT_EQ(g.name, c.expectName);
        EXPECT_EQ(g.comment, c.expectComment);
        EXPECT_EQ(g.mtime, kLocalSeconds);
    }
}

TEST_F(GZipOutputStreamWithNameTest, LevelsAreZeroToNineAndMayChangeMidStream) {
    std::ostringstream sink;
    GZipOutputStreamWithName probe(sink, "n", "c");
    EXPECT_EQ(probe.GetLevel(), 6);
    for (int bad : {-1, 10, 100}) {
        try {
            probe.SetLevel(bad);
            ADD_FAILURE() << bad;
        } catch (const engine::ArgumentError& e) {
            EXPECT_STREQ(e.what(), "Compression level must be 0-9");
        }
    }
    EXPECT_EQ(probe.GetLevel(), 6);

    const Bytes data = SomeData(300000);
    std::size_t sizes[2] = {};
    for (int level : {0, 9}) {
        std::ostringstream out;
        GZipOutputStreamWithName gz(out, "f", "");
        gz.SetLevel(level);
        EXPECT_EQ(gz.GetLevel(), level);
        gz.Write(data, 0, data.size());
        gz.Finish();
        sizes[level == 9] = out.str().size();
        EXPECT_TRUE(Gunzip(out.str()).data == data) << level;
    }
    EXPECT_GT(sizes[0], data.size()) << "level 0 stores";
    EXPECT_LT(sizes[1], data.size() / 2);

    std::ostringstream out;
    GZipOutputStreamWithName gz(out, "f", "");
    gz.Write(data, 0, 100000);
    gz.SetLevel(0);
    gz.Write(data, 100000, 100000);
    gz.SetLevel(9);
    gz.Write(data, 200000, 100000);
    gz.Finish();
    const Gunzipped g = Gunzip(out.str());
    EXPECT_TRUE(g.ok);
    EXPECT_TRUE(g.data == data);
}

TEST_F(GZipOutputStreamWithNameTest, FinishEndsTheMemberOnce) {
    std::ostringstream out;
    GZipOutputStreamWithName gz(out, "empty", "");
    gz.Finish();
    const std::string once = out.str();
    const Gunzipped g = Gunzip(once);
    EXPECT_TRUE(g.ok) << "a member without data is still whole";
    EXPECT_TRUE(g.data.empty());
    EXPECT_EQ(g.name, "empty");

    gz.Finish();
    gz.Close();
    EXPECT_EQ(out.str(), once) << "no second trailer";
    const Bytes one{1};
    try {
        gz.Write(one, 0, 1);
        ADD_FAILURE() << "write after finish";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Write not permitted in current state");
    }

    std::ostringstream other;
    GZipOutputStreamWithName fresh(other, 64);
    EXPECT_THROW(fresh.Write(one, 1, 1), engine::ArgumentError);
    EXPECT_THROW(fresh.Write(one, 0, 2), engine::ArgumentError);
    EXPECT_THROW(GZipOutputStreamWithName(other, 0), engine::ArgumentError);
}

TEST_F(GZipOutputStreamWithNameTest, ClosingFinishesAndReleasesAnOwnedStream) {
    const fs::path file = rt().root() / "out.gz";
    const Bytes data = SomeData(50000);
    {
        GZipOutputStreamWithName gz(std::make_unique<std::ofstream>(file, std::ios::binary), "out", "owned");
        gz.Write(data, 0, data.size());
        gz.Close();
        EXPECT_EQ(gz.state(), GZipOutputStreamWithName::OutputState::Closed);
        // Released on Close: the file is complete before the object goes.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(Gunzip(bytes).data == data);
    }
    {
        // Going out of scope without Close finishes the member too.
        std::ostringstream out;
        {
            GZipOutputStreamWithName gz(out, "scoped", "");
            gz.Write(data, 0, 1000);
        }
        EXPECT_TRUE(Gunzip(out.str()).ok);
    }
    gzFile gf = gzopen(file.c_str(), "rb");
    ASSERT_NE(gf, nullptr);
    std::vector<std::uint8_t> back(data.size() + 10);
    const int n = gzread(gf, back.data(), static_cast<unsigned>(back.size()));
    gzclose(gf);
    ASSERT_EQ(n, static_cast<int>(data.size()));
    back.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(back == data) << "zlib's gzip reader agrees";
}

}  // namespace
