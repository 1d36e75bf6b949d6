#pragma once

#include <iosfwd>
#include <string>

class Mesh;

// The two side inputs that File > Open adds to the open document.

// Face list (".fc"): white-space separated integers, each the 0-based index
// of a face, read until one cannot be read. Every listed face of `mesh` gets
// `textured`; indices outside the face list, and all of them when `mesh` is
// null, are skipped.
void readFaceList(std::istream& in, Mesh* mesh);

// Texture coordinates (".vt"): per vertex in order one token that is skipped,
// then u and v, which become the first two components of its texCoord (the
// third stays). A list that ends early leaves the remaining vertices as they
// were. Sets hasUV in every case.
void readTexCoordList(std::istream& in, Mesh& mesh);

// The same on the file `path`; false, with nothing changed, when it cannot be
// opened as a regular file.
bool readFaceListFile(const std::string& path, Mesh* mesh);
bool readTexCoordListFile(const std::string& path, Mesh& mesh);
