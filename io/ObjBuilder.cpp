#include "io/ObjBuilder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Unfilled.h"

ObjBuilder::ObjBuilder(Mesh& mesh, const ObjReadOptions& options)
    : mesh_(mesh),
      allFacesAtOnce_(options.allFacesAtOnce),
      textureCorners_(options.textureCorners),
      faceCorners_(options.faceCorners),
      finalize_(options.finalize),
      regroup_(options.textureCorners != nullptr ? options.regroup : nullptr) {
    if (regroup_ != nullptr) regroup_->applied = false;
    if (faceCorners_ != nullptr) faceCorners_->clear();
}

bool ObjBuilder::add(const ObjChunk& c) {
    const std::size_t texBase = texCoords_.size() / 2;
    const std::size_t faceBase = faceStart_.size();
    texCoords_.insert(texCoords_.end(), c.texCoords.begin(), c.texCoords.end());
    std::size_t warning = 0;
    std::size_t added = 0;  // vertices of this chunk added so far
    for (std::size_t f = 0; f < c.faces.size(); ++f) {
        const ObjChunk::Face& face = c.faces[f];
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
                return false;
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
    return !c.stopped;
}

ReadResult ObjBuilder::finish() {
    if (corners_.size() >= std::numeric_limits<std::uint32_t>::max()) return kReadFailed;
    faceStart_.push_back(static_cast<std::uint32_t>(corners_.size()));
    hasTexCoords_ = !texCoords_.empty();
    if (textureCorners_ != nullptr) {
        // The coordinates follow once the faces are in (releaseTexCoords).
        *textureCorners_ = {};
        textureCorners_->faceStart.push_back(0);
    }
    ReadResult r = kReadSuccess;
    {
        const progress::Phase build(kObjParsedShare, kObjBuiltShare);
        const bool atOnce = allFacesAtOnce_ && !failed_ && !shortFace_ && faceStart_.size() > 1;
        const bool bulk = atOnce && ((regroup_ != nullptr && addRegrouped()) ||
                                     mesh_.addFacesInBulk(corners_, faceStart_, [this] { texturesInBulk(); },
                                                          faceCorners_ != nullptr));
        if (!bulk && textureCornersFilled_) {
            // Handed out for faces that then did not go in at once: adding
            // them one by one lists them again.
            textureCorners_->corners.clear();
            textureCorners_->faceStart.assign(1, 0);
            textureCornersFilled_ = false;
        }
        r = bulk ? afterBulk() : faceByFace();
        if (bulk && faceCorners_ != nullptr) faceCorners_->swap(corners_);
        // The faces went in as listed: the texture numbers' face starts are
        // the list's own, handed over now that the build is done with them.
        if (bulk && textureCornersFilled_) textureCorners_->faceStart.swap(faceStart_);
    }
    releaseTexCoords();
    if (r != kReadSuccess) return r;
    mesh_.hasUV = hasTexCoords_;
    freeAll();  // before the peak of finalize
    if (!finalize_) return kReadSuccess;
    const progress::Phase check(kObjBuiltShare, 1.0);
    mesh_.finalize(false);
    return kReadSuccess;
}

void ObjBuilder::addVertex(const ObjChunk& c, std::size_t k) {
    mesh_.addVertex(Vector3(c.positions[3 * k], c.positions[3 * k + 1], c.positions[3 * k + 2]));
}

// Every face goes in as read, its corners in the order given: their texture
// numbers as the file names them. (Their face starts are those of the list,
// handed over once the faces are in.)
void ObjBuilder::fillTextureCorners() {
    if (textureCorners_ == nullptr || textureCornersFilled_) return;
    textureCorners_->corners.resize(corners_.size());
    parallelFor(faceCount(), 1 << 14, [this](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f)
            for (std::uint32_t k = faceStart_[f]; k < faceStart_[f + 1]; ++k)
                textureCorners_->corners[k] = textureCorner(k, faceTex_[f]);
    });
    textureCornersFilled_ = true;
}

