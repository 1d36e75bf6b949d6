#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ConsoleCapture.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace testutil {

using Lines = std::vector<Line>;

// A text read as OBJ, with its result and console lines.
struct Loaded {
    ReadResult result;
    Lines lines;
};

inline Loaded load(std::string_view text, Mesh& m) {
    ConsoleCapture cap;
    const ReadResult r = readObjText(text, m);
    return {r, cap.lines};
}

// The (origin, head) pairs of the half-edge set in iteration order.
inline std::vector<std::pair<int, int>> keyOrder(const Mesh& m) {
    std::vector<std::pair<int, int>> r;
    for (const HalfEdge* h : m.halfEdges) r.emplace_back(h->origin->index, h->head()->index);
    return r;
}

// Mesh with n vertices at arbitrary distinct positions.
inline void addVertices(Mesh& m, int n) {
    for (int i = 0; i < n; ++i) m.addVertex(Vector3(i, i * i, 1.0 - i));
}

}  // namespace testutil
