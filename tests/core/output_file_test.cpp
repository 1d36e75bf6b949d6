// Files written whole or not at all.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/OutputFile.h"

namespace {

namespace fs = std::filesystem;

struct Dir {
    fs::path path = fs::temp_directory_path() / ("vedu-out-" + std::to_string(::getpid()));
    Dir() { fs::create_directories(path); }
    ~Dir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(OutputFile, ReplacesTheFileOnlyWhenAllOfItWasWritten) {
    Dir dir;
    const std::string name = dir.file("a.txt");
    EXPECT_TRUE(writeFileSafely(name, [](std::ostream& out) { out << "first\n"; }));
    EXPECT_EQ(contents(name), "first\n");
    ::chmod(name.c_str(), 0640);
    EXPECT_TRUE(writeFileSafely(name, [](std::ostream& out) { out << "second"; }));
    EXPECT_EQ(contents(name), "second");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions stay

    // A write that fails half-way (file size limit) leaves the old file and
    // no temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = writeFileSafely(name, [](std::ostream& out) { out << std::string(1 << 20, 'x'); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(contents(name), "second");
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(OutputFile, DevicesAreWrittenInPlaceAndChecked) {
    EXPECT_FALSE(writeFileSafely("/dev/full", [](std::ostream& out) { out << "x"; }));
    EXPECT_TRUE(writeFileSafely("/dev/null", [](std::ostream& out) { out << "x"; }));
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));  // never replaced by a regular file

    Dir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no reader: refused at once
    EXPECT_FALSE(writeFileSafely(fifo, [](std::ostream& out) { out << "x"; }));
    EXPECT_FALSE(writeFileSafely(dir.path.string(), [](std::ostream& out) { out << "x"; }));
    EXPECT_FALSE(writeFileSafely(dir.file("no/such/folder"), [](std::ostream& out) { out << "x"; }));
}

TEST(OutputFile, ALinkKeepsPointingAtTheReplacedFile) {
    Dir dir;
    const std::string real = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    EXPECT_TRUE(writeFileSafely(link, [](std::ostream& out) { out << "new"; }));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), "new");
}
