#include "io/ObjReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "io/InputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace {

constexpr int kEof = -1;

inline bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A text cursor with the reading rules of a C++ input stream: numbers skip the
// white space before them, a read that fails puts the cursor in a failed
// state in which every further read fails until the state is cleared.
//
// Files are read in chunks, so memory stays bounded by the chunk size plus the
// longest run of non-blank characters the reader has to see whole.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    Scanner(int fd, std::size_t chunk) : fd_(fd), buf_(chunk) {
        p_ = end_ = buf_.data();
        eof_ = false;
    }

    bool failed() const { return failed_; }
    void setFailed() { failed_ = true; }
    void clearFailed() { failed_ = false; }

    // Bytes not yet read, if known (for capacity estimates).
    std::size_t remainingHint() const { return static_cast<std::size_t>(end_ - p_) + fileRemaining_; }
    void setFileSize(std::size_t n) { fileSize_ = fileRemaining_ = n; }

    int peek() {
        if (failed_) return kEof;
        if (p_ == end_ && !refill()) return kEof;
        return static_cast<unsigned char>(*p_);
    }

    void advance() { ++p_; }

    // Skips blanks, tabs and line ends; false at the end of the input.
    bool skipSpace() {
        for (;;) {
            while (p_ != end_ && isSpace(static_cast<unsigned char>(*p_))) ++p_;
            if (p_ != end_) return true;
            if (!refill()) return false;
        }
    }

    // Discards everything up to and including the next line end.
    void skipLine() {
        for (;;) {
            const char* nl = static_cast<const char*>(memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
            if (nl) {
                p_ = nl + 1;
                return;
            }
            p_ = end_;
            if (!refill()) return;
        }
    }

    // The rest of the current line, without its line end (consumed).
    void readRestOfLine(std::string& out) {
        out.clear();
        for (;;) {
            const char* nl = static_cast<const char*>(memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
            if (nl) {
                out.append(p_, nl);
                p_ = nl + 1;
                return;
            }
            out.append(p_, end_);
            p_ = end_;
            if (!refill()) return;
        }
    }

    enum class Keyword { Vertex, TexCoord, Face, Other };

    // Reads one run of non-blank characters (the caller has skipped blanks)
    // and tells which statement it names. The run itself is not kept.
    Keyword readKeyword() {
        char first[3] = {0, 0, 0};
        std::size_t len = 0;
        for (;;) {
            while (p_ != end_ && !isSpace(static_cast<unsigned char>(*p_))) {
                if (len < 3) first[len] = *p_;
                ++len;
                ++p_;
            }
            if (p_ != end_ || !refill()) break;
        }
        if (len == 1 && first[0] == 'v') return Keyword::Vertex;
        if (len == 1 && first[0] == 'f') return Keyword::Face;
        if (len == 2 && first[0] == 'v' && first[1] == 't') return Keyword::TexCoord;
        return Keyword::Other;
    }

    // An integer as a stream reads it: blanks, an optional sign, digits.
    // Values beyond the range of long long saturate (they are out of range for
    // every use here anyway).
    bool readInt(long long& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        // Common case: up to 18 digits, ending inside the window.
        if (static_cast<std::size_t>(end_ - p_) >= 24) {
            const char* q = p_;
            const bool negative = *q == '-';
            if (negative || *q == '+') ++q;
            if (*q >= '0' && *q <= '9') {
                long long v = 0;
                const char* first = q;
                while (*q >= '0' && *q <= '9' && q - first < 18) v = v * 10 + (*q++ - '0');
                if (!(*q >= '0' && *q <= '9')) {
                    p_ = q;
                    value = negative ? -v : v;
                    return true;
                }
            }
        }
        ensureAhead(32);
        const char* q = p_;
        bool negative = false;
        if (q != end_ && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
        }
        if (q == end_ || *q < '0' || *q > '9') return fail();
        // Saturates at kCap: every digit either fits below it or pins the
        // value there, so no count of digits can wrap around.
        unsigned long long v = 0;
        constexpr unsigned long long kCap = 1ull << 62;
        for (;;) {
            while (q != end_ && *q >= '0' && *q <= '9') {
                const unsigned digit = static_cast<unsigned>(*q - '0');
                v = (v <= (kCap - digit) / 10) ? v * 10 + digit : kCap;
                ++q;
            }
            if (q != end_) break;
            // A very long run of digits: keep what was read and look further.
            // The refill moves the window, so the cursor is taken from it
            // again whether or not more bytes came.
            p_ = q;
            const bool more = refill();
            q = p_;
            if (!more) break;
        }
        p_ = q;
        value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
        return true;
    }

    // A decimal number as a stream reads it. Text that does not start a
    // finite number (including "nan" and "inf") and values too large for a
    // double are failures; values too small become zero or subnormal.
    bool readDouble(double& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        if (static_cast<std::size_t>(end_ - p_) >= 64 || eof_) {
            if (const char* stop = plainDecimal(p_, end_, value)) {
                p_ = stop;
                return true;
            }
        }
        ensureRun();
        const char* q = p_;
        if (*q == '+' && q + 1 != end_ && *(q + 1) != '-') ++q;
        if (q == end_) return fail();
        const char c = *q;
        const char c1 = (c == '-' && q + 1 != end_) ? *(q + 1) : c;
        if (!((c1 >= '0' && c1 <= '9') || c1 == '.')) return fail();  // rules out nan, inf
        auto [ptr, ec] = std::from_chars(q, end_, value, std::chars_format::general);
        if (ec == std::errc::invalid_argument) return fail();
        // An exponent mark without digits ("3e", "1E+") makes the number
        // unreadable, as for a stream.
        if (ptr != end_ && (*ptr == 'e' || *ptr == 'E')) {
            p_ = ptr;
            return fail();
        }
        if (ec == std::errc::result_out_of_range) {
            const std::string copy(q, ptr);
            errno = 0;
            value = std::strtod(copy.c_str(), nullptr);
            if (std::isinf(value)) {
                p_ = ptr;
                return fail();
            }
        }
        p_ = ptr;
        return true;
    }

private:
    // The common short form "-123.456" (no exponent, at most 19 digits, a
    // mantissa below 2^53): mantissa / 10^k of two exact doubles is the
    // correctly rounded value, the same one the general parser gives. Null
    // when the text is of any other form, or may go on past the window.
    const char* plainDecimal(const char* q, const char* end, double& value) const {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = q != end && *q == '-';
        if (negative) ++q;
        std::uint64_t m = 0;
        int digits = 0, fraction = 0;
        while (q != end && *q >= '0' && *q <= '9' && digits < 20) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
            ++digits;
        }
        if (q != end && *q == '.') {
            ++q;
            while (q != end && *q >= '0' && *q <= '9' && digits < 20) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
                ++digits;
                ++fraction;
            }
        }
        if (digits == 0 || digits > 19 || m > (std::uint64_t{1} << 53) || fraction > 22) return nullptr;
        if (q == end) {
            if (!eof_) return nullptr;
        } else if ((*q >= '0' && *q <= '9') || *q == 'e' || *q == 'E' || *q == '.') {
            return nullptr;
        }
        const double magnitude = static_cast<double>(m) / kPow10[fraction];
        value = negative ? -magnitude : magnitude;
        return q;
    }

    bool fail() {
        failed_ = true;
        return false;
    }

    // Makes sure at least n bytes are in the window, unless the input ends first.
    void ensureAhead(std::size_t n) {
        while (static_cast<std::size_t>(end_ - p_) < n && refill()) {
        }
    }

    // Makes sure the run of non-blank characters at p_ lies in the window
    // whole, followed by one more byte, unless the input ends first.
    void ensureRun() {
        std::size_t scanned = 0;
        for (;;) {
            const char* q = p_ + scanned;
            while (q != end_ && !isSpace(static_cast<unsigned char>(*q))) ++q;
            if (q != end_) return;
            scanned = static_cast<std::size_t>(q - p_);
            if (!refill()) return;
        }
    }

    // Keeps the unread bytes and appends more from the file. False when
    // nothing more could be read.
    bool refill() {
        if (eof_) return false;
        // The unread bytes move to the front of the buffer, which grows when
        // they fill it (a token longer than the buffer). Offsets, not
        // pointers, survive the growth.
        const std::size_t keep = static_cast<std::size_t>(end_ - p_);
        const std::size_t offset = static_cast<std::size_t>(p_ - buf_.data());
        if (keep == buf_.size()) buf_.resize(buf_.size() * 2);
        char* base = buf_.data();
        if (keep && offset != 0) std::memmove(base, base + offset, keep);
        std::size_t filled = keep;
        while (filled < buf_.size()) {
            const ssize_t got = ::read(fd_, base + filled, buf_.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eof_ = true;
                break;
            }
            filled += static_cast<std::size_t>(got);
            fileRemaining_ = fileRemaining_ > static_cast<std::size_t>(got) ? fileRemaining_ - static_cast<std::size_t>(got) : 0;
            progress::report(fileSize_ - fileRemaining_, fileSize_);
            break;  // one read per refill keeps the window small
        }
        p_ = base;
        end_ = base + filled;
        return filled > keep;
    }

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    std::vector<char> buf_;
    bool eof_ = true;
    bool failed_ = false;
    std::size_t fileRemaining_ = 0;
    std::size_t fileSize_ = 0;
};

