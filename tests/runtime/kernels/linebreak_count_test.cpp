// The line count of long texts on the parallel loop: the same count (and the same split
// flag) as the one-thread count, for every mix of breaks, breaks on the part ends and
// lines at the length limit. Run under OV_KERNELS=scalar to cover the scalar table.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/psort/team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>

namespace {

constexpr long Part = 1L << 20;  // the counter's part length in units

// Lines of 0 to 80 letters ended by the given breaks in turn, until n units.
std::u16string Lines(size_t n, const std::u16string& breaks, uint32_t seed)
{
    std::mt19937 random(seed);
    std::u16string text;
    text.reserve(n + 100);
    size_t k = 0;
    while (text.size() < n) {
        text.append(random() % 81, char16_t(u'a' + random() % 26));
        const char16_t b = breaks[k++ % breaks.size()];
        if (b == u'W')
            text += u"\r\n";
        else
            text += b;
    }
    text.resize(n);
    return text;
}

// Places text at a part end: pair puts a CR as the last unit of a part and its LF first in
// the next, lone a CR there followed by a letter.
void AtPartEnds(std::u16string& text, const std::u16string& put)
{
    for (size_t end = Part; end + put.size() < text.size(); end += Part)
        text.replace(end - 1, put.size(), put);
}

void ExpectSameCount(const std::u16string& text, bool lfOnly)
{
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;  // as the host sets it on a machine of several cores
    std::atomic<bool> serialSplit{false}, parallelSplit{false};
    const long serial = ov::scalar::CountLinesCheckMaxSerial(first, last, lfOnly, &serialSplit);
    EXPECT_EQ(ov::scalar::CountLinesCheckMax_parallel(first, last, lfOnly, &parallelSplit), serial);
    EXPECT_EQ(parallelSplit.load(), serialSplit.load());
    // With one thread the serial count runs itself.
    g_nMaxThread = 1;
    std::atomic<bool> oneSplit{false};
    EXPECT_EQ(ov::scalar::CountLinesCheckMax_parallel(first, last, lfOnly, &oneSplit), serial);
    g_nMaxThread = saved;
}

TEST(CountLinesParallel, SameCountAsOneThread)
{
    ov::SetVectorKernels();
    if (ParallelSortDetail::TeamThreads() < 2)
        GTEST_SKIP() << "one hardware thread: the loop never splits the text";
    struct C { const char* name; size_t units; std::u16string breaks; std::u16string atPartEnds; };
    const C cases[] = {
        {"lf", 9 * Part + 17, u"\n", u""},
        {"crlf", 9 * Part + 17, u"W", u""},
        {"cr", 5 * Part + 3, u"\r", u""},
        {"mixed", 7 * Part + 1, u"\nW\r\n\rW", u""},
        {"crlf_cut_by_every_part_end", 6 * Part, u"W", u"\r\n"},
        {"lone_cr_on_every_part_end", 6 * Part, u"\n", u"\rx"},
        {"lf_first_in_every_part", 6 * Part, u"\r", u"x\n"},
        {"just_above_the_parallel_length", 4 * Part, u"\n\r", u""},
        {"just_below_the_parallel_length", 4 * Part - 1, u"\n\r", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = Lines(c.units, c.breaks, 20261218);
        if (!c.atPartEnds.empty())
            AtPartEnds(text, c.atPartEnds);
        ExpectSameCount(text, false);
        ExpectSameCount(text, true);
        // The text's last unit as a break of each kind.
        for (const char16_t* tail : {u"\r", u"\n", u"x"}) {
            text.back() = tail[0];
            ExpectSameCount(text, false);
        }
    }
}

// A line across part ends at and around the length limit: the cut, the split flag and the
// kind of the line's end are those of the one-thread count.
TEST(CountLinesParallel, LinesAtTheLengthLimit)
{
    ov::SetVectorKernels();
    const long max = MaxLineUnits;
    struct C { const char* name; long lead; long length; const char16_t* end; };
    const C cases[] = {
        {"one_below_ended_by_lf", 3 * Part + 5, max - 1, u"\n"},
        {"at_the_limit_ended_by_lf", 3 * Part + 5, max, u"\n"},
        {"at_the_limit_ended_by_crlf", 5, max, u"\r\n"},
        {"last_line_at_the_limit", 2 * Part, max, u""},
        {"last_line_one_past_the_limit", 2 * Part, max + 1, u""},
        {"twice_the_limit_then_lines", 7, 2 * max + 3, u"\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = Lines(size_t(c.lead), u"W\n", 5);
        text.back() = u'\n';
        text.append(size_t(c.length), u'y');
        text += c.end;
        text += Lines(size_t(2 * Part), u"\n", 6);
        if (*c.end == 0)
            text.resize(size_t(c.lead + c.length));
        ExpectSameCount(text, false);
        ExpectSameCount(text, true);
    }
}

} // namespace
