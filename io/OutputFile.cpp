#include "io/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// As many links as the kernel itself follows before giving up.
constexpr int kMaxLinks = 40;

// The temporary name is "." + the start of the target's name + "~" + eight
// hex digits of a hash of the whole name + "-" + six random characters.
constexpr std::size_t kPrefixBytes = 40;
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kFixedBytes = 1 + 1 + 8 + 1 + kRandomChars;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool readLink(const std::string& path, std::size_t sizeHint, std::string& text) {
    std::vector<char> buffer(std::max<std::size_t>(sizeHint + 1, 256));
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows `path` through symbolic links to the name that is not a link (it
// may not exist: a dangling link names the file to create). A relative link
// is read from the folder that holds it. False for a loop or a chain too long.
bool followLinks(std::string& path) {
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string text;
        if (!readLink(path, static_cast<std::size_t>(st.st_size), text) || text.empty()) return false;
        if (text[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) text = path.substr(0, slash + 1) + text;
        }
        path = std::move(text);
    }
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `name` in `dir` is still the file open as `fd`.
bool stillNamed(int dir, const std::string& name, int fd) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(opened, named);
}

std::string hashText(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(h));
    return text;
}

std::string randomText() {
    static std::atomic<std::uint64_t> counter{0};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (static_cast<std::uint64_t>(now.tv_sec) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(::getpid()) << 16) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // splitmix64 finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string text;
    for (std::size_t i = 0; i < kRandomChars; ++i) {
        text += kAlphabet[x % (sizeof kAlphabet - 1)];
        x /= sizeof kAlphabet - 1;
    }
    return text;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    off_t offset = 0;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

// ---- FdBuffer ----

void OutputFile::FdBuffer::attach(int fd) {
    fd_ = fd;
    buffer_.resize(1 << 16);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool OutputFile::FdBuffer::drain() {
    const char* p = pbase();
    std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    while (n > 0 && !failed_) {
        const ssize_t w = ::write(fd_, p, n);
        if (w <= 0) {
            if (w == 0 || errno != EINTR) failed_ = true;
            continue;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return !failed_;
}

OutputFile::FdBuffer::int_type OutputFile::FdBuffer::overflow(int_type c) {
    if (fd_ < 0 || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutputFile::FdBuffer::sync() { return drain() ? 0 : -1; }

bool OutputFile::FdBuffer::flushAll() { return fd_ >= 0 && drain(); }

// ---- OutputFile ----

OutputFile::OutputFile(const std::string& path) {
    std::string real = path;
    if (!followLinks(real)) return;
    const std::size_t slash = real.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    name_ = slash == std::string::npos ? real : real.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") return;
    dir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return;

    struct stat st {};
    if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return;
        removeLeftovers();
        if (openReplacement(false, 0, 0, 0)) mode_ = Mode::Replace;
        return;
    }
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return;
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO: written in place. O_NONBLOCK makes a FIFO
        // without a reader fail at once (ENXIO) instead of waiting; the
        // writes themselves then block as usual.
        fd_ = ::openat(dir_, name_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        file_.attach(fd_);
        out_.rdbuf(&file_);
        mode_ = Mode::Device;
        return;
    }
    // Writing a file we may not write would fail: replacing it would hide
    // that and hand the file over to us.
    if (::faccessat(dir_, name_.c_str(), W_OK, AT_EACCESS) != 0) return;
    removeLeftovers();
    // A second name would be split off by a rename; a folder that takes no
    // new file, or an owner and group the new file cannot have, leave only
    // writing in place.
    if (st.st_nlink == 1 && openReplacement(true, st.st_uid, st.st_gid, st.st_mode & 07777)) {
        mode_ = Mode::Replace;
        return;
    }
    out_.rdbuf(&memory_);
    mode_ = Mode::InPlace;
}

OutputFile::~OutputFile() {
    if (!temporary_.empty()) ::unlinkat(dir_, temporary_.c_str(), 0);
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
}

std::string OutputFile::temporaryPrefix() const {
    long nameMax = ::fpathconf(dir_, _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;
    std::size_t bytes = std::min(name_.size(), kPrefixBytes);
    bytes = std::min(bytes, static_cast<std::size_t>(nameMax) > kFixedBytes ? static_cast<std::size_t>(nameMax) - kFixedBytes : 0);
    // Never cut a UTF-8 character in two.
    while (bytes > 0 && bytes < name_.size() && (static_cast<unsigned char>(name_[bytes]) & 0xC0) == 0x80) --bytes;
    std::string prefix(1, '.');
    prefix.append(name_, 0, bytes);
    prefix += '~';
    prefix += hashText(name_);
    prefix += '-';
    return prefix;
}

// Removes the temporary files that earlier saves to this name left when they
// were killed: ours by name and owner, and no longer locked by a live save.
void OutputFile::removeLeftovers() const {
    const int listing = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    const std::string prefix = temporaryPrefix();
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of(kAlphabet, prefix.size()) != std::string::npos) continue;
        int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::openat(dir_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(dir_, name, fd)) {
            ::unlinkat(dir_, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(entries);
}

// Creates the locked temporary file that replaces the target; for an
// existing target it gets the old owner and group now and the old mode at
// commit. False when the folder takes no new file or the owner cannot be kept.
bool OutputFile::openReplacement(bool exists, unsigned uid, unsigned gid, unsigned mode) {
    const std::string prefix = temporaryPrefix();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + randomText();
        const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Locked while it is written, so that a save beside it knows it is
        // not a leftover. One that took it for one between the create and
        // the lock has removed it: then start again.
        if (::flock(fd, LOCK_EX) != 0) {
            ::unlinkat(dir_, name.c_str(), 0);
            ::close(fd);
            return false;
        }
        if (!stillNamed(dir_, name, fd)) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        if (exists && (::fstat(fd, &st) != 0 || ((st.st_uid != uid || st.st_gid != gid) && ::fchown(fd, uid, gid) != 0))) {
            ::unlinkat(dir_, name.c_str(), 0);
            ::close(fd);
            return false;
        }
        fd_ = fd;
        temporary_ = std::move(name);
        keepMode_ = exists;
        oldMode_ = mode;
        file_.attach(fd_);
        out_.rdbuf(&file_);
        return true;
    }
    return false;
}

// Writes the gathered text over the target. The space is reserved before
// the first byte changes, so a disk or a size limit that cannot take the
// text leaves the old file as it was.
bool OutputFile::commitInPlace() {
    const std::string text = std::move(memory_).str();
    const int fd = ::openat(dir_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const auto size = static_cast<off_t>(text.size());
    struct stat st {};
    rlimit limit {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ok = static_cast<rlim_t>(size) <= limit.rlim_cur;
    if (ok && size > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, size - st.st_size) != 0)
        ok = errno != ENOSPC && errno != EDQUOT && errno != EFBIG;  // other file systems may not reserve
    ok = ok && writeAll(fd, text.data(), text.size()) && ::ftruncate(fd, size) == 0 && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool OutputFile::commit() {
    if (mode_ == Mode::Closed || committed_) return false;
    out_.flush();
    bool ok = !out_.fail();
    switch (mode_) {
    case Mode::Device:
        ok = file_.flushAll() && ok;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        break;
    case Mode::Replace:
        // The mode goes on last: the change of owner clears set-id bits.
        ok = ok && file_.flushAll() && (!keepMode_ || ::fchmod(fd_, oldMode_) == 0) &&
             ::renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) == 0;
        if (ok) temporary_.clear();
        break;
    case Mode::InPlace:
        ok = ok && commitInPlace();
        break;
    case Mode::Closed:
        break;
    }
    if (!ok) {
        mode_ = Mode::Closed;
        return false;
    }
    committed_ = true;
    return true;
}
