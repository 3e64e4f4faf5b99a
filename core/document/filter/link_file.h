#pragma once
// Linked files of filter conditions: a file whose lines are the search strings of one
// condition, read whole through a read-only mapping and decoded into the filter's heap.

#include "core/document/filter/filter_state.h"
#include "core/runtime/platform/status.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CDocCore;

/// What the decoding of a linked file gave.
enum class ELinkFileText : uint8_t {
    /// UTF-16 text (possibly empty after its signature).
    Text,
    /// Bytes that are not UTF-8, or a UTF-16 file of a lone byte after its signature.
    Undecodable,
    /// The file shrank under its mapping while it was read.
    ReadFault,
};

/// The largest linked file read: 4,294,967,294 bytes.
inline constexpr uint64_t LinkFileLimit = 0xFFFFFFFEull;
/// The longest search string of a linked file, in UTF-16 units.
inline constexpr size_t LinkFileLineLimit = 50000;

/// What a refused run tells the user once it has released the filter (a prompt that
/// pumps events could otherwise meet a clear waiting for the run on the same thread).
struct CFilterNotice {
    enum class EKind : uint8_t {
        None,
        /// The system's reason (status) with the path: a linked file that cannot be opened.
        SystemError,
        /// A linked file larger than the limit, not text, with an over-long search string,
        /// or cut short while it was read (the path as the detail).
        TooLarge,
        NotText,
        LineTooLong,
        Changed,
        /// A number range that does not parse (its text as the detail).
        BadRange,
    };
    EKind kind = EKind::None;
    ov::HRESULT status = 0;
    std::u16string detail;
};

/// Makes the pages of a block of the filter's compiled state that a serial write is about
/// to fill (a decoded linked file, the room for its lines) present on the parallel loop, so
/// that their first-touch faults and the kernel's clearing of them run on several threads
/// (for a linked file of 200,000 lines they were most of the time spent before any line of
/// the document was looked at). Blocks under 1 MiB and runs on one thread are left alone;
/// contents do not change.
void PopulateFilterPages(void* p, uint64_t bytes);

/// Shows a notice through the document's prompt (nothing for EKind::None).
void ShowFilterNotice(CDocCore& doc, const CFilterNotice& notice);

/// Decodes the bytes of a linked file into a NUL-terminated UTF-16 text in heap: FF FE
/// UTF-16 little-endian, FE FF big-endian (the units byte-swapped), EF BB BF or no
/// signature UTF-8 (strict: one invalid sequence makes the whole file undecodable). A
/// UTF-16 file of an odd size drops its last byte. The bytes may lie in a mapped view:
/// every read of them runs under the map-fault guard, so a file cut short gives
/// `ReadFault`, never a SIGBUS. Allocation failures raise (the caller's scope).
ELinkFileText DecodeLinkFileText(CFilterHeap& heap, const uint8_t* bytes, uint64_t size, char16_t*& text,
                                 size_t& len);

/// The seams of a linked-file read (tests); null in use.
struct CLinkFileSeams {
    /// Replaces LinkFileLimit when above 0.
    uint64_t nLimit = 0;
    /// Called once the file is mapped, before its bytes are read.
    void (*pfnMapped)(void* context, const char16_t* path) = nullptr;
    void* pContext = nullptr;
};

/// Reads the linked file at path (as the host resolves it) into heap as a writable text.
/// A file that cannot be opened, one larger than the limit, one that does not decode and
/// one cut short while read fail with 0x80004005 and fill notice (shown whatever the
/// run's quiet flag says). An empty file (0 bytes) gives an empty text and succeeds.
ov::HRESULT ReadLinkFile(const std::u16string& path, CFilterHeap& heap, const CLinkFileSeams* seams, char16_t*& text,
                         size_t& len, CFilterNotice& notice);
