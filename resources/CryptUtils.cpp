/*
 * Computes MD5 and CRC-32 values, codes LZMA files and encrypts text, either directly or as
 * background jobs. Direct calls run on the caller's thread and report failure by throwing. A
 * background call creates a GameObject with a job component: Start launches a worker thread, the
 * worker fills the shared job and sets its done flag last, and Update sees the flag, joins the
 * thread, logs an error, runs the callback and destroys the object. Both LZMA directions write
 * through one helper that renames a finished temporary file over the target. Text encryption runs
 * UTF-8 bytes through a mask, a CBC cipher and Base64, and decryption undoes those steps in
 * reverse order.
 */
#include "resources/CryptUtils.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "engine/log/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"

namespace VESKO {

namespace {

namespace fs = std::filesystem;
using Bytes = CryptUtils::Bytes;

// Buffer size of the LZMA loops. Cancellation is tested once per refill of the input buffer, so
// this also sets how much input is coded before a cancel is noticed.
constexpr std::size_t kChunk = 1 << 20;
// Must stay a power of two that divides kFileChunk, because aligned_alloc is called with the two
// together; now 1 MiB / 4096 = 256 pages.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kFileChunk = 1 << 20;  // digests of files read this much at a time

// ---- text encodings -----------------------------------------------------

// One code point of UTF-8 text at s[i], advancing i. A malformed sequence
// reads as U+FFFD and is skipped up to its first offending byte, the way
// common decoders replace "maximal subparts".
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // The caller guarantees i < s.size(). The lead byte is consumed whatever it turns out to be,
    // so a loop over the text moves forward even on malformed input.
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int need;
    char32_t cp;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the first
    // continuation only, which is how overlong forms, surrogates and values above U+10FFFF are
    // refused without decoding them first.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;        // overlong
        else if (c == 0xED) hi = 0x9F;   // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;        // overlong
        else if (c == 0xF4) hi = 0x8F;   // above U+10FFFF
    } else {
        // Stray continuation bytes 80..BF, the lead bytes C0 and C1, and F5..FF end up here; one
        // byte is consumed for each.
        return 0xFFFD;
    }
    // Each round appends six bits. For E2 82 AC, cp starts as 2, becomes 0x82 and then 0x20AC, the
    // euro sign.
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return 0xFFFD;
        const auto d = static_cast<unsigned char>(s[i]);
        // Returns without advancing i, so the offending byte is read again as the start of the
        // next code point: E2 41 gives U+FFFD and then 'A'.
        if (d < lo || d > hi) return 0xFFFD;
        // The narrowed range applied to the first continuation byte only; those after it may be
        // anything in 80..BF.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp;
}

// Gives one byte per code point, with '?' for what ASCII lacks: the two UTF-8 bytes C3 A9 become a
// single '?'. The key and IV length checks of the ciphers therefore count code points, not UTF-8
// bytes.
Bytes AsciiBytes(std::string_view text) {
    Bytes out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        out.push_back(cp < 0x80 ? static_cast<std::uint8_t>(cp) : '?');
    }
    return out;
}

