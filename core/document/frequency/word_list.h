#pragma once
// The type of the word lists of the frequent-item commands.

#include <new>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ov {

/// std::allocator, except that an element made without a value (a list grown by `resize`) is
/// left unset instead of zero-filled: the collecting pass sizes the caller's list and then
/// every worker writes its share into the new room, so the new pages are first touched on all
/// workers, by the writes that fill them, instead of by one thread's zero-fill.
template <class T>
struct CUnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = CUnsetAllocator<U>;
    };
    CUnsetAllocator() noexcept = default;
    template <class U>
    CUnsetAllocator(const CUnsetAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... TArgs>
    void construct(U* p, TArgs&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
    }
};

template <class T, class U>
bool operator==(const CUnsetAllocator<T>&, const CUnsetAllocator<U>&) noexcept
{
    return true;
}

}  // namespace ov

/// A word list: pointers to zero-terminated UTF-16 copies in a `CWordHeap`; it owns nothing.
/// Entries a list grows by through `resize` are unset until written.
using CWordList = std::vector<char16_t*, ov::CUnsetAllocator<char16_t*>>;
