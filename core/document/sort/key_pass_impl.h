#pragma once
// The workers of the key pass: one template over the key recogniser, the line storage, the
// item kind, the ignore-prefix rule and the read form. Included only by the instance units
// (key_pass_<storage>.cpp) and the driver unit.

#include "core/csv/cell_text.h"
#include "core/document/cells/column_pos.h"
#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>

namespace ov::sortkey {

/// Where a worker reads line text from.
enum class EStorage { Mem, Wide, Byte };
/// What an item is and which part of its line is the key text.
enum class ERange { Sel, Line, Cell, Column };

/// The recogniser of each key record: its no-key value, the candidate characters of the
/// ignore-prefix rule and the recognition of a key at the start of a key text.
template <class TKey>
struct CKeyRecogniser;

/// Text keys build their key from the whole key text, with the worker's buffers and arena,
/// and may fail; the other recognisers read a key at the start of the text.
template <class TRecog>
concept CKeyBuildsText = requires { requires TRecog::BuildsText; };

/// Number, date and count keys read the pass's shared data (separators, locales, the
/// reference text) and may fail (a cancelled similarity key).
template <class TRecog>
concept CKeyReadsPass = requires { requires TRecog::ReadsPass; };

/// Hash keys take the whole line text and the selection and cut their key text themselves.
template <class TRecog>
concept CKeyReadsLine = requires { requires TRecog::ReadsLine; };

/// The line field of a record.
template <class TKey>
int64_t& KeyLine(TKey& key)
{
    if constexpr (requires { key.index; })
        return key.index;
    else
        return key.line;
}

/// Byte keys of whole lines may be built from the source file's bytes without decoding.
template <class TRecog>
concept CKeyReadsSourceBytes = requires { requires TRecog::ReadsSourceBytes; };

/// A key text: [p, p + n).
struct CKeyText {
    const char16_t* p = u"";
    int32_t n = 0;
};

/// Reads the text of a line record. False when stored text could not be read.
template <EStorage TStorage, bool TDirect>
bool ReadKeyLine(CDocCore* doc, const CStrLine* rec, CThreadUniqueDataSort<char16_t>* slot, CKeyText& text)
{
    text = {};
    if (rec->m_pText) {
        text.p = rec->m_pText->Text();
        text.n = rec->m_pText->m_nLen;
        return true;
    }
    // Stored text that no reader can reach (its file gone) is a failed read, not an
    // empty line.
    if (TStorage == EStorage::Mem)
        return rec->m_cbStored == 0;
    CStrPtrT<char16_t> out;
    if constexpr (TStorage == EStorage::Wide) {
        if (TDirect)
            rec->GetTextPtrCtx2(doc, out, slot->m_bufLine, slot->pThreadContext);
        else
            rec->GetTextPtrCtx(doc, out, slot->m_bufLine, slot->pThreadContext);
    } else {
        if (TDirect)
            rec->GetStrPtrBufCtx2(doc, out, slot->m_bufLine, slot->pThreadContext);
        else
            rec->GetStrPtrBufCtx(doc, out, slot->m_bufLine, slot->pThreadContext);
    }
    if (!out.m_p)
        return rec->m_cbStored == 0;
    text.p = out.m_p;
    text.n = out.m_nLen;
    return true;
}

/// Keys whose text is taken whole, by its length (the join's text keys): an unquoted cell
/// keeps every unit after a NUL. The sort's text keys end at their first NUL.
template <class TRecog>
concept CKeyTakesWholeCell = requires { requires TRecog::WholeCell; };

/// Cuts the key text of a line item out of its line text.
template <ERange TRange, bool TWholeCell = false>
CKeyText CutKeyText(CDocCore* doc, const CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot,
                    CKeyText line)
{
    if constexpr (TRange == ERange::Column) {
        int32_t length = 0;
        const int32_t start = GetColumnPosFast(line.p, line.n, doc->m_nCsvMode, data->m_nColumn, length);
        if (start < 0 || length <= 0 || start >= line.n)
            return {};
        return {line.p + start, std::min(length, line.n - start)};
    } else if constexpr (TRange == ERange::Cell) {
        const CSV* mode = doc->m_nCsvMode ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
        if (!mode)
            return {};
        int32_t units = 0;
        CsvGetCellText(mode, line.p, line.n, nullptr, nullptr, data->m_nColumn, -1, 0, slot->m_bufCell, &units);
        if (!slot->m_bufCell.m_p)
            return {};
        const char16_t* cell = slot->m_bufCell.m_p;
        if constexpr (TWholeCell)
            return {cell, std::max(units, 0)};
        else
            return {cell, int32_t(std::char_traits<char16_t>::length(cell))};
    } else {
        return line;
    }
}

/// The key of one item from its line text: the part of the range kind, then the
/// recogniser's key (the status of a text key that could not be made).
template <class TKey, EStorage TStorage, ERange TRange, bool TIgnorePrefix>
ov::HRESULT KeyItemText(CDocCore* doc, CThreadDataSort<TKey, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot,
                        const CStrLine* rec, const CSel* sel, int64_t line, CKeyText text, TKey& keyRef)
{
    using TRecog = CKeyRecogniser<TKey>;
    TKey* key = &keyRef;
    (void)rec;
    (void)sel;
    (void)line;
    if constexpr (TRange == ERange::Sel) {
        // Both ends are cut at the line end; an end before the start keys an empty text.
        const int32_t a = std::clamp(sel->m_nStartPos, 0, text.n);
        const int32_t b = std::clamp(sel->m_nEndPos, 0, text.n);
        text = b > a ? CKeyText{text.p + a, b - a} : CKeyText{};
    } else {
        text = CutKeyText<TRange, CKeyTakesWholeCell<TRecog>>(doc, data, slot, text);
    }
    if constexpr (CKeyBuildsText<TRecog>) {
        // A whole line held in memory is its stored text, which ends in a 0 unit and
        // stays in place until the keys are sorted.
        const bool stored = TRange == ERange::Line && rec->m_pText && text.p == rec->m_pText->Text();
        const ov::HRESULT built = TRecog::Build(data, slot, text.p, text.n, stored, *key);
        if (built < 0)
            return built;
    } else if constexpr (CKeyReadsPass<TRecog>) {
        const ov::HRESULT read =
            TRecog::template Read<TRange>(doc, data, slot, line, text.p, text.n, TIgnorePrefix, *key);
        if (read < 0)
            return read;
    } else {
        const char16_t* p = text.p;
        const char16_t* e = text.p + text.n;
        if constexpr (TIgnorePrefix) {
            while (p < e && !TRecog::IsCandidate(*p))
                ++p;
        }
        if (p < e)
            TRecog::Recognise(p, e, *key);
    }
    return 0;
}

/// Keys items [first, end) of the current view; 0, or the failure of an item.
template <class TKey, EStorage TStorage, ERange TRange, bool TIgnorePrefix, bool TDirect>
ov::HRESULT KeyBlock(CDocCore* doc, CThreadDataSort<TKey, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot,
                     int64_t first, int64_t end)
{
    using TRecog = CKeyRecogniser<TKey>;
    const CSortKeySeams& seams = data->m_Seams;
    // Lines are walked chunk by chunk through the record array's cursor (no division per
    // line); selections look their line up.
    CStrLineArray::CIterator it;
    if constexpr (TRange != ERange::Sel)
        it.Init(doc->m_aLines, first, end, 1, first, true);
    for (int64_t item = first; item < end; ++item) {
        const CSel* sel = nullptr;
        int64_t line = item;
        TKey* key = nullptr;
        const CStrLine* rec = nullptr;
        if constexpr (TRange == ERange::Sel) {
            const std::vector<CSel>& sels = *data->m_pSels;
            sel = &sels[sels.size() - 1 - size_t(item)];
            line = sel->m_nStartLine;
            key = &data->m_pKeys[item];
            rec = doc->RecordAt(line);
        } else {
            key = &data->m_pKeys[line - data->m_nStart];
            if (it.m_pCur) {
                rec = reinterpret_cast<const CStrLine*>(it.m_pCur);
                it.Next();
            } else {
                rec = doc->RecordAt(line);
            }
        }
        KeyLine(*key) = line;
        TRecog::NoKey(*key);
        if (seams.pWrites)
            seams.pWrites[key - data->m_pKeys].fetch_add(1, std::memory_order_relaxed);
        if (item == seams.nNoMemoryItem)
            ov::RaiseNoMemory();
        if constexpr (TStorage == EStorage::Byte && TRange == ERange::Line && CKeyReadsSourceBytes<TRecog>) {
            if (data->m_bSourceBytes && !rec->m_pText && rec->InSourceFile()) {
                if (item == seams.nUnreadableItem)
                    return E_KEY_READ_FAULT;
                const ov::HRESULT built = TRecog::BuildFromSource(doc, data, slot, rec, *key);
                if (built < 0)
                    return built;
                continue;
            }
        }
        CKeyText text;
        if (!ReadKeyLine<TStorage, TDirect>(doc, rec, slot, text) || item == seams.nUnreadableItem)
            return E_KEY_READ_FAULT;
        if constexpr (CKeyReadsLine<TRecog>) {
            const ov::HRESULT read = TRecog::ReadLine(doc, data, slot, sel, text.p, text.n, *key);
            if (read < 0)
                return read;
        } else {
            const ov::HRESULT built =
                KeyItemText<TKey, TStorage, TRange, TIgnorePrefix>(doc, data, slot, rec, sel, line, text, *key);
            if (built < 0)
                return built;
        }
    }
    return 0;
}

/// One worker: its first block, then guided claims until nothing is left or the pass
/// stopped. A failure stops the other workers at their next claim.
template <class TKey, EStorage TStorage, ERange TRange, bool TIgnorePrefix, bool TDirect>
ov::HRESULT SortKeyScan(CDocCore* doc, CThreadDataSort<TKey, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot)
{
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        const ov::HRESULT hr = KeyBlock<TKey, TStorage, TRange, TIgnorePrefix, TDirect>(doc, data, slot, first, end);
        if (hr < 0) {
            data->m_bStop.store(1, std::memory_order_relaxed);
            return hr;
        }
    } while (ClaimNextBlock(*data, first, end));
    return 0;
}

