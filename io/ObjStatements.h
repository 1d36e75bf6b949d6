#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "io/ChunkedRead.h"

class TextScanner;

// The statements of one chunk of an OBJ file, as parsed on a worker thread
// before the mesh is built from them (io/ObjBuilder.h).

// Texture numbers as read, within 32 bits; kNoTexture where a corner gives
// none.
inline constexpr std::int32_t kNoTexture = std::numeric_limits<std::int32_t>::min();

// The statements of one chunk, in the order they were read.
struct ObjChunk {
    std::vector<double> positions;  // x, y, z per "v"
    std::vector<double> texCoords;  // u, v per "vt"
    // Per face: where its corners start in `corners`, and how many "v" and
    // "vt" statements of this chunk came before it.
    struct Face {
        std::uint32_t firstCorner;
        std::uint32_t verticesBefore;
        std::uint32_t texCoordsBefore;
    };
    std::vector<Face> faces;
    // Per corner: the vertex number as read, and the texture number as read
    // (kNoTexture when the corner gives none), both pinned to 32 bits (a
    // number outside is out of range for every use). Repeated vertices are
    // already dropped.
    std::vector<std::int32_t> corners;
    std::vector<std::int32_t> textures;
    // Ignored statements: the text of the warning and how many faces of
    // this chunk came before it.
    struct Warning {
        std::uint32_t facesBefore;
        std::string line;
    };
    std::vector<Warning> warnings;
    bool stopped = false;  // a number could not be read: nothing after counts

    // Empty again, keeping the memory for the next chunk.
    void clear();

    std::uint32_t cornerEnd(std::size_t face) const {
        return face + 1 < faces.size() ? faces[face + 1].firstCorner : static_cast<std::uint32_t>(corners.size());
    }
};

// Reads the statements of one chunk, with the rules of a stream reading the
// whole file. One per thread: it keeps scratch memory between chunks.
class ObjChunkParser {
public:
    using Output = ObjChunk;
    void parse(std::string_view text, ObjChunk& out, const chunked::ChunkInfo& info);

private:
    void readFace(TextScanner& in, ObjChunk& out);
    void dropRepeatedCorners();

    std::vector<std::int32_t> corners_;
    std::vector<std::int32_t> textures_;
    std::vector<int> order_;
    std::vector<char> keep_;
    std::string line_;
};
