#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/Mesh.h"

// Shortest edge paths over a mesh: Dijkstra's search, each step along a
// half-edge costing that half-edge's `length`.
//
// Among several equally short paths, the one found is the one the following
// search gives: a lazy Dijkstra (no decrease-key; every neighbour that is not
// yet taken is queued again, stale entries are skipped when they come out)
// over the half-edges around each vertex in turning order (from its stored
// half-edge, twin then next), with the binary heap below, stopping as soon as
// the end vertex comes out of the queue. Nothing else decides between equal
// paths.

// An entry of the search's queue: a vertex reached at `distance` from the
// start, by the half-edge from vertex `fromIndex` (-1 for the start itself;
// a mesh has at most one half-edge from one vertex to another).
struct PathCandidate {
    double distance;
    std::int32_t vertexIndex;
    std::int32_t fromIndex;
};

// A binary heap in an array (root at 0, children of i at 2i+1 and 2i+2),
// smallest distance on top.
//  - push: append, then move up while the parent's distance is strictly
//    greater.
//  - pop: take the root; move the last entry out and let the hole at the
//    root sink: while it has two children the right child moves up, unless
//    its distance is strictly greater than the left child's, then the left
//    one does; a lone left child moves up too. The last entry then goes into
//    the hole and moves up as in push.
// The storage is kept between uses (clear() keeps the capacity).
class PathHeap {
public:
    void push(const PathCandidate& c) {
        a_.push_back(c);
        moveUp(a_.size() - 1, c);
    }
    PathCandidate pop();  // the heap must not be empty
    bool empty() const { return a_.empty(); }
    std::size_t size() const { return a_.size(); }
    void clear() { a_.clear(); }
    std::size_t capacity() const { return a_.capacity(); }
    void release() { a_ = {}; }

private:
    void moveUp(std::size_t hole, const PathCandidate& c) {
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(a_[parent].distance > c.distance)) {
                break;
            }
            a_[hole] = a_[parent];
            hole = parent;
        }
        a_[hole] = c;
    }
    std::vector<PathCandidate> a_;
};

// Working memory of the search, kept from one search to the next so that
// repeated searches on one mesh allocate nothing. Besides the per-vertex
// arrays of a search it holds the mesh's adjacency in turning order (head
// vertex and length of every half-edge around every vertex, in flat arrays),
// read on the first search on a mesh: walking the half-edge records
// themselves costs a chain of dependent memory loads per vertex, three times
// the whole search on a large mesh. The adjacency is taken to belong to the
// document the caller names by a number of its own (a generation number that
// changes whenever the document is replaced), as long as the counts agree:
// another number, or other counts, read it again. release() lets it go.
struct PathScratch {
    // The document whose adjacency is held, as the caller numbers them;
    // meaningful only while `held`.
    std::uint64_t document = 0;
    bool held = false;
    std::size_t vertexCount = 0;
    std::size_t halfEdgeCount = 0;
    std::vector<std::uint32_t> firstOut;  // by vertex index: where its half-edges start, then the end
    std::vector<std::int32_t> outHead;    // head vertex of each half-edge around each vertex
    std::vector<double> outLength;        // and its length

    // By vertex index, for one search.
    std::vector<std::uint8_t> settled;
    std::vector<std::int32_t> reachedFrom;  // the vertex it was first taken from; -1 none
    PathHeap queue;

    std::size_t bytes() const;
    void release();
};

// The half-edges of a shortest path from `from` to `to`, one per path edge,
// each pointing away from `from`, listed from the `to` end back to `from`.
// Empty when `to` cannot be reached, when both are the same vertex, or when
// either is not a vertex of `mesh`. The search stops as soon as `to` comes
// out of the queue. The scratch's adjacency is used when it was read for
// `document` (see PathScratch), else it is read from `mesh` first.
std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to, PathScratch& scratch,
                                    std::uint64_t document);
// The same with a scratch kept for one mesh only (document number 0).
std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to, PathScratch& scratch);
std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to);
