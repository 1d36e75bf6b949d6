#pragma once

#include <cstddef>
#include <iterator>

#include "mesh/Mesh.h"

// The two walks of the half-edge mesh, as ranges for range-for loops:
//
//   for (HalfEdge* h : faceSides(face))  // around a face along next, in
//                                        // corner order from face->halfEdge
//   for (HalfEdge* h : outgoing(vertex)) // around a vertex, twin then next,
//                                        // from vertex->halfEdge
//
// The walk around a vertex also ends at a half-edge without next (a boundary
// fan that the boundary linking left open, or a mesh still being built), so
// it never dereferences null and always ends.
namespace meshwalk {

enum class Step { AlongFace, AroundVertex };

template <typename H, Step step>
class Circulator {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = H*;
        using difference_type = std::ptrdiff_t;
        using pointer = H* const*;
        using reference = H*;

        iterator() = default;
        iterator(H* start, H* at) : start_(start), at_(at) {}

        H* operator*() const { return at_; }
        iterator& operator++() {
            H* n = step == Step::AlongFace ? at_->next : at_->twin->next;
            at_ = (n == start_) ? nullptr : n;
            return *this;
        }
        iterator operator++(int) {
            iterator t = *this;
            ++*this;
            return t;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        H* start_ = nullptr;
        H* at_ = nullptr;
    };

    explicit Circulator(H* start) : start_(start) {}
    iterator begin() const { return iterator(start_, start_); }
    iterator end() const { return iterator(start_, nullptr); }

private:
    H* start_;
};

}  // namespace meshwalk

// The sides of `f`, from its halfEdge along next.
inline meshwalk::Circulator<HalfEdge, meshwalk::Step::AlongFace> faceSides(Face* f) {
    return meshwalk::Circulator<HalfEdge, meshwalk::Step::AlongFace>(f->halfEdge);
}
inline meshwalk::Circulator<const HalfEdge, meshwalk::Step::AlongFace> faceSides(const Face* f) {
    return meshwalk::Circulator<const HalfEdge, meshwalk::Step::AlongFace>(f->halfEdge);
}

// The half-edges leaving `v`, from its halfEdge by twin then next; empty for
// a vertex that is no corner of any face.
inline meshwalk::Circulator<HalfEdge, meshwalk::Step::AroundVertex> outgoing(Vertex* v) {
    return meshwalk::Circulator<HalfEdge, meshwalk::Step::AroundVertex>(v->halfEdge);
}
inline meshwalk::Circulator<const HalfEdge, meshwalk::Step::AroundVertex> outgoing(const Vertex* v) {
    return meshwalk::Circulator<const HalfEdge, meshwalk::Step::AroundVertex>(v->halfEdge);
}

// Number of corners of `f`.
inline int cornerCount(const Face* f) {
    int n = 0;
    for ([[maybe_unused]] const HalfEdge* h : faceSides(f)) ++n;
    return n;
}

// Number of half-edges met turning around `v` (its valence when the vertex
// is manifold and the boundary is linked); 0 without a half-edge.
inline int valence(const Vertex* v) {
    int n = 0;
    for ([[maybe_unused]] const HalfEdge* h : outgoing(v)) ++n;
    return n;
}

// A boundary vertex: after finalize its halfEdge is a boundary half-edge.
inline bool onBoundary(const Vertex* v) { return v->halfEdge != nullptr && v->halfEdge->face == nullptr; }
