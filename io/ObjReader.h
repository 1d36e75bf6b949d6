#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/ReadResult.h"

class Mesh;

// Reads a Wavefront OBJ file ("v", "vt", "f"; "#" comments; anything else is
// warned about and ignored) into an empty mesh and, on success, finalizes it.
ReadResult readObj(const std::string& fileName, Mesh& mesh);

// The same reader over text already in memory (tests, fuzzing).
ReadResult readObjText(std::string_view text, Mesh& mesh);

// How the reader goes about it. None of these changes the result, the mesh
// or the console lines; tests and fuzzing compare them to show it.
struct ObjReadOptions {
    std::size_t chunkBytes = std::size_t{4} << 20;  // the file is read and parsed in chunks of about this size
    int workers = -1;            // threads parsing chunks ahead: -1 by the input's size and the processors, 0 none
    bool allFacesAtOnce = true;  // add the faces in bulk where they agree in orientation
};

ReadResult readObj(const std::string& fileName, Mesh& mesh, const ObjReadOptions& options);
ReadResult readObjText(std::string_view text, Mesh& mesh, const ObjReadOptions& options);
