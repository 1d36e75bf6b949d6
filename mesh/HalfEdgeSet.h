#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "mesh/Unfilled.h"

struct HalfEdge;

// The set of all half-edges of a mesh, iterated in edge-key order:
// (min(i, j), max(i, j), i, j) for a half-edge from vertex i to vertex j.
//
// The two halves of an edge are always inserted and removed together, so the
// set stores one entry per edge: the packed key (min << 32 | max) and the half
// that leaves the smaller index. Its twin follows it in the iteration order.
//
// While a mesh is being built, entries live in an open-addressing hash table
// (constant-time lookup of a side). Iteration sorts the entries once by key;
// `compact()` does so in place and releases the hash table, after which
// lookups are binary searches on the sorted keys.
class HalfEdgeSet {
public:
    struct Entry {
        std::uint64_t key;
        HalfEdge* low;  // the half leaving the smaller vertex index
    };
    // Entry storage; resizing leaves new entries unwritten, for passes that
    // fill them on several threads.
    using Entries = UnfilledVector<Entry>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HalfEdge*;
        using difference_type = std::ptrdiff_t;
        using pointer = HalfEdge* const*;
        using reference = HalfEdge*;

        const_iterator() = default;
        HalfEdge* operator*() const;
        const_iterator& operator++() {
            if (second_) {
                second_ = false;
                ++entry_;
            } else {
                second_ = true;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator t = *this;
            ++*this;
            return t;
        }
        bool operator==(const const_iterator& o) const { return entry_ == o.entry_ && second_ == o.second_; }

    private:
        friend class HalfEdgeSet;
        explicit const_iterator(const Entry* e) : entry_(e) {}
        const Entry* entry_ = nullptr;
        bool second_ = false;
    };

    HalfEdgeSet() = default;
    HalfEdgeSet(const HalfEdgeSet&) = delete;
    HalfEdgeSet& operator=(const HalfEdgeSet&) = delete;

    // Number of half-edges (twice the number of edges).
    std::size_t size() const { return 2 * count_; }
    bool empty() const { return count_ == 0; }

    const_iterator begin() const;
    const_iterator end() const;

    // The entries in key order, one per edge (sorted first if need be):
    // the halves leaving the smaller vertex, for passes over the edges on
    // several threads. Valid until the set changes.
    std::span<const Entry> sortedEntries() const;

    // The half-edge from vertex i to vertex j, or null.
    HalfEdge* find(int i, int j) const;

    // Hint that the side i -> j is about to be looked up (loads its slot).
    void prefetch(int i, int j) const {
        if (!table_.empty()) __builtin_prefetch(&table_[slotOf(packKey(i, j))]);
    }

    // Inserts an edge given by its two halves (a leaves i, b leaves j).
    void insertPair(HalfEdge* a, HalfEdge* b);

    // Building a mesh side by side: one probe of the hash table finds the
    // half-edge i -> j, or else the slot where its edge goes, which
    // insertPairAt then fills without probing again.
    struct Probe {
        HalfEdge* found;
        std::size_t slot;
    };
    Probe probe(int i, int j);
    void insertPairAt(const Probe& p, HalfEdge* a, HalfEdge* b);
    // Removes the edge one of whose halves is h.
    void erasePair(const HalfEdge* h);

    // Prepares the hash table for about `edges` edges.
    void reserveEdges(std::size_t edges);

    // Sorts in place and drops the hash table (after a mesh is complete).
    void compact();

    // Takes `entries`, sorted by key with one entry per edge, as the whole
    // set, in the compact form. The set must be empty.
    void adoptSorted(Entries&& entries);

    void clear();

    static std::uint64_t packKey(int i, int j) {
        const auto lo = static_cast<std::uint32_t>(i < j ? i : j);
        const auto hi = static_cast<std::uint32_t>(i < j ? j : i);
        return (std::uint64_t{lo} << 32) | hi;
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

    void ensureIndexed() const;
    void markChanged();
    void ensureSorted() const;
    void rehash(std::size_t capacity) const;
    std::size_t slotOf(std::uint64_t key) const;
    void indexInsert(const Entry& e) const;

    std::size_t count_ = 0;
    // Hash table (capacity a power of two, empty slots have key kEmpty);
    // empty when the set is compact.
    mutable Entries table_;
    // Entries in key order; valid when sorted_ is true.
    mutable Entries sorted_entries_;
    mutable bool sorted_ = true;
};
