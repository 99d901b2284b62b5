#pragma once
// A gzip writer whose header carries a file name and a comment. One member
// per stream: the header goes out with the first Write or Finish, the
// trailer with Finish. The header's MTIME is the local time of the
// installed clock in seconds since 1970 (not UTC): readers of these files
// expect it that way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

struct z_stream_s;

class GZipOutputStreamWithName {
public:
    enum class OutputState { Header = 0, Footer = 1, Finished = 2, Closed = 3 };

    // On a stream the caller keeps (never closed here) or one this object
    // owns (destroyed on Close).
    GZipOutputStreamWithName(std::ostream& baseOutputStream, std::string fileName, std::string comment);
    GZipOutputStreamWithName(std::unique_ptr<std::ostream> baseOutputStream, std::string fileName,
                             std::string comment);
    // No name, no comment; size is the deflater's buffer (> 0).
    GZipOutputStreamWithName(std::ostream& baseOutputStream, int size);
    GZipOutputStreamWithName(std::unique_ptr<std::ostream> baseOutputStream, int size);
    // Closes; errors are swallowed here, so call Close to see them.
    ~GZipOutputStreamWithName();
    GZipOutputStreamWithName(const GZipOutputStreamWithName&) = delete;
    GZipOutputStreamWithName& operator=(const GZipOutputStreamWithName&) = delete;

    // 0-9, else ArgumentError "Compression level must be 0-9". Applies to
    // data written from then on. The default is 6.
    void SetLevel(int level);
    int GetLevel() const { return level_; }

    // Compresses buffer[offset, offset + count). After Finish it throws
    // "Write not permitted in current state".
    void Write(std::span<const std::uint8_t> buffer, std::size_t offset, std::size_t count);
    // Completes the member (header if still due, deflate end, CRC-32 and
    // length); later calls do nothing.
    void Finish();
    // Finishes, flushes the base stream and releases it when owned.
    void Close();

    OutputState state() const { return state_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& comment() const { return comment_; }

private:
    // A null base means the owned stream.
    GZipOutputStreamWithName(std::ostream* base, std::unique_ptr<std::ostream> owned, std::string fileName,
                             std::string comment, int size);
    void WriteHeader();
    void Deflate(const std::uint8_t* data, std::size_t n, int flush);
    void Put(const std::uint8_t* data, std::size_t n);

    std::ostream* base_;
    std::unique_ptr<std::ostream> owned_;
    std::unique_ptr<z_stream_s> z_;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t crc_ = 0;
    std::uint32_t length_ = 0;  // uncompressed bytes, modulo 2^32 as gzip keeps it
    OutputState state_ = OutputState::Header;
    std::string fileName_;
    std::string comment_;
    int level_ = 6;
};
