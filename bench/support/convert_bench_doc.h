#pragma once
// The document of the conversion benchmarks, with their floors as its own passes: a
// parallel copy of every line's text into fresh blocks (every unit read and written once)
// and a parallel read of every unit; and the opening of a UTF-8 file in memory or read in
// place.

#include "bench/support/bench_files.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/arena.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace ov::bench {

/// A document of the benchmark with the peer passes as its own members.
class CConvertBenchDoc : public CBasicDoc {
public:
    CConvertBenchDoc() : CBasicDoc(nullptr, nullptr) {}
    struct CSlot : CParallelSlot {
        ~CSlot() { delete pThreadContext; }
        ov::HRESULT Initialize(CDocCore* doc, CParallelData*)
        {
            if (ColumnsFileBacked(doc)) {
                pThreadContext = new CThreadBuf(doc, false, false);
                m_buf.GetBuf(int(ColumnLineUnits(doc)));
            }
            return 0;
        }
        CLineBuf m_buf;
    };
    /// Copies every line's text into a fresh block of the slot's arena.
    int32_t CopyLines(CParallelData* data, CSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            for (int64_t y = first; y < end; ++y) {
                const StrStruct* text = RecordAt(y)->m_pText;
                if (!text || !text->m_nLen)
                    continue;
                auto* block = static_cast<StrStruct*>(slot->pHeap->Reserve(StrStructBytes(text->m_nLen)));
                if (!block)
                    return ov::E_OUTOFMEMORY;
                std::memcpy(block->Text(), text->Text(), size_t(text->m_nLen) * 2 + 2);
                block->m_nLen = text->m_nLen;
                slot->nCount += block->m_nLen;
            }
        } while (ClaimNextBlock(*data, first, end));
        return 0;
    }
    /// Reads every unit of every line (a sum, so nothing is skipped).
    int32_t ReadLines(CParallelData* data, CSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        uint64_t sum = 0;
        do {
            for (int64_t y = first; y < end; ++y) {
                const StrStruct* text = RecordAt(y)->m_pText;
                if (!text)
                    continue;
                const char16_t* p = text->Text();
                for (int32_t i = 0; i < text->m_nLen; ++i)
                    sum += p[i];
            }
        } while (ClaimNextBlock(*data, first, end));
        slot->nCount = int64_t(sum & 1);
        return 0;
    }
};

/// The UTF-8 file at path as a document, in memory or read in place; null on failure.
inline std::unique_ptr<CConvertBenchDoc> OpenConvertDoc(const std::string& path, bool inPlace)
{
    auto doc = std::make_unique<CConvertBenchDoc>();
    doc->NewDocument(0);
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = inPlace;
    const int64_t read =
        doc->OpenFile(std::u16string(path.begin(), path.end()).c_str(), 65001, inPlace ? 1 : 2, 0, uint64_t(-1));
    g_bUseTempFileRead = saved;
    if (read < 0)
        return nullptr;
    return doc;
}

/// The floor rows: the parallel copy (copy) or read of every line of the file at path, in
/// memory on cores workers.
inline void ConvertFloorPass(benchmark::State& state, const std::string& path, const std::string& name, bool copy,
                             int cores)
{
    g_nMaxThread = cores;
    std::unique_ptr<CConvertBenchDoc> doc = OpenConvertDoc(path, false);
    if (!doc)
        return state.SkipWithError("open failed");
    for (auto _ : state) {
        CParallelData data;
        data.m_nFirst = data.m_nWholeFirst = 0;
        data.m_nEnd = doc->GetLineCount();
        data.m_bUseArena = 1;
        data.nForceSlots = cores;
        int64_t units = 0;
        Timed(state, name, [&] {
            return copy ? WalkMapViews<CParallelData, CConvertBenchDoc::CSlot, &CConvertBenchDoc::CopyLines>(
                              doc.get(), data, &units, 0, nullptr) >= 0
                        : WalkMapViews<CParallelData, CConvertBenchDoc::CSlot, &CConvertBenchDoc::ReadLines>(
                              doc.get(), data, &units, 0, nullptr) >= 0;
        });
    }
}

}  // namespace ov::bench
