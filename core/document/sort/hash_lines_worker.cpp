// One hashing worker of the duplicate passes, run over the walk of the duplicate passes:
// every item's key text (the line, the selection's part, or the joined key columns) read
// in its storage and hashed by the key rules of hash_lines.h.

#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/document/str_line.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/sel.h"

#include <algorithm>

ov::HRESULT CThreadUniqueDataDD<HASH_INFO256>::Initialize(CDocCore* doc, CThreadDataDD* /*data*/)
{
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace()) {
        pThreadContext = new CThreadBuf(doc, false, false);
        const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        m_bufLine.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    return 0;
}

int32_t CDocCore::ThreadDeleteDuplicate1(CThreadDataDD* data, CThreadUniqueDataDD<HASH_INFO256>* slot)
{
    const bool fileBacked = UsesTempFile() || ReadsLinesInPlace();
    const uint32_t cp = m_nFileCodePage;
    const bool wide = cp == 65537 || cp == 65538 || cp == 65540;
    int32_t status = 1;
    auto run = [&] {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            for (int64_t k = first; k < end; ++k) {
                if (data->Aborted())
                    return;
                const CSel* sel = data->SelItems() ? &(*data->m_pSels)[data->m_pSels->size() - 1 - size_t(k)] : nullptr;
                const int64_t y = sel ? sel->m_nStartLine : k;
                const CStrLine* rec = RecordAt(y);
                const char16_t* text = u"";
                int32_t n = 0;
                if (rec->m_pText) {
                    text = rec->m_pText->Text();
                    n = rec->m_pText->m_nLen;
                } else if (fileBacked && rec->m_cbStored != 0) {
                    CStrPtrT<char16_t> out;
                    if (wide)
                        rec->GetTextPtrCtx(this, out, slot->m_bufLine, slot->pThreadContext);
                    else
                        rec->GetStrPtrBufCtx(this, out, slot->m_bufLine, slot->pThreadContext);
                    // A line that cannot be read fails the pass; it never hashes as empty.
                    if (!out.m_p) {
                        status = E_KEY_READ_FAULT;
                        data->m_bStop.store(true, std::memory_order_relaxed);
                        return;
                    }
                    text = out.m_p;
                    n = out.m_nLen;
                } else if (rec->m_cbStored != 0) {
                    status = E_KEY_READ_FAULT;
                    data->m_bStop.store(true, std::memory_order_relaxed);
                    return;
                }
                const int32_t part[2] = {sel ? sel->m_nStartPos : 0, sel ? sel->m_nEndPos : 0};
                HASH_INFO256& record = data->m_pHash[sel ? k : y - data->m_nStart];
                bool hashed = false;
                int32_t failure = 0;
                if (!HashItemKey(text, n, sel ? part : nullptr, *data->m_pHashRules, slot->m_aScratch, record, &hashed,
                                 &failure)) {
                    status = failure;
                    data->m_bStop.store(true, std::memory_order_relaxed);
                    return;
                }
                record.line = y;
                slot->m_bHashedText = slot->m_bHashedText || hashed;
                status = 0;
            }
        } while (ClaimNextBlock(*data, first, end));
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        return static_cast<int32_t>(0x8007000Eu);
    }
    return status;
}