// Writes no byte order mark. The reserve is enough for any input, since no UTF-8 sequence yields
// more than two output bytes per input byte.
Bytes Utf16Bytes(std::string_view text, bool bigEndian) {
    Bytes out;
    out.reserve(text.size() * 2);
    auto unit = [&](std::uint16_t u) {
        const auto a = static_cast<std::uint8_t>(u & 0xFF), b = static_cast<std::uint8_t>(u >> 8);
        out.push_back(bigEndian ? b : a);
        out.push_back(bigEndian ? a : b);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp < 0x10000) {
            unit(static_cast<std::uint16_t>(cp));
        } else {
            // Code points above U+FFFF become a surrogate pair. U+1F600 leaves v = 0xF600; its
            // upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
            const char32_t v = cp - 0x10000;
            unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// Copies the bytes as they are; malformed UTF-8 is neither detected nor replaced here, unlike in
// the other encoders.
Bytes Utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Case, '-' and '_' in the name are ignored, so "UTF-16_LE" and "utf16le" select the same encoder.
// Plain "utf16" and "unicode" mean little-endian. An unknown name throws instead of falling back
// to a default, since the encoding changes the resulting digest.
Bytes EncodeText(std::string_view text, std::string_view encoding) {
    std::string key;
    for (char c : encoding)
        if (c != '-' && c != '_') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "utf8") return Utf8Bytes(text);
    if (key == "ascii" || key == "usascii") return AsciiBytes(text);
    if (key == "utf16" || key == "unicode" || key == "utf16le") return Utf16Bytes(text, false);
    if (key == "utf16be" || key == "bigendianunicode") return Utf16Bytes(text, true);
    throw engine::ArgumentError("unknown text encoding: \"" + std::string(encoding) + "\"");
}

// Returns a view, not a copy: the text must stay alive as long as the span is used.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- Base64 -----------------------------------------------------------------

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator, so
    // the size must not be made smaller.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Whitespace is ignored; anything else outside the alphabet, a length that
// is not a multiple of four or misplaced padding is refused.
Bytes Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    auto fail = [] { throw engine::ArgumentError("invalid Base64 text"); };
    // Checked after whitespace is removed, so line breaks in the text do not count towards the
    // length.
    if (clean.size() % 4 != 0) fail();
    // Counting stops at three, which is enough to tell too much padding from the valid 0, 1 or 2.
    std::size_t pad = 0;
    while (pad < clean.size() && pad < 3 && clean[clean.size() - 1 - pad] == '=') ++pad;
    if (pad > 2) fail();
    // Looks only at the characters before the counted padding, so an '=' further left is refused
    // as well.
    for (std::size_t i = 0; i + pad < clean.size(); ++i) {
        const char c = clean[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) fail();
    }
    // Empty or all-whitespace text is valid and decodes to no bytes.
    if (clean.empty()) return {};
    // EVP_DecodeBlock writes three bytes for every four characters, padding included, so the
    // buffer is sized for that and trimmed afterwards. For "QQ==", pad is 2 and n is 3, which
    // leaves the one byte 'A'.
    Bytes out(clean.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0) fail();
    // The block decoder counts the padding characters as zero bytes.
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// ---- files --------------------------------------------------------------------

struct FileCloser {
    // Drops the result of fclose. That is enough for input files; WriteOutput closes its finished
    // output itself so that a late write error is noticed.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Never returns null: a failed open throws with the system's reason. errno is saved before the
// message is built, because building it may change errno.
FilePtr OpenFile(const std::string& path, const char* mode) {
    FilePtr f(std::fopen(path.c_str(), mode));
    if (!f) {
        const std::error_code ec(errno, std::generic_category());
        throw std::runtime_error("cannot open file \"" + path + "\": " + ec.message());
    }
    return f;
}

// Reads up to n bytes; fewer only at the end of the file.
std::size_t ReadSome(std::FILE* f, std::uint8_t* buf, std::size_t n, const std::string& path) {
    // fread returns a short count both at the end of the file and on an error; ferror tells them
    // apart, so callers may treat a short count as the end.
    const std::size_t got = std::fread(buf, 1, n, f);
    if (got < n && std::ferror(f)) throw std::runtime_error("cannot read file \"" + path + "\"");
    return got;
}

// A zero-length write is skipped, so the coder loops can call this even when a round produced no
// output.
void WriteAll(std::FILE* f, const std::uint8_t* buf, std::size_t n, const std::string& path) {
    if (n && std::fwrite(buf, 1, n, f) != n) throw std::runtime_error("cannot write file \"" + path + "\"");
}

Bytes ReadAllBytes(const std::string& path) {
    FilePtr f = OpenFile(path, "rb");
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> buf;
    for (;;) {
        const std::size_t got = ReadSome(f.get(), buf.data(), buf.size(), path);
        out.insert(out.end(), buf.data(), buf.data() + got);
        // A short block means the end of the file. A file whose size is an exact multiple of the
        // buffer takes one more round that reads 0 bytes.
        if (got < buf.size()) break;
    }
    return out;
}

// Memory from aligned_alloc must go back through free; the default deleter of unique_ptr would use
// delete.
struct FreeBuffer {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// Calls consume(data, size) for consecutive chunks of the file. The buffer
// starts on a page boundary: the kernel copies into a page-aligned buffer
// several times faster than into one that starts mid-page, and for a file
// in the page cache that copy is most of the cost besides the digest.
template <typename F>
void ForEachChunk(const std::string& path, F&& consume) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code ec(errno, std::generic_category());
        throw std::runtime_error("cannot open file \"" + path + "\": " + ec.message());
    }
    // Closes the descriptor on every way out, including an exception thrown by consume.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<std::uint8_t, FreeBuffer> buf(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kFileChunk)));
    if (!buf) throw std::bad_alloc();
    for (;;) {
        // read may return less than was asked for before the end of the file, so only 0 ends the
        // loop and consume must accept chunks of any size.
        const ssize_t got = ::read(fd, buf.get(), kFileChunk);
        if (got < 0) {
            // A signal interrupted the call before any data was read; nothing is lost, so the read
            // is simply repeated.
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot read file \"" + path + "\"");
        }
        if (got == 0) break;
        consume(buf.get(), static_cast<std::size_t>(got));
    }
}
}  // namespace

// ---- digests --------------------------------------------------------------------

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// One digest from start to end: construct, call Update any number of times, then FinalHex once.
// The finished context is not initialised again, so each digest needs a new object.
class Md5Context {
public:
    Md5Context() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
    }
    void Update(const std::uint8_t* data, std::size_t n) {
        if (EVP_DigestUpdate(ctx_.get(), data, n) != 1) throw std::runtime_error("MD5 update failed");
    }
    std::string FinalHex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), digest, &len) != 1) throw std::runtime_error("MD5 final failed");
        // Digits are upper case and the high half of each byte comes first: 0xAF is written "AF".
        // An MD5 digest of 16 bytes gives 32 characters.
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(len * 2);
        for (unsigned int i = 0; i < len; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 0x0F];
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

// Continues a running checksum: start with 0 and pass each result into the next call, and the
// outcome equals one pass over the joined data. crc32_z takes a size_t length, so large buffers
// need no splitting.
std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, data, n));
}

