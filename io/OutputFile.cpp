#include "io/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The mode a newly created file gets: what the umask leaves of rw-rw-rw-.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        if (!S_ISREG(st.st_mode)) {
            // A device or FIFO: written in place. O_NONBLOCK makes a FIFO
            // without a reader fail at once (ENXIO) instead of waiting.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            ::close(fd);
            out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
            open_ = out_.is_open();
            return;
        }
        // Replace the file a link names, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    std::string pattern = target_ + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    // Keep the old file's permissions, or give a new one the usual mode.
    ::fchmod(fd, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
    ::close(fd);
    temporary_ = name.data();
    out_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
    open_ = out_.is_open();
    if (!open_) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

OutputFile::~OutputFile() {
    if (!committed_ && !temporary_.empty()) {
        out_.close();
        ::unlink(temporary_.c_str());
    }
}

bool OutputFile::commit() {
    if (!open_ || committed_) return false;
    out_.flush();
    const bool written = !out_.fail();
    out_.close();
    if (!written || out_.fail()) return false;
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}
