#pragma once

// What the fuzz targets of the side-file readers share: the mesh they read
// into (a disc with texture coordinates, finalized), the check that traps on
// a broken rule, and a quiet console.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "common/TestMeshes.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace fuzz {

inline constexpr std::size_t kMaxInput = 65536;

[[noreturn]] inline void violated(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: invariant violated: %s\n", target, what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// A finalized mesh: the 3 x 3 grid (eight triangles, one boundary loop,
// texture coordinates).
inline std::unique_ptr<Mesh> loadGrid() {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto mesh = std::make_unique<Mesh>();
    if (readObjText(testmeshes::kGrid, *mesh) != kReadSuccess) violated("fuzz", "the grid does not load");
    return mesh;
}

// The grid as loaded, to compare with.
inline const Mesh& pristineGrid() {
    static const std::unique_ptr<Mesh> grid = loadGrid();
    return *grid;
}

// The grid for the next input: loaded once, and every mark and texture
// coordinate that a side file can change put back as they were loaded.
inline Mesh& gridMesh() {
    static const std::unique_ptr<Mesh> grid = loadGrid();
    const Mesh& pristine = pristineGrid();
    grid->hasUV = pristine.hasUV;
    for (std::size_t i = 0; i < grid->vertices.size(); ++i) {
        Vertex* v = grid->vertices[i];
        const Vertex* p = pristine.vertices[i];
        v->texCoord = p->texCoord;
        v->isCone = p->isCone;
        v->selected = p->selected;
        v->coneValue = p->coneValue;
    }
    for (std::size_t i = 0; i < grid->faces.size(); ++i) {
        grid->faces[i]->textured = pristine.faces[i]->textured;
        grid->faces[i]->marked = pristine.faces[i]->marked;
    }
    for (HalfEdge* h : grid->halfEdges) h->selected = false;
    return *grid;
}

// The input as a text stream, as the readers get their files.
inline std::istringstream inputStream(const std::uint8_t* data, std::size_t size) {
    return std::istringstream(std::string(reinterpret_cast<const char*>(data), size));
}

// The rules every mesh keeps, and that reading a side file leaves positions,
// connectivity and lengths alone.
inline void checkUnchangedStructure(const char* target, const Mesh& mesh) {
    const Mesh& before = pristineGrid();
    if (std::string broken = brokenInvariant(mesh, true); !broken.empty()) violated(target, broken);
    if (mesh.vertexCount() != before.vertexCount() || mesh.faceCount() != before.faceCount() ||
        mesh.halfEdges.size() != before.halfEdges.size())
        violated(target, "element counts changed");
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        if (!(mesh.vertices[i]->position == before.vertices[i]->position)) violated(target, "a position changed");
}

}  // namespace fuzz
