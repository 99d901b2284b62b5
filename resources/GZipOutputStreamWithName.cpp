#include "resources/GZipOutputStreamWithName.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "engine/time/Clock.h"
#include "engine/core/Errors.h"

namespace {

// The header's text fields are ASCII: each non-ASCII character becomes
// '?', and so does a zero byte, which would end the field early.
std::string AsciiField(const std::string& text) {
    std::string out;
    int continuation = 0;
    for (unsigned char c : text) {
        if (continuation > 0 && (c & 0xC0) == 0x80) {
            --continuation;
            continue;
        }
        continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        out += (c == 0 || c >= 0x80) ? '?' : static_cast<char>(c);
    }
    return out;
}

}  // namespace

GZipOutputStreamWithName::GZipOutputStreamWithName(std::ostream& baseOutputStream, std::string fileName,
                                                   std::string comment)
    : GZipOutputStreamWithName(&baseOutputStream, nullptr, std::move(fileName), std::move(comment), 4096) {}

GZipOutputStreamWithName::GZipOutputStreamWithName(std::unique_ptr<std::ostream> baseOutputStream,
                                                   std::string fileName, std::string comment)
    : GZipOutputStreamWithName(nullptr, std::move(baseOutputStream), std::move(fileName), std::move(comment),
                               4096) {}

GZipOutputStreamWithName::GZipOutputStreamWithName(std::ostream& baseOutputStream, int size)
    : GZipOutputStreamWithName(&baseOutputStream, nullptr, {}, {}, size) {}

GZipOutputStreamWithName::GZipOutputStreamWithName(std::unique_ptr<std::ostream> baseOutputStream, int size)
    : GZipOutputStreamWithName(nullptr, std::move(baseOutputStream), {}, {}, size) {}

GZipOutputStreamWithName::GZipOutputStreamWithName(std::ostream* base, std::unique_ptr<std::ostream> owned,
                                                   std::string fileName, std::string comment, int size)
    : base_(base ? base : owned.get()), owned_(std::move(owned)), z_(std::make_unique<z_stream>()),
      fileName_(std::move(fileName)), comment_(std::move(comment)) {
    if (!base_) throw engine::ArgumentError("GZipOutputStreamWithName needs a base stream");
    if (size <= 0) throw engine::ArgumentError("GZipOutputStreamWithName buffer size must be positive");
    buffer_.resize(static_cast<std::size_t>(size));
    // Raw deflate: the gzip framing is ours.
    const int rc = deflateInit2(z_.get(), level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw std::runtime_error("cannot start the deflater");
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

GZipOutputStreamWithName::~GZipOutputStreamWithName() {
    try {
        Close();
    } catch (...) {
        // Nothing to report to from a destructor.
    }
    deflateEnd(z_.get());
}

void GZipOutputStreamWithName::SetLevel(int level) {
    if (level < 0 || level > 9) throw engine::ArgumentError("Compression level must be 0-9");
    if (level == level_) return;
    if (state_ == OutputState::Footer) {
        // zlib wants what it holds flushed to a block edge before a change.
        Deflate(nullptr, 0, Z_BLOCK);
    }
    if (state_ == OutputState::Header || state_ == OutputState::Footer) {
        z_->next_out = buffer_.data();
        z_->avail_out = static_cast<uInt>(buffer_.size());
        if (deflateParams(z_.get(), level, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("cannot change the compression level");
        Put(buffer_.data(), buffer_.size() - z_->avail_out);
    }
    level_ = level;
}

void GZipOutputStreamWithName::Write(std::span<const std::uint8_t> buffer, std::size_t offset, std::size_t count) {
    if (offset > buffer.size() || count > buffer.size() - offset)
        throw engine::ArgumentError("offset and count exceed the buffer");
    if (state_ == OutputState::Header) WriteHeader();
    if (state_ != OutputState::Footer) throw std::runtime_error("Write not permitted in current state");
    const std::uint8_t* data = buffer.data() + offset;
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, data, count));
    length_ += static_cast<std::uint32_t>(count);
    Deflate(data, count, Z_NO_FLUSH);
}

void GZipOutputStreamWithName::Finish() {
    if (state_ == OutputState::Header) WriteHeader();
    if (state_ != OutputState::Footer) return;
    state_ = OutputState::Finished;
    Deflate(nullptr, 0, Z_FINISH);
    std::uint8_t trailer[8];
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<std::uint8_t>(crc_ >> (8 * i));
        trailer[4 + i] = static_cast<std::uint8_t>(length_ >> (8 * i));
    }
    Put(trailer, sizeof trailer);
}

void GZipOutputStreamWithName::Close() {
    if (state_ == OutputState::Closed) return;
    try {
        Finish();
        base_->flush();
        if (!*base_) throw std::runtime_error("cannot write to the base stream");
    } catch (...) {
        state_ = OutputState::Closed;
        owned_.reset();
        throw;
    }
    state_ = OutputState::Closed;
    owned_.reset();
}

void GZipOutputStreamWithName::WriteHeader() {
    const engine::Clock& clock = engine::Clock::Current();
    const auto utc = std::chrono::duration_cast<std::chrono::seconds>(clock.UtcNow().time_since_epoch()).count();
    const auto mtime = static_cast<std::uint32_t>(utc + std::int64_t{clock.UtcOffsetMinutes()} * 60);
    std::vector<std::uint8_t> header = {0x1F, 0x8B, 8, 0};
    if (!fileName_.empty()) header[3] |= 0x08;
    if (!comment_.empty()) header[3] |= 0x10;
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(mtime >> (8 * i)));
    header.push_back(0);    // extra flags
    header.push_back(255);  // operating system: unknown
    for (const std::string* field : {&fileName_, &comment_}) {
        if (field->empty()) continue;
        const std::string ascii = AsciiField(*field);
        header.insert(header.end(), ascii.begin(), ascii.end());
        header.push_back(0);
    }
    state_ = OutputState::Footer;
    Put(header.data(), header.size());
}

void GZipOutputStreamWithName::Deflate(const std::uint8_t* data, std::size_t n, int flush) {
    constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
    do {
        const std::size_t part = std::min(n, kMaxIn);
        z_->next_in = const_cast<Bytef*>(data);
        z_->avail_in = static_cast<uInt>(part);
        const int mode = part == n ? flush : Z_NO_FLUSH;
        int rc;
        do {
            z_->next_out = buffer_.data();
            z_->avail_out = static_cast<uInt>(buffer_.size());
            rc = deflate(z_.get(), mode);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            Put(buffer_.data(), buffer_.size() - z_->avail_out);
        } while (z_->avail_out == 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
        data += part;
        n -= part;
    } while (n > 0);
}

void GZipOutputStreamWithName::Put(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    base_->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!*base_) throw std::runtime_error("cannot write to the base stream");
}
