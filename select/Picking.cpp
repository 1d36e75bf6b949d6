#include "select/Picking.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/Console.h"
#include "mesh/Traversal.h"

namespace {

std::string positionText(const Vector3& p) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << p;
    return s.str();
}

}  // namespace

bool vertexInReach(const Vertex& v, const Vector3& point, bool useUV) {
    const HalfEdge* h = v.halfEdge;
    if (h == nullptr) {
        return false;
    }
    const Vector3& p = pickSpacePoint(v, useUV);
    const double e = length(p - point);
    // The far end of the stored half-edge. Its head is also the origin of its
    // next wherever next is linked; the head is there on every half-edge.
    const double d = length(p - pickSpacePoint(*h->head(), useUV));
    return d / 2.5 > e;
}

bool edgeInReach(const HalfEdge& h, const Vector3& point, bool useUV) {
    const Vector3& a = pickSpacePoint(*h.origin, useUV);
    const Vector3& b = pickSpacePoint(*h.head(), useUV);
    const double s = length(a - point) + length(b - point) - length(a - b);
    return s < kEdgeReach;
}

namespace {

double squaredLength(const Vector3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

// True when `v` is plainly out of reach, decided on squared lengths without
// square roots: d² < 6.25 e² by a margin far above any rounding. Near the
// boundary, and where the squares leave the range of normal numbers, it says
// false and the exact test decides.
bool clearlyOutOfReach(const Vertex& v, const Vector3& point, bool useUV) {
    const Vector3& p = pickSpacePoint(v, useUV);
    const double e2 = squaredLength(p - point);
    const double d2 = squaredLength(p - pickSpacePoint(*v.halfEdge->head(), useUV));
    return e2 > 1e-290 && e2 < 1e290 && d2 < 6.25 * e2 * (1.0 - 1e-9);
}

}  // namespace

std::vector<Vertex*> pickVertex(Mesh& mesh, const Vector3& point, const PickOptions& options, PathEnds& ends) {
    ++mesh.marksRevision;  // the drawing looks at the marks again
    std::vector<Vertex*> changed;
    Vertex* const* const vertices = mesh.vertices.data();
    const std::size_t n = mesh.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The loop is bound by memory: start loading the records of the
        // vertices a few steps ahead, each a step further along its chain.
        if (i + 16 < n) {
            __builtin_prefetch(vertices[i + 16]);
        }
        if (i + 8 < n && vertices[i + 8]->halfEdge != nullptr) {
            __builtin_prefetch(vertices[i + 8]->halfEdge);
        }
        if (i + 4 < n && vertices[i + 4]->halfEdge != nullptr) {
            __builtin_prefetch(vertices[i + 4]->halfEdge->twin->origin);
        }
        Vertex* v = vertices[i];
        if (v->halfEdge == nullptr || clearlyOutOfReach(*v, point, options.useUV) ||
            !vertexInReach(*v, point, options.useUV)) {
            continue;
        }
        if (options.boundaryOnly && !onBoundary(v)) {
            continue;
        }
        changed.push_back(v);
        if (markPickedVertex(*v, options.deselect, ends)) {
            break;
        }
    }
    return changed;
}

bool markPickedVertex(Vertex& v, bool deselect, PathEnds& ends) {
    console::out("Select: " + std::to_string(v.index));
    console::out(positionText(v.position));
    v.selected = !deselect;
    if (!v.selected) {
        if (ends.start == &v) ends.start = nullptr;
        if (ends.end == &v) ends.end = nullptr;
        return false;
    }
    if (ends.start == nullptr) {
        ends.start = &v;
        return true;
    }
    if (ends.end == &v) {
        return false;  // already the latest end; a later vertex in reach may follow it
    }
    if (ends.end != nullptr) {
        ends.start = ends.end;
    }
    ends.end = &v;
    return true;
}

std::optional<std::int32_t> parseVertexNumber(std::string_view text, std::size_t vertexCount) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (static_cast<std::uint64_t>(value) >= vertexCount) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

