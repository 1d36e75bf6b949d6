#include "io/SeamOpen.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cut/Cut.h"
#include "io/ObjBuilder.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Normals.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"
#include "mesh/Unfilled.h"

namespace {

// The corner of face side `h` (which has a face), in the corner numbering
// face by face from each face's halfEdge along next.
std::uint32_t cornerOf(const HalfEdge* h, std::span<const std::uint32_t> faceStart) {
    const Face* f = h->face;
    std::uint32_t s = faceStart[static_cast<std::size_t>(f->index)];
    for (const HalfEdge* g = f->halfEdge; g != h; g = g->next) ++s;
    return s;
}

// The seam sides of faces still given as corner lists: per corner whether
// its side lies on a seam edge (both sides of one), from the texture number
// of every corner and the corner across each side. `edges` gets the number
// of seam edges.
UnfilledVector<std::uint8_t> seamSides(const std::vector<std::uint32_t>& faceStart, std::span<const std::int32_t> vt,
                                       std::span<const std::uint32_t> across, std::size_t& edges) {
    constexpr std::uint32_t kNone = PreparedEdge::kNoCorner;
    const std::size_t nf = faceStart.size() - 1;
    // First the far end of each side: its next corner against the corner
    // across it, which lies at the same vertex.
    UnfilledVector<std::uint8_t> side(vt.size());  // every entry written below
    parallelFor(nf, 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            for (std::uint32_t s = faceStart[f]; s < faceStart[f + 1]; ++s) {
                const std::uint32_t t = across[s];
                const std::uint32_t n = s + 1 < faceStart[f + 1] ? s + 1 : faceStart[f];
                side[s] = t != kNone && vt[n] != vt[t] ? 1 : 0;
            }
        }
    });
    // A side is on a seam when either end differs, the near one being the
    // far one of the side across.
    UnfilledVector<std::uint8_t> cut(vt.size());  // every entry written below
    std::atomic<std::size_t> sides{0};
    parallelFor(vt.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        std::size_t here = 0;
        for (std::size_t s = b; s < e; ++s) {
            const std::uint32_t t = across[s];
            const bool seam = t != kNone && (side[s] != 0 || side[t] != 0);
            cut[s] = seam ? 1 : 0;
            here += seam ? 1 : 0;
        }
        sides += here;
    });
    edges = sides / 2;
    return cut;
}

struct Seams {
    UnfilledVector<std::uint8_t> sideCut;  // per corner: its side lies on a seam edge
    std::vector<std::uint8_t> onSeam;      // per vertex: an end of a seam edge
    std::size_t edges = 0;
};

// The seam edges of `mesh` (read, not yet finalized) from the texture number
// of every corner, by the rule seamSides applies to corner lists: the corner
// across each side is looked up through its twin, and both ends of every
// seam side are marked.
Seams findSeams(const Mesh& mesh, const ObjTextureCorners& texture) {
    const std::span<const std::uint32_t> start = texture.faceStart;
    const std::size_t corners = texture.corners.size();
    auto across = unfilled<std::uint32_t>(corners);  // every entry written below
    parallelFor(mesh.faces.size(), 1 << 13, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            std::uint32_t s = start[f];
            for (const HalfEdge* h : faceSides(mesh.faces[f])) {
                const HalfEdge* t = h->twin;
                across[s++] = t->face != nullptr ? cornerOf(t, start) : PreparedEdge::kNoCorner;
            }
        }
    });
    Seams seams;
    seams.sideCut = seamSides(texture.faceStart, texture.corners, std::span<const std::uint32_t>(across.get(), corners),
                              seams.edges);
    seams.onSeam.assign(mesh.vertices.size(), 0);
    parallelFor(mesh.faces.size(), 1 << 13, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            std::uint32_t s = start[f];
            for (const HalfEdge* h : faceSides(mesh.faces[f])) {
                if (seams.sideCut[s++] != 0) {
                    std::atomic_ref<std::uint8_t>(seams.onSeam[static_cast<std::size_t>(h->origin->index)])
                        .store(1, std::memory_order_relaxed);
                }
            }
        }
    });
    return seams;
}