struct TexCoord {
    double u;
    double v;
};

class ObjReader {
public:
    ObjReader(Scanner& in, Mesh& mesh) : in_(in), mesh_(mesh) {}

    ReadResult run() {
        for (;;) {
            if (in_.failed() || !in_.skipSpace()) break;
            if (in_.peek() == '#') {
                in_.skipLine();
                continue;
            }
            switch (in_.readKeyword()) {
            case Scanner::Keyword::Vertex: {
                double c[3] = {0.0, 0.0, 0.0};
                for (double& x : c)
                    if (!in_.readDouble(x)) break;
                mesh_.addVertex(Vector3(c[0], c[1], c[2]));
                break;
            }
            case Scanner::Keyword::TexCoord: {
                double c[2] = {0.0, 0.0};
                for (double& x : c)
                    if (!in_.readDouble(x)) break;
                texCoords_.push_back({c[0], c[1]});
                mesh_.hasUV = true;
                break;
            }
            case Scanner::Keyword::Face:
                if (const ReadResult r = readFace(); r != kReadSuccess) return r;
                break;
            case Scanner::Keyword::Other:
                in_.readRestOfLine(line_);
                if (!line_.empty() && line_.back() == '\r') line_.pop_back();
                console::out("warning, line: " + console::printable(line_) + " ignored.");
                break;
            }
        }
        // The texture list is no longer needed; free it before the peak of
        // finalize.
        std::vector<TexCoord>().swap(texCoords_);
        mesh_.finalize(false);
        return kReadSuccess;
    }

private:
    // Capacity for the faces and edges still to come, estimated once from
    // the first kSampleFaces faces: the bytes they took give the bytes per
    // face, the bytes left in the input the faces that may follow. Bounded by
    // the vertex count (a closed triangle mesh has about 2V faces and 3V
    // edges), so a comment or other statements after the faces, which the
    // estimate counts as faces, can at worst reserve what the vertices allow.
    // Smaller meshes, and whatever the estimate misses, grow as they go.
    static constexpr int kSampleFaces = 4096;

