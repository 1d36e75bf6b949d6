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
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "io/InputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace {

constexpr int kEof = -1;

// The shares of an open that the progress shows for its steps, as they took
// on large meshes: the parse (with the vertices added) up to kParsedShare,
// adding the faces up to kBuiltShare, finalize the rest.
constexpr double kParsedShare = 0.34;
constexpr double kBuiltShare = 0.82;

inline bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A text cursor over one chunk with the reading rules of a C++ input
// stream: numbers skip the white space before them, a read that fails puts
// the cursor in a failed state in which every further read fails until the
// state is cleared. The end of the chunk is the end of the input.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool failed() const { return failed_; }
    void setFailed() { failed_ = true; }
    void clearFailed() { failed_ = false; }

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

    // The whole chunk is in memory: there is never more to read. The loops
    // that ask are written for a cursor over any window of text.
    bool refill() const { return false; }

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool eof_ = true;
    bool failed_ = false;
};

// ---- reading in chunks ----
//
// A file is cut into chunks at line starts where no statement can go on
// from the line before: lines that start with something other than a
// number. A statement that reads numbers (a vertex, a texture coordinate,
// the corners of a face) and meets such a line fails there exactly as it
// fails at the end of a chunk, and comments and ignored lines end at the
// line end; so reading each chunk on its own gives the statements that
// reading the whole file gives, in the same order. Chunks are parsed into
// flat arrays, several at a time on worker threads; the mesh is then built
// from them one chunk after the other, in file order, on the calling thread,
// where every decision that depends on what came before is made: corner
// numbers against the vertices read so far, texture numbers against the
// texture coordinates, the faces turned around, the console lines.

// Corner numbers as read, within 32 bits: anything outside is out of range
// for every use (a mesh has fewer than 2^31 vertices), so it is pinned.
constexpr std::int32_t kNoTexture = std::numeric_limits<std::int32_t>::min();

inline std::int32_t pinned(long long v) {
    constexpr long long kLow = std::numeric_limits<std::int32_t>::min() + 1;
    constexpr long long kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, kLow, kHigh));
}

// The statements of one chunk, in the order they were read.
struct ParsedChunk {
    std::vector<double> positions;  // x, y, z per "v"
    std::vector<double> texCoords;  // u, v per "vt"
    // Per face: where its corners start in `corners`, and how many "v" and
    // "vt" statements of this chunk came before it.
    struct Face {
        std::uint32_t firstCorner;
        std::uint32_t verticesBefore;
        std::uint32_t texCoordsBefore;
    };
    std::vector<Face> faces;
    // Per corner: the vertex number as read, and the texture number as read
    // (kNoTexture when the corner gives none). Repeated vertices are
    // already dropped.
    std::vector<std::int32_t> corners;
    std::vector<std::int32_t> textures;
    // Ignored statements: the text of the warning and how many faces of
    // this chunk came before it.
    struct Warning {
        std::uint32_t facesBefore;
        std::string line;
    };
    std::vector<Warning> warnings;
    bool stopped = false;  // a number could not be read: nothing after counts
    std::size_t bytes = 0;

    // Empty again, keeping the memory for the next chunk: fresh pages cost a
    // fault each.
    void clear() {
        positions.clear();
        texCoords.clear();
        faces.clear();
        corners.clear();
        textures.clear();
        warnings.clear();
        stopped = false;
        bytes = 0;
    }

    std::uint32_t cornerEnd(std::size_t face) const {
        return face + 1 < faces.size() ? faces[face + 1].firstCorner : static_cast<std::uint32_t>(corners.size());
    }
};