// Every vertex of the cut mesh made from a vertex on a seam takes the normal
// of the uncut surface at that vertex: the face normals (as the validation
// computes them, larger faces weighing more) of all the faces of all its
// wedges added up, then normalised. (The cut mesh's own finalize gives each
// wedge the normal of its own faces only, which would show the seams in
// smooth shading.) finalize has left every vertex the sum over its own faces
// (FinalizeKnown::vertexNormalSums): the sums of a file vertex's wedges are
// added in index order, and a vertex that was not split has its own sum
// normalised, as finalize would have. `fileVertices`: the vertices before
// the cut; the extra wedges follow them, grouped by the vertex they come
// from.
void smoothAcrossSeams(Mesh& cutMesh, std::span<const std::int32_t> original, std::size_t fileVertices) {
    const std::size_t n = cutMesh.vertices.size();
    // The extra wedges of each file vertex.
    std::vector<std::uint32_t> extraBegin(fileVertices, 0), extraEnd(fileVertices, 0);
    for (std::size_t i = fileVertices; i < n; ++i) {
        const auto o = static_cast<std::size_t>(original[i]);
        if (extraEnd[o] == 0) extraBegin[o] = static_cast<std::uint32_t>(i);
        extraEnd[o] = static_cast<std::uint32_t>(i + 1);
    }
    parallelFor(fileVertices, 1 << 13, [&](std::size_t b, std::size_t e) {
        for (std::size_t o = b; o < e; ++o) {
            Vector3 sum = cutMesh.vertices[o]->normal;
            for (std::uint32_t i = extraBegin[o]; i < extraEnd[o]; ++i) sum += cutMesh.vertices[i]->normal;
            normals::normalize(sum);
            cutMesh.vertices[o]->normal = sum;
            for (std::uint32_t i = extraBegin[o]; i < extraEnd[o]; ++i) cutMesh.vertices[i]->normal = sum;
        }
    });
}

// Each vertex on a seam has a single wedge, all of whose corners name the
// same texture number (they meet across edges that are no seams): any of
// its corners gives the wedge's coordinate, `cornerOfWedge(i)` one of those
// of vertex i. A wedge whose corners name none keeps the coordinate it has.
template <typename CornerOfWedge>
void wedgeCoordinates(Mesh& cutMesh, std::span<const std::int32_t> original, const std::vector<std::uint8_t>& onSeam,
                      const ObjTextureCorners& texture, CornerOfWedge&& cornerOfWedge) {
    parallelFor(cutMesh.vertices.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            Vertex* v = cutMesh.vertices[i];
            if (!onSeam[static_cast<std::size_t>(original[i])] || v->halfEdge == nullptr) continue;
            const std::int32_t t = texture.corners[cornerOfWedge(i)];
            if (t < 0) continue;  // names none: the vertex's coordinate as read
            const auto k = 2 * static_cast<std::size_t>(t);
            v->texCoord = Vector3(texture.texCoords[k], texture.texCoords[k + 1], 0.0);
        }
    });
}

void printSplit(std::size_t splitVertices, std::size_t seamEdges) {
    console::out("Split " + std::to_string(splitVertices) + " vertices along " + std::to_string(seamEdges) +
                 " seam edges.");
}

