#pragma once

#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// A file written whole or not at all, that stays the file it was.
//
// Usually the text goes to a temporary file beside the target; commit()
// checks that every byte was written and only then renames it over the
// target, so a failed save (full disk, a crash half-way) never destroys the
// file that was there. The temporary file has a short hidden name made from
// the target's (".NAME~HASH-XXXXXX"), so any name the file system takes can
// be saved, and it is locked while it is written: a later save to the same
// name removes what a killed save left behind, and nothing else.
//
// What the file was is kept:
// - a file this user may not write is refused (isOpen() is false);
// - the old file's mode, owner and group stay; when the replacement could
//   not get them (someone else's file, a group we are not in), when the
//   file has a second hard link, or when the folder takes no new files, the
//   text is gathered in memory and commit() writes it over the file in
//   place. Space is reserved first, so a full disk still leaves the old
//   file whole; only a failure in the middle of that copy cannot;
// - a symbolic link is followed to the file it names (a dangling link gets
//   its target created), and the link stays;
// - a target that is not a regular file (a device such as /dev/full, a
//   FIFO) is written in place, the write checked to the end; a FIFO without
//   a reader is refused instead of blocking.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // without a successful commit, removes the temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot or may not be written.
    bool isOpen() const { return mode_ != Mode::Closed; }
    std::ostream& stream() { return out_; }

    // Flushes and closes, then puts the file in place. True only when all of
    // it was written and the target now holds it.
    bool commit();

private:
    enum class Mode { Closed, Replace, InPlace, Device };

    // Writes to a file descriptor and remembers whether any write failed.
    class FdBuffer : public std::streambuf {
    public:
        void attach(int fd);
        bool flushAll();  // true when everything so far reached the file
    protected:
        int_type overflow(int_type c) override;
        int sync() override;
    private:
        bool drain();
        int fd_ = -1;
        bool failed_ = false;
        std::vector<char> buffer_;
    };

    std::string temporaryPrefix() const;
    void removeLeftovers() const;
    bool openReplacement(bool exists, unsigned uid, unsigned gid, unsigned mode);
    bool commitInPlace();

    Mode mode_ = Mode::Closed;
    int dir_ = -1;            // the target's folder
    std::string name_;        // the target's name in that folder
    std::string temporary_;   // the temporary file's name there, when replacing
    int fd_ = -1;             // the temporary file, or the device written in place
    bool keepMode_ = false;   // give the replacement the old file's mode
    unsigned oldMode_ = 0;
    FdBuffer file_;
    std::stringbuf memory_;   // the text of an in-place write
    std::ostream out_{nullptr};
    bool committed_ = false;
};

// Writes `path` through `write` with OutputFile; true when the whole file
// was written and is in place.
template <typename Write>
bool writeFileSafely(const std::string& path, Write&& write) {
    OutputFile file(path);
    if (!file.isOpen()) return false;
    write(file.stream());
    return file.commit();
}
