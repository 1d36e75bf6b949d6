#pragma once

// The meshes that property tests run over: small closed and bounded ones
// written out here, and the real fixtures beside the project. Shared by the
// core and the window tests.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace testmeshes {

struct TestMesh {
    std::string name;
    std::string objText;  // the mesh as OBJ text, or empty for a fixture file
    std::string path;     // the fixture file, or empty
    bool closed;          // no boundary
    bool hasUV;
};

// Tetrahedron, faces counter-clockwise seen from outside.
inline constexpr const char* kTetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n";

// Octahedron with texture coordinates (a closed mesh with UV).
inline constexpr const char* kOctahedron =
    "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
    "vt 1 0.5\nvt 0 0.5\nvt 0.5 1\nvt 0.5 0\nvt 0.5 0.5\nvt 0.2 0.2\n"
    "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";

// A 3 x 3 vertex grid in the plane z = 0 with its own positions as texture
// coordinates: a disc of eight triangles.
inline constexpr const char* kGrid =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
    "vt 0 0\nvt 1 0\nvt 2 0\nvt 0 1\nvt 1 1\nvt 2 1\nvt 0 2\nvt 1 2\nvt 2 2\n"
    "f 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\nf 4 5 8\nf 4 8 7\nf 5 6 9\nf 5 9 8\n";

// A square ring of eight quadrilaterals around a square hole: two boundary
// loops.
inline constexpr const char* kAnnulus =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 0 1 0\nv 3 1 0\nv 0 2 0\nv 3 2 0\n"
    "v 0 3 0\nv 1 3 0\nv 2 3 0\nv 3 3 0\nv 1 1 0\nv 2 1 0\nv 1 2 0\nv 2 2 0\n"
    "f 1 2 13 5\nf 2 3 14 13\nf 3 4 6 14\nf 6 8 16 14\nf 8 12 11 16\nf 16 11 10 15\n"
    "f 10 9 7 15\nf 7 5 13 15\n";

// The unit cube, two triangles a side, faces counter-clockwise seen from
// outside: eight corners, all of them alike.
//
//        8-------7
//       /|      /|      1 (0,0,0)  2 (1,0,0)  3 (1,1,0)  4 (0,1,0)
//      5-------6 |      5 (0,0,1)  6 (1,0,1)  7 (1,1,1)  8 (0,1,1)
//      | 4-----|-3
//      |/      |/
//      1-------2
inline constexpr const char* kCube =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
    "f 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";

// A coarse torus: four vertices around the large circle times three around
// the tube (radii 2 and 1), each of the twelve quadrilaterals split in two;
// vertex 3 i + j + 1 is the j-th around the tube at the i-th step along it.
// 12 vertices, 36 edges, 24 faces: Euler characteristic 0.
inline constexpr const char* kTorus =
    "v 3 0 0\nv 1.5 0 0.866025\nv 1.5 0 -0.866025\nv 0 3 0\nv 0 1.5 0.866025\nv 0 1.5 -0.866025\n"
    "v -3 0 0\nv -1.5 0 0.866025\nv -1.5 0 -0.866025\nv 0 -3 0\nv 0 -1.5 0.866025\nv 0 -1.5 -0.866025\n"
    "f 1 4 5\nf 1 5 2\nf 2 5 6\nf 2 6 3\nf 3 6 4\nf 3 4 1\nf 4 7 8\nf 4 8 5\nf 5 8 9\nf 5 9 6\nf 6 9 7\nf 6 7 4\n"
    "f 7 10 11\nf 7 11 8\nf 8 11 12\nf 8 12 9\nf 9 12 10\nf 9 10 7\nf 10 1 2\nf 10 2 11\nf 11 2 3\nf 11 3 12\n"
    "f 12 3 1\nf 12 1 10\n";

// A unit square of two triangles, the second on a chart of its own: the
// diagonal 1-3 is a seam (the faces name different "vt" at both its ends),
// so opened with seams the square has six vertices, the copies 4 (of 0) and
// 5 (of 2) laid out at (2, 0) and (3, 1).
inline constexpr const char* kSeamSquare =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 2 1\nvt 2 0\nvt 3 1\n"
    "f 1/1 2/2 3/3\nf 1/5 3/6 4/4\n";

inline std::string fixturePath(const std::string& file) {
    return std::string(VEDU_FIXTURES_DIR) + "/real/" + file;
}

// Every test mesh; `withFixtures` adds the real meshes (a few thousand to
// fifty thousand faces each).
inline std::vector<TestMesh> all(bool withFixtures = true) {
    std::vector<TestMesh> list = {
        {"tetrahedron", kTetrahedron, "", true, false},
        {"octahedron", kOctahedron, "", true, true},
        {"grid", kGrid, "", false, true},
        {"annulus", kAnnulus, "", false, false},
    };
    if (withFixtures) {
        const struct {
            const char* file;
            bool closed;
            bool hasUV;
        } real[] = {
            {"spot_triangulated.obj", true, true}, {"blub.obj", true, true},      {"drop_tri.obj", true, true},
            {"boat.obj", true, true},              {"pizza.obj", false, true},    {"blub_open.obj", false, true},
            {"torus.obj", true, false},            {"mountain.obj", false, false},
        };
        for (const auto& r : real) {
            std::string name(r.file);
            name = name.substr(0, name.size() - 4);
            list.push_back({name, "", fixturePath(r.file), r.closed, r.hasUV});
        }
    }
    return list;
}

// Reads the mesh with the console dropped; null when it does not load.
inline std::unique_ptr<Mesh> load(const TestMesh& t) {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto mesh = std::make_unique<Mesh>();
    const ReadResult r = t.path.empty() ? readObjText(t.objText, *mesh) : readObj(t.path, *mesh);
    if (r != kReadSuccess) return nullptr;
    return mesh;
}

}  // namespace testmeshes
