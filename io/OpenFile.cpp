/*
 * Sorts file names into kinds by their ending, hands mesh files to the matching reader, and turns
 * a reader's result into the failure text to show.
 */
#include "io/OpenFile.h"

#include "io/ConReader.h"
#include "io/SeamOpen.h"
#include "mesh/Mesh.h"

OpenKind openKind(std::string_view name) {
    if (name.ends_with(".obj") || name.ends_with(".con")) return OpenKind::Mesh;
    if (name.ends_with(".fc")) return OpenKind::FaceList;
    if (name.ends_with(".vt")) return OpenKind::TexCoords;
    return OpenKind::None;
}

ReadResult readMeshFile(const std::string& path, Mesh& mesh, const ObjReadOptions& options) {
    // A ".con" read never sees `options`, so its textureCorners and faceCorners keep whatever they
    // held before.
    return path.ends_with(".con") ? readCon(path, mesh) : readObj(path, mesh, options);
}

ReadResult readMeshFileWithSeams(const std::string& path, std::unique_ptr<Mesh>& mesh,
                                 const ObjReadOptions& options) {
    if (path.ends_with(".obj")) return readObjWithSeams(path, mesh, options);
    // The plain readers fill a mesh that exists; one passed in is not emptied here.
    if (mesh == nullptr) mesh = std::make_unique<Mesh>();
    return readMeshFile(path, *mesh, options);
}

const char* openFailureText(OpenKind kind, ReadResult result) {
    if (kind == OpenKind::TexCoords) return result == kReadSuccess ? nullptr : "Cannot load texture coordinates.";
    if (result == kReadNonManifold) return "Cannot load non-manifold mesh";
    if (result == kReadFailed) return "Error loading file.";
    // Any other result, not just success, gives no box.
    return nullptr;
}
