#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace pooldetail {

inline constexpr std::size_t kLargestBlockBytes = std::size_t{1} << 20;

inline void* allocateBlock(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace pooldetail

// Block allocator for mesh elements. Elements are created one after the other
// and keep their address while the pool lives; only the most recent elements
// can be removed again (the roll-back of a face that could not be added).
// Blocks grow from a few hundred elements to about 1 MiB, so small meshes
// cost little memory.
template <typename T>
class Pool {
    static_assert(std::is_trivially_destructible_v<T>, "pool elements are never destroyed one by one");

public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { clear(); }

    template <typename... Args>
    T* create(Args&&... args) {
        if (blocks_.empty() || blocks_[cur_].used == blocks_[cur_].capacity) nextBlock();
        Block& b = blocks_[cur_];
        T* p = b.data + b.used++;
        ++count_;
        return std::construct_at(p, std::forward<Args>(args)...);
    }

    // Room for n more elements after those created so far, as the stretches
    // of storage they take (in creation order). The caller constructs every
    // element in place (std::construct_at), on any threads, before the pool
    // is used again: large meshes are built that way in parallel.
    std::vector<std::span<T>> extendUnconstructed(std::size_t n) {
        std::vector<std::span<T>> out;
        while (n > 0) {
            if (blocks_.empty() || blocks_[cur_].used == blocks_[cur_].capacity) nextBlock();
            Block& b = blocks_[cur_];
            const std::size_t take = std::min(n, b.capacity - b.used);
            out.emplace_back(b.data + b.used, take);
            b.used += take;
            count_ += take;
            n -= take;
        }
        return out;
    }

    // Removes the element created last.
    void popBack() {
        while (blocks_[cur_].used == 0) --cur_;
        --blocks_[cur_].used;
        --count_;
    }

    std::size_t size() const { return count_; }

    // Number of blocks in use (the last may be partly filled).
    std::size_t blockCount() const {
        std::size_t n = 0;
        for (const Block& b : blocks_) {
            if (b.used == 0) break;
            ++n;
        }
        return n;
    }

    // Visits the elements of block `i` in creation order; blocks in order
    // give forEach's order, and different blocks can be visited on different
    // threads.
    template <typename F>
    void forEachInBlock(std::size_t i, F&& f) const {
        const Block& b = blocks_[i];
        for (std::size_t k = 0; k < b.used; ++k) f(b.data[k]);
    }

    // Visits every element in creation order (the order of memory).
    template <typename F>
    void forEach(F&& f) const {
        for (const Block& b : blocks_) {
            for (std::size_t k = 0; k < b.used; ++k) f(b.data[k]);
            if (b.used < b.capacity) break;  // later blocks are empty
        }
    }

    void clear() {
        for (const Block& b : blocks_) std::free(b.data);
        blocks_.clear();
        cur_ = 0;
        count_ = 0;
    }

private:
    struct Block {
        T* data;
        std::size_t capacity;
        std::size_t used;
    };

    static constexpr std::size_t kFirstBlock = 256;
    static constexpr std::size_t kLargestBlock = pooldetail::kLargestBlockBytes / sizeof(T);

    void nextBlock() {
        if (!blocks_.empty() && cur_ + 1 < blocks_.size()) {
            ++cur_;  // a block emptied by popBack
            return;
        }
        const std::size_t capacity =
            blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity, kLargestBlock);
        T* data = static_cast<T*>(pooldetail::allocateBlock(capacity * sizeof(T)));
        blocks_.push_back({data, capacity, 0});
        cur_ = blocks_.size() - 1;
    }

    std::vector<Block> blocks_;
    std::size_t cur_ = 0;
    std::size_t count_ = 0;
};