// The faces go in at once on the corners the caller's regrouping gives, over
// the vertices read and copies of them; false, with nothing changed but the
// texture numbers handed out, when it keeps the corners as read or they
// cannot go in at once.
bool ObjBuilder::addRegrouped() {
    const std::size_t read = mesh_.vertices.size();
    std::unique_ptr<std::uint32_t[]> across = bulkOppositeSides(corners_, faceStart_, read);
    if (across == nullptr) return false;
    fillTextureCorners();
    // The regrouping writes the corners over in place.
    const std::span<const std::int32_t> original = regroup_->corners(
        corners_, faceStart_, textureCorners_->corners, std::span<const std::uint32_t>(across.get(), corners_.size()));
    across.reset();  // before the mesh's storage grows, which can take its place
    if (original.size() < read) return false;
    // The corners as read again, where the faces cannot go in on these.
    const auto asRead = [&] {
        parallelFor(corners_.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) corners_[k] = original[static_cast<std::size_t>(corners_[k])];
        });
    };
    // The copies take the positions of the vertices read, which the list
    // already holds (it grows before the first copy is made).
    mesh_.addVertices(original.size() - read, [&](std::size_t i, Vertex& v) {
        v.position = mesh_.vertices[static_cast<std::size_t>(original[i])]->position;
    });
    const bool bulk = mesh_.addFacesInBulk(
        corners_, faceStart_,
        [&] {
            // The coordinates of the vertices read as a plain read gives
            // them, from the corners read; the copies take them.
            texturesInBulk(original);
            parallelFor(original.size() - read, 1 << 14, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = read + b; i < read + e; ++i)
                    mesh_.vertices[i]->texCoord = mesh_.vertices[static_cast<std::size_t>(original[i])]->texCoord;
            });
        },
        faceCorners_ != nullptr);
    if (!bulk) {
        mesh_.truncateVertices(read);
        asRead();
        return false;
    }
    regroup_->applied = true;
    return true;
}

// All faces go in at once: the texture coordinates follow their corners, the
// last face naming a vertex deciding, before the edges are made; what only
// adding face by face would need goes then.
void ObjBuilder::texturesInBulk(std::span<const std::int32_t> original) {
    fillTextureCorners();
    const auto vertexRead = [&](std::uint32_t k) {
        const int v = corners_[k];
        return static_cast<std::size_t>(original.empty() ? v : original[static_cast<std::size_t>(v)]);
    };
    // Assigning corner after corner, the last corner of a vertex that names
    // a coordinate decides: per vertex that corner (+ 1, in the high half)
    // with the coordinate it names (in the low half), the largest such pair
    // taken on several threads.
    UnfilledVector<std::uint64_t> last = filledInParallel(mesh_.vertices.size(), std::uint64_t{0});
    parallelFor(faceCount(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            if (faceTex_[f] == 0) continue;
            for (std::uint32_t k = faceStart_[f]; k < faceStart_[f + 1]; ++k) {
                const std::size_t v = vertexRead(k);
                const long long t = texture(k, static_cast<long long>(v), faceTex_[f]);
                if (t >= 0) raiseTo(last[v], (std::uint64_t{k + 1} << 32) | static_cast<std::uint64_t>(t));
            }
        }
    });
    parallelFor(last.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t v = b; v < e; ++v) {
            if (last[v] == 0) continue;
            const std::size_t i = 2 * static_cast<std::size_t>(last[v] & 0xFFFFFFFFu);
            mesh_.vertices[v]->texCoord = Vector3(texCoords_[i], texCoords_[i + 1], 0.0);
        }
    });
    releaseTexCoords();
    std::vector<std::int32_t>().swap(textures_);
    std::vector<std::uint32_t>().swap(faceTex_);
    std::vector<std::uint32_t>().swap(faceVerts_);
}