// Encodes the four bytes lowest first, whatever the machine's byte order. 0xCBF43926 becomes 26 39
// F4 CB and then "Jjn0yw=="; the result is always eight characters ending in "==".
std::string CrcToBase64(std::int32_t crc) {
    const auto v = static_cast<std::uint32_t>(crc);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return Base64Encode(b);
}
}  // namespace

// ---- MD5 ----------------------------------------------------------------------------

std::string CryptUtils::Md5(std::span<const std::uint8_t> bytes) {
    Md5Context md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.FinalHex();
}

std::string CryptUtils::Md5(std::string_view text) { return Md5(AsBytes(text)); }

std::string CryptUtils::Md5(std::string_view text, std::string_view encoding) {
    return Md5(EncodeText(text, encoding));
}

// Feeds the file to the digest chunk by chunk, so memory use does not grow with the file. An
// unreadable file throws.
std::string CryptUtils::Md5FromFile(const std::string& path) {
    Md5Context md5;
    ForEachChunk(path, [&](const std::uint8_t* p, std::size_t n) { md5.Update(p, n); });
    return md5.FinalHex();
}

void CryptUtils::Md5Asyn(Bytes bytes, ED_1Param<std::string> onfinished) {
    StartMd5Job(std::move(bytes), std::move(onfinished));
}

// The whole file is read here, on the calling thread and into memory; only the digest runs on the
// worker. A read failure is not thrown but kept for the job, so the caller hears of it through the
// log and the callback.
void CryptUtils::Md5FromFileAsyn(const std::string& path, ED_1Param<std::string> onfinished) {
    Bytes bytes;
    std::string error;
    try {
        bytes = ReadAllBytes(path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // The job is started even after a failed read, with empty bytes, because the callback has to
    // run in either case.
    MD5Thread* job = StartMd5Job(std::move(bytes), std::move(onfinished));
    if (!error.empty()) {
        // Ends at its first Update, without a worker.
        job->mJob->error = std::move(error);
        // Set before the component's Start, which sees the flag and launches no worker. The error
        // has to be stored first, since Update reads it once done is true.
        job->mJob->done.store(true, std::memory_order_release);
    }
}

// Gives each job a GameObject of its own, which Update destroys after the callback. The job's
// fields are filled in after AddComponent, so they must be in place before Start hands the job to
// the worker.
CryptUtils::MD5Thread* CryptUtils::StartMd5Job(Bytes bytes, ED_1Param<std::string> onfinished) {
    engine::GameObject* go = engine::GameObject::Create("__MD5Thread__");
    // A scene load must not swallow the callback: callers wait for it.
    engine::Object::DontDestroyOnLoad(go);
    auto* job = go->AddComponent<MD5Thread>();
    job->mJob->bytes = std::move(bytes);
    job->mCallback = std::move(onfinished);
    return job;
}

// ---- CRC-32 ---------------------------------------------------------------------------

std::int32_t CryptUtils::CRC32(std::span<const std::uint8_t> bytes) {
    // Empty input gives 0. The unsigned checksum is only reinterpreted as signed, so values from
    // 0x80000000 up come out negative with the same bits.
    return static_cast<std::int32_t>(Crc(0, bytes.data(), bytes.size()));
}

std::int32_t CryptUtils::CRC32(std::string_view text) { return CRC32(AsBytes(text)); }

std::int32_t CryptUtils::CRC32(std::string_view text, std::string_view encoding) {
    return CRC32(EncodeText(text, encoding));
}

std::int32_t CryptUtils::CRC32FromFile(const std::string& path) {
    std::uint32_t crc = 0;
    // Carries the checksum from chunk to chunk, so the result does not depend on where the reads
    // happen to split the file.
    ForEachChunk(path, [&](const std::uint8_t* p, std::size_t n) { crc = Crc(crc, p, n); });
    return static_cast<std::int32_t>(crc);
}

std::string CryptUtils::CRC32Base64(std::span<const std::uint8_t> bytes) { return CrcToBase64(CRC32(bytes)); }
std::string CryptUtils::CRC32Base64(std::string_view text) { return CrcToBase64(CRC32(text)); }
std::string CryptUtils::CRC32Base64(std::string_view text, std::string_view encoding) {
    return CrcToBase64(CRC32(text, encoding));
}
std::string CryptUtils::CRC32Base64FromFile(const std::string& path) { return CrcToBase64(CRC32FromFile(path)); }

// ---- LZMA -----------------------------------------------------------------------

namespace {

// IsLZMACompressFile tests for the bytes this value puts in the header, so the two must change
// together.
constexpr std::uint32_t kLzmaDictionary = 1u << 22;  // 4 MiB: the files start 5D 00 00 40 00
// One properties byte, four bytes of dictionary size and eight of length: 1 + 4 + 8 = 13.
constexpr std::size_t kLzmaHeader = 13;

// LZMA_STREAM_INIT puts the stream in a state that lzma_end accepts even if no coder was ever
// started, so the destructor is correct on every path.
struct LzmaStream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&s); }
};

