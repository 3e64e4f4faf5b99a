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
#include <fstream>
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

/// The convert driver over the whole document on workers workers, with the locale (null:
/// the current one); false on failure.
inline bool ConvertWholeDoc(CConvertBenchDoc* doc, uint32_t id, int workers, long& changed,
                            const char16_t* locale = nullptr)
{
    doc->m_nConvertSlotsForTest = workers;
    const int64_t last = doc->GetLineCount() - 1;
    CPointU end{doc->GetLineLength(last, true), last};
    changed = 0;
    return doc->DoConvert1(nullptr, {0, 0}, end, id, nullptr, nullptr, &changed, {0, -1}, {0, -1}, nullptr, nullptr,
                           0, locale) >= 0;
}

/// Writes lines lines of about 60 bytes to path: words of 3 to 10 units that word(next)
/// appends (next gives the seeded xorshift numbers), a space after each.
template <typename TWord>
void WriteWordLines(const std::string& path, int64_t lines, uint64_t seed, TWord word)
{
    std::ofstream out(path, std::ios::binary);
    uint64_t s = seed;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    std::string line;
    for (int64_t i = 0; i < lines; ++i) {
        line.clear();
        while (line.size() < 58) {
            word(line, next);
            line += ' ';
        }
        line.back() = '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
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
