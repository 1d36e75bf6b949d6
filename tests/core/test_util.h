#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace testutil {

// One console line with the stream it went to.
struct Line {
    console::Stream stream;
    std::string text;
    bool operator==(const Line&) const = default;
};

inline Line out(std::string t) { return {console::Stream::Out, std::move(t)}; }
inline Line err(std::string t) { return {console::Stream::Err, std::move(t)}; }

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << (l.stream == console::Stream::Out ? "out: " : "err: ") << '"' << l.text << '"';
}

// Records the core's console lines, in order, while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
        : sink_([this](console::Stream s, std::string_view t) { lines.push_back({s, std::string(t)}); }) {}
    std::vector<Line> lines;

private:
    console::ScopedSink sink_;
};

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

// The structural rules every built mesh keeps; returns the first broken one.
inline std::string brokenInvariant(const Mesh& m) {
    std::set<const HalfEdge*> all;
    for (const HalfEdge* h : m.halfEdges) all.insert(h);
    if (all.size() != m.halfEdges.size()) return "duplicate half-edge in the set";
    for (const HalfEdge* h : m.halfEdges) {
        if (!h->twin || !all.count(h->twin)) return "twin missing from the set";
        if (h->twin->twin != h) return "twin of twin is not the half-edge";
        if (h->twin->origin == h->origin) return "half-edge from a vertex to itself";
        if (m.findHalfEdge(h->origin->index, h->head()->index) != h) return "lookup does not find the half-edge";
    }
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vertex* v = m.vertices[i];
        if (v->index != static_cast<int>(i)) return "vertex index differs from its position";
        if (v->halfEdge && v->halfEdge->origin != v) return "vertex halfEdge does not leave it";
    }
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
        const Face* f = m.faces[i];
        if (f->index != static_cast<int>(i)) return "face index differs from its position";
        const HalfEdge* h = f->halfEdge;
        std::size_t steps = 0;
        do {
            if (!all.count(h) || h->face != f) return "face side not in the set or on another face";
            h = h->next;
            if (++steps > m.halfEdges.size()) return "face loop does not close";
        } while (h != f->halfEdge);
    }
    return {};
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