    void noteFace() {
        const int faces = mesh_.faceCount();
        if (faces == 0) {
            firstFaceRemaining_ = in_.remainingHint();
            return;
        }
        if (faces != kSampleFaces) return;
        const std::size_t rest = in_.remainingHint();
        const std::size_t taken = firstFaceRemaining_ > rest ? firstFaceRemaining_ - rest : 0;
        const std::size_t perFace = std::max<std::size_t>(taken / static_cast<std::size_t>(faces), 1);
        const std::size_t v = mesh_.vertices.size();
        const std::size_t more = std::min(2 * v + 64, static_cast<std::size_t>(faces) + rest / perFace);
        mesh_.reserveFaces(more);
        mesh_.halfEdges.reserveEdges(std::min(3 * v + 64, more + more / 2));
    }

    ReadResult readFace() {
        noteFace();
        corners_.clear();
        texIndex_.clear();
        const long long vcount = mesh_.vertexCount();
        long long a = 0;
        while (in_.readInt(a)) {
            if (a < 1 || a > vcount) return kReadFailed;
            corners_.push_back(static_cast<int>(a - 1));
            bool hasT = false;
            long long t = 0;
            if (in_.peek() == '/') {
                in_.advance();
                if (in_.peek() != '/') hasT = in_.readInt(t);
                if (in_.peek() == '/') {
                    in_.advance();
                    long long unused = 0;
                    in_.readInt(unused);
                }
            }
            if (mesh_.hasUV) texIndex_.push_back(hasT ? t - 1 : a - 1);
        }
        in_.clearFailed();

        dropRepeatedCorners();
        if (corners_.size() < 3) {
            console::out("warning, face with fewer than three corners ignored.");
            return kReadSuccess;
        }

        Face* f = mesh_.addFace(corners_);
        if (!f) {
            std::reverse(corners_.begin(), corners_.end());
            std::reverse(texIndex_.begin(), texIndex_.end());
            f = mesh_.addFace(corners_);
            if (!f) return kReadNonManifold;
            console::out("A face was reversed");
        }

        if (!texIndex_.empty()) {
            // A corner whose texture entry does not exist (yet) keeps its
            // vertex's coordinates as they were.
            auto t = texIndex_.begin();
            for (HalfEdge* h : faceSides(f)) {
                if (*t >= 0 && static_cast<std::size_t>(*t) < texCoords_.size()) {
                    const TexCoord& tc = texCoords_[static_cast<std::size_t>(*t)];
                    h->origin->texCoord = Vector3(tc.u, tc.v, 0.0);
                }
                ++t;
            }
        }
        return kReadSuccess;
    }

