#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "io/ObjReader.h"
#include "io/ReadResult.h"

class Mesh;

// What File > Open (and the shell's report and measure) does with a file,
// chosen by the ending of its name, compared case-sensitively: a mesh
// (".obj", ".con") replaces the document; a face list (".fc") or texture
// coordinates (".vt") are read onto it; any other name is no file to open.
enum class OpenKind { Mesh, FaceList, TexCoords, None };

OpenKind openKind(std::string_view name);

// Reads the mesh file `path` with the reader its ending names: readCon for
// ".con", readObj (with `options`) otherwise.
ReadResult readMeshFile(const std::string& path, Mesh& mesh, const ObjReadOptions& options = {});

// File > "Open with UV seams": an ".obj" file is opened with the seams of its
// texture atlas (readObjWithSeams), so `mesh` may be replaced by the cut
// mesh; any other mesh file as readMeshFile reads it. `options` as for
// readObjWithSeams.
ReadResult readMeshFileWithSeams(const std::string& path, std::unique_ptr<Mesh>& mesh,
                                 const ObjReadOptions& options = {});

// The text of the "Open" box after opening a file of `kind` gave `result`
// (a ".vt" file: kReadSuccess when it was read), or null when there is no
// box. "Error loading file." follows the file's name in the box.
const char* openFailureText(OpenKind kind, ReadResult result);
