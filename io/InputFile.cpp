#include "io/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; the type is
    // then checked on the descriptor itself, so nothing can be swapped in
    // between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

InputFile::InputFile(const std::string& path) : stream_(&buf_) {
    buf_.fd = openRegularFile(path);
    if (buf_.fd >= 0) buf_.data.resize(std::size_t{1} << 16);
}

InputFile::~InputFile() {
    if (buf_.fd >= 0) ::close(buf_.fd);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd < 0) return traits_type::eof();
    for (;;) {
        const ssize_t got = ::read(fd, data.data(), data.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return traits_type::eof();
        setg(data.data(), data.data(), data.data() + got);
        return traits_type::to_int_type(*gptr());
    }
}

void InputFile::Buffer::takeBuffered(std::string& out) {
    out.append(gptr(), egptr());
    setg(data.data(), data.data(), data.data());
}

bool InputFile::readAll(std::string& out) {
    out.clear();
    if (!isOpen()) return false;
    // What the stream has buffered already, then the rest straight from the file.
    buf_.takeBuffered(out);
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(buf_.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        out.append(chunk, static_cast<std::size_t>(got));
    }
}
