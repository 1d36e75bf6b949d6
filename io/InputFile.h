#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

// Opens `path` for reading when it names a regular file (links followed) and
// returns its descriptor, or -1. Folders, devices, FIFOs and sockets are
// refused without blocking: a FIFO without a writer would stop in open(), a
// character device such as /dev/zero never ends.
int openRegularFile(const std::string& path);

// A text input stream over a regular file opened as above. Every side-file
// reader goes through it, so that no reader can be handed a device or a FIFO.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the file could not be opened (missing, unreadable, not a
    // regular file); the stream then reads as empty.
    bool isOpen() const { return buf_.fd >= 0; }
    std::istream& stream() { return stream_; }

    // The whole rest of the file; false on a read error.
    bool readAll(std::string& out);

private:
    struct Buffer : std::streambuf {
        int fd = -1;
        std::vector<char> data;
        int_type underflow() override;
        // Hands out what is buffered and not yet read, and empties the buffer.
        void takeBuffered(std::string& out);
    };
    Buffer buf_;
    std::istream stream_;
};