NumberPick pickVertexNumber(Mesh& mesh, std::int32_t index, bool deselect, PathEnds& ends) {
    if (index < 0 || static_cast<std::size_t>(index) >= mesh.vertices.size()) {
        return NumberPick::NoSuchVertex;
    }
    Vertex& v = *mesh.vertices[static_cast<std::size_t>(index)];
    if (v.halfEdge == nullptr) {
        return NumberPick::InNoFace;  // a click passes such a vertex over as well
    }
    ++mesh.marksRevision;
    markPickedVertex(v, deselect, ends);
    return NumberPick::Picked;
}

namespace {

// Numbers as the console writes them: six significant digits.
std::string number(double x) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << x;
    return s.str();
}

}  // namespace

std::string vertexReadout(const Vertex& v) {
    std::string text = "Vertex " + std::to_string(v.index) + ": position (" + number(v.position.x) + ", " +
                       number(v.position.y) + ", " + number(v.position.z) + "), texture (" +
                       number(v.texCoord.x) + ", " + number(v.texCoord.y) + ")";
    text += ", valence " + std::to_string(valence(&v));
    if (v.isCone) {
        text += ", cone " + number(v.coneValue) + " pi";
    }
    return text;
}

std::string edgeReadout(const HalfEdge& h) {
    const HalfEdge& a = h.origin->index <= h.head()->index ? h : *h.twin;
    std::string text = "Edge " + std::to_string(a.origin->index) + " - " + std::to_string(a.head()->index) +
                       ": length " + number(a.length);
    if (a.twin->length != a.length) {
        // Lengths given by the file may differ between the two halves.
        text += " (" + number(a.twin->length) + " from " + std::to_string(a.head()->index) + ")";
    }
    return text;
}

std::vector<HalfEdge*> pickEdge(Mesh& mesh, const Vector3& point, const PickOptions& options) {
    ++mesh.marksRevision;
    std::vector<HalfEdge*> reached;
    std::string line;
    // The two halves of an edge follow each other and give the same sum
    // (the same terms, added in the other order): it is computed once.
    const HalfEdge* previous = nullptr;
    bool previousInReach = false;
    // On a mesh cut open along seams, the two sides of a seam edge lie on
    // top of each other in 3-D: marking takes the first copy of a source
    // edge it reaches and passes over the other (a copy has the same source
    // vertices at its ends), unmarking clears every copy in reach.
    const std::vector<std::int32_t>& original = mesh.originalIndex;
    const bool oneSide = !options.deselect && original.size() == mesh.vertices.size();
    const auto source = [&original](const HalfEdge* g) {
        const std::int32_t a = original[static_cast<std::size_t>(g->origin->index)];
        const std::int32_t b = original[static_cast<std::size_t>(g->head()->index)];
        return std::pair(std::min(a, b), std::max(a, b));
    };
    const auto copyOfReached = [&](const HalfEdge* g) {
        for (const HalfEdge* r : reached)
            if (r != g->twin && source(r) == source(g)) return true;
        return false;
    };
    for (HalfEdge* h : mesh.halfEdges) {
        const bool inReach =
            previous != nullptr && h->twin == previous ? previousInReach : edgeInReach(*h, point, options.useUV);
        previous = h;
        previousInReach = inReach;
        if (!inReach) {
            continue;
        }
        if (options.boundaryOnly && h->face != nullptr && h->twin->face != nullptr) {
            continue;
        }
        if (oneSide && copyOfReached(h)) {
            continue;
        }
        line += "Select: " + std::to_string(h->origin->index);
        h->selected = !options.deselect;
        h->twin->selected = h->selected;
        reached.push_back(h);
    }
    if (!line.empty()) {
        console::outText(line);  // no line end: the next output continues this line
    }
    return reached;
}

void clearSelection(Mesh& mesh) {
    ++mesh.marksRevision;
    for (Vertex* v : mesh.vertices) v->selected = false;
    for (HalfEdge* h : mesh.halfEdges) h->selected = false;
    for (Face* f : mesh.faces) f->marked = false;
}
