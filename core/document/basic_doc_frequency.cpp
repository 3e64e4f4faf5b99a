// Frequent-item lists of the document object: the ignore list, the job in frequency mode
// opened on a result document and closed with the list, and the finish of an extract whose
// job collected its matches instead of writing them.

#include "core/document/basic_doc.h"

#include "core/document/basic_doc_find.h"
#include "core/document/find/extract_info.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cstring>
#include <string>

using ov::find_commands::Guarded;

namespace {

/// The job of a list: matched texts (kind 3) in frequency mode, into a document.
constexpr uint64_t FrequencyJobFlags = ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency;
constexpr uint8_t FrequencyJobMode = 1;
constexpr int32_t DefaultListLines = 100;

}  // namespace

namespace {

/// The order of `CompareStrFast` between the words of a list and the keys of a map.
struct CLessWordKey {
    bool operator()(const char16_t* word, std::u16string_view key) const { return WordText(word) < key; }
    bool operator()(std::u16string_view key, const char16_t* word) const { return key < WordText(word); }
};

ov::HRESULT MakeIgnoreList(CMyHeap<char16_t, 4u, 16ul>& heap, const char16_t* text, bool matchCase,
                           CWordList& out, bool heapFailsForTest)
{
    if (!text || !*text)
        return ov::S_OK;
    const size_t before = out.size();
    const size_t n = std::char_traits<char16_t>::length(text);
    // A piece longer than a list's word is refused before anything is taken.
    for (size_t i = 0, piece = 0; i <= n; ++i)
        if (i == n || text[i] == u'\r' || text[i] == u'\n') {
            if (i - piece > MostWordUnits)
                return ov::E_INVALIDARG;
            piece = i + 1;
        }
    auto make = [&] {
        if (heapFailsForTest)
            ov::RaiseNoMemory();
        // One block holds every piece (each placed with its length before it and a 0 after
        // it): the text's units and three more a piece, at most one piece a unit.
        auto* block = static_cast<char16_t*>(heap.Alloc(3 * (n + 1) * sizeof(char16_t) + n * sizeof(char16_t)));
        if (!block)
            ov::RaiseNoMemory();
        // Pieces end at CR LF, a lone CR or LF; empty pieces are no words.
        size_t piece = 0;
        for (size_t i = 0; i <= n; ++i) {
            const char16_t c = i < n ? text[i] : char16_t(0);
            if (c != 0 && c != u'\r' && c != u'\n')
                continue;
            if (i > piece) {
                char16_t* word = PlaceWord(block, text + piece, i - piece);
                if (!matchCase)
                    ::MakeLowerFast(word, word, long(i - piece));
                out.push_back(word);
                block += WordCopyUnits(i - piece);
            }
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            piece = i + 1;
        }
        std::sort(out.begin() + std::ptrdiff_t(before), out.end(), CLessStrFast{});
    };
    if (!ov::CallCatchNoMemory(make)) {
        out.resize(before);
        return ov::E_OUTOFMEMORY;
    }
    return ov::S_OK;
}

}  // namespace

ov::HRESULT MakeIgnoreWordList(CMyHeap<char16_t, 4u, 16ul>& heap, const char16_t* text, bool matchCase,
                               CWordList& out)
{
    return MakeIgnoreList(heap, text, matchCase, out, false);
}

