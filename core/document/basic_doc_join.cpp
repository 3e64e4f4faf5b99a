// The document object's join entries: the join of two separated-values documents into a
// result document, column extraction, and the script form with its column texts.

#include "core/document/basic_doc.h"
#include "core/document/join/join_columns.h"
#include "core/document/join/join_core.h"
#include "core/document/pending/large_file_join.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/platform/no_memory.h"

#include <utility>

namespace {

// Runs a join in two stages: everything that can refuse it comes first, and only then is the
// result document emptied and filled. Column extraction and the plain join are thin calls into one
// shared routine, and the script form turns its texts into column numbers before calling the same
// routine. The sources are prepared, their columns counted, their rows matched into pairs, and the
// pairs written out as lines. Until the pairs are known to be usable the result keeps its old
// content; a failure after that leaves it emptied.
constexpr ov::HRESULT E_NOT_IMPLEMENTED = static_cast<ov::HRESULT>(0x80004001u);
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
// Like the other codes here it has the top bit set, so as a signed value it is negative and the `<
// 0` tests take it as a failure.
constexpr ov::HRESULT E_FILTERED = static_cast<ov::HRESULT>(0xA0000018u);
constexpr ov::HRESULT E_SWAP_ALONE = static_cast<ov::HRESULT>(0xA0000002u);
constexpr ov::HRESULT E_NO_KEY1 = static_cast<ov::HRESULT>(0xA0000003u);
constexpr ov::HRESULT E_NO_KEY2 = static_cast<ov::HRESULT>(0xA0000004u);
constexpr uint32_t StyleError = 16;
/// Layout flag of a pass that keeps no messages.
constexpr uint32_t LayoutQuiet = 0x2;

/// Prepares a document for the join; a large-file document the join cannot read yet is
/// said once.
ov::HRESULT PrepareForJoin(CBasicDoc* doc, bool& told)
{
    // The caller passes the same flag for both documents, so two refused documents still give one
    // message; the status is returned either way.
    const ov::HRESULT status = doc->FastViewJoinPrepare();
    if (status == E_NOT_IMPLEMENTED && !told) {
        told = true;
        doc->GetPrompt()->ShowMessage(u"Joining is not available for files opened in large-file mode.", StyleError);
    }
    return status;
}

/// A separated-values document whose columns were never laid out gets its separator
/// positions, so that the join counts its columns (its text stays as it is).
void CountColumns(CBasicDoc* doc)
{
    // Empty separator positions stand for "not laid out yet", so a document that already has them
    // is not measured again.
    if (doc && doc->m_nCsvMode != 0 && doc->m_anSepPos.empty() && !doc->HeldByLargeFileModel())
        doc->AdjustSepPos(-1, 0, -1, 0, nullptr, LayoutQuiet);
}

/// The result back to one empty, unmodified line after a join that failed part-way.
void EmptyResult(CBasicDoc& result, uint8_t lineEnd)
{
    // This may run just after memory ran out, so renewing the document is itself guarded and a
    // second shortage does not escape.
    auto renew = [&] { result.NewDocument(lineEnd); };
    ov::CallCatchNoMemory(renew);
    result.SetModifiedFlag(false);
}

}  // namespace

ov::HRESULT CBasicDoc::FastViewJoinPrepare()
{
    // Only a document that is both held by the large-file model and in separated-values mode is
    // refused here; one without that mode passes and is left to the core's own check.
    if (!HeldByLargeFileModel() || m_nCsvMode == 0)
        return 0;
    return E_NOT_IMPLEMENTED;
}

int64_t CBasicDoc::JoinGetColumnCount() const
{
    if (HeldByLargeFileModel())
        return ov::FastViewJoinColumnCount(*this);
    return int64_t(m_anSepPos.size());
}