// Reads the statements of one chunk into a ParsedChunk, with the rules of a
// stream reading the whole file.
class ChunkParser {
public:
    void parse(std::string_view text, ParsedChunk& out) {
        Scanner in(text);
        out.bytes = text.size();
        for (;;) {
            if (in.failed() || !in.skipSpace()) break;
            if (in.peek() == '#') {
                in.skipLine();
                continue;
            }
            switch (in.readKeyword()) {
            case Scanner::Keyword::Vertex: {
                double c[3] = {0.0, 0.0, 0.0};
                for (double& x : c)
                    if (!in.readDouble(x)) break;
                out.positions.insert(out.positions.end(), c, c + 3);
                break;
            }
            case Scanner::Keyword::TexCoord: {
                double c[2] = {0.0, 0.0};
                for (double& x : c)
                    if (!in.readDouble(x)) break;
                out.texCoords.insert(out.texCoords.end(), c, c + 2);
                break;
            }
            case Scanner::Keyword::Face:
                readFace(in, out);
                break;
            case Scanner::Keyword::Other:
                in.readRestOfLine(line_);
                if (!line_.empty() && line_.back() == '\r') line_.pop_back();
                out.warnings.push_back({static_cast<std::uint32_t>(out.faces.size()),
                                        "warning, line: " + console::printable(line_) + " ignored."});
                break;
            }
        }
        out.stopped = in.failed();
    }

private:
    // Corners until an integer cannot be read: a, a/t, a/t/n or a//n, white
    // space (line ends too) before each.
    void readFace(Scanner& in, ParsedChunk& out) {
        corners_.clear();
        textures_.clear();
        long long a = 0;
        while (in.readInt(a)) {
            corners_.push_back(pinned(a));
            bool hasT = false;
            long long t = 0;
            if (in.peek() == '/') {
                in.advance();
                if (in.peek() != '/') hasT = in.readInt(t);
                if (in.peek() == '/') {
                    in.advance();
                    long long unused = 0;
                    in.readInt(unused);
                }
            }
            textures_.push_back(hasT ? pinned(t) : kNoTexture);
        }
        in.clearFailed();
        dropRepeatedCorners();
        out.faces.push_back({static_cast<std::uint32_t>(out.corners.size()),
                             static_cast<std::uint32_t>(out.positions.size() / 3),
                             static_cast<std::uint32_t>(out.texCoords.size() / 2)});
        out.corners.insert(out.corners.end(), corners_.begin(), corners_.end());
        out.textures.insert(out.textures.end(), textures_.begin(), textures_.end());
    }

    // A corner that repeats an earlier corner of the face cannot be stored
    // (a side from a vertex to itself, or a face running along its own side);
    // the repeat is dropped with its texture number. Numbers out of range
    // stay: they fail the read however often they occur.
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
        std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) { return corners_[a] < corners_[b]; });
        keep_.assign(n, 1);
        for (std::size_t k = 1; k < n; ++k)
            if (corners_[order_[k]] == corners_[order_[k - 1]]) keep_[order_[k]] = 0;
        std::size_t w = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!keep_[k]) continue;
            corners_[w] = corners_[k];
            textures_[w] = textures_[k];
            ++w;
        }
        corners_.resize(w);
        textures_.resize(w);
    }

    std::vector<std::int32_t> corners_;
    std::vector<std::int32_t> textures_;
    std::vector<int> order_;
    std::vector<char> keep_;
    std::string line_;
};

// Builds the mesh from the parsed chunks, handed over in file order. The
// vertices are added as they come; the faces are collected and added at the
// end: all at once when they agree in orientation (Mesh::addFacesInBulk),
// otherwise one by one as reading a stream would add them, turning faces
// around and stopping where that reading stops. Either way the mesh, the
// console lines and their order are those of adding face by face.
class MeshBuilder {
public:
    MeshBuilder(Mesh& mesh, bool allFacesAtOnce) : mesh_(mesh), allFacesAtOnce_(allFacesAtOnce) {}

