// Hashing, archives and gzip driven from real Lua scripts on real files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/lua/LuaState.h"
#include "resources/CryptUtils.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"
#include "support/Files.h"

using namespace engine;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;
// The whole member through zlib's own reader.
std::string Gunzip(const fs::path& p) {
    // gzread returns 0 at the end and a negative number on an error, and both end the loop. A
    // damaged file therefore shows up as text that differs from the expected one.
    gzFile f = gzopen(p.c_str(), "rb");
    if (f == nullptr) return "<cannot open>";
    std::string out;
    char buf[256];
    int n = 0;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
    return out;
}

class ResourcesBindings : public RuntimeLuaTest {
protected:
    // The base set-up comes first because the runtime and the Lua state are needed below. The
    // folder goes into a single-quoted Lua string unescaped, so its path may contain no quote or
    // backslash.
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        dir = rt().dataPath() / "work";  // scripts reach files in the data folder
        fs::create_directories(dir);
        Script("dir = '" + dir.string() + "'");
    }

    fs::path dir;
};

TEST_F(ResourcesBindings, CryptUtilsDigestsCiphersAndLZMAFromLua) {
    // The zero byte and 0xff show that strings cross between Lua and C++ by length and unchanged.
    // The s suffix is needed to keep what follows the zero: 4 bytes, not 1. The file is 4 + 5000 +
    // 4 = 5008 bytes long.
    const std::string binary = "a\0b\xff"s;
    WriteAll(dir / "in.bin", binary + std::string(5000, 'x') + binary);
    const std::uint8_t raw[] = {'a', 0, 'b', 0xff};
    Script("binaryMd5 = '" + VESKO::CryptUtils::Md5(std::span<const std::uint8_t>(raw)) + "'");

    // Each line is a Lua assertion over VESKO.CryptUtils (as C).
    const char* checks[] = {
        "C.Md5('abc') == '900150983CD24FB0D6963F7D28E17F72'",
        "C.Md5('a\\0b\\255') == binaryMd5",
        "C.Md5('\\u{e9}', 'utf-8') == C.Md5('\\u{e9}') and C.Md5('\\u{e9}', 'ascii') == C.Md5('?')",
        "C.CRC32('') == 0 and C.CRC32('123456789') == -873187034",
        "C.CRC32Base64('123456789') == 'Jjn0yw=='",
        "C.CRC32FromFile(dir .. '/in.bin') == C.CRC32(fileText) and C.CRC32Base64FromFile(dir .. '/in.bin') == C.CRC32Base64(fileText)",
        "C.DecryptT(C.EncryptT(fileText, key32, iv16), key32, iv16) == fileText",
        "C.Md5FromFile(dir .. '/in.bin') == C.Md5(fileText)",
        "C.DecryptC(C.EncryptC('gr\\u{fc}n \\u{263a}', key24, iv8), key24, iv8) == 'gr\\u{fc}n \\u{263a}'",
        "C.Encrypt('x', key24, iv8, 'C') == C.EncryptC('x', key24, iv8)",
        "C.Encrypt('x', key16, iv16, C.EncryptType.T) == C.EncryptT('x', key16, iv16)",
        "C.Decrypt(C.Encrypt('x', key16, iv16, '2'), key16, iv16, 'T') == 'x'",
        "C.Encrypt('plain', 'k', 'v', C.EncryptType.N) == 'plain' and C.Encrypt('plain', 'k', 'v', 9) == ''",
        "#C.AESEncrypt('\\0\\1\\2\\255', key16, iv16) == 16",
        "C.AESDecrypt(C.AESEncrypt('\\0\\1\\2\\255', key16, iv16), key16, iv16) == '\\0\\1\\2\\255'",
        "C.TripleDESDecrypt(C.TripleDESEncrypt('\\0z\\0', key24, iv8), key24, iv8) == '\\0z\\0'",
        "not pcall(C.EncryptT, 'x', 'short', iv16) and not pcall(C.Encrypt, 'x', key16, iv16, 'Q')",
    };
    // These globals have to exist before the checks run. fileText repeats the bytes of in.bin, so
    // file functions can be compared with string functions. The keys are 16, 24 and 32 bytes and
    // the vectors 8 and 16, the lengths the ciphers accept; 'short' is there to be rejected.
    Script(R"lua(
        C = VESKO.CryptUtils
        key16, key24, key32 = ('k'):rep(16), ('0123456789abcdefghijklmn'), ('K'):rep(32)
        iv8, iv16 = 'iv-eight', ('i'):rep(16)
        fileText = 'a\0b\255' .. ('x'):rep(5000) .. 'a\0b\255'
    )lua");
    // CRC32 reaches Lua as a signed number: 0xCBF43926 is 3421780262, and less 2^32 that gives
    // -873187034. The Base64 form encodes the same four bytes, lowest first: 26 39 F4 CB. Four
    // bytes of AES input give 16, one padded block.
    for (const char* c : checks) {
        SCOPED_TRACE(c);
        Script(std::string("assert(") + c + ")");
    }

    // The blocking calls run first, so their files are complete when the script returns. Both
    // callbacks append to the one global done, which the loop below watches.
    Script(R"lua(
        C.CompressFileLZMA(dir .. '/in.bin', dir .. '/in.lzma')
        assert(C.IsLZMACompressFile(dir .. '/in.lzma') and not C.IsLZMACompressFile(dir .. '/in.bin'))
        C.DecompressFileLZMA(dir .. '/in.lzma', dir .. '/back.bin')
        local ok, err = pcall(C.Md5FromFile, dir .. '/missing')
        assert(not ok)
        done = ''
        C.Md5Asyn('abc', function(d) digest = d; done = done .. 'md5 ' end)
        C.CompressFileLZMAAsyn(dir .. '/in.bin', dir .. '/async.lzma', 'job7',
            function(key, success) done = done .. key .. ' ' .. tostring(success) .. ' ' end)
    )lua");
    EXPECT_EQ(ReadAll(dir / "back.bin"), ReadAll(dir / "in.bin"));
    // The start of an LZMA header: one byte of coder properties, then the dictionary size with the
    // lowest byte first, here 0x00400000 or 4 MiB.
    EXPECT_EQ(ReadAll(dir / "in.lzma").substr(0, 5), "\x5d\x00\x00\x40\x00"s);
    // The workers run in real time: each frame waits a moment for them.
    for (int i = 0; i < 20000 && Global("done").size() < "md5 job7 true "s.size(); ++i) {
        Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string done = Global("done");
    // Searched for separately because the workers may finish in either order.
    EXPECT_NE(done.find("md5 "), std::string::npos) << done;
    EXPECT_NE(done.find("job7 true "), std::string::npos) << done;
    EXPECT_EQ(Global("digest"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(ReadAll(dir / "async.lzma"), ReadAll(dir / "in.lzma"));
}

TEST_F(ResourcesBindings, ZipHelperPacksAndUnpacksFromLua) {
    const std::string bin = "\x00\x01zip\xfe"s;
    WriteAll(dir / "src" / "a.txt", "first");
    WriteAll(dir / "src" / "sub" / "b.bin", bin);
    // The error text is stored in a global because the test reads it afterwards: it has to name
    // the archive that could not be opened.
    Script(R"lua(
        ZipHelper.CreateZip(dir .. '/src', dir .. '/pack.zip')
        ZipHelper.UnzipFile(dir .. '/pack.zip', dir .. '/out/')
        local ok, err = pcall(ZipHelper.UnzipFile, dir .. '/missing.zip', dir .. '/none/')
        assert(not ok)
        missing = tostring(err)
    )lua");
    EXPECT_EQ(ReadAll(dir / "out" / "a.txt"), "first");
    EXPECT_EQ(ReadAll(dir / "out" / "sub" / "b.bin"), bin);
    EXPECT_NE(Global("missing").find("missing.zip"), std::string::npos) << Global("missing");
}

TEST_F(ResourcesBindings, GZipOutputStreamWithNameWritesAFileFromLua) {
    // Write takes a zero-based offset and a count, so ('xxworld!yy', 2, 6) writes "world!". The
    // error functions are only collected before Finish and run after it. ('abc', 2, 5) still
    // reports the range, 2 + 5 being more than 3, so that check comes before the state check. The
    // second stream is closed without Finish and must still read back whole.
    Script(R"lua(
        local G = GZipOutputStreamWithName
        local S = G.OutputState
        local g = G(dir .. '/named.gz', 'data.txt', 'note')
        assert(g.state == S.Header and g:GetLevel() == 6 and g.fileName == 'data.txt' and g.comment == 'note')
        g:SetLevel(9)
        assert(g:GetLevel() == 9)
        g:Write('hello\0')
        g:Write('xxworld!yy', 2, 6)
        assert(g.state == S.Footer)
        local errors = {
            {function() g:SetLevel(10) end, 'Compression level must be 0-9'},
            {function() g:Write('abc', 2, 5) end, 'exceed'},
        }
        g:Finish()
        assert(g.state == S.Finished)
        errors[#errors + 1] = {function() g:Write('late') end, 'Write not permitted in current state'}
        for i, e in ipairs(errors) do
            local ok, err = pcall(e[1])
            assert(not ok and tostring(err):find(e[2], 1, true), i .. ': ' .. tostring(err))
        end
        g:Close()
        assert(g.state == S.Closed)

        local plain = G(dir .. '/plain.gz', 512)
        plain:Write(('z'):rep(3000))
        plain:Close()
        assert(not pcall(G, dir .. '/no/such/folder/x.gz', 'a', 'b'))
        assert(not pcall(G, dir .. '/one.gz'))
    )lua");
    const std::string named = ReadAll(dir / "named.gz");
    ASSERT_GT(named.size(), 10u);
    // Byte 3 of a gzip header holds the flags: 0x08 for a file name plus 0x10 for a comment makes
    // 0x18.
    EXPECT_EQ(static_cast<unsigned char>(named[3]), 0x18u) << "file name and comment flags";
    // The fixed header is 10 bytes. The name and the comment follow, each ended by a zero byte: 9
    // + 5 = 14.
    EXPECT_EQ(named.substr(10, 14), "data.txt\0note\0"s);
    EXPECT_EQ(Gunzip(dir / "named.gz"), "hello\0world!"s);
    const std::string plain = ReadAll(dir / "plain.gz");
    ASSERT_GT(plain.size(), 10u);
    EXPECT_EQ(plain[3], 0);
    EXPECT_EQ(Gunzip(dir / "plain.gz"), std::string(3000, 'z'));
}

// Every file function scripts reach checks its paths (docs/lua-api.md, "Files").
TEST_F(ResourcesBindings, FileFunctionsRefusePathsOutsideTheScriptFolders) {
    WriteAll(dir / "in.bin", "data");
    WriteAll(dir / "src" / "a.txt", "first");
    // Lies in the runtime's root, beside the data folder and not inside it, so scripts must
    // neither read nor replace it.
    WriteAll(rt().root() / "secret.bin", "secret");
    Script("outside = '" + (rt().root() / "secret.bin").string() + "'");
    // Made in advance so that the unzip calls below have a real archive and can fail only because
    // of their target.
    Script("ZipHelper.CreateZip(dir .. '/src', dir .. '/pack.zip')");
    // Sources and targets are both covered, and so are paths of the wrong kind: a device, a folder
    // where a file is expected, and a file where a folder is expected.
    const char* calls[] = {
        "C.Md5FromFile(outside)",
        "C.Md5FromFileAsyn(outside, function() end)",
        "C.CRC32FromFile(outside)",
        "C.CRC32Base64FromFile(outside)",
        "C.IsLZMACompressFile(outside)",
        "C.CompressFileLZMA(outside, dir .. '/x.lzma')",
        "C.CompressFileLZMA(dir .. '/in.bin', outside)",
        "C.DecompressFileLZMA(dir .. '/in.bin', '../../escape.bin')",
        "C.CompressFileLZMAAsyn(dir .. '/in.bin', outside, 'k', function() end)",
        "C.DecompressFileLZMAAsyn(outside, dir .. '/y.bin', 'k', function() end)",
        "C.Md5FromFile('/dev/zero')",
        "C.Md5FromFile(dir)",
        "ZipHelper.CreateZip(dir .. '/in.bin', dir .. '/z.zip')",
        "ZipHelper.CreateZip('/etc', dir .. '/etc.zip')",
        "ZipHelper.UnzipFile(dir .. '/pack.zip', '/tmp/velor-unzip-escape/')",
        "ZipHelper.UnzipFile(dir .. '/pack.zip', dir .. '/in.bin')",
        "GZipOutputStreamWithName(outside, 'a', 'b')",
        "GZipOutputStreamWithName('/proc/self/mem', 64)",
    };
    Script("C = VESKO.CryptUtils");
    for (const std::string call : calls) {
        SCOPED_TRACE(call);
        // The refusal has to be raised by the call itself, also for the Asyn functions, whose
        // empty callbacks could not report it.
        Script("ok, err = pcall(function() " + call + " end) err = tostring(err)");
        EXPECT_EQ(lua->GetGlobal("ok").AsBool(), std::optional<bool>(false));
        EXPECT_NE(Global("err").find("path refused"), std::string::npos) << Global("err");
    }
    // An error message does not prove that nothing was written first, so the files themselves are
    // checked.
    EXPECT_EQ(ReadAll(rt().root() / "secret.bin"), "secret");
    EXPECT_FALSE(fs::exists("/tmp/velor-unzip-escape"));
    EXPECT_FALSE(fs::exists(rt().root() / "escape.bin"));
    // The same functions work on relative paths, which start in the data folder.
    Script(R"lua(
        C.CompressFileLZMA('work/in.bin', 'work/in.lzma')
        assert(C.IsLZMACompressFile('work/in.lzma'))
        ZipHelper.UnzipFile('work/pack.zip', 'work/out/')
    )lua");
    EXPECT_EQ(ReadAll(dir / "out" / "a.txt"), "first");
}

}  // namespace