// Writes the low n bytes of v, lowest first: 0x00400000 with n = 4 gives 00 00 40 00.
void StoreLE(std::uint8_t* p, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Compares the files themselves, not the spelling of the paths, so a link or a relative path to
// the input is caught too. An output that does not exist yet makes equivalent report an error and
// answer false, which passes.
void CheckDistinct(const std::string& inFile, const std::string& outFile) {
    std::error_code ec;
    if (fs::equivalent(inFile, outFile, ec))
        throw engine::ArgumentError("input and output are the same file: \"" + inFile + "\"");
}

// A null pointer means the call cannot be cancelled, as in the synchronous functions. The
// exception unwinds through WriteOutput, which removes the temporary file. Relaxed order is enough
// because the flag carries no other data.
void CheckCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed)) throw std::runtime_error("cancelled");
}

// Runs body(handle) on a new file beside outFile and renames it over
// outFile once complete: a failure leaves no partial output and keeps a
// previous outFile as it was.
std::atomic<unsigned> gOutputSerial{0};  // with the process id, names the temporary outputs

// body borrows the stream: it may write and seek but must not close it, and it reports failure by
// throwing. The temporary file shares the target's directory, so the rename stays within one file
// system.
template <typename F>
void WriteOutput(const std::string& outFile, F&& body) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = outFile + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(gOutputSerial++);
        // O_EXCL: never a file someone else is writing; 0666 as fopen gives.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name that is already taken is worth another try with the next serial number; any
        // other error, or too many collisions, ends the loop.
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            const std::error_code ec(errno, std::generic_category());
            throw std::runtime_error("cannot open file \"" + outFile + "\": " + ec.message());
        }
    }
    // From here on the stream owns the descriptor. If fdopen fails, nothing owns it yet, so both
    // the descriptor and the file are cleaned up by hand.
    FilePtr out(::fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot open file \"" + outFile + "\"");
    }
    try {
        body(out.get());
        // Flush and close come before the rename, and both results are checked: buffered data may
        // fail to reach the file only at this point, and a damaged output must not replace a good
        // one.
        if (std::fflush(out.get()) != 0) throw std::runtime_error("cannot write file \"" + outFile + "\"");
        // release gives up ownership first, because fclose ends the stream even when it fails;
        // closing it again in the handler would be an error.
        if (std::fclose(out.release()) != 0) throw std::runtime_error("cannot write file \"" + outFile + "\"");
        if (::rename(temp.c_str(), outFile.c_str()) != 0) {
            const std::error_code ec(errno, std::generic_category());
            throw std::runtime_error("cannot write file \"" + outFile + "\": " + ec.message());
        }
    } catch (...) {
        // Closes the stream if the failure came before the fclose above and does nothing
        // otherwise.
        out.reset();
        ::unlink(temp.c_str());
        throw;
    }
}

void CompressLzma(const std::string& inFile, const std::string& outFile, const std::atomic<bool>* cancel) {
    CheckDistinct(inFile, outFile);
    FilePtr in = OpenFile(inFile, "rb");
    std::error_code ec;
    // The length is needed before coding starts, for both the header and the encoder options. On
    // an error file_size returns a meaningless value, so ec is tested before it is used.
    const auto expected = static_cast<std::uint64_t>(fs::file_size(inFile, ec));
    if (ec) throw std::runtime_error("cannot read file \"" + inFile + "\": " + ec.message());

    WriteOutput(outFile, [&](std::FILE* out) {
        lzma_options_lzma opt{};
        // Unlike most liblzma calls, this one returns true on failure. The preset fills in the
        // remaining encoder settings; the fields that fix the file format are overwritten below.
        if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) throw std::runtime_error("LZMA preset not supported");
        opt.dict_size = kLzmaDictionary;
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
        // Size in the header, no end marker: the classic SDK layout.
        opt.ext_flags = 0;
        opt.ext_size_low = static_cast<std::uint32_t>(expected);
        opt.ext_size_high = static_cast<std::uint32_t>(expected >> 32);
        // The LZMA_VLI_UNKNOWN entry ends the filter list. The raw encoder produces only the
        // stream, so the 13 header bytes are written by hand first.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

        std::uint8_t header[kLzmaHeader];
        // With pb 2, lp 0 and lc 3 this is (2 * 5 + 0) * 9 + 3 = 93, or 0x5D.
        header[0] = static_cast<std::uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
        StoreLE(header + 1, opt.dict_size, 4);
        StoreLE(header + 5, expected, 8);
        WriteAll(out, header, sizeof header, outFile);

        LzmaStream z;
        if (lzma_raw_encoder(&z.s, filters) != LZMA_OK) throw std::runtime_error("cannot start the LZMA encoder");
        std::vector<std::uint8_t> inBuf(kChunk), outBuf(kChunk);
        std::uint64_t total = 0;
        bool eof = false;
        for (;;) {
            // Input is refilled only when the encoder has used up the last block; a full output
            // buffer can leave some over for the next round.
            if (z.s.avail_in == 0 && !eof) {
                CheckCancel(cancel);
                const std::size_t got = ReadSome(in.get(), inBuf.data(), inBuf.size(), inFile);
                // A file of exactly 2 MiB reads as 1 MiB, 1 MiB and 0 bytes; only the last read is
                // short and sets eof.
                eof = got < inBuf.size();
                total += got;
                z.s.next_in = inBuf.data();
                z.s.avail_in = got;
            }
            z.s.next_out = outBuf.data();
            z.s.avail_out = outBuf.size();
            // Once eof is set, every further call uses LZMA_FINISH, as liblzma requires, until the
            // encoder has flushed everything and returns LZMA_STREAM_END.
            const lzma_ret r = lzma_code(&z.s, eof ? LZMA_FINISH : LZMA_RUN);
            // Writes what this round produced: the buffer size less the space still free, which
            // may be nothing.
            WriteAll(out, outBuf.data(), outBuf.size() - z.s.avail_out, outFile);
            if (r == LZMA_STREAM_END) break;
            if (r != LZMA_OK) throw std::runtime_error("LZMA encoder failed (" + std::to_string(r) + ")");
        }
        if (total != expected) {
            // The file changed size while we read it: the header must tell
            // what the stream really holds.
            StoreLE(header + 5, total, 8);
            if (std::fseek(out, 5, SEEK_SET) != 0) throw std::runtime_error("cannot write file \"" + outFile + "\"");
            WriteAll(out, header + 5, 8, outFile);
        }
    });
}

