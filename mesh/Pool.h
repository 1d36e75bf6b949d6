#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

// Block allocator for mesh elements. Elements are created one after the other
// and keep their address while the pool lives; only the most recent element
// can be removed again (the roll-back of a face that could not be added).
template <typename T, std::size_t BlockSize = 8192>
class Pool {
    static_assert(std::is_trivially_destructible_v<T>, "pool elements are never destroyed one by one");

public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { clear(); }

    template <typename... Args>
    T* create(Args&&... args) {
        const std::size_t slot = count_ % BlockSize;
        if (slot == 0 && count_ / BlockSize == blocks_.size())
            blocks_.push_back(std::allocator<T>().allocate(BlockSize));
        T* p = blocks_[count_ / BlockSize] + slot;
        ++count_;
        return std::construct_at(p, std::forward<Args>(args)...);
    }

    // Removes the element created last.
    void popBack() { --count_; }

    std::size_t size() const { return count_; }

    // Visits every element in creation order (the order of memory).
    template <typename F>
    void forEach(F&& f) const {
        std::size_t left = count_;
        for (T* b : blocks_) {
            const std::size_t n = left < BlockSize ? left : BlockSize;
            for (std::size_t k = 0; k < n; ++k) f(b[k]);
            left -= n;
            if (left == 0) break;
        }
    }

    void clear() {
        for (T* b : blocks_) std::allocator<T>().deallocate(b, BlockSize);
        blocks_.clear();
        count_ = 0;
    }

private:
    std::vector<T*> blocks_;
    std::size_t count_ = 0;
};
