#include "io/ConReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "io/InputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t kChunk = std::size_t{1} << 20;

// A run of non-blank characters longer than this is no number the reader
// takes: it is not kept whole in memory, and reading it as a number fails.
constexpr std::size_t kLongestNumber = kChunk;

// The input with the reading rules of a C++ input stream: numbers skip the
// white space before them, and a read that fails puts the input in a failed
// state in which every further read fails. A file is read in chunks; the
// window [p_, end_) holds the bytes not yet read.
class Input {
public:
    explicit Input(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), eof_(true), size_(text.size()), loaded_(text.size()) {}

    Input(int fd, std::size_t size) : fd_(fd), buf_(kChunk), eof_(false), size_(size) { p_ = end_ = buf_.data(); }

    // The size of the whole input as known when reading began.
    std::size_t size() const { return size_; }
    // Bytes after the cursor, as far as known.
    std::size_t remaining() const {
        const std::size_t read = loaded_ - static_cast<std::size_t>(end_ - p_);
        return size_ > read ? size_ - read : static_cast<std::size_t>(end_ - p_);
    }
    bool failed() const { return failed_; }
    bool readError() const { return readError_; }

    // Skips blanks, tabs and line ends; false at the end of the input.
    bool skipSpace() {
        for (;;) {
            while (p_ != end_ && isSpace(*p_)) ++p_;
            if (p_ != end_) return true;
            if (!refill()) return false;
        }
    }

    // The next character; the caller has skipped blanks and found one.
    char peek() const { return *p_; }

    // Discards everything up to and including the next line end, however
    // far away it is.
    void skipLine() {
        for (;;) {
            const auto* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
            if (nl != nullptr) {
                p_ = nl + 1;
                return;
            }
            p_ = end_;
            if (!refill()) return;
        }
    }

    // Reads a run of non-blank characters (the caller has skipped blanks):
    // 'f', 'v' or 't' for those one-letter statements, 0 for anything else.
    char readKeyword() {
        char first = 0;
        std::size_t length = 0;
        for (;;) {
            while (p_ != end_ && !isSpace(*p_)) {
                if (length == 0) first = *p_;
                ++length;
                ++p_;
            }
            if (p_ != end_ || !refill()) break;
        }
        return length == 1 && (first == 'f' || first == 'v' || first == 't') ? first : 0;
    }

    // An integer as a stream reads it: blanks, an optional sign, digits.
    // Values beyond the range of long long saturate (they are out of range
    // for every use here).
    bool readInt(long long& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        if (end_ - p_ >= kAhead) {
            // Common case: a short number well inside the window.
            const char* q = p_;
            const bool negative = *q == '-';
            if (negative || *q == '+') ++q;
            const char* first = q;
            long long v = 0;
            while (isDigit(*q) && q - first < 18) v = v * 10 + (*q++ - '0');
            if (q != first && !isDigit(*q)) {
                value = negative ? -v : v;
                p_ = q;
                return true;
            }
        }
        if (!startNumber()) return false;
        const char* q = p_;
        const bool negative = *q == '-';
        if (negative || *q == '+') ++q;
        if (q == end_ || !isDigit(*q)) return fail();
        // Saturates at kCap: every digit either fits below it or pins the
        // value there, so no number wraps around to a small one.
        constexpr unsigned long long kCap = 1ull << 62;
        unsigned long long v = 0;
        while (q != end_ && isDigit(*q)) {
            const unsigned digit = static_cast<unsigned>(*q - '0');
            v = v <= (kCap - digit) / 10 ? v * 10 + digit : kCap;
            ++q;
        }
        value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
        p_ = q;
        return true;
    }

    // A decimal number as a stream reads it. Text that does not start a
    // number (also "nan" and "inf"), an exponent mark without digits and
    // values too large for a double are failures; values too small become 0.
    bool readDouble(double& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        if (end_ - p_ >= kAhead) {
            if (const char* stop = plainDecimal(p_, value)) {
                p_ = stop;
                return true;
            }
        }
        if (!startNumber()) return false;
        const char* q = p_;
        if (*q == '+') {
            ++q;
            if (q == end_ || *q == '-' || *q == '+') return fail();
        }
        const char* m = q != end_ && *q == '-' ? q + 1 : q;
        if (m == end_ || !(isDigit(*m) || *m == '.')) return fail();
        const auto [ptr, ec] = std::from_chars(q, end_, value, std::chars_format::general);
        if (ec == std::errc::invalid_argument) return fail();
        p_ = ptr;
        if (ptr != end_ && (*ptr == 'e' || *ptr == 'E')) return fail();
        if (ec == std::errc::result_out_of_range) {
            if (overflows(m, ptr)) return fail();
            value = *q == '-' ? -0.0 : 0.0;
        }
        return true;
    }

private:
    // Numbers that start at least this far before the window's end take the
    // short ways above.
    static constexpr std::ptrdiff_t kAhead = 64;

