// Files written whole or not at all.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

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
    // The names in the folder (or in one of its subfolders), sorted.
    std::set<std::string> names(const char* sub = "") const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(path / sub)) all.insert(e.path().filename().string());
        return all;
    }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool save(const std::string& path, const std::string& text) {
    return writeFileSafely(path, [&](std::ostream& out) { out << text; });
}

// Saves a megabyte under a file size limit of 16 bytes: the write fails.
bool saveTooMuch(const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return true;  // reported as a failure by the caller
    const bool ok = save(path, std::string(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    return ok;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The user the saves run as: the tests may run as root, who may write
// anything, while these cases are about what an ordinary user may do.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

bool privileged() { return ::geteuid() == 0; }

// Runs `body` as an unprivileged user on the folder `dir`, which becomes
// that user's. As root, in a forked child that drops its rights for good
// (its failures print there and fail the test here); otherwise directly.
void asUser(const Dir& dir, const std::function<void()>& body) {
    if (!privileged()) {
        body();
        return;
    }
    ASSERT_EQ(::chown(dir.path.c_str(), kUser, kGroup), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(2);
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop to uid " << kUser;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its messages are above)";
}

// A file made by root (the test itself when privileged) with `mode`.
void rootFile(const std::string& path, const char* text, mode_t mode) {
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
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

// The temporary file must fit wherever the name itself fits: names of 245
// bytes, of the folder's limit, and of many-byte characters up to it.
TEST(OutputFile, NamesUpToTheFileSystemLimitSave) {
    Dir dir;
    const long nameMax = ::pathconf(dir.path.c_str(), _PC_NAME_MAX);
    ASSERT_GE(nameMax, 245);
    std::string accents;
    while (accents.size() + 2 <= static_cast<std::size_t>(nameMax)) accents += "\xc3\xa9";  // é
    const std::string names[] = {std::string(245, 'a'), std::string(static_cast<std::size_t>(nameMax), 'b'), accents,
                                 accents + "c", "d", ".e"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = (dir.path / name).string();
        EXPECT_TRUE(save(path, "first"));
        EXPECT_TRUE(save(path, "second"));
        EXPECT_EQ(contents(path), "second");
        EXPECT_FALSE(saveTooMuch(path));
        EXPECT_EQ(contents(path), "second");
    }
    EXPECT_EQ(dir.entries(), std::size(names));  // no temporary file left
}

// Our own read-only file, and root's file in our own folder: writing them
// would fail, so saving them is refused, and they stay as they were.
TEST(OutputFile, AFileWeMayNotWriteIsRefused) {
    Dir dir;
    const std::string roots = dir.file("roots.txt");
    if (privileged()) rootFile(roots, "root's\n", 0644);
    asUser(dir, [&] {
        const std::string own = dir.file("own.txt");
        std::ofstream(own) << "own\n";
        ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
        EXPECT_FALSE(save(own, "new"));
        EXPECT_EQ(contents(own), "own\n");
        EXPECT_EQ(statOf(own).st_mode & 07777, 0444u);
        if (privileged() || fs::exists(roots)) {
            EXPECT_FALSE(save(roots, "new"));
            EXPECT_EQ(contents(roots), "root's\n");
        }
    });
    if (privileged()) {
        EXPECT_EQ(statOf(roots).st_uid, 0u);
        EXPECT_EQ(statOf(roots).st_mode & 07777, 0644u);
    }
    EXPECT_EQ(dir.entries(), privileged() ? 2u : 1u);
}

// A file we may write in a folder that takes no new files: written in
// place, its mode kept; a write that cannot fit leaves it as it was.
TEST(OutputFile, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    Dir dir;
    const std::string sub = dir.file("locked");
    const std::string name = dir.file("locked/a.txt");
    asUser(dir, [&] {
        fs::create_directory(sub);
        std::ofstream(name) << "old old old\n";
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
        const ino_t inode = statOf(name).st_ino;
        EXPECT_TRUE(save(name, "new"));
        EXPECT_EQ(contents(name), "new");
        EXPECT_TRUE(save(name, "newer and longer than the old one\n"));
        EXPECT_EQ(contents(name), "newer and longer than the old one\n");
        EXPECT_EQ(statOf(name).st_ino, inode);
        EXPECT_EQ(statOf(name).st_mode & 07777, 0640u);
        EXPECT_FALSE(saveTooMuch(name));
        EXPECT_EQ(contents(name), "newer and longer than the old one\n");
        EXPECT_FALSE(save(dir.file("locked/b.txt"), "new"));  // nowhere to create it
        EXPECT_EQ(dir.names("locked"), std::set<std::string>{"a.txt"});
        ::chmod(sub.c_str(), 0755);
    });
}

// Links are followed to the file they name, relative ones from the folder
// that holds them, and stay links; a dangling link gets its file created.
TEST(OutputFile, LinksAreFollowedToTheirTargets) {
    Dir dir;
    asUser(dir, [&] {
        fs::create_directory(dir.path / "sub");
        std::ofstream(dir.file("sub/c.txt")) << "old";
        ::chmod(dir.file("sub/c.txt").c_str(), 0600);
        fs::create_symlink("b.txt", dir.path / "a.txt");          // a -> b -> sub/c
        fs::create_symlink("sub/c.txt", dir.path / "b.txt");
        fs::create_symlink("../x.txt", dir.path / "sub/up.txt");  // relative to sub/
        fs::create_symlink("sub/missing.txt", dir.path / "dangling.txt");
        fs::create_symlink(dir.file("sub/absent.txt"), dir.path / "absolute.txt");
        fs::create_symlink("loop2", dir.path / "loop1");
        fs::create_symlink("loop1", dir.path / "loop2");
        const struct {
            const char* link;
            const char* target;  // empty: refused
        } rows[] = {
            {"a.txt", "sub/c.txt"},           {"sub/up.txt", "x.txt"},  {"dangling.txt", "sub/missing.txt"},
            {"absolute.txt", "sub/absent.txt"}, {"loop1", ""},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.link);
            const std::string link = dir.file(row.link);
            const bool ok = save(link, std::string("via ") + row.link);
            EXPECT_EQ(ok, *row.target != '\0');
            EXPECT_TRUE(fs::is_symlink(link));
            if (ok) {
                EXPECT_EQ(contents(dir.file(row.target)), std::string("via ") + row.link);
            }
        }
        EXPECT_TRUE(fs::is_symlink(dir.file("b.txt")));
        EXPECT_EQ(statOf(dir.file("sub/c.txt")).st_mode & 07777, 0600u);
        EXPECT_EQ(dir.names("sub"), (std::set<std::string>{"absent.txt", "c.txt", "missing.txt", "up.txt"}));
    });
}

// Two names of one file still name one file after a save through either;
// a write that fails leaves both as they were.
TEST(OutputFile, HardLinkedNamesStayOneFile) {
    Dir dir;
    asUser(dir, [&] {
        const std::string a = dir.file("a.txt");
        const std::string b = dir.file("b.txt");
        std::ofstream(a) << "old";
        fs::create_hard_link(a, b);
        EXPECT_TRUE(save(a, "through a"));
        EXPECT_EQ(contents(b), "through a");
        EXPECT_TRUE(save(b, "through b"));
        EXPECT_EQ(contents(a), "through b");
        EXPECT_EQ(statOf(a).st_ino, statOf(b).st_ino);
        EXPECT_EQ(statOf(a).st_nlink, 2u);
        EXPECT_FALSE(saveTooMuch(a));
        EXPECT_EQ(contents(b), "through b");
        EXPECT_EQ(dir.entries(), 2u);
    });
}

// Someone else's file that we may write (root's, group-writable for our
// group) keeps its owner, group and mode.
TEST(OutputFile, AFileOfAnotherOwnerKeepsItsOwner) {
    if (!privileged()) GTEST_SKIP() << "needs a file of another user";
    Dir dir;
    const std::string shared = dir.file("shared.txt");
    rootFile(shared, "old", 0664);
    ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
    asUser(dir, [&] {
        EXPECT_TRUE(save(shared, "new"));
        EXPECT_EQ(contents(shared), "new");
    });
    EXPECT_EQ(statOf(shared).st_uid, 0u);
    EXPECT_EQ(statOf(shared).st_gid, kGroup);
    EXPECT_EQ(statOf(shared).st_mode & 07777, 0664u);
    EXPECT_EQ(dir.entries(), 1u);
}

// A save killed half-way leaves its temporary file; the next save to that
// name removes it, and only it: not what a killed save to another name
// left, not a save still running, not files that merely look alike.
TEST(OutputFile, TheNextSaveRemovesWhatAKilledSaveLeft) {
    Dir dir;
    const std::string a = dir.file("a.txt");
    asUser(dir, [&] {
        std::ofstream(a) << "old";
        const auto killedSave = [&](const std::string& path) {
            std::fflush(stdout);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                OutputFile file(path);
                file.stream() << std::string(1 << 17, 'k');
                ::raise(SIGKILL);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
        };
        killedSave(a);
        const std::set<std::string> afterFirst = dir.names();
        ASSERT_EQ(afterFirst.size(), 2u);  // a.txt and the temporary file
        killedSave(a);                     // removes the first one's, leaves its own
        killedSave(dir.file("b.txt"));
        const std::set<std::string> afterKills = dir.names();
        ASSERT_EQ(afterKills.size(), 3u);
        for (const std::string& n : afterFirst) EXPECT_EQ(afterKills.count(n), n == "a.txt" ? 1u : 0u) << n;
        std::string leftOfB;
        for (const std::string& n : afterKills)
            if (n.rfind(".b.txt~", 0) == 0) leftOfB = n;
        ASSERT_FALSE(leftOfB.empty());
        std::string leftOfA = *std::find_if(afterKills.begin(), afterKills.end(),
                                            [](const std::string& n) { return n.rfind(".a.txt~", 0) == 0; });
        // Alike, but not ours: a shorter random part, another ending.
        const std::string alike[] = {leftOfA.substr(0, leftOfA.size() - 1), leftOfA + ".bak", ".a.txt~"};
        for (const std::string& n : alike) std::ofstream(dir.file(n.c_str())) << "keep";

        OutputFile running(a);
        ASSERT_TRUE(running.isOpen());
        running.stream() << "running";
        EXPECT_TRUE(save(a, "new"));
        EXPECT_EQ(contents(a), "new");
        std::set<std::string> expected = {"a.txt", leftOfB};
        expected.insert(std::begin(alike), std::end(alike));
        std::set<std::string> now = dir.names();
        EXPECT_EQ(now.size(), expected.size() + 1);  // and the running save's file
        for (const std::string& n : expected) EXPECT_EQ(now.count(n), 1u) << n;
        EXPECT_TRUE(running.commit());
        EXPECT_EQ(contents(a), "running");
        EXPECT_EQ(dir.names(), expected);
    });
}
