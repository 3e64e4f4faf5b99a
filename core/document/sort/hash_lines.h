#pragma once
// The key text of one item of the duplicate and unique passes and its 256-bit hash: the
// whole line, the selected part of it, or the key columns joined by the separated-values
// delimiter (each cell's length hashed before it when the delimiter is empty, so that
// different cell lists never share a key), lower-cased first with ignore case; empty keys
// may be skipped. The workers of the pass cut items; this is what each item becomes.

#include "core/document/sort/duplicate_hashes.h"

#include "core/runtime/platform/status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CSV;
struct CSel;
struct CStrLine;
class CThreadBuf;
struct CSortKeySeams;
class CDocCore;
class CDocProgress;

/// How the items of a pass become keys.
struct CHashKeyRules {
    /// The key columns in order; empty or the one column -1: the whole line.
    std::vector<int32_t> columns;
    /// The separated-values mode of the document (column keys only).
    uint8_t csvMode = 0;
    bool lower = false;
    /// Column keys: a line whose key cells are all empty still counts (else it is skipped).
    bool keepEmptyCells = true;
    /// An empty line (for column keys: one whose joined key is empty) is skipped.
    bool ignoreEmptyLines = false;

    bool WholeLine() const { return columns.empty() || (columns.size() == 1 && columns[0] < 0); }
};

/// Items a hashing worker hashes before it calls the pass's block step (`CHashBlockHook`).
constexpr int64_t HashHookItems = 512;

/// A step a hashing pass over a line range runs inside its workers: after a worker has
/// hashed the consecutive lines [first, first + n) of its block (n at most
/// `HashHookItems`; a block's last run may be shorter), it calls pfnStep on its own thread
/// with their records (records[i] the record of line first + i) and their line records
/// (lines[i]), while the records are still in its cache. The step writes no record; it may
/// change the flags of the lines it is given (each line of a range lies in one worker's
/// block). Line ranges only: a pass over selections, where two selections on one line can
/// lie in two workers' blocks, ignores the step. A negative answer stops the pass with
/// that status. The step runs inside the worker's out-of-memory scope.
struct CHashBlockHook {
    ov::HRESULT (*pfnStep)(void* context, const HASH_INFO256* records, int64_t first, int64_t n,
                           CStrLine* const* lines) = nullptr;
    void* pContext = nullptr;
};

/// The hash of zero bytes, which every empty key gets.
void EmptyKeyHash(uint64_t out[4]);
/// The hash of the UTF-16 units [p, p + units) (their bytes in memory order).
void HashKeyUnits(const char16_t* p, size_t units, uint64_t out[4]);

/// The key of one item with the case and the key kind fixed: TLower lower-cases the key
/// text first, TColumns joins the key columns of rules under mode (the document's
/// separated-values mode, never null then); else the key is the whole line. sel, scratch
/// and hashedText as for `HashItemKey`; empty is the hash of zero bytes, which every empty
/// key gets. Writes the record's hash and skip byte.
template <bool TLower, bool TColumns>
void HashItemKeyOf(const char16_t* text, int32_t n, const int32_t* sel, const CHashKeyRules& rules, const CSV* mode,
                   const uint64_t empty[4], std::vector<char16_t>& scratch, HASH_INFO256& record, bool* hashedText);

/// The key of one item of a line of text [text, text + n): with sel (may be null) the
/// part [sel[0], sel[1]) of the key text (positions clamped to it). Writes the record's
/// hash and skip byte (the line is the caller's). Returns false, with status, only for a
/// column key without a separated-values mode (0x80004005). *hashedText (may be null)
/// becomes true when a part with characters was hashed. The scratch buffer grows to the
/// whole joined key, however many cells and delimiters it holds.
bool HashItemKey(const char16_t* text, int32_t n, const int32_t* sel, const CHashKeyRules& rules,
                 std::vector<char16_t>& scratch, HASH_INFO256& record, bool* hashedText, int32_t* status);

/// The hashing pass of the duplicate and unique passes: one HASH_INFO256 record per line of
/// [first, end) (or per selection of sels, top first) with the hash of its key text by the
/// rules, on the walk of the duplicate passes (`EnumLinesForDuplicates` running
/// `CDocCore::ThreadDeleteDuplicate1`). With rawBytes, whole lines hashed exactly that still
/// lie in an unedited byte-encoded source file hash their stored bytes. parts (may be null)
/// is raised to the most workers a piece used; seams (may be null): the forced worker count
/// and block, an unreadable item, an item out of memory. Returns 0 or 1 (nothing to do),
/// 0xA0000020 for a multi-selection none of whose selections has text, 0x80004004 while the
/// document is being read or when cancelled, 0xA0000016 / 0xA0000017 / 0x80004005 for an
/// unfit multi-selection, 0x80004005 for a column key without a separated-values mode or a
/// view that cannot be mapped, 0x8007001E for a line that cannot be read (nothing may then
/// be marked), 0x8007000E out of memory.
ov::HRESULT HashLinesPass(CDocCore* doc, HASH_INFO256* records, CDocProgress* progress, const CHashKeyRules& rules,
                          int64_t first, int64_t end, const std::vector<CSel>* sels, bool rawBytes, int32_t* parts,
                          const CSortKeySeams* seams = nullptr);

struct CThreadDataDD;
struct HASH_INFO256;
template <class T>
struct CThreadUniqueDataDD;
/// One worker of a hashing pass (the record's rules, lines or selections, the document's
/// storage): the hash worker that `HashLinesPass` runs, for other passes over the same
/// walk. The caller holds the worker's out-of-memory scope.
int32_t HashLinesOfSlot(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataDD<HASH_INFO256>* slot);

/// Whole lines of the document may be hashed by their stored bytes: every line is as it was
/// read from its source file, which is open, read in place, in a byte encoding (not 65537,
/// 65538 or 65540), the document's code page 4 to 65001, 65539 or 65540.
bool MayHashFileBytes(const CDocCore* doc);

/// The hash of a line's bytes as they stand in the source file (rec lies there): from the
/// mapped view when inView and they lie in it, else through the block reader with context's
/// read window (the file's own when null); a line longer than one read window is copied
/// into copy whole. 0, or 0x8007001E when the bytes cannot be read.
ov::HRESULT HashSourceBytes(CDocCore* doc, const CStrLine* rec, bool inView, CThreadBuf* context,
                            std::vector<char>& copy, uint64_t out[4]);