ReadResult openWithSeams(const std::function<ReadResult(Mesh&, const ObjReadOptions&)>& read,
                         std::uint64_t size, std::unique_ptr<Mesh>& mesh, const ObjReadOptions& options,
                         SeamSplit* split) {
    if (split != nullptr) *split = {};
    if (mesh == nullptr) mesh = std::make_unique<Mesh>();
    ObjTextureCorners texture;
    ObjReadOptions readOptions = options;
    readOptions.textureCorners = &texture;
    readOptions.finalize = false;
    // Where every face goes in at once, the reader builds the cut mesh
    // itself: the wedges are worked out on the corners as read, before any
    // face goes in, and the faces built on them.
    ObjRegroup regroup;
    readOptions.regroup = &regroup;
    bool looked = false;
    std::size_t seamEdges = 0;
    std::vector<std::int32_t> original;
    std::vector<std::uint8_t> touched;
    std::unique_ptr<std::uint32_t[]> wedgeCorner;
    std::size_t splitVertices = 0;
    regroup.corners = [&](std::span<int> corners, const std::vector<std::uint32_t>& faceStart,
                          std::span<const std::int32_t> vt,
                          std::span<const std::uint32_t> across) -> std::span<const std::int32_t> {
        looked = true;
        const UnfilledVector<std::uint8_t> sideCut = seamSides(faceStart, vt, across, seamEdges);
        if (seamEdges == 0) return {};
        cut::CornerCut found = cut::cutCorners(corners, faceStart, across, sideCut, mesh->vertices.size());
        original = std::move(found.original);
        touched = std::move(found.touched);
        wedgeCorner = std::move(found.wedgeCorner);
        splitVertices = found.splitVertices;
        return original;
    };
    // One progress from the first byte read to the end of the cut, in the
    // shares a plain open shows: the cut where the plain open checks.
    const progress::Work work(size);
    const ReadResult r = read(*mesh, readOptions);
    if (r != kReadSuccess) return r;
    const progress::Phase check(kObjBuiltShare, 1.0);
    if (regroup.applied) {
        printSplit(splitVertices, seamEdges);
        wedgeCoordinates(*mesh, original, touched, texture, [&](std::size_t i) { return wedgeCorner[i]; });
        FinalizeKnown known;
        known.vertexNormalSums = true;
        mesh->finalize(false, known);
        smoothAcrossSeams(*mesh, original, touched.size());
        if (split != nullptr) *split = {splitVertices, seamEdges, true};
        if (splitVertices > 0) mesh->originalIndex = std::move(original);
        return r;
    }
    if (looked && seamEdges == 0) {
        mesh->finalize(false);
        return r;
    }

    const bool numbered = texture.faceStart.size() == mesh->faces.size() + 1 &&
                          texture.corners.size() == texture.faceStart.back();
    Seams seams = numbered ? findSeams(*mesh, texture) : Seams{};
    if (seams.edges == 0) {
        mesh->finalize(false);
        return r;
    }

    // Faces keep the file's order, so a vertex's first corner in face order
    // is its first in file order: the cut's own order is the one wanted.
    cut::Options cutOptions;
    cutOptions.lengths = cut::Options::Lengths::FromPositions;
    cutOptions.vertexNormalSums = true;
    const std::size_t fileVertices = mesh->vertices.size();
    cutOptions.beforeFinalize = [&](Mesh& cutMesh, std::span<const std::int32_t> from) {
        // The extra wedges come after the file's vertices, grouped by the
        // vertex they were split from.
        std::size_t splitCount = 0;
        for (std::size_t i = fileVertices; i < from.size(); ++i)
            if (i == fileVertices || from[i] != from[i - 1]) ++splitCount;
        printSplit(splitCount, seams.edges);
        const std::span<const std::uint32_t> start = texture.faceStart;
        wedgeCoordinates(cutMesh, from, seams.onSeam, texture, [&](std::size_t i) {
            const HalfEdge* h = cutMesh.vertices[i]->halfEdge;
            if (h->face == nullptr) h = h->twin->next;  // the face side leaving the vertex after the boundary
            return cornerOf(h, start);
        });
    };
    // The corners the reader built the file's mesh from are not the cut mesh's.
    if (options.faceCorners != nullptr) options.faceCorners->clear();
    cut::CutMesh cutMesh = cut::cutAlongSides(*mesh, seams.sideCut, cutOptions);
    smoothAcrossSeams(*cutMesh.mesh, cutMesh.original, fileVertices);
    if (cutMesh.splitVertices > 0) cutMesh.mesh->originalIndex = std::move(cutMesh.original);
    if (split != nullptr) *split = {cutMesh.splitVertices, seams.edges};
    mesh = std::move(cutMesh.mesh);
    return r;
}

}  // namespace

ReadResult readObjWithSeams(const std::string& fileName, std::unique_ptr<Mesh>& mesh, const ObjReadOptions& options,
                            SeamSplit* split) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    return openWithSeams([&](Mesh& m, const ObjReadOptions& o) { return readObj(fileName, m, o); },
                         error ? 0 : static_cast<std::uint64_t>(size), mesh, options, split);
}

ReadResult readObjTextWithSeams(std::string_view text, std::unique_ptr<Mesh>& mesh, const ObjReadOptions& options,
                                SeamSplit* split) {
    return openWithSeams([&](Mesh& m, const ObjReadOptions& o) { return readObjText(text, m, o); }, text.size(),
                         mesh, options, split);
}
