#pragma once
// The conversion table: one row per conversion id with its Kind (the workers it has) and
// its per-text routine, and the worker instances generated from it per storage and scope.

#include "core/document/cells/line_text_read.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_kinds.h"
#include "core/document/unset_vector.h"

#include <cstdint>
#include <functional>
#include <vector>

struct CThreadConvert1Data;
struct CThreadConvert1UniqueData;

namespace ov::conv1 {

/// The three scopes of a worker: the selections of a multi-selection, the whole lines of
/// a range, a range of cells of each line.
enum class EConvertScope : uint8_t { Sel, Lines, Columns };
/// The slot of the cell Kinds' single worker, which the dispatch picks whatever the scope.
inline constexpr EConvertScope AnyScope = EConvertScope::Columns;

struct CConvertRow {
    uint32_t m_nId;
    /// The workers' Kind; None for an id whose workers are not built yet.
    EConvertKind m_kind;
    /// The per-text routine of the one-line step; null for an id that it never converts
    /// (the cell Kinds, Base64, the whole-text ids).
    PFN_CONVERT_SPAN m_pfnSpan;
};

/// The row of a conversion id (flags & 0xF000F), or null for an id outside the table.
const CConvertRow* FindConvertRow(uint32_t id);

/// The whole-text ids: Markdown, HTML and plain text, and the MIME-only Base64 decode.
inline bool IsWholeTextId(uint32_t id)
{
    return id >= 0x20000 && id <= 0x20004;
}
/// The Base64 ids, which are whole-text conversions of a plain selection.
inline bool IsBase64Id(uint32_t id)
{
    return id >= 0x10009 && id <= 0x1000C;
}

/// Whether the conversion id can run over pieces (cells or a multi-selection) or over a
/// plain range: 0 when it can, else the refusal.
ov::HRESULT CheckConversion(uint32_t id, bool pieces);
/// What a conversion's run and the look whether it would change a line both go by, made
/// once by SetUpConvert1: the locale name (the one given, or the user's), the code page and
/// the flags that choosing it may change.
struct CConvert1Setup {
    char16_t locale[ConvertLocaleUnits] = {};
    uint32_t codePage = 0;
    uint32_t flags = 0;
};
/// Makes the setup of a conversion with flags over the document's code page, with the
/// refusals every run makes before a line changes: a conversion that cannot run (over pieces
/// or a plain range as pieces says), a locale name too long (never cut: a cut name names
/// another locale), a conversion of bytes through a code page no converter opens (its text
/// would encode as nothing). 0, or the refusal.
ov::HRESULT SetUpConvert1(uint32_t docCodePage, uint32_t flags, bool pieces, const char16_t* locale,
                          CConvert1Setup& setup);
/// The lines of a multi-selection the check found, top-most first (entry k for selection
/// size - 1 - k), with the length of each line's text then; filled only when every line
/// held its text in memory and the check passed (found set). The tables are made unset:
/// the check writes every entry of them or sets no found.
struct CCheckedSelLines {
    CUnsetVector<int64_t> lines;
    CUnsetVector<int32_t> lengths;
    /// Each selection's start in its line and its length (by the same entries).
    CUnsetVector<int32_t> starts;
    CUnsetVector<int32_t> spans;
    /// Where each entry's span would start if the spans lay one after another from entry 0
    /// on (size + 1 entries: the sums of the spans before it, the last their sum).
    CUnsetVector<int64_t> offsets;
    /// The sums of lengths and spans and the longest length, over every entry.
    int64_t lengthUnits = 0;
    int64_t spanUnits = 0;
    int32_t longest = 0;
    bool found = false;
    /// Set by the caller before the check: no line is read (lengths stays empty and the sums
    /// of lengths 0), so each selection's end inside its line is left to the conversion's
    /// workers. The check clears it when it read the lines after all (fewer selections than
    /// the pool takes, or no pool).
    bool lengthsLater = false;
};
/// Whether a multi-selection can go to the driver in one pass: each selection within one
/// line of [first, last] and within its length, start before end, no two on a line,
/// bottom-most first. With found, the lines and their lengths as the check read them.
/// beside and besideToo (if any) are called once each, each on one thread while the others
/// check (works of the caller's beside the check). On the pool, eachBlock (if any) is
/// called once with each block of selections [from, to) the check takes, on the thread that
/// checks the block, before it does (a caller's work over the selections, written block by
/// block); a check on one thread calls it not at all. The offsets are summed block by
/// block as the blocks are checked (the last block first), and each block's base is added
/// by the first thread that finds the blocks after it added (on the pool, or on the calling
/// thread when the check runs there): no block waits for another, and no pass over every
/// entry follows the last block.
bool CheckSelections(CDocCore& doc, const std::vector<CSel>& sels, int64_t first, int64_t last,
                     CCheckedSelLines* found = nullptr, const std::function<void()>& beside = {},
                     const std::function<void()>& besideToo = {},
                     const std::function<void(size_t, size_t)>& eachBlock = {});
/// How often the view's conversion of many selections started again with their lines
/// checked first, after its workers found the lines had to be read before the work.
int64_t ConvertTriesAgain();
/// Test seam: the check goes to the pool (and notes lines) from this many selections on (0:
/// the rule's count).
void SetCheckSelectionsPoolLeastForTest(int64_t least);
/// Whether the cell range fits the document and the conversion: 0 when it does, else
/// 0x80070057 (the cell ids need a range; a range needs a separated-values mode).
ov::HRESULT CheckCellRange(CDocCore& doc, uint32_t id, bool cells, CPointU firstCell, CPointU lastCell);

using PFN_CONVERT1_WORKER = int32_t (*)(CDocCore*, CThreadConvert1Data*, CThreadConvert1UniqueData*);

/// The worker of a storage, Kind and scope; null for the Kind None, for a cell Kind
/// outside `AnyScope` and for a Base64 Kind over whole lines.
PFN_CONVERT1_WORKER Convert1WorkerFor(EColStorage storage, EConvertKind kind, EConvertScope scope);

}  // namespace ov::conv1
