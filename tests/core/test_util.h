#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ConsoleCapture.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace testutil {

// A folder of the test's own under the system's temporary folder (one per
// process, named by `prefix` and the process id), removed with everything
// in it at the end; tests write the files they read through the readers'
// file path there.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, std::string_view content) const {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using Lines = std::vector<Line>;

// A text read as OBJ, with its result and console lines.
struct Loaded {
    ReadResult result;
    Lines lines;
};

inline Loaded load(std::string_view text, Mesh& m) {
    ConsoleCapture cap;
    const ReadResult r = readObjText(text, m);
    return {r, cap.lines};
}

// The checks of finalize run one after the other, as finalize's own passes
// must match, with the console lines they print.
inline Lines finalizeOneCheckAtATime(Mesh& m) {
    ConsoleCapture cap;
    m.halfEdges.compact();
    m.linkBoundaryLoops();
    m.checkManifold();
    m.checkConnected();
    m.computeNormals();
    m.checkFlippedTriangles();
    m.computeEdgeLengths();
    m.printReport();
    return cap.lines;
}

// The (origin, head) pairs of the half-edge set in iteration order.
inline std::vector<std::pair<int, int>> keyOrder(const Mesh& m) {
    std::vector<std::pair<int, int>> r;
    for (const HalfEdge* h : m.halfEdges) r.emplace_back(h->origin->index, h->head()->index);
    return r;
}

// Mesh with n vertices at arbitrary distinct positions.
inline void addVertices(Mesh& m, int n) {
    for (int i = 0; i < n; ++i) m.addVertex(Vector3(i, i * i, 1.0 - i));
}

}  // namespace testutil