    // The common short form "-123.456" (no exponent, at most 19 digits, a
    // mantissa below 2^53): mantissa / 10^k of two exact doubles is the
    // correctly rounded value, the one the general parse gives. Null when
    // the text has any other form.
    static const char* plainDecimal(const char* q, double& value) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = *q == '-';
        if (negative) ++q;
        std::uint64_t m = 0;
        int digits = 0;
        int fraction = 0;
        while (isDigit(*q) && digits < 20) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
            ++digits;
        }
        if (*q == '.') {
            ++q;
            while (isDigit(*q) && digits < 20) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
                ++digits;
                ++fraction;
            }
        }
        if (digits == 0 || digits > 19 || m > (std::uint64_t{1} << 53) || fraction > 22) return nullptr;
        if (isDigit(*q) || *q == 'e' || *q == 'E' || *q == '.') return nullptr;
        const double magnitude = static_cast<double>(m) / kPow10[fraction];
        value = negative ? -magnitude : magnitude;
        return q;
    }

    // Skips blanks and makes sure the run of non-blank characters at the
    // cursor lies whole in the window (followed by one more byte, unless the
    // input ends with it).
    bool startNumber() {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        std::size_t scanned = 0;
        for (;;) {
            const char* q = p_ + scanned;
            while (q != end_ && !isSpace(*q)) ++q;
            scanned = static_cast<std::size_t>(q - p_);
            if (scanned > kLongestNumber) return fail();
            if (q != end_ || !refill()) return true;
        }
    }

    // Whether the number [m, stop) (digits, a point, an exponent; no sign)
    // that a double cannot hold is too large rather than too small.
    static bool overflows(const char* m, const char* stop) {
        long long order = 0;  // decimal exponent of the first non-zero digit, before the exponent part
        bool seenDigit = false, afterPoint = false;
        const char* q = m;
        for (; q != stop && *q != 'e' && *q != 'E'; ++q) {
            if (*q == '.') {
                afterPoint = true;
            } else if (!seenDigit && *q == '0') {
                if (afterPoint) --order;
            } else if (!seenDigit) {
                seenDigit = true;
                if (afterPoint) --order;
            } else if (!afterPoint) {
                ++order;
            }
        }
        long long exponent = 0;
        if (q != stop) {
            ++q;
            const bool negative = q != stop && *q == '-';
            if (q != stop && (*q == '-' || *q == '+')) ++q;
            for (; q != stop && isDigit(*q); ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1LL << 40);
            if (negative) exponent = -exponent;
        }
        return order + exponent > 0;
    }

    bool fail() {
        failed_ = true;
        return false;
    }

    // Keeps the unread bytes and appends more from the file; false when
    // nothing more could be read. A read error ends the input and is noted.
    bool refill() {
        if (eof_) return false;
        const std::size_t keep = static_cast<std::size_t>(end_ - p_);
        if (keep == buf_.size()) buf_.resize(buf_.size() * 2);
        char* base = buf_.data();
        if (keep != 0 && p_ != base) std::memmove(base, p_, keep);
        p_ = base;
        end_ = base + keep;
        for (;;) {
            const ssize_t got = ::read(fd_, base + keep, buf_.size() - keep);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                readError_ = got < 0;
                eof_ = true;
                return false;
            }
            end_ += got;
            loaded_ += static_cast<std::size_t>(got);
            return true;
        }
    }

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    std::vector<char> buf_;
    bool eof_ = true;
    bool failed_ = false;
    bool readError_ = false;
    std::size_t size_ = 0;
    std::size_t loaded_ = 0;  // bytes taken from the file so far
};