// expected >= 0: the header must name that length, and the output never grows past it.
void DecompressLzma(const std::string& inFile, const std::string& outFile, const std::atomic<bool>* cancel,
                    std::int64_t expected = -1) {
    CheckDistinct(inFile, outFile);
    FilePtr in = OpenFile(inFile, "rb");
    std::vector<std::uint8_t> inBuf(kChunk), outBuf(kChunk);
    // The first block has to contain the whole header. It stays in the buffer after being checked,
    // because the decoder parses the same 13 bytes itself.
    std::size_t got = ReadSome(in.get(), inBuf.data(), inBuf.size(), inFile);
    if (got < kLzmaHeader) throw std::runtime_error("\"" + inFile + "\" is too short for an LZMA file");
    std::uint64_t rawLength = 0;
    // Goes from the last length byte to the first, so the byte at offset 5 ends up lowest, as
    // little-endian order requires.
    for (int i = 7; i >= 0; --i) rawLength = (rawLength << 8) | inBuf[5 + i];
    const auto length = static_cast<std::int64_t>(rawLength);
    // -1, eight FF bytes, means the length is unknown and the stream ends with a marker; any other
    // negative value is refused.
    if (length < -1) throw std::runtime_error("\"" + inFile + "\" has a negative length in its LZMA header");
    // The largest valid byte is 224, from pb 4, lp 4 and lc 8: (4 * 5 + 4) * 9 + 8. The limit is
    // therefore 225.
    if (inBuf[0] >= 9 * 5 * 5) throw std::runtime_error("\"" + inFile + "\" has bad LZMA properties");
    // With an expected length, a header that says -1 is refused too. All these checks come before
    // WriteOutput, so a rejected file never creates a temporary output.
    if (expected >= 0 && length != expected)
        throw std::runtime_error("\"" + inFile + "\" says it holds " + std::to_string(length) + " bytes, not the " +
                                 std::to_string(expected) + " expected");

    WriteOutput(outFile, [&](std::FILE* out) {
        // The layout is the classic ".lzma" one; that decoder stops at the
        // header's length and, for length -1, requires the end marker.
        LzmaStream z;
        // The limit covers the memory the decoder may allocate, which depends mainly on the
        // dictionary size named in the header. Exceeding it shows up later, as LZMA_MEMLIMIT_ERROR
        // from lzma_code.
        if (lzma_alone_decoder(&z.s, CryptUtils::kLzmaMemoryLimit) != LZMA_OK)
            throw std::runtime_error("cannot start the LZMA decoder");
        bool eof = got < inBuf.size();
        z.s.next_in = inBuf.data();
        z.s.avail_in = got;
        for (;;) {
            if (z.s.avail_in == 0 && !eof) {
                CheckCancel(cancel);
                got = ReadSome(in.get(), inBuf.data(), inBuf.size(), inFile);
                eof = got < inBuf.size();
                z.s.next_in = inBuf.data();
                z.s.avail_in = got;
            }
            z.s.next_out = outBuf.data();
            z.s.avail_out = outBuf.size();
            const lzma_ret r = lzma_code(&z.s, eof ? LZMA_FINISH : LZMA_RUN);
            // Tested before the block is written, so bytes beyond the expected length stay in the
            // buffer and never reach the disk.
            if (expected >= 0 && z.s.total_out > static_cast<std::uint64_t>(expected))
                throw std::runtime_error("\"" + inFile + "\" decodes to more than the " + std::to_string(expected) +
                                         " bytes expected");
            WriteAll(out, outBuf.data(), outBuf.size() - z.s.avail_out, outFile);
            if (r == LZMA_STREAM_END) break;
            // liblzma gives this code when repeated calls make no progress. The output buffer is
            // emptied every round and input is refilled until the file ends, so here it can only
            // mean that input is missing.
            if (r == LZMA_BUF_ERROR) throw std::runtime_error("\"" + inFile + "\" is truncated (LZMA data ends early)");
            if (r == LZMA_DATA_ERROR) throw std::runtime_error("\"" + inFile + "\" holds damaged LZMA data");
            if (r == LZMA_MEMLIMIT_ERROR)
                throw std::runtime_error("\"" + inFile + "\" needs more memory to decode than the limit of " +
                                         std::to_string(CryptUtils::kLzmaMemoryLimit >> 20) +
                                         " MiB (its dictionary is too large)");
            if (r == LZMA_FORMAT_ERROR || r == LZMA_OPTIONS_ERROR)
                throw std::runtime_error("\"" + inFile + "\" has an unsupported LZMA header");
            if (r != LZMA_OK) throw std::runtime_error("LZMA decoder failed (" + std::to_string(r) + ")");
        }
        // For a header length of -1 there is nothing to compare; the end marker alone decides
        // where the data stops.
        if (length >= 0 && z.s.total_out != static_cast<std::uint64_t>(length))
            throw std::runtime_error("\"" + inFile + "\" decoded to a different length than its header says");
    });
}
}  // namespace

