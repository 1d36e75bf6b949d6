#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/ReadResult.h"

class Mesh;

// Reads a CON file into an empty mesh: a triangle mesh given by its
// connectivity and side lengths. The header "N M" makes N vertices at the
// origin (M is not used); "f a b c la lb lc" adds the triangle a, b, c
// (1-based) with the lengths of its sides a->b, b->c, c->a; "v x y z" adds a
// vertex after the ones made so far; "t u v" marks the mesh as textured and
// keeps nothing else; "#" comments and every other statement are skipped to
// the end of their line. On success prints "Numfaces " and "Numverts " and
// finalizes the mesh keeping the file's lengths.
//
// Results: 10 read to the end; 11 a face cannot be added (one of its sides is
// already used in the same direction); 12 the file cannot be opened or read,
// a corner names no vertex, or the file is broken in a way that would leave
// values undefined (a header that is not two integers or asks for more
// vertices than the file or the memory available can hold, or for more that
// no face uses than the file's size pays for, a face without three
// distinct corners, a side length that is missing, negative or not finite),
// each of these with a console line. On 11 and 12 the mesh is left as read so
// far, not finalized; a refused header count leaves it empty.
//
// How the reader goes about it changes neither the result, the mesh nor the
// console lines; tests and fuzzing compare the ways to show it.
struct ConReadOptions {
    bool allFacesAtOnce = true;  // add the faces in bulk where no face must wait for the file's order
    std::size_t chunkBytes = std::size_t{1} << 20;  // the file is read and parsed in chunks of about this size
    int workers = -1;  // threads parsing chunks ahead: -1 by the input's size and the processors, 0 none
};

ReadResult readCon(const std::string& fileName, Mesh& mesh, const ConReadOptions& options = {});

// The same reader over text in memory (tests, fuzzing).
ReadResult readConText(std::string_view text, Mesh& mesh, const ConReadOptions& options = {});

// How many header vertices a file of `fileBytes` bytes may ask for beyond
// one per byte: room for vertices no face uses, while a tiny file cannot make
// the reader allocate gigabytes.
inline constexpr long long kConSpareVertices = 4096;

// The most header vertices that no face uses a file of `fileBytes` bytes may
// bring: as many as take 16 bytes of memory per byte of the file, and
// kConSpareVertices besides. Vertices the faces use are paid for by the face
// statements; a header asking for more unused ones is refused.
long long conUnusedVertexLimit(std::size_t fileBytes);
