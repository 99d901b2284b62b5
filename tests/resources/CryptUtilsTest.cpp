/*
 * Checks digests, LZMA files, text ciphers and the background jobs built on them against fixed
 * values, against zlib and, where it is installed, against xz. The file cases write their input
 * into a work folder under the runtime's root, make the call and read the result back whole. The
 * job cases start a worker and then step frames until its callback has stored a result, because
 * results are handed over on a later frame. Those callbacks write into the test's local variables,
 * so a test has to wait for the jobs it started before it returns.
 */
#include "resources/CryptUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "support/RuntimeTest.h"

using VESKO::CryptUtils;
using Bytes = CryptUtils::Bytes;
namespace fs = std::filesystem;

namespace {

// "Héllo, 世界! 😀": two-, three- and four-byte UTF-8 sequences.
const std::string kText = "H\xC3\xA9llo, \xE4\xB8\x96\xE7\x95\x8C! \xF0\x9F\x98\x80";

// Creates the parent folders and replaces a file that is already there, so cases can reuse one
// name. The ASSERT ends only this helper, not the calling test.
void WriteFile(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

// A file that cannot be opened gives the same empty result as an empty one, so tests that care
// whether a file exists ask for that separately.
Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The seed is fixed and the generator's sequence is laid down by the standard, so a given seed
// gives the same bytes on each run. Only the low eight bits of each number are kept.
Bytes RandomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Text that compresses well, with some noise so the coder has work to do.
Bytes CompressibleBytes(std::size_t n) {
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
    Bytes b(n);
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    // About one byte in 64 is overwritten at a random place: 3 MiB gets 49152 such writes.
    // Positions may repeat, and inputs below 64 bytes get no noise.
    for (std::size_t i = 0; i < n / 64; ++i) b[rng() % n] = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class CryptUtilsTest : public RuntimeTest {
protected:
    // A folder of its own, so that a test can list it and know each file it should hold.
    fs::path Dir() { return rt().root() / "work"; }
    std::string PathOf(const std::string& name) { return (Dir() / name).string(); }
};

// ---- digests and CRC ---------------------------------------------------------

TEST_F(CryptUtilsTest, Md5GivesUpperCaseHexOfKnownDigests) {
    struct Case {
        std::string input;
        std::string md5;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {kText, "83386A28A597CC9D2C40ADEC2700A23B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CryptUtils::Md5(AsBytes(c.input)), c.md5) << c.input;
        // The overload for text must agree with the one for bytes, which holds only if the text is
        // taken as UTF-8 when no encoding is named.
        EXPECT_EQ(CryptUtils::Md5(c.input), c.md5) << "text in UTF-8 by default";
    }
    // Covers more digits than the fixed cases do: 32 characters, with no lower-case letters.
    const std::string random = CryptUtils::Md5(RandomBytes(1000));
    EXPECT_EQ(random.size(), 32u);
    EXPECT_TRUE(std::all_of(random.begin(), random.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    })) << random;
}

TEST_F(CryptUtilsTest, TextOverloadsEncodeTheTextFirst) {
    // Digests of kText in each encoding, made with an independent encoder.
    struct Case {
        const char* encoding;
        const char* md5;
    } cases[] = {
        {"utf-8", "83386A28A597CC9D2C40ADEC2700A23B"},
        {"UTF8", "83386A28A597CC9D2C40ADEC2700A23B"},
        {"unicode", "19B4C17037FA1349093DAC0CC7E9C58D"},
        {"UTF-16", "19B4C17037FA1349093DAC0CC7E9C58D"},
        {"utf-16be", "37F3FA8F739181797C88F600788138C1"},
        {"BigEndianUnicode", "37F3FA8F739181797C88F600788138C1"},
        {"ascii", "C6E49CEB21C06325A4182A5D466E84B1"},  // "H?llo, ?" "?! ?"
    };
    // Different spellings of one encoding must give the same digest. The little-endian and
    // big-endian forms of UTF-16 hold the same characters in another byte order, so their digests
    // differ.
    for (const auto& c : cases) EXPECT_EQ(CryptUtils::Md5(kText, c.encoding), c.md5) << c.encoding;
    EXPECT_EQ(CryptUtils::CRC32(kText, "unicode"), 1143074478);
    // Each character outside ASCII becomes one question mark, however many bytes it has in UTF-8.
    // The literal is split in two because ? ? ! written together is a trigraph and could be turned
    // into another character.
    EXPECT_EQ(CryptUtils::Md5("H?llo, ?" "?! ?"), CryptUtils::Md5(kText, "ascii"));

    // An unknown encoding name is refused rather than replaced by the default, and so is an empty
    // one.
    EXPECT_THROW(CryptUtils::Md5(kText, "klingon"), engine::ArgumentError);
    EXPECT_THROW(CryptUtils::CRC32(kText, ""), engine::ArgumentError);
    EXPECT_THROW(CryptUtils::CRC32Base64(kText, "latin-1"), engine::ArgumentError);
}

TEST_F(CryptUtilsTest, Crc32IsTheStandardOneAsSignedNumber) {
    EXPECT_EQ(CryptUtils::CRC32(Bytes{}), 0);
    // As an unsigned number 0xCBF43926 is 3421780262; subtracting 2^32 gives the negative value
    // expected here.
    EXPECT_EQ(CryptUtils::CRC32(std::string("123456789")), -873187034);  // 0xCBF43926
    // The four bytes encoded are 26 39 F4 CB, the checksum with its lowest byte first. An empty
    // input has checksum 0, so the next line expects four zero bytes.
    EXPECT_EQ(CryptUtils::CRC32Base64(std::string("123456789")), "Jjn0yw==") << "least significant byte first";
    EXPECT_EQ(CryptUtils::CRC32Base64(Bytes{}), "AAAAAA==");
    EXPECT_EQ(CryptUtils::CRC32Base64(kText, "utf-8"), CryptUtils::CRC32Base64(kText));
}

TEST_F(CryptUtilsTest, FileDigestsMatchThoseOfTheBytes) {
    // Longer than the read chunk, and not a multiple of it.
    const Bytes data = RandomBytes((3 << 20) + 17);
    WriteFile(Dir() / "data.bin", data);
    WriteFile(Dir() / "empty.bin", {});
    EXPECT_EQ(CryptUtils::Md5FromFile(PathOf("data.bin")), CryptUtils::Md5(data));
    // The expected value comes straight from zlib, so the file version is compared with a separate
    // calculation and not just with its sibling for bytes.
    EXPECT_EQ(CryptUtils::CRC32FromFile(PathOf("data.bin")),
              static_cast<std::int32_t>(crc32_z(0, data.data(), data.size())));
    EXPECT_EQ(CryptUtils::CRC32Base64FromFile(PathOf("data.bin")), CryptUtils::CRC32Base64(data));
    EXPECT_EQ(CryptUtils::Md5FromFile(PathOf("empty.bin")), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(CryptUtils::CRC32FromFile(PathOf("empty.bin")), 0);

    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list.
    for (auto call : {+[](const std::string& p) { CryptUtils::Md5FromFile(p); },
                      +[](const std::string& p) { CryptUtils::CRC32FromFile(p); },
                      +[](const std::string& p) { CryptUtils::CRC32Base64FromFile(p); }}) {
        // Written out as try and catch because the message is checked too: it must name the file
        // that is missing.
        try {
            call(PathOf("missing.bin"));
            ADD_FAILURE() << "a missing file must throw";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
        }
    }
}

// ---- LZMA files ---------------------------------------------------------------------

std::int64_t HeaderLength(const Bytes& file) {
    // The length is stored in bytes 5 to 12 with the lowest byte first, so the loop starts at byte
    // 12 and shifts upwards. Eight bytes of FF give -1, the mark for an unknown length. The caller
    // must make sure that there are at least 13 bytes.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | file[5 + i];
    return static_cast<std::int64_t>(v);
}

TEST_F(CryptUtilsTest, LzmaRoundTripKeepsBytesAndWritesTheLayout) {
    // The sizes cover no data, a single byte, random data that hardly shrinks and runs slightly
    // past 1 MiB, and larger data that compresses well.
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"random across chunks", RandomBytes((1 << 20) + 3)},
        {"compressible", CompressibleBytes(3 << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Dir() / "in.bin", c.data);
        WriteFile(Dir() / "packed.lzma", {1, 2, 3});  // replaced
        CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("packed.lzma"));
        const Bytes packed = ReadFile(Dir() / "packed.lzma");
        // The header takes 13 bytes, five of properties and eight of length. This is an ASSERT
        // because the next lines index into it.
        ASSERT_GE(packed.size(), 13u);
        // The first byte packs three coder settings: 0x5D is 93, or (2 * 5 + 0) * 9 + 3. The other
        // four are the dictionary size with the lowest byte first, 0x00400000 or 4 MiB.
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 5), (Bytes{0x5D, 0x00, 0x00, 0x40, 0x00}));
        EXPECT_EQ(HeaderLength(packed), static_cast<std::int64_t>(c.data.size()));
        EXPECT_TRUE(CryptUtils::IsLZMACompressFile(PathOf("packed.lzma")));

        CryptUtils::DecompressFileLZMA(PathOf("packed.lzma"), PathOf("out.bin"));
        EXPECT_TRUE(ReadFile(Dir() / "out.bin") == c.data);
    }
    const Bytes big = CompressibleBytes(3 << 20);
    // Relies on the compressible case being last in the table, as packed.lzma still holds its
    // result. The bound is 786432 bytes for the 3 MiB input.
    EXPECT_LT(fs::file_size(Dir() / "packed.lzma"), big.size() / 4) << "compressible data shrinks";
}