    // Takes the statements of `c`. `stop` tells whether reading ends with
    // this chunk: a number that could not be read, or a corner number out of
    // range, which ends the read with 12 where it stands.
    void add(const ParsedChunk& c, bool& stop) {
        const std::size_t texBase = texCoords_.size() / 2;
        const std::size_t faceBase = faceStart_.size();
        texCoords_.insert(texCoords_.end(), c.texCoords.begin(), c.texCoords.end());
        std::size_t warning = 0;
        std::size_t added = 0;  // vertices of this chunk added so far
        for (std::size_t f = 0; f < c.faces.size(); ++f) {
            const ParsedChunk::Face& face = c.faces[f];
            for (; warning < c.warnings.size() && c.warnings[warning].facesBefore <= f; ++warning)
                warnings_.push_back({static_cast<std::uint32_t>(faceBase + f), c.warnings[warning].line});
            for (; added < face.verticesBefore; ++added) addVertex(c, added);
            const std::size_t texSoFar = texBase + face.texCoordsBefore;
            const long long vcount = mesh_.vertexCount();
            const std::uint32_t first = face.firstCorner;
            const std::uint32_t end = c.cornerEnd(f);
            for (std::uint32_t k = first; k < end; ++k) {
                if (c.corners[k] < 1 || c.corners[k] > vcount) {
                    failTex_ = texSoFar;
                    failed_ = true;
                    stop = true;
                    return;
                }
            }
            faceStart_.push_back(static_cast<std::uint32_t>(corners_.size()));
            faceTex_.push_back(static_cast<std::uint32_t>(texSoFar));
            faceVerts_.push_back(static_cast<std::uint32_t>(vcount));
            for (std::uint32_t k = first; k < end; ++k) {
                corners_.push_back(c.corners[k] - 1);
                textures_.push_back(c.textures[k]);
            }
            if (end - first < 3) shortFace_ = true;
        }
        for (; warning < c.warnings.size(); ++warning)
            warnings_.push_back({static_cast<std::uint32_t>(faceBase + c.faces.size()), c.warnings[warning].line});
        for (; added < c.positions.size() / 3; ++added) addVertex(c, added);
        stop = c.stopped;
    }

    // Adds the faces, prints the lines, and on success finalizes the mesh.
    ReadResult finish() {
        if (corners_.size() >= std::numeric_limits<std::uint32_t>::max()) return kReadFailed;
        faceStart_.push_back(static_cast<std::uint32_t>(corners_.size()));
        hasTexCoords_ = !texCoords_.empty();
        ReadResult r = kReadSuccess;
        {
            const progress::Phase build(kParsedShare, kBuiltShare);
            const bool bulk = allFacesAtOnce_ && !failed_ && !shortFace_ && faceStart_.size() > 1 &&
                              mesh_.addFacesInBulk(corners_, faceStart_, [this] { texturesInBulk(); });
            r = bulk ? afterBulk() : faceByFace();
        }
        if (r != kReadSuccess) return r;
        mesh_.hasUV = hasTexCoords_;
        freeAll();  // before the peak of finalize
        const progress::Phase check(kBuiltShare, 1.0);
        mesh_.finalize(false);
        return kReadSuccess;
    }

private:
    std::size_t faceCount() const { return faceStart_.size() - 1; }

    void addVertex(const ParsedChunk& c, std::size_t k) {
        mesh_.addVertex(Vector3(c.positions[3 * k], c.positions[3 * k + 1], c.positions[3 * k + 2]));
    }

    // All faces go in at once: the texture coordinates follow their
    // corners, the last face naming a vertex deciding, before the edges are
    // made; what only adding face by face would need goes then.
    void texturesInBulk() {
        for (std::size_t f = 0; f < faceCount(); ++f) {
            if (faceTex_[f] == 0) continue;
            for (std::uint32_t k = faceStart_[f]; k < faceStart_[f + 1]; ++k) assignTexture(k, faceTex_[f]);
        }
        std::vector<double>().swap(texCoords_);
        std::vector<std::int32_t>().swap(textures_);
        std::vector<std::uint32_t>().swap(faceTex_);
        std::vector<std::uint32_t>().swap(faceVerts_);
    }

    // The faces went in whole: no face-by-face line can have come between
    // the warnings.
    ReadResult afterBulk() {
        for (const Warning& w : warnings_) console::out(w.line);
        return kReadSuccess;
    }

