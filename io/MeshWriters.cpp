#include "io/MeshWriters.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "io/NumberText.h"
#include "io/OutputFile.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace {

// Text collected in a large buffer and handed to the stream in big chunks: a
// stream's own number output, line by line, is several times slower than
// the disk for meshes of millions of faces.
class ChunkedText {
public:
    explicit ChunkedText(std::ostream& out) : out_(out), buffer_(kChunk + kRoom), at_(buffer_.data()) {}
    ~ChunkedText() { flush(); }
    ChunkedText(const ChunkedText&) = delete;
    ChunkedText& operator=(const ChunkedText&) = delete;

    // Every put below writes at most kRoom bytes; the buffer always has that
    // much room left, and goes out once it holds a whole chunk.
    void text(std::string_view s) {
        if (s.size() > kRoom) {
            flush();
            out_.write(s.data(), static_cast<std::streamsize>(s.size()));
            return;
        }
        std::memcpy(at_, s.data(), s.size());
        advance(at_ + s.size());
    }
    void character(char c) {
        *at_ = c;
        advance(at_ + 1);
    }
    void general(double value, int precision) { advance(numtext::general(at_, value, precision)); }
    void roundTrip(double value) { advance(numtext::roundTrip(at_, value)); }
    void integer(std::int64_t value) { advance(numtext::integer(at_, value)); }

    void flush() {
        const auto n = at_ - buffer_.data();
        if (n > 0) out_.write(buffer_.data(), n);
        at_ = buffer_.data();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;
    static constexpr std::size_t kRoom = 2 * numtext::kNumberTextMax;

    void advance(char* to) {
        at_ = to;
        if (static_cast<std::size_t>(at_ - buffer_.data()) >= kChunk) flush();
    }

    std::ostream& out_;
    std::vector<char> buffer_;
    char* at_;
};

constexpr int kTexCoordDigits = 12;
constexpr int kDefaultDigits = 6;

// x, two blanks, y, two blanks, z.
template <typename Number>
void vector3(ChunkedText& t, const Vector3& v, Number number) {
    number(v.x);
    t.text("  ");
    number(v.y);
    t.text("  ");
    number(v.z);
}

void normal(ChunkedText& t, const Vector3& n) {
    vector3(t, n, [&](double c) { t.general(c, kDefaultDigits); });
}

// The frame of the two parameterization lists, with one "a b, " line per
// vertex from `pair`.
template <typename Pair>
void parameterization(std::ostream& out, const Mesh& mesh, Pair pair) {
    ChunkedText t(out);
    t.text("<parameterization>\n");
    for (const Vertex* v : mesh.vertices) {
        const auto [a, b] = pair(v->texCoord);
        t.general(a, kTexCoordDigits);
        t.character(' ');
        t.general(b, kTexCoordDigits);
        t.text(", \n");
    }
    t.text("\n</parameterization>\n");
}

template <typename Write>
ReadResult writeFile(const std::string& fileName, Write&& write) {
    return writeFileSafely(fileName, write) ? kReadSuccess : kReadFailed;
}

template <typename Write>
ReadResult writeMeshFile(const std::string& fileName, const Mesh* mesh, Write&& write) {
    if (mesh == nullptr) return kReadFailed;
    return writeFile(fileName, [&](std::ostream& out) { write(out, *mesh); });
}

}  // namespace

namespace {

// Reports every 64K elements written, of all the file will hold.
class ElementProgress {
public:
    explicit ElementProgress(std::uint64_t total) : total_(total) {}
    void step() {
        if ((++done_ & 0xFFFF) == 0) progress::report(done_, total_);
    }

private:
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

}  // namespace

void writeObj(std::ostream& out, const Mesh& mesh) {
    ChunkedText t(out);
    ElementProgress progress((mesh.hasUV ? 2 : 1) * mesh.vertices.size() + mesh.faces.size());
    for (const Vertex* v : mesh.vertices) {
        progress.step();
        t.text("v ");
        vector3(t, v->position, [&](double c) { t.roundTrip(c); });
        t.character('\n');
    }
    if (mesh.hasUV) {
        for (const Vertex* v : mesh.vertices) {
            progress.step();
            t.text("vt ");
            t.general(v->texCoord.x, kTexCoordDigits);
            t.character(' ');
            t.general(v->texCoord.y, kTexCoordDigits);
            t.character('\n');
        }
    }
    for (const Face* f : mesh.faces) {
        progress.step();
        t.character('f');
        for (const HalfEdge* h : faceSides(f)) {
            const std::int64_t number = std::int64_t{h->origin->index} + 1;
            t.character(' ');
            t.integer(number);
            t.character('/');
            t.integer(number);
        }
        t.character('\n');
    }
}

void writeXml(std::ostream& out, const Mesh& mesh) {
    parameterization(out, mesh, [](const Vector3& uv) { return std::pair(uv.x, uv.y); });
}

void writeSphericalXml(std::ostream& out, const Mesh& mesh) {
    parameterization(out, mesh,
                     [](const Vector3& uvw) { return std::pair(std::atan2(uvw.x, uvw.y), std::acos(uvw.z)); });
}

void writeTexCoords(std::ostream& out, const Mesh& mesh) {
    ChunkedText t(out);
    for (const Vertex* v : mesh.vertices) {
        t.general(v->texCoord.x, kTexCoordDigits);
        t.character(' ');
        t.general(v->texCoord.y, kTexCoordDigits);
        t.character(' ');
        t.general(v->texCoord.z, kTexCoordDigits);
        t.character('\n');
    }
}

void writeNormals(std::ostream& out, const Mesh* mesh) {
    ChunkedText t(out);
    t.text("<normals>\n");
    if (mesh != nullptr && !mesh->vertices.empty()) {
        // The first normal shares its line with the second; every further
        // one starts a line with ", ".
        normal(t, mesh->vertices.front()->normal);
        for (std::size_t i = 1; i < mesh->vertices.size(); ++i) {
            t.text(", ");
            normal(t, mesh->vertices[i]->normal);
            t.character('\n');
        }
    }
    t.text("</normals>\n");
}

void writeFaceList(std::ostream& out, const Mesh* mesh) {
    if (mesh == nullptr) return;
    ChunkedText t(out);
    for (const Face* f : mesh->faces) {
        if (f->textured) {
            t.integer(f->index);
            t.character('\n');
        }
    }
}

ReadResult writeObj(const std::string& fileName, const Mesh* mesh) {
    return writeMeshFile(fileName, mesh, [](std::ostream& out, const Mesh& m) { writeObj(out, m); });
}

ReadResult writeXml(const std::string& fileName, const Mesh* mesh) {
    return writeMeshFile(fileName, mesh, [](std::ostream& out, const Mesh& m) { writeXml(out, m); });
}

ReadResult writeSphericalXml(const std::string& fileName, const Mesh* mesh) {
    return writeMeshFile(fileName + ".xml", mesh,
                         [](std::ostream& out, const Mesh& m) { writeSphericalXml(out, m); });
}

ReadResult writeTexCoords(const std::string& fileName, const Mesh* mesh) {
    return writeMeshFile(fileName, mesh, [](std::ostream& out, const Mesh& m) { writeTexCoords(out, m); });
}

ReadResult writeNormals(const std::string& fileName, const Mesh* mesh) {
    return writeFile(fileName, [&](std::ostream& out) { writeNormals(out, mesh); });
}

ReadResult writeFaceList(const std::string& fileName, const Mesh* mesh) {
    return writeFile(fileName, [&](std::ostream& out) { writeFaceList(out, mesh); });
}