void CryptUtils::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    CompressLzma(inFile, outFile, nullptr);
}

void CryptUtils::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    DecompressLzma(inFile, outFile, nullptr);
}

void CryptUtils::DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                    std::int64_t expectedLength) {
    // Negative values are refused because -1 is the internal sign for "no expectation". 0 is a
    // real expectation here: the file must decode to nothing.
    if (expectedLength < 0) throw engine::ArgumentError("expectedLength must not be negative");
    DecompressLzma(inFile, outFile, nullptr, expectedLength);
}

void CryptUtils::CompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile, const std::string& key,
                                      ED_2Param<std::string, bool> onFinished) {
    StartLZMAJob(true, inFile, outFile, key, std::move(onFinished));
}

void CryptUtils::DecompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile,
                                        const std::string& key, ED_2Param<std::string, bool> onFinished) {
    StartLZMAJob(false, inFile, outFile, key, std::move(onFinished));
}

// Paths are only stored here; opening the files happens on the worker, so a missing input is
// reported by the callback's false and the log, not by an exception. key plays no part in the
// coding: it labels the log message and goes back to the callback.
void CryptUtils::StartLZMAJob(bool compress, const std::string& inFile, const std::string& outFile,
                              const std::string& key, ED_2Param<std::string, bool> onFinished) {
    engine::GameObject* go = engine::GameObject::Create("__LZMAThread__");
    engine::Object::DontDestroyOnLoad(go);
    auto* job = go->AddComponent<LZMAThread>();
    job->mName = key;
    job->mJob->compress = compress;
    job->mInPath = inFile;
    job->mOutPath = outFile;
    job->mCallback = std::move(onFinished);
}

bool CryptUtils::IsLZMACompressFile(const std::string& path) {
    FilePtr f = OpenFile(path, "rb");
    std::uint8_t b[4];
    // Too short to hold the four bytes tested, so the answer is false; a file that cannot be
    // opened throws instead.
    if (ReadSome(f.get(), b, 4, path) < 4) return false;
    // Joins the bytes lowest first: 5D 00 00 40 gives 0x4000005D. The test covers the properties
    // byte and the low three dictionary bytes, so LZMA files written with other settings answer
    // false.
    const std::uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return v == 0x4000005Du;
}

// ---- ciphers --------------------------------------------------------------------

namespace {

// One fixed pair per cipher type (even index, odd index). The scramble is
// its own inverse.
constexpr std::uint8_t kMaskC[2] = {0x5A, 0xA5};
constexpr std::uint8_t kMaskT[2] = {0x3C, 0xC3};

// The mask byte depends on the position from the start of the buffer, so a message has to be
// masked in one call; splitting it at an odd offset would swap the two bytes for the rest.
void Scramble(Bytes& bytes, const std::uint8_t (&mask)[2]) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= mask[i & 1];
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Key and IV are passed as bare pointers, so the callers must already have checked that their
// sizes fit the cipher.
Bytes RunCipher(const EVP_CIPHER* cipher, std::span<const std::uint8_t> data, const Bytes& key, const Bytes& iv,
                bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !cipher ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("cannot start the cipher");
    // Leaves room for one extra block, since padding always adds some bytes when encrypting: 16
    // bytes under AES become 32, and 5 become 16.
    Bytes out(data.size() + static_cast<std::size_t>(EVP_CIPHER_block_size(cipher)));
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1)
        throw std::runtime_error("cipher failed");
    // Final writes behind the n1 bytes already produced, which is why the offset is needed. When
    // decrypting, this is where the padding is checked, so a wrong key usually shows up here.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw std::runtime_error(encrypt ? "cipher failed"
                                         : "decryption failed: wrong key or IV, or damaged data (bad padding)");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

Bytes TripleDes(std::span<const std::uint8_t> data, std::string_view keyText, std::string_view ivText, bool encrypt) {
    Bytes key = AsciiBytes(keyText), iv = AsciiBytes(ivText);
    if (key.size() != 16 && key.size() != 24)
        throw engine::ArgumentError("Triple-DES key must be 16 or 24 ASCII characters, got " +
                                    std::to_string(key.size()));
    if (iv.size() != 8)
        throw engine::ArgumentError("Triple-DES IV must be 8 ASCII characters, got " + std::to_string(iv.size()));
    // Two-key Triple-DES is K1 K2 K1.
    if (key.size() == 16) key.insert(key.end(), key.begin(), key.begin() + 8);
    return RunCipher(EVP_des_ede3_cbc(), data, key, iv, encrypt);
}

