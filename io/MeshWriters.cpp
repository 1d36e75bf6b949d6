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

namespace {

// The number of the file's vertices a mesh cut open along seams came from,
// or 0 when the mesh has no such map (or one that does not fit it). The
// first wedge of every vertex kept its index, so the file's vertex k is the
// mesh's vertex k, and the extra wedges come after all of them.
std::size_t originalVertexCount(const Mesh& mesh) {
    const std::vector<std::int32_t>& original = mesh.originalIndex;
    if (original.empty() || original.size() != mesh.vertices.size()) return 0;
    std::size_t n = 0;
    while (n < original.size() && original[n] == static_cast<std::int32_t>(n)) ++n;
    for (std::size_t i = n; i < original.size(); ++i)
        if (original[i] < 0 || static_cast<std::size_t>(original[i]) >= n) return 0;
    return n;
}

void vertexLine(TextBuffer& t, const Vertex* v) {
    t << "v ";
    vector3(t, v->position, [&](double c) { t.roundTrip(c); });
    t << '\n';
}

// u and v with twelve significant digits, or (`exact`) with the fewest
// digits that read back as the same double.
void texCoordLine(TextBuffer& t, const Vertex* v, bool exact) {
    t << "vt ";
    if (exact) {
        t.roundTrip(v->texCoord.x);
        t << ' ';
        t.roundTrip(v->texCoord.y);
    } else {
        t.general(v->texCoord.x, kTexCoordDigits);
        t << ' ';
        t.general(v->texCoord.y, kTexCoordDigits);
    }
    t << '\n';
}

}  // namespace

void writeObj(std::ostream& out, const Mesh& mesh) {
    TextBuffer t(out);
    if (const std::size_t originals = originalVertexCount(mesh); originals > 0) {
        // A mesh cut open along seams: the file's vertices once each, a
        // texture coordinate per vertex of the mesh (per wedge), and every
        // corner naming both, so that opening it with seams cuts it the same
        // way again, with the same coordinates (written exactly).
        ElementProgress progress(originals + mesh.vertices.size() + mesh.faces.size());
        for (std::size_t k = 0; k < originals; ++k) {
            progress.step();
            vertexLine(t, mesh.vertices[k]);
        }
        for (const Vertex* v : mesh.vertices) {
            progress.step();
            texCoordLine(t, v, true);
        }
        for (const Face* f : mesh.faces) {
            progress.step();
            t << 'f';
            for (const HalfEdge* h : faceSides(f)) {
                const std::int32_t index = h->origin->index;
                t << ' ';
                t.integer(std::int64_t{mesh.originalIndex[static_cast<std::size_t>(index)]} + 1);
                t << '/';
                t.integer(std::int64_t{index} + 1);
            }
            t << '\n';
        }
        return;
    }
    ElementProgress progress((mesh.hasUV ? 2 : 1) * mesh.vertices.size() + mesh.faces.size());
    for (const Vertex* v : mesh.vertices) {
        progress.step();
        vertexLine(t, v);
    }
    if (mesh.hasUV) {
        for (const Vertex* v : mesh.vertices) {
            progress.step();
            texCoordLine(t, v, false);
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
