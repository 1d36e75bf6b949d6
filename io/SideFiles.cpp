#include "io/SideFiles.h"

#include <istream>
#include <string>

#include "io/InputFile.h"
#include "mesh/Mesh.h"

void readFaceList(std::istream& in, Mesh* mesh) {
    int index = 0;
    while (in >> index) {
        if (mesh != nullptr && index >= 0 && index < mesh->faceCount()) {
            mesh->faces[static_cast<std::size_t>(index)]->textured = true;
        }
    }
}

void readTexCoordList(std::istream& in, Mesh& mesh) {
    std::string tag;
    for (Vertex* vertex : mesh.vertices) {
        double u = 0.0;
        double v = 0.0;
        if (!(in >> tag >> u >> v)) {
            break;
        }
        vertex->texCoord.x = u;
        vertex->texCoord.y = v;
    }
    mesh.hasUV = true;
}

bool readFaceListFile(const std::string& path, Mesh* mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    readFaceList(file.stream(), mesh);
    return true;
}

bool readTexCoordListFile(const std::string& path, Mesh& mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    readTexCoordList(file.stream(), mesh);
    return true;
}