TEST_F(CryptUtilsTest, LzmaFilesInterchangeWithXz) {
    if (!fs::exists("/usr/bin/xz")) GTEST_SKIP() << "xz is not installed";
    const Bytes data = CompressibleBytes((2 << 20) + 5);
    WriteFile(Dir() / "in.bin", data);
    const std::string d = Dir().string();

    CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("ours.lzma"));
    // The paths are in single quotes for the shell, and xz writes to standard output, so the test
    // chooses the name of the result. Only an exit status of 0 counts as success.
    ASSERT_EQ(std::system(("/usr/bin/xz --format=lzma -d -c '" + d + "/ours.lzma' > '" + d + "/by-xz.bin'").c_str()), 0);
    EXPECT_TRUE(ReadFile(Dir() / "by-xz.bin") == data) << "xz reads our files";

    // xz writes length -1 and an end marker.
    ASSERT_EQ(std::system(("/usr/bin/xz --format=lzma -c '" + d + "/in.bin' > '" + d + "/theirs.lzma'").c_str()), 0);
    // Confirms that xz really left the length open, so the decode that follows has to stop at the
    // end marker and not at a known size.
    EXPECT_EQ(HeaderLength(ReadFile(Dir() / "theirs.lzma")), -1);
    CryptUtils::DecompressFileLZMA(PathOf("theirs.lzma"), PathOf("by-us.bin"));
    EXPECT_TRUE(ReadFile(Dir() / "by-us.bin") == data) << "we read xz's files";
}

