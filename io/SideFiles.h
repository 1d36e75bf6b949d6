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

// Texture coordinates (".vt"), in one of two layouts:
// - tag u v: per vertex in order one token that is skipped, then u and v,
//   which become the first two components of its texCoord (the third stays);
// - u v w, one vertex per line, as Save Parameterization writes it: all
//   three components are set, and the console says "Texture coordinates
//   read as u v w per vertex.".
// The file is taken as u v w when each of its non-blank lines, up to as many
// as the mesh has vertices, holds exactly three finite numbers and the first
// number of at least one line is not a whole number. Otherwise it is read as
// tag u v, so a u v w file whose u values are all whole numbers (0 and 1,
// say) is read as tag u v, as it always was. In both layouts a list that
// ends early leaves the remaining vertices as they were. Sets hasUV in every
// case.
void readTexCoordList(std::istream& in, Mesh& mesh);

// The same on the file `path`; false, with nothing changed, when it cannot be
// opened as a regular file.
bool readFaceListFile(const std::string& path, Mesh* mesh);
bool readTexCoordListFile(const std::string& path, Mesh& mesh);
