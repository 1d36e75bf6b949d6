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

#include "io/ChunkedRead.h"
#include "io/InputFile.h"
#include "io/TextScanner.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"

namespace {

// A run of non-blank characters longer than this is no number the reader
// takes: reading it as a number fails.
constexpr std::size_t kLongestNumber = std::size_t{1} << 20;

// Lines longer than this that the reader skips or fails at are cut short
// as the file is read (ChunkSource::cutLongSkippedLines).
constexpr std::size_t kLongSkippedLine = std::size_t{64} << 10;

// Corner numbers as read, within 32 bits: 0 for every number below 1 and
// 2^31 for every number above the largest vertex count, both out of range.
inline std::uint32_t pinnedCorner(long long a) {
    constexpr long long kAbove = 1LL << 31;
    return static_cast<std::uint32_t>(std::clamp(a, 0LL, kAbove));
}

// The statements of one chunk of a CON file, in the order they were read.
// A chunk's parse stops at the first statement that ends the reading of the
// whole file whatever came before it (a number that cannot be read, a face
// without three distinct corners or with a bad length); the reading may
// also end earlier, where a decision needs the chunks before (a corner that
// names no vertex), which the builder makes.
struct ConChunk {
    // The header, in the first chunk.
    bool headerRead = false;
    bool headerAtEnd = false;  // the header's read failed at the end of the input
    long long headerCount = 0;
    // The faces read whole: three corners (as read, pinned) and three lengths each.
    std::vector<std::uint32_t> corners;
    std::vector<double> lengths;
    // x, y, z per "v", and the faces of this chunk before it.
    std::vector<double> positions;
    std::vector<std::uint32_t> vertexFacesBefore;
    // The faces (-1: no "t" in this chunk) and "v" statements of this chunk
    // before its first "t".
    struct {
        long long faces = -1;
        std::size_t vertices = 0;
    } firstTexture;

    // How the chunk's statements end.
    enum class End : unsigned char {
        None,         // at the end of the chunk
        ScanFailed,   // a number of a "v" or "t" (or the header) could not be read
        ShortFace,    // a face whose corners ran out after `endCount` of them
        Repeated,     // a face whose three corners are not distinct
        BadLength,    // a face whose side length is missing, negative or not finite
    };
    End end = End::None;
    std::uint32_t endCorners[3] = {0, 0, 0};  // the corners of the face that ends the chunk
    int endCount = 0;

    std::size_t faces() const { return lengths.size() / 3; }
    std::size_t vertices() const { return vertexFacesBefore.size(); }

    void clear() {
        headerRead = false;
        headerAtEnd = false;
        headerCount = 0;
        corners.clear();
        lengths.clear();
        positions.clear();
        vertexFacesBefore.clear();
        firstTexture = {};
        end = End::None;
        endCount = 0;
    }
};

// Reads the statements of one chunk with the rules of a stream reading the
// whole file.
class ConChunkParser {
public:
    using Output = ConChunk;

