// Extracting filter matches: for every line the filter shows, one new line of the
// extraction job's destination with the line's matches joined by a delimiter, or its
// first match. One template over where the source keeps its text (memory, a wide-encoding
// file, a byte-encoding file) and the two variants, six instances in one table.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_line_test.h"
#include "core/document/filter/filter_matches.h"
#include "core/document/find/extract_info.h"
#include "core/document/str_line.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

namespace {

constexpr int StorageWide = 0, StorageByte = 1, StorageMem = 2;

}  // namespace

template <int TStorage, bool TAll>
ov::HRESULT CDocCore::FilterExtractLines(CExtractInfo* job, int64_t first, int64_t last,
                                         const std::u16string& delimiter, CLineBuf& scratch)
{
    CFilterMatchList matches;
    std::u16string joined;
    CLineBuf read;
    if constexpr (TStorage != StorageMem)
        read.GetBuf(ov::filter::LineBufferUnits(this));
    last = std::min(last, GetLineCount());
    for (int64_t i = first; i < last; ++i) {
        const CStrLine* rec = RecordAt(i);
        if (rec->m_byFlags & LINE_HIDDEN)
            continue;
        const char16_t* text = rec->GetText();
        int32_t length = rec->GetLength();
        if constexpr (TStorage != StorageMem) {
            if (!rec->InMemory()) {
                CStrPtrT<char16_t> out;
                bool ok = true;
                if constexpr (TStorage == StorageWide)
                    ok = rec->GetTextPtrCtx3(this, out, read, nullptr);
                else
                    rec->GetStrPtrBuf(this, out, read);
                // A line whose stored text cannot be read is a failure, never an empty line.
                if (!ok || (!out.m_p && rec->m_cbStored != 0))
                    return job->FailWith(E_FILTER_READ_FAULT);
                text = out.m_p;
                length = out.m_p ? out.m_nLen : 0;
            }
        }
        if (!text) {
            text = u"";
            length = 0;
        }
        matches.clear();
        if (!GetFilterMatchesHeld(text, length, scratch, &matches, TAll))
            return job->FailWith(ov::E_FAIL);
        if (matches.empty())
            continue;
        const char16_t* out = matches.front().first;
        int32_t n = int32_t(matches.front().second);
        if (TAll && matches.size() > 1) {
            std::sort(matches.begin(), matches.end(), FilterMatchLess);
            joined.clear();
            bool any = false;
            for (size_t k = 0; k < matches.size(); ++k) {
                // Of the matches that start at one place the last (the longest) is kept.
                if (k + 1 < matches.size() && matches[k + 1].first == matches[k].first)
                    continue;
                if (any)
                    joined += delimiter;
                joined.append(matches[k].first, matches[k].second);
                any = true;
            }
            out = joined.data();
            n = int32_t(joined.size());
        }
        const uint8_t kind = rec == job->m_pLastLine ? job->m_nLastLineEnd : rec->GetLineEnd();
        const ov::HRESULT status = job->AppendMatchedLine(out, n, kind);
        if (status < 0)
            return status;
    }
    return ov::S_OK;
}

ov::HRESULT CDocCore::FilterExtractMatches(CExtractInfo* job, int64_t first, int64_t last,
                                           const std::u16string& delimiter, CLineBuf& scratch, bool all)
{
    if (!job || !job->m_pDestDoc || job->m_pDestDoc == this)
        return ov::E_INVALIDARG;
    first = std::max<int64_t>(first, 0);
    if (first >= last)
        return ov::S_OK;
    int storage = StorageMem;
    if (UsesTempFile() || ReadsLinesInPlace()) {
        const uint32_t page = m_nFileCodePage;
        storage = page == 65537 || page == 65538 || page == 65540 ? StorageWide : StorageByte;
    }
    using PFN_LINES = ov::HRESULT (CDocCore::*)(CExtractInfo*, int64_t, int64_t, const std::u16string&, CLineBuf&);
    static constexpr PFN_LINES Instances[3][2] = {
        {&CDocCore::FilterExtractLines<StorageWide, false>, &CDocCore::FilterExtractLines<StorageWide, true>},
        {&CDocCore::FilterExtractLines<StorageByte, false>, &CDocCore::FilterExtractLines<StorageByte, true>},
        {&CDocCore::FilterExtractLines<StorageMem, false>, &CDocCore::FilterExtractLines<StorageMem, true>},
    };
    // A run or a clear under way is waited for; none starts while the lines are listed.
    const auto hold = m_Filter.m_bFilterBusy.ShareWait();
    ov::HRESULT status = ov::S_OK;
    const ov::HRESULT scope = ov::RunNoMemoryScope(
        [&] { status = (this->*Instances[storage][all ? 1 : 0])(job, first, last, delimiter, scratch); });
    if (scope < 0)
        status = job->FailWith(ov::E_OUTOFMEMORY);
    return status;
}
