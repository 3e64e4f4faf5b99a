#pragma once
// Vectors whose elements made without a value are left unset: a table resized for values
// the caller (or a pool of workers) writes next is not cleared first.

#include <memory>
#include <utility>
#include <vector>

/// An allocator whose elements made without a value are left unset.
template <class T>
struct CUnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = CUnsetAllocator<U>;
    };
    CUnsetAllocator() = default;
    template <class U>
    CUnsetAllocator(const CUnsetAllocator<U>&) noexcept
    {
    }
    template <class U, class... TArgs>
    void construct(U* p, TArgs&&... args)
    {
        if constexpr (sizeof...(TArgs) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
    }
};

/// A vector made with CUnsetAllocator: resize leaves the new elements unset.
template <class T>
using CUnsetVector = std::vector<T, CUnsetAllocator<T>>;