    void parse(std::string_view text, ConChunk& out, const chunked::ChunkInfo& info) {
        TextScanner in(text, {kLongestNumber, false});
        if (info.index == 0) {
            long long unused = 0;
            if (!in.readInt(out.headerCount) || !in.readInt(unused)) {
                out.headerAtEnd = in.onlyOneRunLeft();
                out.end = ConChunk::End::ScanFailed;
                return;
            }
            out.headerRead = true;
        }
        for (;;) {
            if (in.failed() || !in.skipSpace()) break;
            if (in.peek() == '#') {
                in.skipLine();
                continue;
            }
            const TextScanner::Word word = in.readWord();
            if (word.is('f')) {
                if (!readFace(in, out)) return;
            } else if (word.is('v')) {
                double c[3] = {0.0, 0.0, 0.0};
                for (double& x : c)
                    if (!in.readDouble(x)) break;
                out.positions.insert(out.positions.end(), c, c + 3);
                out.vertexFacesBefore.push_back(static_cast<std::uint32_t>(out.faces()));
            } else if (word.is('t')) {
                double unusedCoordinate = 0.0;
                if (in.readDouble(unusedCoordinate)) in.readDouble(unusedCoordinate);
                if (out.firstTexture.faces < 0) out.firstTexture = {static_cast<long long>(out.faces()), out.vertices()};
            } else {
                in.skipLine();
            }
        }
        if (in.failed()) out.end = ConChunk::End::ScanFailed;
    }

private:
    // One face statement; false when it ends the chunk.
    static bool readFace(TextScanner& in, ConChunk& out) {
        std::uint32_t corners[3];
        for (int k = 0; k < 3; ++k) {
            long long a = 0;
            if (!in.readInt(a)) return endFace(out, ConChunk::End::ShortFace, corners, k);
            corners[k] = pinnedCorner(a);
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            return endFace(out, ConChunk::End::Repeated, corners, 3);
        // The sides a->b, b->c, c->a in this order.
        double lengths[3] = {0.0, 0.0, 0.0};
        for (double& length : lengths) {
            if (!in.readDouble(length) || !(length >= 0.0) || !std::isfinite(length))
                return endFace(out, ConChunk::End::BadLength, corners, 3);
        }
        out.corners.insert(out.corners.end(), corners, corners + 3);
        out.lengths.insert(out.lengths.end(), lengths, lengths + 3);
        return true;
    }

    static bool endFace(ConChunk& out, ConChunk::End end, const std::uint32_t* corners, int count) {
        out.end = end;
        out.endCount = count;
        std::copy(corners, corners + count, out.endCorners);
        return false;
    }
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

// The faces are gathered first into flat arrays, chunk after chunk, then
// added: all at once when no side occurs twice in the same direction and no
// edge has more than two sides (Mesh::addFacesInBulk), otherwise one by one,
// stopping where the file's order makes a face fail. Either way the mesh,
// the result and the console lines are those of adding each face as it is
// read.
class ConBuilder {
public:
    ConBuilder(Mesh& mesh, std::size_t inputBytes, bool allFacesAtOnce)
        : mesh_(mesh), size_(inputBytes), allFacesAtOnce_(allFacesAtOnce) {}

    // Takes the statements of one chunk, in file order; false when reading
    // ends with it.
    bool add(const ConChunk& c, const chunked::ChunkInfo& info) {
        lastTaken_ = info.last;
        if (info.index == 0 && !takeHeader(c)) return false;
        if (!reserved_ && c.faces() > 0) reserveForFaces(info.offset);
        std::size_t v = 0;
        for (std::size_t f = 0; f < c.faces(); ++f) {
            if (!takeStatementsBefore(c, f, v)) return false;
            const std::uint32_t* corners = &c.corners[3 * f];
            if (!inRange(corners, 3)) return false;
            for (int k = 0; k < 3; ++k) corners_.push_back(static_cast<int>(corners[k]) - 1);
            lengths_.insert(lengths_.end(), &c.lengths[3 * f], &c.lengths[3 * f] + 3);
        }
        if (!takeStatementsBefore(c, c.faces(), v)) return false;
        const std::size_t face = faces();
        switch (c.end) {
        case ConChunk::End::None:
            return true;
        case ConChunk::End::ScanFailed:
            return false;
        case ConChunk::End::ShortFace:
            if (inRange(c.endCorners, c.endCount)) stopAt(face, kReadFailed, faceLine(face, "has fewer than three corners."));
            return false;
        case ConChunk::End::Repeated:
            if (inRange(c.endCorners, 3)) stopAt(face, kReadFailed, faceLine(face, "repeats a corner."));
            return false;
        case ConChunk::End::BadLength:
            if (inRange(c.endCorners, 3)) {
                // The face goes in before its lengths are read: a face that
                // does not fit ends the read before them.
                for (const std::uint32_t corner : c.endCorners) corners_.push_back(static_cast<int>(corner) - 1);
                stopAt(face, kReadFailed, faceLine(face, "has a side length that is missing, negative or not finite."),
                       true);
            }
            return false;
        }
        return false;
    }

    // Once the chunks are taken (all of them when `all`); `readError`: the
    // file could not be read to its end.
    ReadResult finish(bool all, bool readError) {
        if (!header_) {
            if (readError && headerAtEnd_) return readFailed();
            console::out("The file does not start with the vertex and face counts.");
            return kReadFailed;
        }
        if (refused_) return kReadFailed;
        // A read error counts where the reading went on to the end of what
        // could be read.
        readError_ = readError && (all || lastTaken_);
        if (!addVertices()) return kReadFailed;
        if (const ReadResult r = addFaces(); r != kReadSuccess) return r;
        mesh_.hasUV = textured_;
        if (stop_.set) {
            if (!stop_.line.empty()) console::out(stop_.line);
            return stop_.result;
        }
        if (readError_) return readFailed();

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

    bool takeHeader(const ConChunk& c) {
        headerAtEnd_ = c.headerAtEnd;
        if (!c.headerRead) return false;
        header_ = true;
        const long long n = c.headerCount;
        if (n > 0 && !acceptHeaderCount(n)) {
            refused_ = true;
            return false;
        }
        headerVertices_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        // Header vertices within what the file's size pays for are made at
        // once, while the chunks after are parsed; more wait until the faces
        // show how many of them they use (addVertices).
        if (headerVertices_ <= static_cast<std::size_t>(conUnusedVertexLimit(size_))) {
            mesh_.vertices.reserve(headerVertices_);
            for (std::size_t i = 0; i < headerVertices_; ++i) mesh_.addVertex(Vector3());
            headerAdded_ = true;
        }
        return true;
    }

    // The "v" and "t" statements of `c` before its face `f`, in their order,
    // from its vertex `v` on.
    bool takeStatementsBefore(const ConChunk& c, std::size_t f, std::size_t& v) {
        for (;;) {
            if (!textured_ && c.firstTexture.faces >= 0 && static_cast<std::size_t>(c.firstTexture.faces) <= f &&
                c.firstTexture.vertices <= v) {
                textured_ = true;
                texturedFrom_ = faces();
            }
            if (v == c.vertices() || c.vertexFacesBefore[v] > f) return true;
            if (vertexTotal() >= static_cast<std::size_t>(INT_MAX)) {
                stopAt(faces(), kReadFailed, "The file has more vertices than can be numbered.");
                return false;
            }
            extraVertices_.emplace_back(c.positions[3 * v], c.positions[3 * v + 1], c.positions[3 * v + 2]);
            vertexCounts_.push_back({faces(), vertexTotal()});
            ++v;
        }
    }

    // Whether the first `count` corners name vertices read so far; the first
    // that does not ends the reading without a line.
    bool inRange(const std::uint32_t* corners, int count) {
        const std::size_t vcount = vertexTotal();
        for (int k = 0; k < count; ++k) {
            if (corners[k] < 1 || corners[k] > vcount) {
                stopAt(faces(), kReadFailed, {});
                return false;
            }
        }
        return true;
    }

    // Whether the header's vertex count N can be had: within the index range,
    // not far beyond what the file can use, and within the memory there is.
    bool acceptHeaderCount(long long n) {
        if (n > INT_MAX) {
            console::out(headerLine(n) + "exceeds the index range.");
            return false;
        }
        if (n > static_cast<long long>(size_) + kConSpareVertices) {
            console::out(headerLine(n) + "is too large for a file of " + std::to_string(size_) + " bytes.");
            return false;
        }
        if (static_cast<unsigned long long>(n) * kVertexBytes > availableMemory()) {
            console::out(headerLine(n) + "needs more memory than this machine has.");
            return false;
        }
        return true;
    }

    static std::string headerLine(long long n) { return "Vertex count " + std::to_string(n) + " in the header "; }

    // Makes the header's vertices at the origin (unless made already), then
    // those of the "v" statements. Header vertices that no face uses are paid
    // for by the file's bytes (conUnusedVertexLimit): a short file of a large
    // count and few faces is refused before its vertices take gigabytes.
    bool addVertices() {
        if (!headerAdded_) {
            const auto limit = static_cast<std::size_t>(conUnusedVertexLimit(size_));
            const std::size_t unused = headerVertices_ - usedHeaderVertices();
            if (unused > limit) {
                console::out(headerLine(static_cast<long long>(headerVertices_)) + "leaves " + std::to_string(unused) +
                             " vertices that no face uses, too many for a file of " + std::to_string(size_) +
                             " bytes.");
                return false;
            }
            mesh_.vertices.reserve(vertexTotal());
            for (std::size_t i = 0; i < headerVertices_; ++i) mesh_.addVertex(Vector3());
        } else {
            mesh_.vertices.reserve(vertexTotal());
        }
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

    void reserveForFaces(std::size_t offset) {
        // From the vertex count (a closed triangle mesh has about 2V faces),
        // bounded by what the rest of the input can hold (a face statement
        // takes at least 13 bytes).
        reserved_ = true;
        const std::size_t remaining = size_ > offset ? size_ - offset : 0;
        const std::size_t count = std::min(2 * vertexTotal() + 64, remaining / 13 + 1);
        corners_.reserve(3 * count);
        lengths_.reserve(3 * count);
    }

    // Adds the faces read (and the one a stop names, when it goes in first).
    ReadResult addFaces() {
        const std::size_t count = faces();
        if (allFacesAtOnce_ && !stop_.set && !readError_ && count > 0) {
            std::vector<std::uint32_t> faceStart(count + 1);
            for (std::size_t f = 0; f <= count; ++f) faceStart[f] = static_cast<std::uint32_t>(3 * f);
            if (mesh_.addFacesInBulk(corners_, faceStart)) {
                // A face's side takes its own length, a boundary half its
                // twin's, as adding face by face leaves them. Each face
                // writes only its own sides and the outer halves of them,
                // which no other face has.
                parallelFor(count, std::size_t{1} << 15, [this](std::size_t b, std::size_t e) {
                    for (std::size_t f = b; f < e; ++f) setLengths(mesh_.faces[f], &lengths_[3 * f]);
                });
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

    Mesh& mesh_;
    std::size_t size_;
    bool allFacesAtOnce_;
    bool header_ = false;       // the header was read
    bool headerAtEnd_ = true;   // its read failed at the end of the input
    bool refused_ = false;      // its vertex count was refused
    bool headerAdded_ = false;  // the header's vertices are in the mesh
    bool lastTaken_ = false;    // the chunk that ends the input was taken
    bool readError_ = false;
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

ReadResult readChunks(chunked::ChunkSource& source, Mesh& mesh, const ConReadOptions& options) {
    ConBuilder builder(mesh, source.size(), options.allFacesAtOnce);
    const unsigned workers = chunked::workersFor(source.size(), options.chunkBytes, options.workers);
    const bool all = chunked::ParallelRead<ConChunkParser>(source, workers)
                         .run([&](const ConChunk& chunk, const chunked::ChunkInfo& info) {
                             return builder.add(chunk, info);
                         });
    return builder.finish(all, source.readError());
}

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
    chunked::ChunkSource source(fd, size, options.chunkBytes);
    // Statements are named by one character and numbers fail at a word that
    // cannot start one: a long comment or run of junk is not held whole.
    source.cutLongSkippedLines(kLongSkippedLine);
    const ReadResult r = readChunks(source, mesh, options);
    ::close(fd);
    return r;
}

ReadResult readConText(std::string_view text, Mesh& mesh, const ConReadOptions& options) {
    mesh.hasUV = false;
    chunked::ChunkSource source(text, options.chunkBytes);
    return readChunks(source, mesh, options);
}
