#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/ReadResult.h"
#include "mesh/Unfilled.h"

class Mesh;

// Reads a Wavefront OBJ file ("v", "vt", "f"; "#" comments; anything else is
// warned about and ignored) into an empty mesh and, on success, finalizes it.
ReadResult readObj(const std::string& fileName, Mesh& mesh);

// The same reader over text already in memory (tests, fuzzing).
ReadResult readObjText(std::string_view text, Mesh& mesh);

// The texture coordinates of an OBJ file corner by corner, for a caller that
// keeps more than the one coordinate per vertex the mesh stores (the seams of
// a texture atlas, where a vertex has a coordinate per chart it lies in).
// The mesh is read exactly as without it.
struct ObjTextureCorners {
    // u, v of every "vt" the reader took, in file order.
    std::vector<double> texCoords;
    // The corners of each face of the mesh read, in face index order: those
    // of face f are corners[faceStart[f]] to corners[faceStart[f + 1] - 1],
    // in the mesh's order round the face (from Face::halfEdge->origin along
    // next; for a face the reader turned around that is the reverse of the
    // file's order). faceStart has one entry more than the mesh has faces.
    std::vector<std::uint32_t> faceStart;
    // Per corner, the 0-based number of the "vt" the file names for it, or
    // -1 when it names none or one with no entry read before its face (the
    // reader then leaves the vertex's coordinate as it was). Faces keep the
    // file's order, and a face holds a vertex once: a vertex's first corner
    // in file order is its corner in the first face that holds it. (Resizing
    // leaves new entries unwritten: the reader fills them on several threads.)
    UnfilledVector<std::int32_t> corners;
};

// Building the mesh on other vertices than the file's, decided from its
// corners before any face goes in (the open with seams makes the cut mesh so,
// instead of the file's mesh first).
struct ObjRegroup {
    // Called once, when every face is about to go in at once as read (none
    // turned around), with the 0-based vertex of every corner, face after
    // face, where each face's corners start, the texture number of every
    // corner (as ObjTextureCorners::corners) and per corner the corner whose
    // side runs the other way along its edge (bulkOppositeSides). To build
    // the mesh on other vertices it writes every corner's vertex in the mesh
    // to build over the one read, and returns per vertex of that mesh the
    // vertex read that it copies (the caller's storage): the first vertices
    // must be the vertices read, each copying itself; those after them copy
    // the position and the texture coordinate (as a plain read gives it) of
    // the vertex they name. Returning none, with the corners as they were:
    // the mesh is built as read.
    std::function<std::span<const std::int32_t>(std::span<int> corners, const std::vector<std::uint32_t>& faceStart,
                                                std::span<const std::int32_t> textures,
                                                std::span<const std::uint32_t> across)>
        corners;
    bool applied = false;  // set by the reader: the mesh was built on the corners as written over
};

// How the reader goes about it. Except `regroup`, none of these changes the
// result, the mesh or the console lines; tests and fuzzing compare them to
// show it.
struct ObjReadOptions {
    std::size_t chunkBytes = std::size_t{4} << 20;  // the file is read and parsed in chunks of about this size
    int workers = -1;            // threads parsing chunks ahead: -1 by the input's size and the processors, 0 none
    bool allFacesAtOnce = true;  // add the faces in bulk where they agree in orientation
    // When not null, filled with the file's texture numbers corner by corner
    // (whatever the result, for the faces the mesh holds).
    ObjTextureCorners* textureCorners = nullptr;
    // false: a mesh read to its end is left as built, not finalized and
    // without its report, for a caller that finalizes what it makes of it.
    bool finalize = true;
    // When not null, and the read succeeded with every face added at once
    // (none turned around), the 0-based vertex of every face corner, face
    // after face, each face from Face::halfEdge->origin along next: the list
    // the reader built the mesh from, kept for a caller that would otherwise
    // walk the mesh for it (the window's first frame). Empty otherwise.
    std::vector<int>* faceCorners = nullptr;
    // When not null (with textureCorners), the reader may build the mesh on
    // other vertices, as ObjRegroup says; the console lines stay those of
    // the read.
    ObjRegroup* regroup = nullptr;
};

ReadResult readObj(const std::string& fileName, Mesh& mesh, const ObjReadOptions& options);
ReadResult readObjText(std::string_view text, Mesh& mesh, const ObjReadOptions& options);
