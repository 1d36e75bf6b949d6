#pragma once

#include <iosfwd>
#include <string>

class Mesh;

// The two side files of the user's marks, both plain text.
//
// Cut-edge file: one line "a b f" per selected half-edge that bounds a face,
// in edge-set order: its start and end vertex and its face, all counted from
// 1. An interior edge selected on both halves gives two lines, a selected
// boundary edge one (its inner half).
//
// Selection file, vertex indices counted from 0:
//   "v i"    each selected vertex, in index order,
//   "c x"    right after the v line of a selected cone: its cone value,
//   "e a b"  each selected half-edge, in edge-set order, after all v lines.

void writeCutEdges(std::ostream& out, const Mesh& mesh);

// Reads "a b f" triples until one cannot be read whole (end of file, not a
// number); that last partial line is not applied. A triple with both vertex
// numbers between 1 and the vertex count selects the half-edge a -> b when
// the mesh has one and it bounds face f; only that half is set, and flags
// already set stay set. A vertex number outside that range prints
// "ID of a vertex in the edges to cut file is out of bounds." and reading
// goes on.
void readCutEdges(std::istream& in, Mesh& mesh);

void writeSelection(std::ostream& out, const Mesh& mesh);

// Reads records into the current marks (adds to them; clearing first is the
// caller's choice). Characters are read one at a time, white space skipped:
//  - 'v' reads an index and prints "in peek *<next character's code>*"
//    (-1 at the end of the file); a following 'c' gives the cone value.
//    The vertex of that index, if any, gets `selected`, and with a c record
//    `isCone` and `coneValue`.
//  - 'e' reads two indices a and b and selects every half-edge leaving
//    vertex a that ends at vertex b (only that half).
//  - anything else is skipped, that one character only.
// A v or e record whose numbers cannot be read ends the reading and changes
// nothing.
void readSelection(std::istream& in, Mesh& mesh);

// Write the file `path` whole through a temporary file beside it; false when
// it cannot be created or not all of it was written (the old file is then
// kept).
bool saveCutEdgesFile(const std::string& path, const Mesh& mesh);
bool saveSelectionFile(const std::string& path, const Mesh& mesh);

// Read the file `path`; false, with nothing changed, when it cannot be opened
// as a regular file. loadSelectionFile replaces the selection: once the file
// is open, every mark is cleared (as clearSelection does) before reading.
bool loadCutEdgesFile(const std::string& path, Mesh& mesh);
bool loadSelectionFile(const std::string& path, Mesh& mesh);
