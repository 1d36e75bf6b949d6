#pragma once

// Storage for values that a pass on several threads writes before anything
// reads them. Fresh memory costs most on its first write (the page faults,
// several times a second write's cost on these machines): a fill on one
// thread beforehand would make that write serially, so it is left out.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// n values, not written.
template <typename T>
std::unique_ptr<T[]> unfilled(std::size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T>, "left unwritten, so nothing to construct");
    return std::unique_ptr<T[]>(new T[n]);
}

// The allocator of a vector whose resize leaves the new elements unwritten
// (default-initialised, which for a trivial type writes nothing); elements
// given a value are constructed as usual.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>, "left unwritten, so nothing to construct");
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

template <typename T>
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;
