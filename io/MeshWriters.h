#pragma once

#include <iosfwd>
#include <string>

#include "io/ReadResult.h"

class Mesh;

// The files the save commands write from the open mesh. None of them changes
// the mesh. Vertices come in list order (vertex k on the k-th data line),
// faces in list order; every line ends with '\n'.
//
// Number formats: positions with the fewest digits (at least six) that read
// back as the same double, so that a saved mesh opens as the same mesh;
// texture coordinates and angles with twelve significant digits; normals
// with six. The general format throughout: plain or exponent notation as the
// value requires, no trailing zeros.
//
// The stream writers leave failures in the stream's state. The file writers
// return kReadSuccess only when the whole file was written and is in place;
// kReadFailed when there is no mesh (nothing is created then) or the file
// could not be created or written whole. A file that was there before stays
// as it was when a write fails.

// OBJ: "v x  y  z" per vertex (two blanks), then, only when the mesh has
// texture coordinates, "vt u v" per vertex, then per face "f" and " i/i" for
// each corner from the face's first half-edge (1-based vertex numbers, which
// double as texture numbers).
//
// A mesh cut open along seams (a non-empty Mesh::originalIndex) keeps them:
// one "v" per vertex it was cut from (vertex k of the mesh is the k-th of
// them), then one "vt u v" per vertex of the mesh (u and v with the fewest
// digits that read back as the same double), and per face " o/i" for
// each corner (o: the number of the vertex it came from, i: its own). Read
// with seams, that file gives the same mesh again.
void writeObj(std::ostream& out, const Mesh& mesh);
ReadResult writeObj(const std::string& fileName, const Mesh* mesh);

// Planar parameterization: "<parameterization>", "u v, " per vertex, an
// empty line and "</parameterization>".
void writeXml(std::ostream& out, const Mesh& mesh);
ReadResult writeXml(const std::string& fileName, const Mesh* mesh);

// Spherical parameterization in the frame of writeXml: per vertex
// "theta phi, " with theta = atan2(u, v) and phi = acos(w) of its texture
// coordinate (u, v, w). The file written is fileName + ".xml".
void writeSphericalXml(std::ostream& out, const Mesh& mesh);
ReadResult writeSphericalXml(const std::string& fileName, const Mesh* mesh);

// Texture coordinates: "u v w" per vertex, no header.
void writeTexCoords(std::ostream& out, const Mesh& mesh);
ReadResult writeTexCoords(const std::string& fileName, const Mesh* mesh);

// Normals: "<normals>", then the first vertex's normal, then ", " and the
// normal and a line end for every further vertex, then "</normals>". Without
// a mesh (or without vertices) only the two tag lines. Succeeds without a
// mesh.
void writeNormals(std::ostream& out, const Mesh* mesh);
ReadResult writeNormals(const std::string& fileName, const Mesh* mesh);

// Face list: the index of every textured face, one per line, in face order.
// Without a mesh the file is created empty; succeeds without a mesh.
void writeFaceList(std::ostream& out, const Mesh* mesh);
ReadResult writeFaceList(const std::string& fileName, const Mesh* mesh);