// Status is 0 or a negative code. A null other means column extraction from this document alone.
// The swap flag is resolved here, so the matching and inserting steps see documents, keys and
// columns already in their final order.
ov::HRESULT CBasicDoc::JoinCsvTo(CBasicDoc* other, int32_t key1, int32_t key2, const std::vector<CSortInfo>& columns,
                                 CBasicDoc& result, uint32_t flags, const char16_t* separator, int32_t limit,
                                 int64_t* lines)
{
    // Zeroed before the first refusal, so a failed call reports no lines.
    if (lines)
        *lines = 0;
    // The result is emptied before the rows are written, which would destroy a source that was the
    // same object.
    if (&result == this || &result == other)
        return E_BAD_ARG;
    CBasicDoc* doc1 = this;
    CBasicDoc* doc2 = other;
    std::vector<CSortInfo> list;
    JoinPairs pairs;
    bool renewed = false;
    const uint8_t lineEnd = doc1->m_byDefReturnType;
    ov::HRESULT status = 0;
    auto run = [&] {
        // Unswapping edits the list, so a copy is worked on; it is made inside the guarded
        // function because copying may run out of memory.
        list = columns;
        if (doc2 && (flags & ovJoinSwap)) {
            flags = CJoinCsvCore::Unswap(flags, list);
            std::swap(doc1, doc2);
            std::swap(key1, key2);
        }
        flags &= ~ovJoinSwap;
        ov::CFastViewJoinHooks hooks;
        CJoinCsvCore core;
        core.m_pHooks = &hooks;
        core.m_pProgress = GetProgress();
        core.m_pFuzzy = &g_HostFuzzy;
        core.m_pSeams = m_pJoinSeams;
        // The check's outcome is used in two steps: a filtered document is reported at once, while
        // other refusals wait until preparation has had the chance to report a large-file document
        // first.
        const ov::HRESULT checked = core.Check(flags, doc1, doc2);
        if (checked == E_FILTERED) {
            status = checked;
            return;
        }
        bool told = false;
        if ((status = PrepareForJoin(doc1, told)) < 0 || (doc2 && (status = PrepareForJoin(doc2, told)) < 0))
            return;
        if ((status = checked) < 0)
            return;
        CountColumns(doc1);
        CountColumns(doc2);
        const bool selectAll = CJoinCsvCore::IsSelectAll(list, doc1, doc2);
        // Lines read in place from a file that changes meanwhile would be zeros or foreign
        // text: the join fails instead of writing them.
        const CSourceWatch watch1(*doc1);
        // Without a second document this watches the first one again, so the later checks need no
        // null case.
        const CSourceWatch watch2(doc2 ? *doc2 : *doc1);
        int32_t threads = 0;
        if ((status = core.Match(pairs, flags, doc1, key1, doc2, key2, &threads, separator, limit)) < 0)
            return;
        if (uint64_t(pairs.size()) > JoinMaxPairs) {
            status = E_FAIL;
            return;
        }
        // Checked before the result is touched, so a source that changed during matching leaves
        // the old result in place.
        if ((status = watch1.Check()) < 0 || (status = watch2.Check()) < 0)
            return;
        // Set before the first change, so that running out of memory inside the next calls still
        // leads to the cleanup below.
        renewed = true;
        result.NewDocument(doc1->m_byDefReturnType);
        result.SetWrapMode(0, 0);
        result.RemoveAll(true);
        if ((status = result.EnsureHeap(1, 0)) < 0)
            return;
        result.m_aLines.UpdateEnd();
        result.m_nViewLines.store(0, std::memory_order_relaxed);
        CJoinCsvCore::PrepareResult(doc1, &result, doc1->m_nCodePage);
        status = core.Insert(pairs, doc1, doc2, &result, list, selectAll);
        // Inserting reads the source lines again, so the sources are checked once more after it.
        if (status >= 0 && ((status = watch1.Check()) < 0 || (status = watch2.Check()) < 0))
            return;
    };
    if (!ov::CallCatchNoMemory(run))
        status = E_NO_MEMORY;
    // The result was never touched, so its content and views stay as they were.
    if (!renewed)
        return status;
    // A join that failed while the rows were written leaves no partial result behind; so
    // does one whose result cannot be laid out.
    auto layOut = [&] { result.ReCalcPos(true, 0, -1, false); };
    if (status >= 0 && !ov::CallCatchNoMemory(layOut))
        status = E_NO_MEMORY;
    if (status < 0) {
        EmptyResult(result, lineEnd);
        ov::CallCatchNoMemory(layOut);
    }
    // Views are refreshed after a failure too, because the old content is gone by then.
    result.UpdateAllViews(0, nullptr);
    if (status < 0)
        return status;
    // One less than the result's line count: a result of 5 lines reports 4.
    if (lines)
        *lines = result.GetLineCount() - 1;
    return 0;
}