// Bytes of physical memory, or the largest size when unknown.
unsigned long long physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return ~0ull;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

// Bytes of memory that can be had without swapping, as the kernel estimates
// them ("MemAvailable" in /proc/meminfo); the physical memory where that is
// not known.
unsigned long long availableMemory() {
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return physicalMemory();
    char text[4096];
    std::size_t length = 0;
    for (;;) {
        const ssize_t got = ::read(fd, text + length, sizeof text - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
        if (length == sizeof text - 1) break;
    }
    ::close(fd);
    const std::string_view info(text, length);
    constexpr std::string_view kKey = "\nMemAvailable:";
    const std::size_t at = info.find(kKey);
    if (at == std::string_view::npos) return physicalMemory();
    const char* p = info.data() + at + kKey.size();
    const char* end = info.data() + info.size();
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    unsigned long long kilobytes = 0;
    const auto [stop, ec] = std::from_chars(p, end, kilobytes);
    if (ec != std::errc() || stop == p || kilobytes > (~0ull >> 10)) return physicalMemory();
    return kilobytes << 10;
}

// What a header vertex costs: its record and its place in Mesh::vertices.
constexpr unsigned long long kVertexBytes = sizeof(Vertex) + sizeof(Vertex*);

// Memory a file may make the reader spend on header vertices that no face
// uses, per byte of the file.
constexpr unsigned long long kUnusedVertexBytesPerFileByte = 16;

// The faces are read first into flat arrays, then added: all at once when
// no side occurs twice in the same direction and no edge has more than two
// sides (Mesh::addFacesInBulk), otherwise one by one, stopping where the
// file's order makes a face fail. Either way the mesh, the result and the
// console lines are those of adding each face as it is read.
class ConReader {
public:
    ConReader(Input& in, Mesh& mesh, bool allFacesAtOnce) : in_(in), mesh_(mesh), allFacesAtOnce_(allFacesAtOnce) {}

    ReadResult run() {
        long long n = 0;
        long long unused = 0;
        if (!in_.readInt(n) || !in_.readInt(unused)) {
            if (in_.readError()) return readFailed();
            console::out("The file does not start with the vertex and face counts.");
            return kReadFailed;
        }
        if (n > 0 && !acceptHeaderCount(n)) return kReadFailed;
        headerVertices_ = n > 0 ? static_cast<std::size_t>(n) : 0;

        while (!stop_.set) {
            if (in_.failed() || !in_.skipSpace()) break;
            if (in_.peek() == '#') {
                in_.skipLine();
                continue;
            }
            switch (in_.readKeyword()) {
            case 'f':
                readFace();
                break;
            case 'v': {
                double c[3] = {0.0, 0.0, 0.0};
                for (double& x : c)
                    if (!in_.readDouble(x)) break;
                if (vertexTotal() >= static_cast<std::size_t>(INT_MAX)) {
                    stopAt(faces(), kReadFailed, "The file has more vertices than can be numbered.");
                    break;
                }
                extraVertices_.emplace_back(c[0], c[1], c[2]);
                vertexCounts_.push_back({faces(), vertexTotal()});
                break;
            }
            case 't': {
                double unusedCoordinate = 0.0;
                if (in_.readDouble(unusedCoordinate)) in_.readDouble(unusedCoordinate);
                if (!textured_) texturedFrom_ = faces();
                textured_ = true;
                break;
            }
            default:
                in_.skipLine();
                break;
            }
        }
        if (!addVertices()) return kReadFailed;
        if (const ReadResult r = addFaces(); r != kReadSuccess) return r;
        mesh_.hasUV = textured_;
        if (stop_.set) {
            if (!stop_.line.empty()) console::out(stop_.line);
            return stop_.result;
        }
        if (in_.readError()) return readFailed();

        console::out("Numfaces " + std::to_string(mesh_.faceCount()));
        console::out("Numverts " + std::to_string(mesh_.vertexCount()));
        mesh_.finalize(true);
        return kReadSuccess;
    }

private:
    // Where reading ended early: before face `face` (or after adding it,
    // with its lengths, when `addFace` is set), with this result and line.
    struct Stop {
        bool set = false;
        std::size_t face = 0;
        bool addFace = false;
        ReadResult result = kReadFailed;
        std::string line;
    };

    std::size_t faces() const { return lengths_.size() / 3; }

    // The vertices numbered so far: those of the header and the "v"
    // statements read. They go into the mesh once the file is read.
    std::size_t vertexTotal() const { return headerVertices_ + extraVertices_.size(); }

    void stopAt(std::size_t face, ReadResult result, std::string line, bool addFace = false) {
        stop_ = {true, face, addFace, result, std::move(line)};
    }

    static ReadResult readFailed() {
        console::out("The file could not be read to its end.");
        return kReadFailed;
    }

    // Whether the header's vertex count N can be had: within the index range,
    // not far beyond what the file can use, and within the memory there is.
    // Nothing is allocated yet: the vertices are made once the file is read
    // and the faces show how many of them they use (addVertices).
    bool acceptHeaderCount(long long n) {
        if (n > INT_MAX) {
            console::out(headerLine(n) + "exceeds the index range.");
            return false;
        }
        if (n > static_cast<long long>(in_.size()) + kConSpareVertices) {
            console::out(headerLine(n) + "is too large for a file of " + std::to_string(in_.size()) + " bytes.");
            return false;
        }
        if (static_cast<unsigned long long>(n) * kVertexBytes > availableMemory()) {
            console::out(headerLine(n) + "needs more memory than this machine has.");
            return false;
        }
        return true;
    }

    static std::string headerLine(long long n) { return "Vertex count " + std::to_string(n) + " in the header "; }

    // Makes the header's vertices at the origin, then those of the "v"
    // statements. Header vertices that no face uses are paid for by the
    // file's bytes (conUnusedVertexLimit): a short file of a large count and
    // few faces is refused before its vertices take gigabytes.
    bool addVertices() {
        const auto limit = static_cast<std::size_t>(conUnusedVertexLimit(in_.size()));
        if (headerVertices_ > limit) {
            const std::size_t unused = headerVertices_ - usedHeaderVertices();
            if (unused > limit) {
                console::out(headerLine(static_cast<long long>(headerVertices_)) + "leaves " + std::to_string(unused) +
                             " vertices that no face uses, too many for a file of " + std::to_string(in_.size()) +
                             " bytes.");
                return false;
            }
        }
        mesh_.vertices.reserve(vertexTotal());
        for (std::size_t i = 0; i < headerVertices_; ++i) mesh_.addVertex(Vector3());
        for (const Vector3& p : extraVertices_) mesh_.addVertex(p);
        std::vector<Vector3>().swap(extraVertices_);
        return true;
    }

    // How many different header vertices the faces read name.
    std::size_t usedHeaderVertices() const {
        std::vector<bool> used(headerVertices_);
        std::size_t count = 0;
        for (const int c : corners_) {
            const auto k = static_cast<std::size_t>(c);
            if (k < headerVertices_ && !used[k]) {
                used[k] = true;
                ++count;
            }
        }
        return count;
    }

    void reserveForFaces() {
        // From the vertex count (a closed triangle mesh has about 2V faces),
        // bounded by what the rest of the input can hold (a face statement
        // takes at least 13 bytes).
        reserved_ = true;
        const std::size_t faces = std::min(2 * vertexTotal() + 64, in_.remaining() / 13 + 1);
        corners_.reserve(3 * faces);
        lengths_.reserve(3 * faces);
    }

    // One face statement into the arrays; a face that cannot be read stops
    // the reading.
    void readFace() {
        if (!reserved_) reserveForFaces();
        const std::size_t face = faces();
        const auto vcount = static_cast<long long>(vertexTotal());
        int corners[3];
        for (int& c : corners) {
            long long a = 0;
            if (!in_.readInt(a)) {
                stopAt(face, kReadFailed, faceLine(face, "has fewer than three corners."));
                return;
            }
            if (a < 1 || a > vcount) {
                stopAt(face, kReadFailed, {});
                return;
            }
            c = static_cast<int>(a - 1);
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) {
            stopAt(face, kReadFailed, faceLine(face, "repeats a corner."));
            return;
        }
        // The sides a->b, b->c, c->a in this order.
        double lengths[3] = {0.0, 0.0, 0.0};
        for (double& length : lengths) {
            if (!in_.readDouble(length) || !(length >= 0.0) || !std::isfinite(length)) {
                // The face goes in before its lengths are read: a face
                // that does not fit ends the read before them.
                corners_.insert(corners_.end(), corners, corners + 3);
                stopAt(face, kReadFailed, faceLine(face, "has a side length that is missing, negative or not finite."),
                       true);
                return;
            }
        }
        corners_.insert(corners_.end(), corners, corners + 3);
        lengths_.insert(lengths_.end(), lengths, lengths + 3);
    }

    // Adds the faces read (and the one a stop names, when it goes in first).
    ReadResult addFaces() {
        const std::size_t count = faces();
        if (allFacesAtOnce_ && !stop_.set && !in_.readError() && count > 0) {
            std::vector<std::uint32_t> faceStart(count + 1);
            for (std::size_t f = 0; f <= count; ++f) faceStart[f] = static_cast<std::uint32_t>(3 * f);
            if (mesh_.addFacesInBulk(corners_, faceStart)) {
                // A face's side takes its own length, a boundary half its
                // twin's, as adding face by face leaves them.
                for (std::size_t f = 0; f < count; ++f) setLengths(mesh_.faces[f], &lengths_[3 * f]);
                return kReadSuccess;
            }
        }
        mesh_.reserveFaces(count + 1);
        mesh_.halfEdges.reserveEdges(3 * count + 3);
        const std::size_t last = stop_.set && stop_.addFace ? stop_.face + 1 : count;
        for (std::size_t f = 0; f < last; ++f) {
            Face* face = mesh_.addFace({corners_[3 * f], corners_[3 * f + 1], corners_[3 * f + 2]});
            if (face == nullptr) {
                // Reading ended at this face: what came after it was never read.
                std::size_t vertices = headerVertices_;
                for (const auto& [before, total] : vertexCounts_) {
                    if (before > f) break;
                    vertices = total;
                }
                mesh_.truncateVertices(vertices);
                mesh_.hasUV = textured_ && texturedFrom_ <= f;
                return kReadNonManifold;
            }
            if (f < count) setLengths(face, &lengths_[3 * f]);
        }
        return kReadSuccess;
    }

    // A side on the boundary so far lends its length to its outer half,
    // which keeps it unless a later face claims that half with a length of
    // its own.
    static void setLengths(Face* face, const double* lengths) {
        HalfEdge* h = face->halfEdge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            h->length = lengths[k];
            if (h->twin->face == nullptr) h->twin->length = lengths[k];
        }
    }

    // The console line that names a face by its index.
    static std::string faceLine(std::size_t index, const char* why) {
        return "Face " + std::to_string(index) + " " + why;
    }

    Input& in_;
    Mesh& mesh_;
    bool allFacesAtOnce_;
    bool reserved_ = false;
    std::vector<int> corners_;     // three a face read
    std::vector<double> lengths_;  // three a face read whole
    std::size_t headerVertices_ = 0;
    std::vector<Vector3> extraVertices_;  // positions of the "v" statements read
    // (faces read before, vertices then) after every "v" statement.
    std::vector<std::pair<std::size_t, std::size_t>> vertexCounts_;
    bool textured_ = false;
    std::size_t texturedFrom_ = 0;  // faces read before the first "t"
    Stop stop_;
};

}  // namespace

long long conUnusedVertexLimit(std::size_t fileBytes) {
    constexpr unsigned long long kMaxBytes = ~0ull / kUnusedVertexBytesPerFileByte;
    const unsigned long long bytes = std::min<unsigned long long>(fileBytes, kMaxBytes);
    const unsigned long long vertices = bytes * kUnusedVertexBytesPerFileByte / kVertexBytes;
    return static_cast<long long>(std::min<unsigned long long>(vertices, INT_MAX)) + kConSpareVertices;
}

ReadResult readCon(const std::string& fileName, Mesh& mesh, const ConReadOptions& options) {
    mesh.hasUV = false;
    const int fd = openRegularFile(fileName);
    if (fd < 0) return kReadFailed;
    struct stat st {};
    const std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    Input in(fd, size);
    const ReadResult r = ConReader(in, mesh, options.allFacesAtOnce).run();
    ::close(fd);
    return r;
}

ReadResult readConText(std::string_view text, Mesh& mesh, const ConReadOptions& options) {
    mesh.hasUV = false;
    Input in(text);
    return ConReader(in, mesh, options.allFacesAtOnce).run();
}