TEST_F(CryptUtilsTest, LzmaDecodeFailureKeepsThePreviousOutputAndStaysInItsMemoryLimit) {
    const Bytes data = CompressibleBytes(64 << 10);
    WriteFile(Dir() / "in.bin", data);
    CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("good.lzma"));
    const Bytes good = ReadFile(Dir() / "good.lzma");
    // 26 bytes: a header asking for a 4 GiB dictionary, then a little stream.
    Bytes huge{0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 8; ++i) huge.push_back(0xFF);  // length unknown
    // Skips the 13 header bytes of the good file and takes the next 13 of its stream: 5 + 8 + 13 =
    // 26.
    huge.insert(huge.end(), good.begin() + 13, good.begin() + 26);
    ASSERT_EQ(huge.size(), 26u);
    Bytes damaged = good;
    // The changed bytes lie beyond the header, which stays valid, so the fault can only be noticed
    // while the stream is being decoded.
    for (std::size_t i = 40; i < 60; ++i) damaged[i] ^= 0x5A;
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"dictionary beyond the limit", huge, "more memory to decode than the limit of 64 MiB"},
        {"truncated stream", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "truncated"},
        {"damaged stream", damaged, "bad.lzma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Dir() / "bad.lzma", c.file);
        // An earlier output is put in place for each case, so that the check below can tell
        // whether a failed decode touched it.
        WriteFile(Dir() / "out.bin", {'o', 'l', 'd'});
        try {
            CryptUtils::DecompressFileLZMA(PathOf("bad.lzma"), PathOf("out.bin"));
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(Dir() / "out.bin"), (Bytes{'o', 'l', 'd'})) << "the earlier output is kept";
        std::vector<std::string> names;
        // The whole folder is listed, so a leftover under any name is found. The names are sorted
        // because a directory is not read in a fixed order.
        for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"bad.lzma", "good.lzma", "in.bin", "out.bin"})) << "no temporary left";
    }
    // The same target is used once more, to show that the failures have not left it blocked.
    CryptUtils::DecompressFileLZMA(PathOf("good.lzma"), PathOf("out.bin"));
    EXPECT_TRUE(ReadFile(Dir() / "out.bin") == data) << "a good file replaces it";
}

