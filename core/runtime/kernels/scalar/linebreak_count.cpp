// The line count of a long UTF-16 text on the parallel loop: parts count their breaks
// with the table's kernels, and the count is the serial one whenever no line reaches
// the length limit (a text with such a line is counted again on one thread).

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <vector>

namespace ov::scalar {
namespace {

constexpr char16_t Cr = 0x0D, Lf = 0x0A;
/// Units of one part; far below the line limit, so a line inside a part is never cut.
constexpr long PartUnits = 1L << 20;
/// Texts from this length on are counted on the loop.
constexpr long ParallelUnits = 4 * PartUnits;
static_assert(PartUnits + 2 < MaxLineUnits);

struct CPartCount {
    long breaks = 0;
    const char16_t* firstBreak = nullptr;  ///< first break unit, null when the part has none
    const char16_t* afterLast = nullptr;   ///< start of the line after the part's last break
};

// Breaks of [a, b): LF alone, or LF, CR LF and lone CR. A part never ends between the CR
// and the LF of a pair, so a CR as its last unit is a lone CR.
CPartCount CountPart(const char16_t* a, const char16_t* b, bool lfOnly)
{
    CPartCount r;
    if (lfOnly) {
        r.breaks = long(::CountCharW(a, b, Lf));
        r.firstBreak = r.breaks ? ::wmemchr_fast(a, Lf, static_cast<unsigned long>(b - a)) : nullptr;
    } else {
        r.breaks = ::CountNLW(a, b);
        r.firstBreak = r.breaks ? ::NextCrLfW(a, b) : nullptr;
    }
    if (r.breaks) {
        const char16_t* p = b;
        while (p > a && p[-1] != Lf && (lfOnly || p[-1] != Cr))
            --p;
        r.afterLast = p;
    }
    return r;
}

} // namespace

long CountLinesCheckMax_parallel(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split)
{
    const long n = last > first ? long(last - first) : 0;
    if (n < ParallelUnits || g_nMaxThread < 2 || ParallelSortDetail::TeamThreads() < 2)
        return CountLinesCheckMaxSerial(first, last, lfOnly, split);
    // Part starts; one that would fall between a CR and its LF moves past the LF.
    std::vector<const char16_t*> starts;
    starts.reserve(size_t(n / PartUnits + 2));
    for (const char16_t* s = first; s < last;) {
        starts.push_back(s);
        const char16_t* e = last - s > PartUnits ? s + PartUnits : last;
        if (!lfOnly && e < last && e[-1] == Cr && *e == Lf)
            ++e;
        s = e;
    }
    starts.push_back(last);
    const int64_t parts = int64_t(starts.size()) - 1;
    std::vector<CPartCount> counts(static_cast<size_t>(parts));
    std::atomic<bool> faulted{false};
    auto countOne = [&](int64_t k) {
        CPartCount r;
        auto count = [&] { r = CountPart(starts[size_t(k)], starts[size_t(k) + 1], lfOnly); };
        if (ov::GuardedMapAccess(count))
            counts[size_t(k)] = r;
        else
            faulted.store(true, std::memory_order_relaxed);
    };
    const int64_t block = std::max<int64_t>(1, parts / (8 * int64_t(ParallelSortDetail::TeamThreads())));
    ParallelSortDetail::ParallelFor<int64_t>(parts, block, countOne);
    if (faulted.load(std::memory_order_relaxed))
        ov::RaiseMapFault();  // the caller's own guard sees the fault of a worker's part

    // Lines inside a part are shorter than the limit; only a line running across part
    // ends can reach it, and then the serial count decides (cuts and the split flag).
    long lines = 1;
    const char16_t* lineStart = first;
    for (const CPartCount& r : counts) {
        if (!r.breaks)
            continue;
        if (r.firstBreak - lineStart >= MaxLineUnits)
            return CountLinesCheckMaxSerial(first, last, lfOnly, split);
        lines += r.breaks;
        lineStart = r.afterLast;
    }
    if (last - lineStart > MaxLineUnits)
        return CountLinesCheckMaxSerial(first, last, lfOnly, split);
    return lines;
}

} // namespace ov::scalar