// The texture coordinates read are no longer needed here: the caller who
// asked for the texture numbers gets them (moved, not copied: they can be
// tens of megabytes), anyone else lets them go.
void ObjBuilder::releaseTexCoords() {
    if (textureCorners_ != nullptr && !texCoordsReleased_) textureCorners_->texCoords = std::move(texCoords_);
    texCoordsReleased_ = true;
    std::vector<double>().swap(texCoords_);
}

// The faces went in whole: no face-by-face line can have come between the
// warnings.
ReadResult ObjBuilder::afterBulk() {
    for (const Warning& w : warnings_) console::out(w.line);
    return kReadSuccess;
}

ReadResult ObjBuilder::faceByFace() {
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

ReadResult ObjBuilder::addFace(std::size_t f) {
    const std::uint32_t first = faceStart_[f];
    const std::uint32_t end = faceStart_[f + 1];
    if (end - first < 3) {
        console::out("warning, face with fewer than three corners ignored.");
        return kReadSuccess;
    }
    cornerList_.assign(corners_.begin() + first, corners_.begin() + end);
    bool reversed = false;
    Face* face = mesh_.addFace(cornerList_);
    if (!face) {
        std::reverse(cornerList_.begin(), cornerList_.end());
        face = mesh_.addFace(cornerList_);
        if (!face) return kReadNonManifold;
        reversed = true;
        console::out("A face was reversed");
    }
    if (textureCorners_ != nullptr) {
        // The mesh's corners run the other way round a turned face.
        UnfilledVector<std::int32_t>& out = textureCorners_->corners;
        for (std::uint32_t i = 0; i < end - first; ++i)
            out.push_back(textureCorner(reversed ? end - 1 - i : first + i, faceTex_[f]));
        textureCorners_->faceStart.push_back(static_cast<std::uint32_t>(out.size()));
    }
    // Each corner keeps its texture number when the face is turned.
    if (faceTex_[f] > 0) {
        for (std::uint32_t k = first; k < end; ++k) assignTexture(k, corners_[k], faceTex_[f]);
    }
    return kReadSuccess;
}

// Corner k of a face read after `texSoFar` texture coordinates, at the
// vertex read `vertex`: its texture number, or without one its vertex
// number, names the coordinate its vertex takes. A number with no entry
// (yet) leaves the vertex as it was.
void ObjBuilder::assignTexture(std::uint32_t k, long long vertex, std::size_t texSoFar) {
    const long long t = texture(k, vertex, texSoFar);
    if (t < 0) return;
    const std::size_t i = 2 * static_cast<std::size_t>(t);
    mesh_.vertices[static_cast<std::size_t>(vertex)]->texCoord = Vector3(texCoords_[i], texCoords_[i + 1], 0.0);
}

// The 0-based coordinate that corner k names for its vertex, as above, or
// -1 when it names none with an entry.
long long ObjBuilder::texture(std::uint32_t k, long long vertex, std::size_t texSoFar) const {
    const long long t = textures_[k] != kNoTexture ? textures_[k] - 1LL : vertex;
    return t < 0 || static_cast<std::size_t>(t) >= texSoFar ? -1 : t;
}

// The 0-based texture number corner k names, when it names one with an
// entry read before its face; -1 otherwise.
std::int32_t ObjBuilder::textureCorner(std::uint32_t k, std::size_t texSoFar) const {
    if (textures_[k] == kNoTexture) return -1;
    const long long t = textures_[k] - 1LL;
    if (t < 0 || static_cast<std::size_t>(t) >= texSoFar) return -1;
    return static_cast<std::int32_t>(t);
}

void ObjBuilder::freeAll() {
    releaseTexCoords();
    std::vector<int>().swap(corners_);
    std::vector<std::int32_t>().swap(textures_);
    std::vector<std::uint32_t>().swap(faceStart_);
    std::vector<std::uint32_t>().swap(faceTex_);
    std::vector<std::uint32_t>().swap(faceVerts_);
    std::vector<Warning>().swap(warnings_);
}
