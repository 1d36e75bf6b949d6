#pragma once

#include <fstream>
#include <ostream>
#include <string>

// A file written whole or not at all. The text goes to a temporary file
// beside the target; commit() checks that every byte reached it, closes it
// and only then renames it over the target, so a failed save (full disk, no
// permission, a crash half-way) never destroys the file that was there.
//
// A target that exists and is not a regular file (a device such as
// /dev/full, a FIFO) cannot be replaced: it is written in place, and the
// write is still checked to the end. A FIFO without a reader is refused
// instead of blocking. A symbolic link is followed: the file it names is
// replaced, and the link stays.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // without a successful commit, removes the temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when nothing could be opened for writing.
    bool isOpen() const { return open_; }
    std::ostream& stream() { return out_; }

    // Flushes and closes, then puts the file in place. True only when all of
    // it was written and the target now holds it.
    bool commit();

private:
    std::string target_;     // the file that gets replaced
    std::string temporary_;  // empty when writing in place
    std::ofstream out_;
    bool open_ = false;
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
