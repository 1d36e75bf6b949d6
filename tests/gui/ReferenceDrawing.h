#pragma once

// The mesh drawing face by face in immediate mode: each face its own
// polygon, each side line and boundary edge its own begin/end pair, in list
// and set order. The arrays the drawing sends must give the same primitives
// in the same order, with the same colours, normals and coordinates; the
// tests install this in place of them and compare GL feedback or pictures.

#include <vector>

#include "viewer/MeshDrawing.h"

namespace guitest {

class ReferenceDrawing : public MeshDrawing::Passes {
public:
    void plain(const Mesh& mesh, int drawMode, bool drawUV) override;
    void textured(const Mesh& mesh, int drawMode, bool drawUV) override;
    void plot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
              bool markPlotFaces) override;
    void boundary(const Mesh& mesh, bool drawUV) override;
};

// Has `drawing` draw face by face while it lives.
class ScopedFaceByFace {
public:
    explicit ScopedFaceByFace(MeshDrawing& drawing) : drawing_(drawing), was_(drawing.replacement) {
        drawing_.replacement = &reference_;
    }
    ~ScopedFaceByFace() { drawing_.replacement = was_; }
    ScopedFaceByFace(const ScopedFaceByFace&) = delete;
    ScopedFaceByFace& operator=(const ScopedFaceByFace&) = delete;

private:
    MeshDrawing& drawing_;
    MeshDrawing::Passes* was_;
    ReferenceDrawing reference_;
};

}  // namespace guitest