    ReadResult faceByFace() {
        mesh_.reserveFaces(faceCount());
        std::size_t warning = 0;
        const auto warningsBefore = [&](std::size_t f) {
            for (; warning < warnings_.size() && warnings_[warning].facesBefore <= f; ++warning)
                console::out(warnings_[warning].line);
        };
        for (std::size_t f = 0; f < faceCount(); ++f) {
            warningsBefore(f);
            if ((f & 0xFFFF) == 0) progress::report(f, faceCount());
            const ReadResult r = addFace(f);
            if (r == kReadNonManifold) {
                // Reading stopped at this face: nothing after it was read.
                mesh_.truncateVertices(faceVerts_[f]);
                mesh_.hasUV = faceTex_[f] > 0;
                return r;
            }
        }
        warningsBefore(faceCount());
        if (failed_) {
            mesh_.hasUV = failTex_ > 0;
            return kReadFailed;
        }
        return kReadSuccess;
    }

    ReadResult addFace(std::size_t f) {
        const std::uint32_t first = faceStart_[f];
        const std::uint32_t end = faceStart_[f + 1];
        if (end - first < 3) {
            console::out("warning, face with fewer than three corners ignored.");
            return kReadSuccess;
        }
        // Each corner keeps its texture number when the face is turned.
        order_.clear();
        for (std::uint32_t k = first; k < end; ++k) order_.push_back(static_cast<int>(k));
        cornerList_.clear();
        for (const int k : order_) cornerList_.push_back(corners_[static_cast<std::size_t>(k)]);
        Face* face = mesh_.addFace(cornerList_);
        if (!face) {
            std::reverse(cornerList_.begin(), cornerList_.end());
            face = mesh_.addFace(cornerList_);
            if (!face) return kReadNonManifold;
            console::out("A face was reversed");
        }
        if (faceTex_[f] > 0) {
            for (std::uint32_t k = first; k < end; ++k) assignTexture(k, faceTex_[f]);
        }
        return kReadSuccess;
    }

    // Corner k of a face read after `texSoFar` texture coordinates: its
    // texture number, or without one its vertex number, names the
    // coordinate its vertex takes. A number with no entry (yet) leaves the
    // vertex as it was.
    void assignTexture(std::uint32_t k, std::size_t texSoFar) {
        const long long vertex = corners_[k];
        const long long t = textures_[k] != kNoTexture ? textures_[k] - 1LL : vertex;
        if (t < 0 || static_cast<std::size_t>(t) >= texSoFar) return;
        const std::size_t i = 2 * static_cast<std::size_t>(t);
        mesh_.vertices[static_cast<std::size_t>(vertex)]->texCoord = Vector3(texCoords_[i], texCoords_[i + 1], 0.0);
    }

    void freeAll() {
        std::vector<double>().swap(texCoords_);
        std::vector<int>().swap(corners_);
        std::vector<std::int32_t>().swap(textures_);
        std::vector<std::uint32_t>().swap(faceStart_);
        std::vector<std::uint32_t>().swap(faceTex_);
        std::vector<std::uint32_t>().swap(faceVerts_);
        std::vector<Warning>().swap(warnings_);
    }

    struct Warning {
        std::uint32_t facesBefore;
        std::string line;
    };

    Mesh& mesh_;
    bool allFacesAtOnce_;
    std::vector<double> texCoords_;       // u, v of every "vt"
    std::vector<int> corners_;            // 0-based vertices of every face, in order
    std::vector<std::int32_t> textures_;  // texture numbers as read, per corner
    std::vector<std::uint32_t> faceStart_;  // first corner of each face
    std::vector<std::uint32_t> faceTex_;    // texture coordinates read before each face
    std::vector<std::uint32_t> faceVerts_;  // vertices read before each face
    std::vector<Warning> warnings_;         // with the number of faces before them
    bool hasTexCoords_ = false;             // some "vt" was read
    bool shortFace_ = false;                // a face of fewer than three corners
    bool failed_ = false;                   // a corner out of range ended the read
    std::size_t failTex_ = 0;               // texture coordinates read before that face
    std::vector<int> order_;
    std::vector<int> cornerList_;
};

// Where a line may start a chunk: after a line end, at a character that
// cannot go on a number.
inline bool startsChunk(const char* p, const char* end) {
    if (p == end) return false;
    const char c = *p;
    return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || isSpace(static_cast<unsigned char>(c)));
}

