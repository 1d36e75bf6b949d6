#pragma once

// Opening an OBJ file with the seams of its texture atlas.
//
// A plain open keeps one texture coordinate per vertex (the last face that
// names the vertex decides). Opened with seams, every face corner keeps the
// "vt" its face names: the mesh is read exactly as a plain open reads it
// (the same warnings, face reversals and result codes), then cut open along
// its seam edges, so that each side of a seam gets vertices of its own.
//
// A seam edge is an interior edge whose two faces name different "vt"
// numbers at either of its ends; a corner that names no "vt" (or a number
// with no entry read before its face) names none, which differs from every
// number. Each vertex on a seam becomes one vertex per wedge (the fan of its
// corners between two seam edges or the boundary), the wedge holding the
// vertex's first corner in file order keeping its index, the others appended
// after all the file's vertices (cut::cutAlongSides). Where every face goes
// in at once (none turned around), the reader works the wedges out on the
// corners as read and builds the cut mesh directly (cut::cutCorners),
// without making the file's mesh first; the mesh is the same. Every wedge takes the
// coordinate its corners name; a wedge whose corners name none keeps the
// vertex's coordinate as the plain open gives it. Vertex normals stay those
// of the uncut surface, so that shading does not show the seams.
//
// On the console, before the report of the cut mesh: "Split N vertices along
// M seam edges." (N: the file's vertices that got more than one copy, M: the
// seam edges). A file without seam edges opens exactly as a plain open, line
// for line, with no such line. The cut mesh's Mesh::originalIndex maps each
// vertex to the file's vertex it came from.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "io/ObjReader.h"
#include "io/ReadResult.h"

class Mesh;

struct SeamSplit {
    std::size_t splitVertices = 0;  // the file's vertices that got more than one copy
    std::size_t seamEdges = 0;
    // The reader built the cut mesh itself, from the corners as read (every
    // face went in at once); otherwise the file's mesh was read and then
    // cut. The mesh is the same either way.
    bool builtAtOnce = false;
};

// Reads `fileName` into `mesh` (replaced by a new mesh when the file has
// seams). The result is that of the plain read; on a failure `mesh` holds
// what the reader built, as after a plain read. `options.textureCorners`
// and `options.finalize` are the function's own and are ignored;
// `options.faceCorners` gets the corners of the mesh `mesh` holds afterwards
// where the reader built that mesh at once (the cut mesh's own where it
// built it directly), and is empty otherwise.
ReadResult readObjWithSeams(const std::string& fileName, std::unique_ptr<Mesh>& mesh,
                            const ObjReadOptions& options = {}, SeamSplit* split = nullptr);

// The same over text already in memory.
ReadResult readObjTextWithSeams(std::string_view text, std::unique_ptr<Mesh>& mesh,
                                const ObjReadOptions& options = {}, SeamSplit* split = nullptr);
