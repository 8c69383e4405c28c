// Memory for the hot loops: every array starts on a cache-line boundary, so
// a vector load never straddles two lines at a row's start.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

inline constexpr std::size_t kCacheLine = 64;

// A standard allocator whose blocks start on a cache-line boundary.
template <class T>
struct CacheAlignedAllocator {
    using value_type = T;
    CacheAlignedAllocator() = default;
    template <class U>
    CacheAlignedAllocator(const CacheAlignedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kCacheLine)));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(kCacheLine)); }
    template <class U>
    bool operator==(const CacheAlignedAllocator<U>&) const {
        return true;
    }
};

// A vector of doubles whose data start on a cache-line boundary.
using AlignedValues = std::vector<double, CacheAlignedAllocator<double>>;
