#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/ReadResult.h"

class Mesh;

// Reads a Wavefront OBJ file ("v", "vt", "f"; "#" comments; anything else is
// warned about and ignored) into an empty mesh and, on success, finalizes it.
ReadResult readObj(const std::string& fileName, Mesh& mesh);

// The same, reading the file `chunkBytes` bytes at a time (tests and fuzzing
// of the chunked reading; the result never depends on the chunk size).
ReadResult readObj(const std::string& fileName, Mesh& mesh, std::size_t chunkBytes);

// The same reader over text already in memory (tests, fuzzing).
ReadResult readObjText(std::string_view text, Mesh& mesh);