template <class TKey, EStorage TStorage, ERange TRange>
ov::HRESULT SortKeyScanFor(CDocCore* doc, CThreadDataSort<TKey, char16_t>* data,
                           CThreadUniqueDataSort<char16_t>* slot)
{
    const bool skip = (data->m_dwFlags & ov::ovSortIgnorePrefix) != 0;
    if constexpr (TStorage == EStorage::Mem) {
        return skip ? SortKeyScan<TKey, TStorage, TRange, true, false>(doc, data, slot)
                    : SortKeyScan<TKey, TStorage, TRange, false, false>(doc, data, slot);
    } else {
        if (data->bMappedView)
            return skip ? SortKeyScan<TKey, TStorage, TRange, true, true>(doc, data, slot)
                        : SortKeyScan<TKey, TStorage, TRange, false, true>(doc, data, slot);
        return skip ? SortKeyScan<TKey, TStorage, TRange, true, false>(doc, data, slot)
                    : SortKeyScan<TKey, TStorage, TRange, false, false>(doc, data, slot);
    }
}

/// Picks the worker of one storage by the item kind (selections, whole lines, unquoted
/// cells, raw columns), the ignore-prefix rule and the read form.
template <class TKey, EStorage TStorage>
ov::HRESULT SortKeyDispatch(CDocCore* doc, CThreadDataSort<TKey, char16_t>* data,
                            CThreadUniqueDataSort<char16_t>* slot)
{
    if (data->SelItems())
        return SortKeyScanFor<TKey, TStorage, ERange::Sel>(doc, data, slot);
    if (data->m_nColumn < 0)
        return SortKeyScanFor<TKey, TStorage, ERange::Line>(doc, data, slot);
    if (data->m_dwFlags & ov::ovSortUnquoteCells)
        return SortKeyScanFor<TKey, TStorage, ERange::Cell>(doc, data, slot);
    return SortKeyScanFor<TKey, TStorage, ERange::Column>(doc, data, slot);
}

/// The storage of a document: in memory, or read in place / from the temporary line file
/// in a wide (65537, 65538, 65540) or byte encoding.
inline EStorage StorageOf(const CDocCore* doc)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return EStorage::Mem;
    const uint32_t cp = doc->m_nFileCodePage;
    return cp == 65537 || cp == 65538 || cp == 65540 ? EStorage::Wide : EStorage::Byte;
}

}  // namespace ov::sortkey

#define OV_SORT_KEY_DISPATCH_EXTERN(TKey, S)                                                                     \
    extern template ov::HRESULT ov::sortkey::SortKeyDispatch<TKey, ov::sortkey::EStorage::S>(                    \
        CDocCore*, CThreadDataSort<TKey, char16_t>*, CThreadUniqueDataSort<char16_t>*);
#define OV_SORT_KEY_DISPATCH_INSTANCE(TKey, S)                                                                   \
    template ov::HRESULT ov::sortkey::SortKeyDispatch<TKey, ov::sortkey::EStorage::S>(                           \
        CDocCore*, CThreadDataSort<TKey, char16_t>*, CThreadUniqueDataSort<char16_t>*);