TEST_F(CryptUtilsTest, LzmaDecoderRefusesShortOrInconsistentInput) {
    const Bytes data = CompressibleBytes(1 << 20);
    WriteFile(Dir() / "in.bin", data);
    CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("good.lzma"));
    const Bytes good = ReadFile(Dir() / "good.lzma");

    // Replaces only the length field, lowest byte first: 10 becomes 0A followed by seven zero
    // bytes. The value is made unsigned before shifting, so -1 gives eight bytes of FF.
    auto withLength = [&](std::int64_t len) {
        Bytes b = good;
        for (int i = 0; i < 8; ++i) b[5 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(len) >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    } bad[] = {
        {"truncated stream", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"header only", Bytes(good.begin(), good.begin() + 13)},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 7)},
        {"length beyond the data", withLength(static_cast<std::int64_t>(data.size()) + 1000)},
        {"unknown length without end marker", withLength(-1)},
        {"negative length", withLength(-5)},
        // The stream goes on where the header says it ends.
        {"length short of the data", withLength(10)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        WriteFile(Dir() / "bad.lzma", c.file);
        // Removes any earlier output, so that a file found after the call could only have come
        // from this case.
        fs::remove(Dir() / "out.bin");
        EXPECT_THROW(CryptUtils::DecompressFileLZMA(PathOf("bad.lzma"), PathOf("out.bin")), std::runtime_error);
        EXPECT_FALSE(fs::exists(Dir() / "out.bin")) << "no partial output is left";
    }

    EXPECT_THROW(CryptUtils::DecompressFileLZMA(PathOf("nothing.lzma"), PathOf("o.bin")), std::runtime_error);
    EXPECT_THROW(CryptUtils::CompressFileLZMA(PathOf("nothing.bin"), PathOf("o.lzma")), std::runtime_error);
    EXPECT_FALSE(fs::exists(Dir() / "o.lzma"));
    // Using one path for both input and output is refused as an argument error, and the next line
    // confirms that the input was not truncated before the check.
    EXPECT_THROW(CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("in.bin")), engine::ArgumentError);
    EXPECT_TRUE(ReadFile(Dir() / "in.bin") == data) << "the input survives";
}

