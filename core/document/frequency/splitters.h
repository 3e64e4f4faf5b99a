#pragma once
// The splitters of the frequent-item commands: they cut one text into words, IPv4 or IPv6
// addresses, URIs or e-mail addresses and append a zero-terminated copy of each item to a
// word list, and the word count of a text.

#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class CDocCore;

/// The heap the items of a word list live in (raising: a copy that cannot be made raises
/// the core's out-of-memory escape, so no null ever enters a list).
using CWordHeap = CMyHeap<char16_t, 4u, 16ul>;
namespace ov {

/// An allocator whose construction with no value default-initialises (writes nothing for a
/// trivially constructible item), so that a list's resize makes live elements without
/// touching their memory; the collecting workers then write those elements themselves.
template <class T, class A = std::allocator<T>>
struct DefaultInitAllocator : A {
    using A::A;
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename std::allocator_traits<A>::template rebind_alloc<U>>;
    };
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        std::allocator_traits<A>::construct(static_cast<A&>(*this), p, std::forward<Args>(args)...);
    }
};

}  // namespace ov

/// The units a word's copy keeps before its text: the word's length in units (32 bits), so
/// that a word holding U+0000 (a line or a cell with a NUL in it) is counted, ordered and
/// written whole; the text is also zero-terminated.
inline constexpr size_t WordLengthUnits = 2;
/// The longest word a list holds (one line's most units); every producer refuses a longer
/// one before it places it.
inline constexpr size_t MostWordUnits = 0x7FFFFFFF;
/// The units a copy of a word of length units takes: its length, its text, its terminator.
constexpr size_t WordCopyUnits(size_t length)
{
    return length + WordLengthUnits + 1;
}
/// Writes a word into block (`WordCopyUnits(length)` units): its length, the text and a 0
/// after it; returns the word (its text). A length above `MostWordUnits` ends the process
/// (`ov::RaiseBadSize`): the producers refuse such a word first.
inline char16_t* PlaceWord(char16_t* block, const char16_t* text, size_t length)
{
    if (length > MostWordUnits)
        ov::RaiseBadSize();
    const uint32_t n = uint32_t(length);
    std::memcpy(block, &n, sizeof n);
    char16_t* word = block + WordLengthUnits;
    if (length > 0)
        std::memcpy(word, text, length * sizeof(char16_t));
    word[length] = 0;
    return word;
}
/// The length in units of a word placed by `PlaceWord` (every word of a word list is).
inline size_t WordLength(const char16_t* word)
{
    uint32_t n;
    std::memcpy(&n, word - WordLengthUnits, sizeof n);
    return n;
}
inline std::u16string_view WordText(const char16_t* word)
{
    return {word, WordLength(word)};
}

/// A word list: pointers to words placed by `PlaceWord` (length-counted and
/// zero-terminated UTF-16 copies) in a `CWordHeap`; it owns nothing.
/// Its resize leaves new entries unwritten (their values are indeterminate until written).
using CWordList = std::vector<char16_t*, ov::DefaultInitAllocator<char16_t*>>;

/// Test seam: when above 0, the copy that brings it to 0 raises out of memory (as a heap
/// that has no room would); -1 (the default) never. Shared by every thread.
extern std::atomic<int64_t> g_nWordCopiesBeforeFailForTest;

/// Where one thread's copies go: blocks taken from a `CWordHeap` and handed out item by
/// item, so that a copy costs no allocation of its own and the heap frees every item with
/// its few blocks. The first block holds firstUnits units (at most `MostBlockUnits`; fewer
/// when a caller knows it copies little), each later one twice its predecessor up to
/// `MostBlockUnits`, and a copy longer than that has a block of its own size. One store
/// per thread; the heap may be shared.
class CWordStore {
public:
    /// The largest block the store takes for many items (64 KiB).
    static constexpr size_t MostBlockUnits = 32768;
    /// The first block of a store whose caller does not say (512 bytes).
    static constexpr size_t DefaultFirstUnits = 256;

    explicit CWordStore(CWordHeap& heap, size_t firstUnits = DefaultFirstUnits)
        : m_heap(heap), m_nBlockUnits(std::clamp<size_t>(firstUnits, 1, MostBlockUnits))
    {
    }
    CWordStore(const CWordStore&) = delete;
    CWordStore& operator=(const CWordStore&) = delete;

    /// A copy of [text, text + length) placed by `PlaceWord` (its length before it, a 0
    /// after it). Raises out of memory when the
    /// heap has no room; a negative length or one above `MostWordUnits` ends the process
    /// (`ov::RaiseBadSize`) before anything is taken.
    char16_t* Copy(const char16_t* text, int64_t length);

private:
    CWordHeap& m_heap;
    char16_t* m_pNext = nullptr;
    size_t m_nLeft = 0;
    /// The size of the next block taken for many items.
    size_t m_nBlockUnits;
};

// Every splitter takes the text and its length in UTF-16 units (a negative length ends the
// process through `ov::RaiseBadSize`), the list and the thread's store of copies, and may
// be called from many threads at once, each with its own list and store (the stores may
// share a heap). A copy that cannot be made raises out of memory. Nothing past
// text + length is read.
/// Appends a copy of [text, text + length) to the list.
void PushWord(CWordList& list, const char16_t* text, int64_t length, CWordStore& store);
/// Appends a lower-cased copy of [text, text + length) to the list (`MakeLowerFast`).
void PushLowerWord(CWordList& list, const char16_t* text, int64_t length, CWordStore& store);

/// One copy per word: a maximal run of units of one class of `g_abBasicWordType` other
/// than 1 (a change of class ends a word). Returns 0.
int AddWordCopy(const char16_t* text, int32_t length, CWordList& list, CWordStore& store);
/// The number of words of the text, as `AddWordCopy` finds them.
int64_t CountWords(const char16_t* text, int32_t length);
/// Every IPv4 address of the text as written: four octets 0 to 255 without leading zeros
/// (`ParseIPv4`), starting at the text's start or after a unit that is neither "." nor of
/// word class 0, and followed by the text's end or a unit that is neither ".", a digit nor
/// of word class 0.
void ExtractIPv4Words(const char16_t* text, int32_t length, CWordList& list, CWordStore& store);
/// Every IPv6 address of the text as written (case kept): a run of at most 40 hexadecimal
/// digits and colons from a start as for IPv4, groups of at most 4 digits, no group of
/// two or more digits beginning with "0", no ":::", one "::" at most; taken at 3 to 39
/// units with 2 to 7 colons holding "::" or exactly 7 colons, before the text's end or a
/// unit not of word class 0. The scan goes on after the unit that ended a candidate.
void ExtractIPv6Words(const char16_t* text, int32_t length, CWordList& list, CWordStore& store);
/// Every URI of the text that begins with a scheme of `g_UriArray`, as written (by the
/// URL character classes and the wide and narrow options of doc's configuration, ending
/// where doc's separated-values separator begins; a trailing run of class-2 units is
/// dropped).
void ExtractUriWords(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list, CWordStore& store);
/// As `ExtractUriWords` with the schemes matched without regard to case and every URI
/// stored lower-cased.
void ExtractUriWordsLower(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list,
                          CWordStore& store);
/// Every e-mail address of the text as written (none in a text shorter than 6 units).
void ExtractMailWords(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list, CWordStore& store);
/// As `ExtractMailWords` with every address stored lower-cased.
void ExtractMailWordsLower(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list,
                           CWordStore& store);