Bytes Aes(std::span<const std::uint8_t> data, std::string_view keyText, std::string_view ivText, bool encrypt) {
    const Bytes key = AsciiBytes(keyText), iv = AsciiBytes(ivText);
    // The key length alone selects AES-128, AES-192 or AES-256; a length that fits none leaves a
    // null pointer, refused below with the actual size.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (!cipher)
        throw engine::ArgumentError("AES key must be 16, 24 or 32 ASCII characters, got " +
                                    std::to_string(key.size()));
    if (iv.size() != 16)
        throw engine::ArgumentError("AES IV must be 16 ASCII characters, got " + std::to_string(iv.size()));
    return RunCipher(cipher, data, key, iv, encrypt);
}

// A type name as written ("C") or as its number ("1"); numbers need not be
// one of the defined values.
CryptUtils::EncryptType ParseEncryptType(std::string_view name) {
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    // The letters are case-sensitive: "c" is not a type name, fails as a number as well and
    // throws.
    if (name == "C") return CryptUtils::EncryptType::C;
    if (name == "T") return CryptUtils::EncryptType::T;
    if (name == "N") return CryptUtils::EncryptType::N;
    std::string_view digits = name;
    // from_chars accepts a leading '-' but not a '+', so the plus sign is removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text: "1x" stops early and is refused, as is a value that
    // does not fit an int.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw engine::ArgumentError("unknown EncryptType name: \"" + std::string(name) + "\"");
    return static_cast<CryptUtils::EncryptType>(value);
}
}  // namespace

std::string CryptUtils::Encrypt(std::string_view content, std::string_view pw, std::string_view iv,
                                std::string_view typeName) {
    return Encrypt(content, pw, iv, ParseEncryptType(typeName));
}

std::string CryptUtils::Encrypt(std::string_view content, std::string_view pw, std::string_view iv,
                                EncryptType type) {
    switch (type) {
        case EncryptType::C: return EncryptC(content, pw, iv);
        case EncryptType::T: return EncryptT(content, pw, iv);
        // Type N hands the text back unchanged, without Base64, and ignores pw and iv.
        case EncryptType::N: return std::string(content);
    }
    // Reached only by a value other than C, T and N, which a numeric type name can produce; the
    // result is then empty, not an exception.
    return "";
}

std::string CryptUtils::Decrypt(std::string_view content, std::string_view pw, std::string_view iv,
                                std::string_view typeName) {
    return Decrypt(content, pw, iv, ParseEncryptType(typeName));
}

std::string CryptUtils::Decrypt(std::string_view content, std::string_view pw, std::string_view iv,
                                EncryptType type) {
    switch (type) {
        case EncryptType::C: return DecryptC(content, pw, iv);
        case EncryptType::T: return DecryptT(content, pw, iv);
        case EncryptType::N: return std::string(content);
    }
    // Matches Encrypt: a type value outside the three cases gives an empty string.
    return "";
}

std::string CryptUtils::EncryptC(std::string_view content, std::string_view pw, std::string_view iv) {
    // The mask is applied before the cipher, and DecryptC removes it after decrypting; the order
    // must match on both sides. Base64 comes last because the cipher's output is arbitrary bytes.
    Bytes bytes = Utf8Bytes(content);
    Scramble(bytes, kMaskC);
    return Base64Encode(TripleDESEncrypt(bytes, pw, iv));
}

std::string CryptUtils::DecryptC(std::string_view content, std::string_view pw, std::string_view iv) {
    // Throws for text that is not valid Base64, for a key or IV of the wrong length and for bad
    // padding. The result is returned as raw bytes, with no check that it is valid UTF-8.
    Bytes bytes = TripleDESDecrypt(Base64Decode(content), pw, iv);
    Scramble(bytes, kMaskC);
    return std::string(bytes.begin(), bytes.end());
}

std::string CryptUtils::EncryptT(std::string_view content, std::string_view pw, std::string_view iv) {
    // Same steps as EncryptC, but with the other mask and AES, so text made by one type cannot be
    // read back with the other.
    Bytes bytes = Utf8Bytes(content);
    Scramble(bytes, kMaskT);
    return Base64Encode(AESEncrypt(bytes, pw, iv));
}

std::string CryptUtils::DecryptT(std::string_view content, std::string_view pw, std::string_view iv) {
    Bytes bytes = AESDecrypt(Base64Decode(content), pw, iv);
    Scramble(bytes, kMaskT);
    return std::string(bytes.begin(), bytes.end());
}

CryptUtils::Bytes CryptUtils::TripleDESEncrypt(std::span<const std::uint8_t> data, std::string_view key,
                                               std::string_view iv) {
    return TripleDes(data, key, iv, true);
}

CryptUtils::Bytes CryptUtils::TripleDESDecrypt(std::span<const std::uint8_t> data, std::string_view key,
                                               std::string_view iv) {
    return TripleDes(data, key, iv, false);
}

CryptUtils::Bytes CryptUtils::AESEncrypt(std::span<const std::uint8_t> data, std::string_view key,
                                         std::string_view iv) {
    return Aes(data, key, iv, true);
}