namespace {

/// Closes a list job on result: the final empty line, the mode, the wrap mode back, the
/// temporary line file flushed, modified. The status of the list (the reason a failed
/// writer gave, such as a line too long; 0x8007000E for a final line that could not be
/// appended after a writer that did not fail).
ov::HRESULT CloseFrequencyListCore(CBasicDoc& doc, CExtractInfo& job, CBasicDoc& result, uint8_t mode,
                                   ov::HRESULT status)
{
    bool lastLine = false;
    if (doc.m_bFrequencyLastLineFailsForTest)
        job.FailWith(ov::E_OUTOFMEMORY);
    else
        lastLine = job.AppendDestLastLine();
    if (doc.m_bFrequencyCloseRunsOutForTest)
        ov::RaiseNoMemory();
    result.ChangeCsvMode(mode, false);
    result.m_anSepPos.clear();
    job.LayOutDest(result);
    if (result.UsesTempFile())
        result.m_TempLineFile.Flush(true);
    result.SetModifiedFlag(true);
    // A writer that told why it failed (a line too long) is told so, not memory.
    if (ov::Failed(status))
        return ov::Failed(job.m_nFailReason) ? job.m_nFailReason : status;
    if (!lastLine)
        return ov::E_OUTOFMEMORY;
    // A result missing lines after a failed writer is never reported as complete.
    return ov::Failed(job.PartialStatus()) ? job.PartialStatus() : status;
}

/// `CloseFrequencyListCore` under an out-of-memory scope (0x8007000E when memory ran out),
/// since the lists are also made outside the extract commands' scope.
ov::HRESULT CloseFrequencyList(CBasicDoc& doc, CExtractInfo& job, CBasicDoc& result, uint8_t mode,
                               ov::HRESULT status)
{
    return Guarded([&] { return CloseFrequencyListCore(doc, job, result, mode, status); });
}

}  // namespace

namespace {

/// What `CBasicDoc::ExtractFrequentTo` refuses before it touches anything (0: nothing).
ov::HRESULT RefusedList(const CBasicDoc& doc, int32_t limit, uint8_t mode, const CBasicDoc& result)
{
    if (limit < 1 || &result == &doc || !GetSVFromMode(mode))
        return ov::E_INVALIDARG;
    return result.IsReading() ? ov::E_FAIL : ov::S_OK;
}

}  // namespace

ov::HRESULT CBasicDoc::ExtractFrequentTo(CMyHeap<char16_t, 4u, 16ul>& heap, uint64_t flags, const char16_t* ignore,
                                         int32_t limit, uint8_t mode, CBasicDoc& result,
                                         const CFrequencyWriter& write)
{
    if (const ov::HRESULT refused = RefusedList(*this, limit, mode, result))
        return refused;
    CWordList ignoreList;
    if (const ov::HRESULT made = Guarded([&] {
            return MakeIgnoreList(heap, ignore, (flags & ovFindReplaceCase) != 0, ignoreList,
                                  m_bIgnoreHeapFailsForTest);
        }))
        return made;
    CExtractInfo job;
    job.m_pHeap = &heap;
    job.m_pfnStoreFails = m_pfnExtractStoreFailsForTest;
    ov::HRESULT status =
        Guarded([&] { return ExtractBegin(job, FrequencyJobFlags, FrequencyJobMode, result, 0, 0, nullptr); });
    if (!job.m_pDestDoc)
        return ov::Failed(status) ? status : ov::E_FAIL;
    if (!ov::Failed(status))
        status = Guarded([&] { return write(job, ignoreList); });
    return CloseFrequencyList(*this, job, result, mode, status);
}

ov::HRESULT CBasicDoc::ExtractFrequentInto(CWordList& words, CMyHeap<char16_t, 4u, 16ul>& heap,
                                           uint64_t flags, const char16_t* ignore, int32_t limit, uint8_t mode,
                                           CBasicDoc& result, CDocProgress* progress, bool cellItems)
{
    if (const ov::HRESULT refused = RefusedList(*this, limit, mode, result))
        return refused;
    // Counted before the result is opened, so a count the user stops leaves it untouched; a
    // count that fails otherwise fails the list as the writer's status.
    const CFrequencyTuning tuning = m_FrequencyTuningForTest;
    std::vector<CWordCount> pairs;
    const ov::HRESULT counted = Guarded([&] { return CountFrequentWords(words, pairs, tuning, progress); });
    if (counted == CountStopped)
        return counted;
    return ExtractFrequentTo(heap, flags, ignore, limit, mode, result,
                             [&](CExtractInfo& job, const CWordList& ignoreList) {
                                 return ov::Failed(counted) ? counted
                                                            : ExtractFrequentWriteCore(job, pairs, ignoreList, limit, mode,
                                                                                        cellItems);
                             });
}

