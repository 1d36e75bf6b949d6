#include "io/MeshWriters.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "io/TextBuffer.h"
#include "io/OutputFile.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace {

constexpr int kTexCoordDigits = 12;
constexpr int kDefaultDigits = 6;

// x, two blanks, y, two blanks, z.
template <typename Number>
void vector3(TextBuffer& t, const Vector3& v, Number number) {
    number(v.x);
    t << "  ";
    number(v.y);
    t << "  ";
    number(v.z);
}

void normal(TextBuffer& t, const Vector3& n) {
    vector3(t, n, [&](double c) { t.general(c, kDefaultDigits); });
}

// The frame of the two parameterization lists, with one "a b, " line per
// vertex from `pair`.
template <typename Pair>
void parameterization(std::ostream& out, const Mesh& mesh, Pair pair) {
    TextBuffer t(out);
    t << "<parameterization>\n";
    for (const Vertex* v : mesh.vertices) {
        const auto [a, b] = pair(v->texCoord);
        t.general(a, kTexCoordDigits);
        t << ' ';
        t.general(b, kTexCoordDigits);
        t << ", \n";
    }
    t << "\n</parameterization>\n";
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
    TextBuffer t(out);
    ElementProgress progress((mesh.hasUV ? 2 : 1) * mesh.vertices.size() + mesh.faces.size());
    for (const Vertex* v : mesh.vertices) {
        progress.step();
        t << "v ";
        vector3(t, v->position, [&](double c) { t.roundTrip(c); });
        t << '\n';
    }
    if (mesh.hasUV) {
        for (const Vertex* v : mesh.vertices) {
            progress.step();
            t << "vt ";
            t.general(v->texCoord.x, kTexCoordDigits);
            t << ' ';
            t.general(v->texCoord.y, kTexCoordDigits);
            t << '\n';
        }
    }
    for (const Face* f : mesh.faces) {
        progress.step();
        t << 'f';
        for (const HalfEdge* h : faceSides(f)) {
            const std::int64_t number = std::int64_t{h->origin->index} + 1;
            t << ' ';
            t.integer(number);
            t << '/';
            t.integer(number);
        }
        t << '\n';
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
    TextBuffer t(out);
    for (const Vertex* v : mesh.vertices) {
        t.general(v->texCoord.x, kTexCoordDigits);
        t << ' ';
        t.general(v->texCoord.y, kTexCoordDigits);
        t << ' ';
        t.general(v->texCoord.z, kTexCoordDigits);
        t << '\n';
    }
}

void writeNormals(std::ostream& out, const Mesh* mesh) {
    TextBuffer t(out);
    t << "<normals>\n";
    if (mesh != nullptr && !mesh->vertices.empty()) {
        // The first normal shares its line with the second; every further
        // one starts a line with ", ".
        normal(t, mesh->vertices.front()->normal);
        for (std::size_t i = 1; i < mesh->vertices.size(); ++i) {
            t << ", ";
            normal(t, mesh->vertices[i]->normal);
            t << '\n';
        }
    }
    t << "</normals>\n";
}

void writeFaceList(std::ostream& out, const Mesh* mesh) {
    if (mesh == nullptr) return;
    TextBuffer t(out);
    for (const Face* f : mesh->faces) {
        if (f->textured) {
            t.integer(f->index);
            t << '\n';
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
