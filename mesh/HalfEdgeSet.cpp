#include "mesh/HalfEdgeSet.h"

#include <algorithm>
#include <array>
#include <bit>

#include "mesh/Mesh.h"

HalfEdge* HalfEdgeSet::const_iterator::operator*() const { return second_ ? entry_->low->twin : entry_->low; }

namespace {

std::uint64_t keyOf(const HalfEdge* h) {
    return HalfEdgeSet::packKey(h->origin->index, h->twin->origin->index);
}

// Sorts entries by key with a least-significant-digit radix sort over the
// 16-bit digits in which the keys differ. `tmp` must hold as many entries as
// `data`; the result ends up in `data`.
void radixSort(HalfEdgeSet::Entries& data, HalfEdgeSet::Entries& tmp) {
    const std::size_t n = data.size();
    if (n < 2) return;
    std::uint64_t orAll = 0, andAll = ~std::uint64_t{0};
    for (const auto& e : data) {
        orAll |= e.key;
        andAll &= e.key;
    }
    const std::uint64_t varying = orAll ^ andAll;
    std::array<std::size_t, 65536> count{};
    for (unsigned shift = 0; shift < 64; shift += 16) {
        if (((varying >> shift) & 0xFFFF) == 0) continue;
        count.fill(0);
        for (const auto& e : data) ++count[(e.key >> shift) & 0xFFFF];
        std::size_t sum = 0;
        for (auto& c : count) {
            const std::size_t t = c;
            c = sum;
            sum += t;
        }
        for (const auto& e : data) tmp[count[(e.key >> shift) & 0xFFFF]++] = e;
        data.swap(tmp);
    }
}

}  // namespace

std::size_t HalfEdgeSet::slotOf(std::uint64_t key) const {
    // Edges of neighbouring faces have nearby vertex indices. Keys whose two
    // ends agree in all but the low four bits share a block of 256 slots, each
    // with its own slot in it, so building a mesh face by face touches few
    // cache lines; the blocks themselves are spread by a strong mix, so fans
    // and strips of any size do not pile up in one place.
    const std::uint64_t lo = key >> 32, hi = key & 0xFFFFFFFFu;
    std::uint64_t cell = ((lo >> 4) << 32) ^ (hi >> 4);
    cell ^= cell >> 33;
    cell *= 0xFF51AFD7ED558CCDull;
    cell ^= cell >> 33;
    cell *= 0xC4CEB9FE1A85EC53ull;
    cell ^= cell >> 33;
    return static_cast<std::size_t>((cell << 8) | ((lo & 15) << 4) | (hi & 15)) & (table_.size() - 1);
}

void HalfEdgeSet::indexInsert(const Entry& e) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t s = slotOf(e.key);
    while (table_[s].key != kEmpty) s = (s + 1) & mask;
    table_[s] = e;
}

void HalfEdgeSet::rehash(std::size_t capacity) const {
    capacity = std::max<std::size_t>(std::bit_ceil(capacity), 16);
    Entries old;
    old.swap(table_);
    table_.assign(capacity, Entry{kEmpty, nullptr});
    for (const Entry& e : old)
        if (e.key != kEmpty) indexInsert(e);
}

void HalfEdgeSet::reserveEdges(std::size_t edges) {
    ensureIndexed();
    // Keep the load below 3/4.
    const std::size_t wanted = edges + edges / 3 + 1;
    if (wanted > table_.size()) rehash(wanted);
}

void HalfEdgeSet::ensureIndexed() const {
    if (!table_.empty()) return;
    // Coming back from the compact form: rebuild the hash table from the
    // sorted entries, which stay valid until the next change.
    rehash((count_ + count_ / 3 + 1));
    for (const Entry& e : sorted_entries_) indexInsert(e);
}

void HalfEdgeSet::ensureSorted() const {
    if (sorted_) return;
    Entries entries;
    entries.reserve(count_);
    for (const Entry& e : table_)
        if (e.key != kEmpty) entries.push_back(e);
    Entries tmp(entries.size());
    radixSort(entries, tmp);
    sorted_entries_.swap(entries);
    sorted_ = true;
}

void HalfEdgeSet::adoptSorted(Entries&& entries) {
    clear();
    count_ = entries.size();
    sorted_entries_ = std::move(entries);
    sorted_ = true;
}