ov::HRESULT CBasicDoc::ExtractFrequentInto(const std::unordered_map<std::u16string, int64_t, CFrequentHash>& counts,
                                           CMyHeap<char16_t, 4u, 16ul>& heap, uint64_t flags, const char16_t* ignore,
                                           int32_t limit, uint8_t mode, CBasicDoc& result)
{
    // The keys stay in the map: the pairs are cut on the map's own strings, and only the
    // pairs the list keeps are copied into the caller's heap, as the words of a list are (a
    // key may hold U+0000). A key longer than a list's word is refused before anything.
    if (const ov::HRESULT refused = RefusedList(*this, limit, mode, result))
        return refused;
    using CKeyCount = std::pair<std::u16string_view, int64_t>;
    std::vector<CKeyCount> keys;
    if (const ov::HRESULT made = Guarded([&] {
            keys.reserve(counts.size());
            for (const auto& [word, count] : counts) {
                if (word.size() > MostWordUnits)
                    return ov::E_INVALIDARG;
                keys.emplace_back(word, count);
            }
            return ov::S_OK;
        }))
        return made;
    return ExtractFrequentTo(heap, flags, ignore, limit, mode, result,
                             [&](CExtractInfo& job, const CWordList& ignoreList) {
                                 CutFrequentPairs(keys, limit, [&](std::u16string_view key) {
                                     return std::binary_search(ignoreList.begin(), ignoreList.end(), key,
                                                               CLessWordKey{});
                                 });
                                 std::vector<CWordCount> pairs;
                                 pairs.reserve(keys.size());
                                 CWordStore store(heap);
                                 for (const auto& [key, count] : keys)
                                     pairs.emplace_back(store.Copy(key.data(), int64_t(key.size())), count);
                                 return ExtractFrequentWriteCore(job, pairs, CWordList{}, limit, mode);
                             });
}

ov::HRESULT CBasicDoc::FinishFrequencyCount(CExtractInfo& job, CWordList& words, uint64_t flags,
                                            CMyHeap<char16_t, 4u, 16ul>& heap, CBasicDoc& result,
                                            ov::HRESULT status)
{
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    if (!matchCase)
        for (char16_t* word : words)
            if (word)
                ::MakeLowerFast(word, word, long(WordLength(word)));
    const int32_t csv = g_HostSettings.m_nExtractFreqCsv;
    // A mode number past the last possible one has no settings record.
    const uint8_t mode = csv < 0 ? 1 : csv >= 255 ? 0 : uint8_t(csv + 1);
    const int32_t setting = g_HostSettings.m_nExtractFreqLines;
    const int32_t lines = setting < 1 ? DefaultListLines : setting;
    CWordList ignoreList;
    if (!ov::Failed(status))
        if (const ov::HRESULT made = Guarded([&] {
                return MakeIgnoreList(heap, g_HostSettings.m_sExtractFreqIgnore.c_str(), matchCase, ignoreList,
                                      m_bIgnoreHeapFailsForTest);
            }))
            status = made;
    // The count reports to this document's progress; a count stopped there fails the list
    // like any other failure (the job is closed, nothing is shown as complete).
    if (!ov::Failed(status)) {
        const CFrequencyTuning tuning = m_FrequencyTuningForTest;
        std::vector<CWordCount> pairs;
        status = Guarded([&] {
            const ov::HRESULT counted = CountFrequentWords(words, pairs, tuning, GetProgress());
            return ov::Failed(counted) ? counted : ExtractFrequentWriteCore(job, pairs, ignoreList, lines, mode);
        });
    }
    return CloseFrequencyList(*this, job, result, mode, status);
}