// The end of the chunk that starts at `begin`: the first place from
// `begin + target` on where a chunk may start, or `end`.
const char* chunkEnd(const char* begin, const char* end, std::size_t target) {
    const char* p = begin + std::min<std::size_t>(target, static_cast<std::size_t>(end - begin));
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (nl == nullptr) return end;
        p = nl + 1;
        if (startsChunk(p, end)) return p;
    }
    return end;
}

// Chunks of the input, in order: from text in memory or from a file read
// block by block (so that only the chunks in flight are held).
class ChunkSource {
public:
    ChunkSource(std::string_view text, std::size_t target) : text_(text), target_(target) {}
    ChunkSource(int fd, std::size_t size, std::size_t target) : fd_(fd), size_(size), target_(target) {}

    // The bytes of the whole input (of the file as it was when opened).
    std::size_t size() const { return fd_ < 0 ? text_.size() : size_; }

    // The next chunk, or false at the end of the input. The text stays valid
    // as long as `holder` lives.
    bool next(std::string& holder, std::string_view& chunk) {
        if (fd_ < 0) {
            if (at_ == text_.size()) return false;
            const char* begin = text_.data() + at_;
            const char* e = chunkEnd(begin, text_.data() + text_.size(), target_);
            chunk = std::string_view(begin, static_cast<std::size_t>(e - begin));
            at_ += chunk.size();
            return true;
        }
        // From the file: the bytes carried over from the last block, then
        // more until the chunk's end is found (into the holder's memory of
        // an earlier chunk).
        holder.assign(carry_);
        carry_.clear();
        std::size_t searched = 0;
        for (;;) {
            if (holder.size() >= target_ || eof_) {
                const char* begin = holder.data();
                const char* limit = begin + holder.size();
                const char* e = chunkEnd(begin, limit, std::max(target_, searched));
                if (e != limit || eof_) {
                    carry_.assign(e, limit);
                    holder.resize(static_cast<std::size_t>(e - begin));
                    break;
                }
                // The chunk goes on past what was read: look further.
                searched = holder.size() > 0 ? holder.size() - 1 : 0;
            }
            if (!readMore(holder)) eof_ = true;
        }
        if (holder.empty()) return false;
        chunk = holder;
        return true;
    }

private:
    bool readMore(std::string& into) {
        const std::size_t block = std::max<std::size_t>(target_, 1);
        const std::size_t old = into.size();
        into.resize(old + block);
        for (;;) {
            const ssize_t got = ::read(fd_, into.data() + old, block);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                into.resize(old);
                return false;
            }
            into.resize(old + static_cast<std::size_t>(got));
            return true;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::size_t target_;
    std::string carry_;
    bool eof_ = false;
};

// Chunks are parsed ahead on worker threads while the calling thread builds
// the mesh from the chunks before them; small inputs are read on the calling
// thread alone.
class ParallelRead {
public:
    ParallelRead(ChunkSource& source, Mesh& mesh, unsigned workers, bool allFacesAtOnce)
        : source_(source), builder_(mesh, allFacesAtOnce), workers_(workers) {}

    ReadResult run() {
        {
            // Counted by the bytes of the chunks built into the mesh, not by
            // those read: the file is read ahead of the parse.
            const progress::Phase parse(0.0, kParsedShare);
            if (workers_ == 0) {
                runAlone();
            } else {
                runWithWorkers();
            }
        }
        // The chunks' text and statements are all taken: their memory goes
        // before the mesh is built, where the read has its peak.
        jobs_.clear();
        spare_.clear();
        return builder_.finish();
    }

private:
    struct Job {
        std::string text;  // the chunk's bytes, when they come from a file
        std::string_view chunk;
        ParsedChunk parsed;
        bool done = false;
    };

    void runAlone() {
        ChunkParser parser;
        Job job;
        while (source_.next(job.text, job.chunk)) {
            job.parsed.clear();
            parser.parse(job.chunk, job.parsed);
            bool stop = false;
            builder_.add(job.parsed, stop);
            if (stop) break;
            built(job.chunk.size());
        }
    }