ov::HRESULT CBasicDoc::JoinCsv(CBasicDoc& other, int32_t key1, int32_t key2, const std::vector<CSortInfo>& columns,
                               CBasicDoc& result, uint32_t flags, const char16_t* separator, int32_t limit,
                               int64_t* lines)
{
    return JoinCsvTo(&other, key1, key2, columns, result, flags, separator, limit, lines);
}

ov::HRESULT CBasicDoc::ExtractColumns(const std::vector<CSortInfo>& columns, CBasicDoc& result, int64_t* lines)
{
    // With no second document there is nothing to match, so both keys are -1 and no flags are set.
    return JoinCsvTo(nullptr, -1, -1, columns, result, 0, nullptr, 0, lines);
}

ov::HRESULT CBasicDoc::JoinMacro(CBasicDoc* other, uint32_t flags, const char16_t* key1, const char16_t* key2,
                                 const char16_t* columns, const char16_t* separator, int32_t limit,
                                 const std::function<CBasicDoc*(const std::u16string&)>& finder, CBasicDoc& result,
                                 int64_t* lines)
{
    if (lines)
        *lines = 0;
    CBasicDoc* doc1 = this;
    CBasicDoc* doc2 = other;
    // The swap comes before the key and column texts are resolved, so they are looked up in the
    // swapped order. Unlike the shared routine, which drops the flag when there is one document,
    // this refuses it.
    if (flags & ovJoinSwap) {
        if (!doc2)
            return E_SWAP_ALONE;
        std::swap(doc1, doc2);
        std::swap(key1, key2);
    }
    bool told = false;
    ov::HRESULT status = PrepareForJoin(doc1, told);
    if (status < 0 || (doc2 && (status = PrepareForJoin(doc2, told)) < 0))
        return status;
    CountColumns(doc1);
    CountColumns(doc2);
    int32_t column1 = -1, column2 = -1;
    // A simple merge uses no keys, so its key texts are not looked up and both columns stay -1.
    if ((flags & JoinKindField) != ovJoinSimpleMerge) {
        column1 = doc1->GetColumnIndex(key1 ? key1 : u"", nullptr);
        if (column1 < 0)
            return E_NO_KEY1;
        if (doc2) {
            column2 = doc2->GetColumnIndex(key2 ? key2 : u"", nullptr);
            if (column2 < 0)
                return E_NO_KEY2;
        }
    }
    std::vector<CSortInfo> list;
    // Two outcomes are kept apart: `made` tells whether memory ran out, `status` what the column
    // texts gave.
    const ov::HRESULT made = ov::RunNoMemoryScope(
        [&] { status = MakeJoinColumns(doc1, doc2, columns ? std::u16string_view(columns) : u"", list, finder); });
    if (made < 0)
        return made;
    if (status < 0)
        return status;
    const uint32_t field = flags & JoinKindField;
    const bool splitting = field == ovJoinMatchSplitBoth || field == ovJoinMatchSplitOne;
    // The documents are already swapped, so the flag is cleared; left set, it would swap them
    // back. Separator and limit are passed on only for the two splitting kinds.
    return doc1->JoinCsvTo(doc2, column1, column2, list, result, flags & ~ovJoinSwap, splitting ? separator : nullptr,
                           splitting ? limit : 0, lines);
}
