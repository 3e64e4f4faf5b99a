// The frequency engine of the frequent-item commands.

#include "core/document/frequency/frequency_engine.h"

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace {

/// Whether the host's thread setting lets a sort run in parallel.
bool SortsInParallel()
{
    const int setting = g_HostSettings.m_nMaxThreads;
    const int threads = setting > 0 ? setting : int(std::max(1u, std::thread::hardware_concurrency()));
    return threads > 1;
}

bool SameWord(const char16_t* a, const char16_t* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}

/// Runs of equal words in [first, end) of a sorted list.
size_t CountRuns(char16_t* const* first, char16_t* const* end)
{
    size_t runs = first < end ? 1 : 0;
    for (char16_t* const* p = first + 1; p < end; ++p)
        runs += !SameWord(p[-1], p[0]);
    return runs;
}

/// Writes the runs of [first, end) as pairs from out on.
void WriteRuns(char16_t* const* first, char16_t* const* end, CWordCount* out)
{
    if (first >= end)
        return;
    const char16_t* word = *first;
    int64_t count = 1;
    for (char16_t* const* p = first + 1; p < end; ++p) {
        if (SameWord(word, *p)) {
            ++count;
            continue;
        }
        *out++ = {word, count};
        word = *p;
        count = 1;
    }
    *out = {word, count};
}

/// Counts a sorted list in parts on the loop team: the runs of each part are first counted
/// (so that the pair list is allocated once, on this thread), then written, and a word that
/// ends one part and begins the next is joined.
void CountSorted(const std::vector<char16_t*>& words, const CFrequencyTuning& tuning, std::vector<CWordCount>& pairs)
{
    const int64_t n = int64_t(words.size());
    const int64_t partWords = std::max<int64_t>(1, tuning.nPartWords);
    const int64_t most = std::max<int64_t>(1, tuning.nMostParts > 0 ? tuning.nMostParts : g_nMaxThread);
    const int64_t parts = std::min(most, n / partWords + 1);
    const int64_t size = n / parts;
    auto bounds = [&](int64_t k) {
        return std::make_pair(words.data() + k * size, words.data() + (k == parts - 1 ? n : (k + 1) * size));
    };
    std::vector<size_t> offsets(size_t(parts) + 1, 0);
    ParallelSortDetail::ParallelFor<int64_t>(parts, 1, [&](int64_t k) {
        const auto [first, end] = bounds(k);
        offsets[size_t(k) + 1] = CountRuns(first, end);
    });
    for (size_t k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];
    pairs.resize(offsets.back());
    ParallelSortDetail::ParallelFor<int64_t>(parts, 1, [&](int64_t k) {
        const auto [first, end] = bounds(k);
        WriteRuns(first, end, pairs.data() + offsets[size_t(k)]);
    });
    // The joins: the first pair of a part takes the count of an equal last pair before it.
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (kept > 0 && SameWord(pairs[kept - 1].first, pairs[i].first)) {
            pairs[kept - 1].second += pairs[i].second;
            continue;
        }
        pairs[kept++] = pairs[i];
    }
    pairs.resize(kept);
}

bool Holds(std::u16string_view text, std::u16string_view what)
{
    return !what.empty() && text.find(what) != std::u16string_view::npos;
}

}  // namespace

size_t CFrequentHash::operator()(const std::u16string& word) const noexcept
{
    return std::hash<std::u16string_view>()(word);
}

void FrequencyLineText(std::u16string& line, const CSV& mode, const char16_t* word, int64_t count)
{
    const std::u16string_view w(word);
    const std::u16string_view sep(mode.m_szDelimiter, size_t(std::max(mode.m_nDelimiterLen, 0)));
    line.clear();
    line.reserve(2 * w.size() + 412);
    const char16_t q = mode.m_chQ;
    if (mode.m_bAllowDelimiter || mode.m_bAllowNL) {
        const bool enclosed = w.size() > 1 && w.front() == q && w.back() == q;
        if (!enclosed && (w.find(q) != std::u16string_view::npos || Holds(w, sep))) {
            line += q;
            for (char16_t c : w) {
                if (c == q)
                    line += q;
                line += c;
            }
            line += q;
        } else {
            line += w;
        }
    } else if (mode.m_bEscape && (Holds(w, sep) || w.find(u'\\') != std::u16string_view::npos)) {
        for (size_t i = 0; i < w.size();) {
            if (!sep.empty() && w.substr(i, sep.size()) == sep) {
                line += u'\\';
                line += sep;
                i += sep.size();
            } else {
                if (w[i] == u'\\')
                    line += u'\\';
                line += w[i++];
            }
        }
    } else {
        line += w;
    }
    line += sep;
    const std::string digits = std::to_string(count);
    line.append(digits.begin(), digits.end());
}

ov::HRESULT ExtractFrequentCore(CExtractInfo& job, std::vector<char16_t*>& words,
                                const std::vector<char16_t*>& ignore, int32_t limit, uint8_t mode,
                                const CFrequencyTuning& tuning)
{
    if (!GetSVFromMode(mode))
        return ov::E_FAIL;
    if (std::find(words.begin(), words.end(), nullptr) != words.end())
        return ov::E_INVALIDARG;
    ParallelSortDetail::ParallelSort(words.data(), words.data() + words.size(), CLessStrFast{}, SortsInParallel());
    std::vector<CWordCount> pairs;
    if (!words.empty())
        CountSorted(words, tuning, pairs);
    return ExtractFrequentWriteCore(job, pairs, ignore, limit, mode);
}

ov::HRESULT ExtractFrequentWriteCore(CExtractInfo& job, std::vector<CWordCount>& pairs,
                                     const std::vector<char16_t*>& ignore, int32_t limit, uint8_t mode)
{
    const CSV* csv = GetSVFromMode(mode);
    if (!csv)
        return ov::E_FAIL;
    ParallelSortDetail::ParallelSort(pairs.data(), pairs.data() + pairs.size(), CompareWordCount,
                                     SortsInParallel());
    // Ignored words give their place to the next word, also among the ties after the cut.
    const size_t most = size_t(std::max(limit, 0));
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (kept >= most && (kept == 0 || pairs[i].second != pairs[kept - 1].second))
            break;
        if (!ignore.empty() && std::binary_search(ignore.begin(), ignore.end(), pairs[i].first, CLessStrFast{}))
            continue;
        pairs[kept++] = pairs[i];
    }
    pairs.resize(kept);
    const uint8_t lineEnd = job.m_pDestDoc ? job.m_pDestDoc->m_byDefReturnType : LineEndCrLf;
    std::u16string line;
    for (const CWordCount& pair : pairs) {
        FrequencyLineText(line, *csv, pair.first, pair.second);
        if (const ov::HRESULT status = job.AppendMatchedLine(line.data(), int32_t(line.size()), lineEnd))
            return status;
    }
    return ov::S_OK;
}