    void runWithWorkers() {
        // Up to two chunks per worker wait or are parsed while one is built.
        const std::size_t inFlight = 2 * workers_ + 1;
        std::vector<std::thread> threads;
        threads.reserve(workers_);
        try {
            for (unsigned i = 0; i < workers_; ++i) threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: read with the ones there are, or alone.
            if (threads.empty()) return runAlone();  // nothing queued yet
        }

        bool more = true;
        for (;;) {
            // Keep the queue full.
            while (more && queued() < inFlight) {
                std::unique_ptr<Job> job = reuse();
                if (!source_.next(job->text, job->chunk)) {
                    more = false;
                    break;
                }
                std::lock_guard lock(mutex_);
                pending_.push_back(job.get());
                jobs_.push_back(std::move(job));
                wake_.notify_one();
            }
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                if (jobs_.empty()) break;
                finished_.wait(lock, [this] { return jobs_.front()->done; });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            bool stop = false;
            builder_.add(job->parsed, stop);
            if (stop) break;
            built(job->chunk.size());
            spare_.push_back(std::move(job));
        }
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            pending_.clear();
            wake_.notify_all();
        }
        for (std::thread& t : threads) t.join();
    }

    void built(std::size_t bytes) {
        builtBytes_ += bytes;
        progress::report(std::min(builtBytes_, source_.size()), source_.size());
    }

    // A job whose memory an earlier chunk used, or a new one.
    std::unique_ptr<Job> reuse() {
        if (spare_.empty()) return std::make_unique<Job>();
        std::unique_ptr<Job> job = std::move(spare_.back());
        spare_.pop_back();
        job->parsed.clear();
        job->done = false;
        return job;
    }

    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

    void work() {
        ChunkParser parser;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !pending_.empty(); });
                if (quit_) return;
                job = pending_.front();
                pending_.pop_front();
            }
            parser.parse(job->chunk, job->parsed);
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            finished_.notify_one();
        }
    }

    ChunkSource& source_;
    MeshBuilder builder_;
    unsigned workers_;
    std::mutex mutex_;
    std::condition_variable wake_;      // a job is pending, or quit
    std::condition_variable finished_;  // a job is done
    std::deque<std::unique_ptr<Job>> jobs_;  // in file order
    std::deque<Job*> pending_;               // not yet taken by a worker
    std::vector<std::unique_ptr<Job>> spare_;  // built, ready for another chunk
    bool quit_ = false;
    std::size_t builtBytes_ = 0;  // of the chunks added to the mesh so far
};

// Worker threads for an input of `bytes` in chunks of `chunk`: none for an
// input of a few chunks, otherwise one fewer than the processors (the
// calling thread builds), at most 7.
unsigned workersFor(std::size_t bytes, const ObjReadOptions& options) {
    if (options.workers >= 0) return static_cast<unsigned>(std::min(options.workers, 7));
    if (bytes < 3 * std::max<std::size_t>(options.chunkBytes, std::size_t{1} << 20)) return 0;
    const unsigned cores = usableProcessors();
    return std::clamp(cores - 1, 1u, 7u);
}

}  // namespace

ReadResult readObj(const std::string& fileName, Mesh& mesh) { return readObj(fileName, mesh, ObjReadOptions()); }

ReadResult readObjText(std::string_view text, Mesh& mesh) { return readObjText(text, mesh, ObjReadOptions()); }

ReadResult readObj(const std::string& fileName, Mesh& mesh, const ObjReadOptions& options) {
    mesh.hasUV = false;
    // Only regular files: a FIFO, a device or a folder is refused at once.
    const int fd = openRegularFile(fileName);
    if (fd < 0) return kReadFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kReadFailed;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    ChunkSource source(fd, size, std::max<std::size_t>(options.chunkBytes, 1));
    const progress::Work work(size);
    const ReadResult r = ParallelRead(source, mesh, workersFor(size, options), options.allFacesAtOnce).run();
    ::close(fd);
    return r;
}

ReadResult readObjText(std::string_view text, Mesh& mesh, const ObjReadOptions& options) {
    mesh.hasUV = false;
    ChunkSource source(text, std::max<std::size_t>(options.chunkBytes, 1));
    const progress::Work work(text.size());
    return ParallelRead(source, mesh, workersFor(text.size(), options), options.allFacesAtOnce).run();
}