CryptUtils::Bytes CryptUtils::AESDecrypt(std::span<const std::uint8_t> data, std::string_view key,
                                         std::string_view iv) {
    return Aes(data, key, iv, false);
}

// ---- worker jobs ----------------------------------------------------------------------

namespace {

// Runs `work` on a new thread; its failure lands in job->error. `done` is
// set last, so the polling component sees a complete result.
template <typename Job, typename Work>
void StartWorker(std::thread& thread, const std::shared_ptr<Job>& job, Work work) {
    // Creating a thread can itself throw. That failure is stored in the job like any other, so
    // Update still logs it and runs the callback.
    try {
        // The thread holds its own shared_ptr to the job, so the job stays valid for it
        // independently of the component.
        thread = std::thread([job, work = std::move(work)] {
            try {
                work(*job);
            } catch (const std::exception& e) {
                job->error = e.what();
            } catch (...) {
                job->error = "unknown error";
            }
            // The release store pairs with the acquire load in Update: once Update sees true,
            // everything the worker wrote to the job is visible. Nothing may touch the job's
            // results after this line.
            job->done.store(true, std::memory_order_release);
        });
    } catch (const std::exception& e) {
        job->error = std::string("cannot start the worker: ") + e.what();
        job->done.store(true, std::memory_order_release);
    }
}

// Calls back, then removes the job's object, even when the callback throws;
// the component is gone afterwards.
template <typename Invoke>
void InvokeThenDestroy(engine::Component* job, Invoke invoke) {
    // A handle rather than a pointer, because the callback may destroy the object itself; get is
    // asked again after the call.
    engine::Handle<engine::GameObject> self = job->gameObject();
    try {
        invoke();
    } catch (...) {
        if (auto* go = self.get()) engine::Object::DestroyImmediate(go);
        throw;
    }
    if (auto* go = self.get()) engine::Object::DestroyImmediate(go);
}

}  // namespace

// ---- MD5Thread ------------------------------------------------------------------------

CryptUtils::MD5Thread::~MD5Thread() { Join(); }

void CryptUtils::MD5Thread::Join() {
    // A std::thread that is still joinable when destroyed ends the program, so every way out of
    // the component goes through here. Repeated calls do nothing.
    if (mThread.joinable()) mThread.join();
}

void CryptUtils::MD5Thread::Start() {
    if (mJob->done.load(std::memory_order_acquire)) return;  // failed before it began
    StartWorker(mThread, mJob, [](Job& job) {
        job.result = Md5(job.bytes);
        job.bytes = {};
    });
}

void CryptUtils::MD5Thread::Update() {
    // Does nothing until the worker is done, then acts once. done is tested before Join, so this
    // waits only for a thread that is already ending and does not stall the frame.
    if (mFinished || !mJob->done.load(std::memory_order_acquire)) return;
    Join();
    // Set before the callback runs, so an Update that happens during it cannot report a second
    // time.
    mFinished = true;
    mResult = mJob->result;
    if (!mJob->error.empty()) engine::Debug::LogError("CryptUtils.Md5Asyn failed: " + mJob->error, this);
    // The callback and result are moved or copied into the closure, so they outlive the component
    // if it is destroyed during the call. After a failure the callback still runs, with the result
    // as the job left it.
    InvokeThenDestroy(this, [callback = std::move(mCallback), result = mResult] { callback.Invoke(result); });
}

// This job has no cancel check, so destroying it early waits until the digest is complete.
void CryptUtils::MD5Thread::OnDestroy() { Join(); }

// ---- LZMAThread -----------------------------------------------------------------------

CryptUtils::LZMAThread::~LZMAThread() {
    // The flag has to be set before Join; otherwise the destructor would wait for the whole file
    // to be coded.
    mJob->cancel.store(true);
    Join();
}

void CryptUtils::LZMAThread::Join() {
    if (mThread.joinable()) mThread.join();
}

void CryptUtils::LZMAThread::Start() {
    // Both paths are copied into the closure, so the worker never reads the component's fields; it
    // shares only the job with it.
    StartWorker(mThread, mJob, [in = mInPath, out = mOutPath](Job& job) {
        if (job.compress) CompressLzma(in, out, &job.cancel);
        else DecompressLzma(in, out, &job.cancel);
    });
}

void CryptUtils::LZMAThread::Update() {
    if (mFinished || !mJob->done.load(std::memory_order_acquire)) return;
    Join();
    mFinished = true;
    // An empty error text is the only sign of success, so anything that fails must store a
    // message.
    const bool ok = mJob->error.empty();
    if (!ok)
        engine::Debug::LogError(std::string("CryptUtils.") + (mJob->compress ? "Compress" : "Decompress") +
                                    "FileLZMAAsyn \"" + mName + "\" failed: " + mJob->error,
                                this);
    InvokeThenDestroy(this, [callback = std::move(mCallback), key = mName, ok] { callback.Invoke(key, ok); });
}

void CryptUtils::LZMAThread::OnDestroy() {
    // Destroyed before its worker ended (the program is closing): stop the
    // coder at its next chunk rather than finish a file nobody waits for.
    mJob->cancel.store(true);
    // Waits for the worker to notice the flag and delete its temporary file, so a cancelled job
    // leaves an earlier output as it was.
    Join();
}

}  // namespace VESKO
