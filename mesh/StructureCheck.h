#pragma once

#include <string>

class Mesh;

// The structural rules every mesh keeps, whether a reader finished it or
// stopped part-way: half-edges come in twin pairs that the set finds again,
// faces are closed loops of their own sides, indices match positions, a
// vertex's half-edge leaves it and every face corner has one. With
// `finalized` (after Mesh::finalize) also the boundary rules: a boundary
// half-edge's next continues the boundary from its head, and a vertex with a
// boundary half-edge leaving it points at one.
//
// Returns an empty string when every rule holds, otherwise the first broken
// rule with the element it was found at. Used by the tests and every fuzz
// target.
std::string brokenInvariant(const Mesh& mesh, bool finalized);