void HalfEdgeSet::compact() {
    if (table_.empty()) {
        ensureSorted();
        return;
    }
    if (sorted_) {
        Entries().swap(table_);
        return;
    }
    // Sort inside the table's own memory (plus one scratch buffer of the
    // exact size), then release the table: the peak stays near one table.
    Entries data;
    data.swap(table_);
    std::erase_if(data, [](const Entry& e) { return e.key == kEmpty; });
    {
        Entries tmp(data.size());
        radixSort(data, tmp);
    }
    data.shrink_to_fit();
    sorted_entries_.swap(data);
    sorted_ = true;
}

HalfEdgeSet::const_iterator HalfEdgeSet::begin() const {
    ensureSorted();
    return const_iterator(sorted_entries_.data());
}

std::span<const HalfEdgeSet::Entry> HalfEdgeSet::sortedEntries() const {
    ensureSorted();
    return sorted_entries_;
}

HalfEdgeSet::const_iterator HalfEdgeSet::end() const {
    ensureSorted();
    return const_iterator(sorted_entries_.data() + sorted_entries_.size());
}

HalfEdge* HalfEdgeSet::find(int i, int j) const {
    if (i < 0 || j < 0 || i == j) return nullptr;
    const std::uint64_t key = packKey(i, j);
    const Entry* hit = nullptr;
    if (!table_.empty()) {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t s = slotOf(key); table_[s].key != kEmpty; s = (s + 1) & mask) {
            if (table_[s].key == key) {
                hit = &table_[s];
                break;
            }
        }
    } else {
        auto it = std::lower_bound(sorted_entries_.begin(), sorted_entries_.end(), key,
                                   [](const Entry& e, std::uint64_t k) { return e.key < k; });
        if (it != sorted_entries_.end() && it->key == key) hit = &*it;
    }
    if (!hit) return nullptr;
    return i < j ? hit->low : hit->low->twin;
}

void HalfEdgeSet::insertPair(HalfEdge* a, HalfEdge* b) {
    ensureIndexed();
    const int i = a->origin->index;
    const int j = b->origin->index;
    if (4 * (count_ + 1) > 3 * table_.size()) rehash(2 * table_.size());
    indexInsert(Entry{packKey(i, j), i < j ? a : b});
    ++count_;
    markChanged();
}

void HalfEdgeSet::markChanged() {
    // The sorted entries no longer match the table; they are rebuilt on the
    // next iteration.
    if (sorted_) {
        sorted_ = false;
        Entries().swap(sorted_entries_);
    }
}

HalfEdgeSet::Probe HalfEdgeSet::probe(int i, int j) {
    ensureIndexed();
    const std::uint64_t key = packKey(i, j);
    const std::size_t mask = table_.size() - 1;
    std::size_t s = slotOf(key);
    for (; table_[s].key != kEmpty; s = (s + 1) & mask) {
        if (table_[s].key == key) return {i < j ? table_[s].low : table_[s].low->twin, s};
    }
    return {nullptr, s};
}

void HalfEdgeSet::insertPairAt(const Probe& p, HalfEdge* a, HalfEdge* b) {
    if (4 * (count_ + 1) > 3 * table_.size()) {
        insertPair(a, b);  // the table grows: the probed slot is no longer valid
        return;
    }
    const int i = a->origin->index;
    const int j = b->origin->index;
    table_[p.slot] = Entry{packKey(i, j), i < j ? a : b};
    ++count_;
    markChanged();
}

void HalfEdgeSet::erasePair(const HalfEdge* h) {
    ensureIndexed();
    const std::uint64_t key = keyOf(h);
    const std::size_t mask = table_.size() - 1;
    std::size_t s = slotOf(key);
    while (table_[s].key != key) {
        if (table_[s].key == kEmpty) return;  // not in the set
        s = (s + 1) & mask;
    }
    // Backward-shift deletion keeps linear probing chains intact.
    std::size_t hole = s;
    for (std::size_t k = (hole + 1) & mask; table_[k].key != kEmpty; k = (k + 1) & mask) {
        const std::size_t home = slotOf(table_[k].key);
        // Move the entry into the hole when its home slot is not in (hole, k].
        const bool inRange = hole <= k ? (home > hole && home <= k) : (home > hole || home <= k);
        if (!inRange) {
            table_[hole] = table_[k];
            hole = k;
        }
    }
    table_[hole] = Entry{kEmpty, nullptr};
    --count_;
    markChanged();
}

void HalfEdgeSet::clear() {
    count_ = 0;
    Entries().swap(table_);
    Entries().swap(sorted_entries_);
    sorted_ = true;
}