TEST_F(CryptUtilsTest, IsLzmaCompressFileLooksAtTheFirstFourBytes) {
    struct Case {
        const char* name;
        Bytes file;
        bool expected;
    } cases[] = {
        {"layout start", {0x5D, 0x00, 0x00, 0x40, 0x00, 1, 2, 3}, true},
        {"fifth byte ignored", {0x5D, 0x00, 0x00, 0x40, 0xFF}, true},
        {"other properties", {0x5E, 0x00, 0x00, 0x40, 0x00}, false},
        {"other dictionary", {0x5D, 0x00, 0x00, 0x80, 0x00}, false},
        {"too short", {0x5D, 0x00, 0x00}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        WriteFile(Dir() / "f.bin", c.file);
        // Four bytes must match exactly. A file shorter than that gives false, but one that cannot
        // be opened throws. A file with another dictionary size in its header also gives false, so
        // false does not mean that the data is no LZMA.
        EXPECT_EQ(CryptUtils::IsLZMACompressFile(PathOf("f.bin")), c.expected) << c.name;
    }
    EXPECT_THROW(CryptUtils::IsLZMACompressFile(PathOf("missing.bin")), std::runtime_error);
}

// ---- ciphers ------------------------------------------------------------------------

TEST_F(CryptUtilsTest, CiphersMatchTheStoredFormat) {
    // Made independently (mask, then the cipher with PKCS7 padding, then
    // Base64): data already stored in this format must keep decrypting.
    struct Case {
        CryptUtils::EncryptType type;
        const char* pw;
        const char* iv;
        const char* cipherText;
    } cases[] = {
        {CryptUtils::EncryptType::C, "0123456789abcdef", "12345678", "z3z5BPJSm+Tku90hrVMg44vkW/T/3kg7"},
        {CryptUtils::EncryptType::C, "0123456789abcdefghijklmn", "12345678", "HCayG74+YQdN+xT/P/nx5UYGSGgIsEzA"},
        {CryptUtils::EncryptType::T, "0123456789abcdef", "fedcba9876543210",
         "vWRbHhTjgqno1cCRvVW9CG37sG6n43CaFjLVAA5cXNQ="},
        {CryptUtils::EncryptType::T, "0123456789abcdef0123456789abcdef", "fedcba9876543210",
         "/WJorKgZVIM5dQccLchOwOZ7JSQ99bH9S9sV5cKj0YQ="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pw);
        // Both directions are checked against the stored text, so a change made alike to both
        // would still be caught. The text has 20 bytes: with 8-byte blocks it is padded to 24,
        // which is 32 Base64 characters, and with 16-byte blocks to 32, which is 44.
        EXPECT_EQ(CryptUtils::Encrypt(kText, c.pw, c.iv, c.type), c.cipherText);
        EXPECT_EQ(CryptUtils::Decrypt(c.cipherText, c.pw, c.iv, c.type), kText);
    }
    // PKCS7 padding turns even an empty text into one full block, so there is something to
    // decrypt, and the result must come back empty.
    EXPECT_EQ(CryptUtils::DecryptC(CryptUtils::EncryptC("", "0123456789abcdef", "12345678"), "0123456789abcdef",
                                   "12345678"),
              "");
    // A 16-character key is two-key Triple-DES: the same as K1 K2 K1.
    EXPECT_EQ(CryptUtils::EncryptC("x", "0123456789abcdef", "12345678"),
              CryptUtils::EncryptC("x", "0123456789abcdef01234567", "12345678"));
}

TEST_F(CryptUtilsTest, EncryptDispatchesByTypeNameOrNumber) {
    const std::string pwC = "0123456789abcdef", ivC = "12345678";
    const std::string c = CryptUtils::EncryptC(kText, pwC, ivC);
    const std::string pwT = "0123456789abcdef", ivT = "fedcba9876543210";
    const std::string t = CryptUtils::EncryptT(kText, pwT, ivT);
    EXPECT_EQ(CryptUtils::Encrypt(kText, pwC, ivC, "C"), c);
    EXPECT_EQ(CryptUtils::Encrypt(kText, pwC, ivC, "1"), c);
    EXPECT_EQ(CryptUtils::Encrypt(kText, pwT, ivT, "T"), t);
    EXPECT_EQ(CryptUtils::Encrypt(kText, pwT, ivT, "2"), t);
    EXPECT_EQ(CryptUtils::Decrypt(c, pwC, ivC, "C"), kText);
    EXPECT_EQ(CryptUtils::Decrypt(t, pwT, ivT, "2"), kText);
    // With these two the text passes through unchanged and the empty key and IV are not refused.
    for (const char* n : {"N", "3"}) {
        EXPECT_EQ(CryptUtils::Encrypt(kText, "", "", n), kText) << n;
        EXPECT_EQ(CryptUtils::Decrypt(kText, "", "", n), kText) << n;
    }
    // A number with no cipher behind it gives an empty string and does not throw, whether it is
    // passed as the enum or as the text "0". Callers have to tell this from a real empty result
    // themselves.
    EXPECT_EQ(CryptUtils::Encrypt(kText, pwC, ivC, static_cast<CryptUtils::EncryptType>(7)), "");
    EXPECT_EQ(CryptUtils::Decrypt(c, pwC, ivC, "0"), "");
    // Text that is neither a known name nor a whole number throws. Names are matched exactly, so a
    // lower-case "c" is refused.
    for (const char* n : {"X", "c", "", "1.5", "C T"}) {
        EXPECT_THROW(CryptUtils::Encrypt(kText, pwC, ivC, n), engine::ArgumentError) << n;
        EXPECT_THROW(CryptUtils::Decrypt(c, pwC, ivC, n), engine::ArgumentError) << n;
    }
}

TEST_F(CryptUtilsTest, CipherFaultsThrow) {
    const std::string good = CryptUtils::EncryptT("secret", "0123456789abcdef", "fedcba9876543210");
    struct Case {
        const char* name;
        // Each call is wrapped so that it runs inside the check that expects it to throw, and not
        // while the table is being built.
        std::function<void()> call;
        bool argument;  // ArgumentError, else runtime_error
    } cases[] = {
        {"3DES key of 15", [] { CryptUtils::EncryptC("a", "0123456789abcde", "12345678"); }, true},
        {"3DES key of 32", [] { CryptUtils::EncryptC("a", "0123456789abcdef0123456789abcdef", "12345678"); }, true},
        {"3DES IV of 16", [] { CryptUtils::EncryptC("a", "0123456789abcdef", "1234567812345678"); }, true},
        {"AES key of 20", [] { CryptUtils::EncryptT("a", "0123456789abcdef0123", "fedcba9876543210"); }, true},
        {"AES IV of 8", [] { CryptUtils::DecryptT("AAAA", "0123456789abcdef", "12345678"); }, true},
        {"Base64 length", [] { CryptUtils::DecryptT("abc", "0123456789abcdef", "fedcba9876543210"); }, true},
        {"Base64 alphabet", [] { CryptUtils::DecryptT("ab$d", "0123456789abcdef", "fedcba9876543210"); }, true},
        {"Base64 padding", [] { CryptUtils::DecryptT("a===", "0123456789abcdef", "fedcba9876543210"); }, true},
        {"Base64 inner padding", [] { CryptUtils::DecryptT("ab=dabcd", "0123456789abcdef", "fedcba9876543210"); }, true},
        {"wrong key", [&] { CryptUtils::DecryptT(good, "fedcba9876543210", "fedcba9876543210"); }, false},
        {"not a whole block", [] { CryptUtils::DecryptT("AAAA", "0123456789abcdef", "fedcba9876543210"); }, false},
    };
    for (const auto& c : cases) {
        // Keys, IVs and Base64 text of the wrong form are argument errors; data that is well
        // formed but does not decrypt is a runtime error. "AAAA" shows both: it decodes to 3
        // bytes, which is no whole block, but with an IV of the wrong length the argument error
        // comes first.
        if (c.argument) EXPECT_THROW(c.call(), engine::ArgumentError) << c.name;
        else EXPECT_THROW(c.call(), std::runtime_error) << c.name;
    }
    // Whitespace inside Base64 is ignored, as line-wrapped text has it.
    const std::string wrapped = good.substr(0, 8) + "\r\n" + good.substr(8);
    EXPECT_EQ(CryptUtils::DecryptT(wrapped, "0123456789abcdef", "fedcba9876543210"), "secret");
}

// ---- worker jobs ----------------------------------------------------------------------

class CryptUtilsJobTest : public CryptUtilsTest {
protected:
    // Steps frames until done() holds; the workers run in real time, so
    // each frame waits a moment for them. The bound is only reached when a
    // job never reports (sanitizer builds need many frames).
    template <typename F>
    bool StepUntil(F&& done, int maxFrames = 20000) {
        // The condition is tested before the first frame, so nothing is stepped if it already
        // holds. It is called several times a frame and must not change anything itself. At the
        // default bound the sleeps alone add up to at least 20 seconds.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            Step();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

TEST_F(CryptUtilsJobTest, TwoMd5JobsStartedInOneFrameEachDeliverTheirOwnDigest) {
    // One input has 4 MiB and the other three bytes, so the second job may well finish first. Each
    // callback must still get the digest of its own data.
    const Bytes a = RandomBytes(4 << 20, 1), b = AsBytes("abc");
    std::optional<std::string> ra, rb;
    int calls = 0;
    CryptUtils::Md5Asyn(a, [&](std::string r) {
        ra = r;
        ++calls;
    });
    CryptUtils::Md5Asyn(b, [&](std::string r) {
        rb = r;
        ++calls;
    });
    // No frame has been stepped yet, so even a worker that has already finished must not have
    // called back.
    EXPECT_FALSE(ra || rb) << "results come in a later frame";
    engine::GameObject* job = engine::GameObject::Find("__MD5Thread__");
    ASSERT_NE(job, nullptr);
    // Being in this scene is what keeps the job's object alive when another scene is loaded.
    EXPECT_EQ(job->scene().name(), "DontDestroyOnLoad");

    ASSERT_TRUE(StepUntil([&] { return ra && rb; }));
    EXPECT_EQ(*ra, CryptUtils::Md5(a));
    EXPECT_EQ(*rb, "900150983CD24FB0D6963F7D28E17F72");
    // The additional frames would show a second callback, and they let the finished job objects be
    // removed before the next check.
    Step(3);
    EXPECT_EQ(calls, 2) << "one callback per job";
    EXPECT_EQ(engine::GameObject::Find("__MD5Thread__"), nullptr) << "job objects are gone";
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(CryptUtilsJobTest, Md5FromFileJobReadsTheFileOrHandsOverEmpty) {
    const Bytes data = RandomBytes(100000);
    WriteFile(Dir() / "d.bin", data);
    // The optional tells "not reported yet" from the empty string, which is the answer expected
    // for the missing file.
    std::optional<std::string> ok, missing;
    CryptUtils::Md5FromFileAsyn(PathOf("d.bin"), [&](std::string r) { ok = r; });
    CryptUtils::Md5FromFileAsyn(PathOf("gone.bin"), [&](std::string r) { missing = r; });
    ASSERT_TRUE(StepUntil([&] { return ok && missing; }));
    EXPECT_EQ(*ok, CryptUtils::Md5(data));
    // The callback takes only a string, so a failure arrives as an empty one and the reason is
    // found in the log.
    EXPECT_EQ(*missing, "");
    log().Flush();
    EXPECT_TRUE(log().Contains(engine::LogType::Error, "gone.bin")) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
}

TEST_F(CryptUtilsJobTest, LzmaJobsReportKeyAndSuccess) {
    const Bytes data = CompressibleBytes((1 << 20) + 99);
    WriteFile(Dir() / "in.bin", data);
    WriteFile(Dir() / "junk.lzma", AsBytes("definitely not lzma data, just text"));
    std::vector<std::pair<std::string, bool>> reports;
    auto record = [&](std::string key, bool success) { reports.emplace_back(key, success); };

    CryptUtils::CompressFileLZMAAsyn(PathOf("in.bin"), PathOf("p.lzma"), "pack", record);
    CryptUtils::DecompressFileLZMAAsyn(PathOf("junk.lzma"), PathOf("j.bin"), "junk", record);
    CryptUtils::DecompressFileLZMAAsyn(PathOf("none.lzma"), PathOf("n.bin"), "none", record);
    ASSERT_TRUE(StepUntil([&] { return reports.size() == 3; }));
    // The three jobs may finish in any order, so the reports are sorted by key before they are
    // compared.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"junk", false}, {"none", false}, {"pack", true}}));
    EXPECT_FALSE(fs::exists(Dir() / "j.bin"));
    log().Flush();
    EXPECT_TRUE(log().Contains(engine::LogType::Error, "\"junk\"")) << log().Dump();
    EXPECT_TRUE(log().Contains(engine::LogType::Error, "none.lzma")) << log().Dump();

    reports.clear();
    // Started only now because its input is what the "pack" job wrote. The reports are cleared
    // first so that the wait counts this job alone.
    CryptUtils::DecompressFileLZMAAsyn(PathOf("p.lzma"), PathOf("out.bin"), "unpack", record);
    ASSERT_TRUE(StepUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0], (std::pair<std::string, bool>{"unpack", true}));
    EXPECT_TRUE(ReadFile(Dir() / "out.bin") == data);
    // No more frames are stepped after the report, so the job's object must be gone by the end of
    // the frame that delivers it.
    EXPECT_EQ(engine::GameObject::Find("__LZMAThread__"), nullptr);
}

TEST_F(CryptUtilsJobTest, ASceneLoadDoesNotDropAPendingCallback) {
    // The worker blocks on opening a pipe until the test writes into it, so
    // the scene load surely happens while the job is pending.
    const Bytes data = CompressibleBytes(200000);
    WriteFile(Dir() / "in.bin", data);
    CryptUtils::CompressFileLZMA(PathOf("in.bin"), PathOf("p.lzma"));
    const Bytes packed = ReadFile(Dir() / "p.lzma");
    const std::string pipe = PathOf("pipe");
    // Opening a named pipe for reading blocks until someone opens it for writing, which is what
    // holds the worker back.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Feeder {  // always unblocks the worker, even when a check fails
        std::string path;
        const Bytes* bytes;
        bool fed = false;
        // Works only once, so the destructor may call it again after the writer thread has done
        // so.
        void Feed() {
            if (fed) return;
            fed = true;
            // Fails until the worker waits on the other end; give it time.
            int fd = -1;
            for (int i = 0; i < 2000 && fd < 0; ++i) {
                // Opened without blocking, so that a worker that never comes cannot hang the test:
                // while nobody reads, open fails and is tried again, up to 2000 times with a pause
                // of a millisecond.
                fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            // A pipe may take fewer bytes than offered, so the loop goes on from where the last
            // write stopped. Once a reader is there, blocking mode makes a full pipe wait instead
            // of failing.
            for (std::size_t off = 0; bytes && off < bytes->size();) {
                const ssize_t n = ::write(fd, bytes->data() + off, bytes->size() - off);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        ~Feeder() { Feed(); }
    } feeder{pipe, &packed};

    std::optional<std::pair<std::string, bool>> report;
    CryptUtils::DecompressFileLZMAAsyn(pipe, PathOf("out.bin"), "k", [&](std::string k, bool ok) { report.emplace(k, ok); });
    engine::SceneManager::AddBuildScene("Scenes/Next.json", [](engine::Scene) {});
    engine::SceneManager::LoadScene("Next");
    Step(3);
    // Confirms that the load has really taken place; otherwise the two checks below would prove
    // nothing about it.
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Next");
    EXPECT_FALSE(report) << "still waiting for its input";
    EXPECT_NE(engine::GameObject::Find("__LZMAThread__"), nullptr) << "the job survived the load";

    // Fed from a thread of its own, so that the main thread can go on stepping frames, which is
    // how the report is delivered.
    std::thread writer([&] { feeder.Feed(); });
    const bool arrived = StepUntil([&] { return report.has_value(); });
    // The thread is joined before the result is asserted. A failing ASSERT returns at once, and
    // destroying a thread that was not joined would end the whole program.
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(*report, (std::pair<std::string, bool>{"k", true}));
    EXPECT_TRUE(ReadFile(Dir() / "out.bin") == data);
}

TEST_F(CryptUtilsJobTest, AThrowingCallbackStillEndsTheJobOnce) {
    int calls = 0;
    CryptUtils::Md5Asyn(AsBytes("x"), [&](std::string) {
        // Counted before throwing, so the attempt is seen even though the callback never returns
        // normally.
        ++calls;
        throw std::runtime_error("callback fault");
    });
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    Step(5);
    // The job must not call again after the fault: the exception is logged, the object is removed
    // and the count stays at 1.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine::GameObject::Find("__MD5Thread__"), nullptr);
    EXPECT_TRUE(log().Contains("callback fault")) << log().Dump();
}

}  // namespace