    // A corner that repeats an earlier corner of the face cannot be stored
    // (a side from a vertex to itself, or a face running along its own side);
    // the repeat is dropped with its texture index.
    void dropRepeatedCorners() {
        const std::size_t n = corners_.size();
        if (n <= 16) {
            bool repeated = false;
            for (std::size_t a = 0; a < n && !repeated; ++a)
                for (std::size_t b = a + 1; b < n; ++b)
                    if (corners_[a] == corners_[b]) {
                        repeated = true;
                        break;
                    }
            if (!repeated) return;
        }
        // Which corners come first for their vertex: sorted by vertex, then
        // by position (O(n log n), also for faces of many thousand corners).
        order_.resize(n);
        for (std::size_t k = 0; k < n; ++k) order_[k] = static_cast<int>(k);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](int a, int b) { return corners_[a] < corners_[b]; });
        keep_.assign(n, 1);
        for (std::size_t k = 1; k < n; ++k)
            if (corners_[order_[k]] == corners_[order_[k - 1]]) keep_[order_[k]] = 0;

        const bool withTex = !texIndex_.empty();
        std::size_t w = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!keep_[k]) continue;
            corners_[w] = corners_[k];
            if (withTex) texIndex_[w] = texIndex_[k];
            ++w;
        }
        corners_.resize(w);
        if (withTex) texIndex_.resize(w);
    }

    Scanner& in_;
    Mesh& mesh_;
    std::vector<TexCoord> texCoords_;
    std::vector<int> corners_;
    std::vector<long long> texIndex_;
    std::vector<int> order_;
    std::vector<char> keep_;
    std::string line_;
    std::size_t firstFaceRemaining_ = 0;
};

}  // namespace

ReadResult readObj(const std::string& fileName, Mesh& mesh) { return readObj(fileName, mesh, std::size_t{1} << 20); }

ReadResult readObj(const std::string& fileName, Mesh& mesh, std::size_t chunkBytes) {
    mesh.hasUV = false;
    // Only regular files: a FIFO, a device or a folder is refused at once.
    const int fd = openRegularFile(fileName);
    if (fd < 0) return kReadFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kReadFailed;
    }
    Scanner in(fd, std::max<std::size_t>(chunkBytes, 1));
    in.setFileSize(static_cast<std::size_t>(st.st_size));
    const ReadResult r = ObjReader(in, mesh).run();
    ::close(fd);
    return r;
}

ReadResult readObjText(std::string_view text, Mesh& mesh) {
    mesh.hasUV = false;
    Scanner in(text);
    return ObjReader(in, mesh).run();
}
