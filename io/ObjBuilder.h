#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/ObjStatements.h"
#include "io/ReadResult.h"

class Mesh;
struct ObjTextureCorners;
struct ObjReadOptions;
struct ObjRegroup;

// The shares of an open that the progress shows for its steps, as they took
// on large meshes: the parse (with the vertices added) up to
// kObjParsedShare, adding the faces up to kObjBuiltShare, finalize the rest.
inline constexpr double kObjParsedShare = 0.34;
inline constexpr double kObjBuiltShare = 0.82;

// Builds the mesh from the parsed chunks of an OBJ file, handed over in file
// order. The vertices are added as they come; the faces are collected and
// added at the end: all at once when they agree in orientation
// (Mesh::addFacesInBulk), otherwise one by one as reading a stream would add
// them, turning faces around and stopping where that reading stops. Either
// way the mesh, the console lines and their order are those of adding face
// by face.
class ObjBuilder {
public:
    // Reads as `options` say (ObjReadOptions: adding the faces at once, the
    // texture numbers and the face corners for the caller, finalizing).
    ObjBuilder(Mesh& mesh, const ObjReadOptions& options);

    // Takes the statements of `c`; false when reading ends with this chunk:
    // a number that could not be read, or a corner number out of range,
    // which ends the read with 12 where it stands.
    bool add(const ObjChunk& c);

    // Adds the faces, prints the lines, and on success finalizes the mesh.
    ReadResult finish();

private:
    struct Warning {
        std::uint32_t facesBefore;
        std::string line;
    };

    std::size_t faceCount() const { return faceStart_.size() - 1; }
    void addVertex(const ObjChunk& c, std::size_t k);
    // `original`: per vertex of the mesh the vertex read, where the corners
    // were regrouped; empty where they are as read.
    void texturesInBulk(std::span<const std::int32_t> original = {});
    void fillTextureCorners();
    void releaseTexCoords();
    bool addRegrouped();
    ReadResult afterBulk();
    ReadResult faceByFace();
    ReadResult addFace(std::size_t f);
    void assignTexture(std::uint32_t k, long long vertex, std::size_t texSoFar);
    long long texture(std::uint32_t k, long long vertex, std::size_t texSoFar) const;
    std::int32_t textureCorner(std::uint32_t k, std::size_t texSoFar) const;
    void freeAll();

    Mesh& mesh_;
    bool allFacesAtOnce_;
    ObjTextureCorners* textureCorners_;
    std::vector<int>* faceCorners_;
    bool finalize_;
    ObjRegroup* regroup_;
    bool textureCornersFilled_ = false;
    bool texCoordsReleased_ = false;
    std::vector<double> texCoords_;         // u, v of every "vt"
    std::vector<int> corners_;              // 0-based vertices of every face, in order
    std::vector<std::int32_t> textures_;    // texture numbers as read, per corner
    std::vector<std::uint32_t> faceStart_;  // first corner of each face
    std::vector<std::uint32_t> faceTex_;    // texture coordinates read before each face
    std::vector<std::uint32_t> faceVerts_;  // vertices read before each face
    std::vector<Warning> warnings_;         // with the number of faces before them
    bool hasTexCoords_ = false;             // some "vt" was read
    bool shortFace_ = false;                // a face of fewer than three corners
    bool failed_ = false;                   // a corner out of range ended the read
    std::size_t failTex_ = 0;               // texture coordinates read before that face
    std::vector<int> cornerList_;
};
