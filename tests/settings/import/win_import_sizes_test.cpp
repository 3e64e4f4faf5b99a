// Sizes table of the Windows import: every count and length field of every format, and
// the count values the importers read, set in turn to 0, 1, 2, 2^31 - 1, 715,827,883,
// 1,431,655,766, -1 and one past what is left. Each case fails or succeeds as the layout
// says, its result passes the store's check, and the heap never grows to 16 times the
// blob (counts multiplied in 32 bits once let such a blob fill the memory).

#include "core/settings/import/win_lists.h"

#include "tests/support/winblob/win_blob_builder.h"
#include "tests/support/winblob/win_blob_reference.h"
#include "tests/support/winblob/win_import_check.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>

#if OV_ASAN || OV_TSAN
// With this at 0 the counting allocator below is compiled out, PeakHeapOf answers 0 and RunCase
// drops its heap limit. The outcome and the store check are tested either way.
#define OV_HEAP_COUNTED 0
#else
#define OV_HEAP_COUNTED 1
#endif

#if OV_HEAP_COUNTED
// The peak growth of the heap while a case runs: operator new and delete of this program
// count the usable size of each block while counting is on (glibc keeps no peak itself).
namespace {
// Blocks taken while this is off are never added to the total. One of them freed while it is on is
// still subtracted, so the running total can dip below zero.
std::atomic<bool> g_bCounting{false};
std::atomic<int64_t> g_nHeapNow{0};
std::atomic<int64_t> g_nHeapPeak{0};

void* CountedAlloc(std::size_t n) noexcept
{
    // malloc(0) may answer null, which would read as a failed allocation, so an empty request
    // takes one byte.
    void* p = std::malloc(n ? n : 1);
    if (p && g_bCounting.load(std::memory_order_relaxed)) {
        // The atomic += answers the new total, so each thread compares the sum that its own block
        // led to.
        const int64_t now = g_nHeapNow += static_cast<int64_t>(malloc_usable_size(p));
        int64_t peak = g_nHeapPeak.load(std::memory_order_relaxed);
        // A failed exchange reloads `peak`, so the loop ends once this thread has stored its total
        // or another thread has stored one at least as high.
        while (now > peak && !g_nHeapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void CountedFree(void* p) noexcept
{
    // The usable size has to be read while the block still exists, so the subtraction comes before
    // the free. It is the same measure that CountedAlloc added, whatever size was asked for.
    if (p && g_bCounting.load(std::memory_order_relaxed))
        g_nHeapNow -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

// The throwing forms of operator new may not answer null, so a failed malloc becomes bad_alloc
// here, while the nothrow forms use CountedAlloc directly.
void* CountedNew(std::size_t n)
{
    if (void* p = CountedAlloc(n))
        return p;
    throw std::bad_alloc();
}
}  // namespace

// These replace the global operators for the whole program. They belong together: each block given
// out here comes from malloc, so each matching delete has to end in std::free.
void* operator new(std::size_t n) { return CountedNew(n); }
void* operator new[](std::size_t n) { return CountedNew(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
#endif

namespace ov {
namespace {

using test::CStreamBuilder;
using F = EWindowsStringForm;

// Runs `body` and answers the peak heap growth in bytes (0 where it is not counted).
int64_t PeakHeapOf(const std::function<void()>& body)
{
#if OV_HEAP_COUNTED
    // Both counters start again from zero before counting is switched on, so the peak belongs to
    // this body alone and not to earlier cases.
    g_nHeapNow = 0;
    g_nHeapPeak = 0;
    g_bCounting = true;
    body();
    // Counting stops before anything is reported. What the body left allocated in its caller's
    // objects is released later, uncounted, and the reset at the next call clears the remainder.
    g_bCounting = false;
    return g_nHeapPeak.load();
#else
    body();
    return 0;
#endif
}

// The two large odd values wrap to something small when multiplied in 32 bits: 715,827,883 x 6 and
// 1,431,655,766 x 3 are both 4,294,967,298, which is 2^32 + 2 and so becomes 2. A bounds check on
// the wrapped product would pass.
constexpr int64_t SizeValues[] = {0, 1, 2, 0x7fffffff, 715827883, 1431655766, -1};

// One format: its well-formed blob of two records (built with the importer's own count set
// to `count` when given), the layout check, the importer with its store check, and which
// of its own count values it takes.
struct CFormat {
    // Also serves as the googletest parameter name, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    // Null stands for the right count. A pointer is used because 0 and -1 are themselves values
    // under test.
    std::function<test::CBlobWriter(const int64_t* count)> make;
    // Judges only the layout, without the importer, and so gives the test a second opinion on
    // whether a blob has to be refused.
    std::function<bool(const std::vector<uint8_t>&)> wellFormed;
    // Answers whether the import succeeded. The string receives what the store check found, empty
    // when there is nothing to report, and the last argument receives the peak.
    std::function<bool(const std::vector<uint8_t>&, std::string&, int64_t&)> run;  // peak heap of the import
    std::function<bool(int64_t)> countTaken;  // null: the format has no count of its own
};

// Appends one decimal digit, so `i` has to stay within 0 to 9: Word("Title ", 1) gives "Title 1".
// The prefix is widened char by char and therefore has to be ASCII.
std::u16string Word(const char* prefix, int i)
{
    std::u16string text;
    for (const char* p = prefix; *p; ++p)
        text += static_cast<char16_t>(*p);
    return text + static_cast<char16_t>(u'0' + i);
}

// Adapts an importer that fills one list to CFormat::run. The list lives outside the measured
// body, so neither its destruction nor the store check counts towards the peak. The check also
// runs after a refused import: whatever is left in the list then has to pass too.
template <typename TList, typename TRead>
std::function<bool(const std::vector<uint8_t>&, std::string&, int64_t&)> Run(TRead read)
{
    return [read](const std::vector<uint8_t>& bytes, std::string& problem, int64_t& peak) {
        TList list{};
        bool ok = false;
        peak = PeakHeapOf([&] { ok = read(bytes.data(), bytes.size(), list); });
        problem = test::CheckImported(list);
        return ok;
    };
}

// Tag and form are captured by value because the returned function outlives this call.
std::function<bool(const std::vector<uint8_t>&)> StreamOf(uint32_t tag, F form)
{
    return [tag, form](const std::vector<uint8_t>& bytes) { return test::IsValidStream(bytes, tag, form); };
}

// For formats whose blob holds two records: 0, 1 and 2 are taken, even though a smaller count
// leaves records unread, while 3, the huge values and -1 have to be refused.
bool UpToTwo(int64_t v)
{
    return v >= 0 && v <= 2;
}

// The tested values all fit in 32 bits, so the cast keeps them, -1 included.
int32_t Or(const int64_t* count, int32_t base)
{
    return count ? static_cast<int32_t>(*count) : base;
}

// Each entry lists its members in the order of CFormat. The builder keeps one array per value
// type, so a record is spread over several arrays, and its values have to be pushed in the same
// order for each record.
std::vector<CFormat> Formats()
{
    std::vector<CFormat> all;
    all.push_back({"CsvModes",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsCsvModesTag;
                       b.form = F::Utf8;
                       b.int64 = {1};
                       b.int32 = {5};
                       // The cast keeps the low 16 bits, so -1 and 2^31 - 1 both arrive as 65,535
                       // and 715,827,883 arrives as 43,691. The predicate of this entry expects
                       // success for each of them, even though only two records follow.
                       b.int16 = {static_cast<uint16_t>(Or(count, 2))};
                       for (int i = 0; i < 2; ++i) {
                           b.strings.insert(b.strings.end(), {Word("Separated values ", i), u",", Word("Title ", i)});
                           b.int32.insert(b.int32.end(), {16, 10000, 3});
                           b.bytes.insert(b.bytes.end(), {1, 0});
                           b.int16.push_back(u'"');
                           // Twelve flags for each record, of which only the fifth is set.
                           for (int k = 0; k < 12; ++k)
                               b.flags.push_back(k == 4);
                       }
                       return b.Write();
                   },
                   StreamOf(WindowsCsvModesTag, F::Utf8),
                   Run<std::vector<CSV>>([](auto d, auto n, auto& l) { return ReadWindowsCsvModes(d, n, l); }),
                   [](int64_t) { return true; }});  // a 16-bit count, at most 64 read
    all.push_back({"Fuzzy",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsFuzzyTag;
                       b.form = F::Utf8;
                       b.int32 = {2, 0x4000, Or(count, 2), 0x3041, 0x309f, -1, -1};
                       b.bytes = {75, 2};
                       b.strings = {u"Hira", u"", u"\u30a2", u"", u"colour", u"color"};
                       b.flags = {true, true, false, true};
                       return b.Write();
                   },
                   StreamOf(WindowsFuzzyTag, F::Utf8),
                   [](const std::vector<uint8_t>& bytes, std::string& problem, int64_t& peak) {
                       CFuzzyCore fuzzy;
                       bool ok = false;
                       // The same steps as in Run, written out for a single object: only the
                       // import is measured, and the check follows whether or not it succeeded.
                       peak = PeakHeapOf([&] { ok = ReadWindowsFuzzy(bytes.data(), bytes.size(), fuzzy); });
                       problem = test::CheckImported(fuzzy);
                       return ok;
                   },
                   [](int64_t) { return true; }});
    all.push_back({"UriSchemes",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsUriSchemesTag;
                       b.form = F::Utf8;
                       b.int32 = {0, Or(count, 2)};
                       b.strings = {u"https", u"mailto"};
                       b.flags = {true, false};
                       return b.Write();
                   },
                   StreamOf(WindowsUriSchemesTag, F::Utf8),
                   Run<std::vector<CWindowsUriScheme>>([](auto d, auto n, auto& l) { return ReadWindowsUriSchemes(d, n, l); }),
                   UpToTwo});
    // This blob has no count that the test could vary, so `make` ignores its argument and the null
    // predicate skips the second loop of the test. The layout's own fields are still varied.
    all.push_back({"ActiveItems",
                   [](const int64_t*) {
                       CStreamBuilder b;
                       b.tag = WindowsActiveItemsTag;
                       b.int32 = {3, 0, 4, 0, 0, 4, 1, 11, 1, 2000};
                       b.strings = {u"C:\\Tools\\open.exe \"$(ActiveString)\"", u""};
                       return b.Write();
                   },
                   StreamOf(WindowsActiveItemsTag, F::Utf16),
                   [](const std::vector<uint8_t>& bytes, std::string& problem, int64_t& peak) {
                       CActiveItems items;
                       bool ok = false;
                       peak = PeakHeapOf([&] { ok = ReadWindowsActiveItems(bytes.data(), bytes.size(), items); });
                       problem = test::CheckImported(items);
                       return ok;
                   },
                   nullptr});
    all.push_back({"Menu",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       // The menu number is added to the tag in steps of 256, so menu 5 adds
                       // 0x500. The same 5 has to appear in the layout check, the importer call
                       // and the store check below.
                       b.tag = WindowsMenuTag + 5 * 256;
                       b.int32 = {0, Or(count, 2), -1, 0, 2100, 1};
                       b.strings = {u"&Tools", u"", u"", u""};
                       return b.Write();
                   },
                   StreamOf(WindowsMenuTag + 5 * 256, F::Utf16),
                   [](const std::vector<uint8_t>& bytes, std::string& problem, int64_t& peak) {
                       std::vector<CMenuEntry> entries;
                       bool ok = false;
                       peak = PeakHeapOf([&] { ok = ReadWindowsMenu(bytes.data(), bytes.size(), 5, entries); });
                       problem = test::CheckImportedMenu(entries, 5);
                       return ok;
                   },
                   UpToTwo});
    all.push_back({"Associations",
                   [](const int64_t*) {
                       // This format has its own writer and layout check instead of the stream
                       // builder, so there is no tag or form to bind and the check is passed as it
                       // is.
                       return test::WriteAssociations({{1, u"*.c;*.h;*.cpp", u"C++"}, {3, u"\\.mk$", u"Makefile"}});
                   },
                   test::IsValidAssociations,
                   Run<std::vector<CFileAssociation>>([](auto d, auto n, auto& l) { return ReadWindowsAssociations(d, n, l); }),
                   nullptr});
    all.push_back({"Markers",
                   [](const int64_t*) {
                       return test::WriteMarkers({{'1', 9, u"TODO", u"To do"}, {'4', 11, u"FIX(ME)?", u""}});
                   },
                   test::IsValidMarkers,
                   Run<std::vector<CMarkerCore>>([](auto d, auto n, auto& l) { return ReadWindowsMarkers(d, n, l); }),
                   nullptr});
    all.push_back({"BatchList",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsBatchListTag;
                       b.int32 = {1, Or(count, 2)};
                       // Three strings make a record. A count of 1,431,655,766 would need
                       // 4,294,967,298 strings, which 32 bits turn into 2, fewer than the six
                       // present, so only a wider product shows that the count is too large.
                       b.strings = {u"colour", u"color", u"Spelling", u"(\\d+)px", u"$1pt", u"Units"};
                       b.int64 = {2, 0x100};
                       return b.Write();
                   },
                   StreamOf(WindowsBatchListTag, F::Utf16),
                   Run<std::vector<CFindReplacePair>>([](auto d, auto n, auto& l) { return ReadWindowsBatchList(d, n, l); }),
                   UpToTwo});
    all.push_back({"AIPrompts",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsAIPromptsTag;
                       b.form = F::Utf8;
                       b.int32 = {1};
                       // The count travels in the int32Ext array here, apart from the int32 values
                       // of the records.
                       b.int32Ext = {Or(count, 2)};
                       for (int i = 0; i < 2; ++i) {
                           // Six strings for each record, which makes 715,827,883 the count whose
                           // product wraps to 2.
                           b.strings.insert(b.strings.end(), {Word("Prompt ", i), u"Summarise the selection.", u"model-a",
                                                              u"", u"", u""});
                           b.int32.insert(b.int32.end(), {0x6006, 4096, 70, 0, 0, 0, 0});
                       }
                       return b.Write();
                   },
                   StreamOf(WindowsAIPromptsTag, F::Utf8),
                   [](const std::vector<uint8_t>& bytes, std::string& problem, int64_t& peak) {
                       std::vector<CAIItemCore> prompts;
                       // The importer fills this item besides the list. It has to be supplied for
                       // the call, but only the list goes through the store check.
                       CAIItemCore last;
                       bool ok = false;
                       peak = PeakHeapOf([&] { ok = ReadWindowsAIPrompts(bytes.data(), bytes.size(), prompts, &last); });
                       problem = test::CheckImported(prompts);
                       return ok;
                   },
                   UpToTwo});
    all.push_back({"Snippets",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsSnippetsTag;
                       b.form = F::Utf8;
                       b.int32 = {0};
                       b.int32Ext = {Or(count, 2)};
                       for (int i = 0; i < 2; ++i) {
                           b.strings.insert(b.strings.end(), {Word("Snip ", i), u"Dear Sir or Madam,\r\n", u""});
                           b.int64.push_back(i + 1);
                           b.int32.insert(b.int32.end(), {-1, 0, 0});
                       }
                       return b.Write();
                   },
                   StreamOf(WindowsSnippetsTag, F::Utf8),
                   Run<std::vector<CSnipData>>([](auto d, auto n, auto& l) { return ReadWindowsSnippets(d, n, l); }),
                   UpToTwo});
    all.push_back({"FindHilite",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsFindHiliteTag;
                       b.form = F::Utf8;
                       b.int32 = {1, Or(count, 2)};
                       b.strings = {u"error", u"warn(ing)?"};
                       b.int64 = {2, 0x102};
                       return b.Write();
                   },
                   StreamOf(WindowsFindHiliteTag, F::Utf8),
                   Run<std::vector<CFindHilite>>([](auto d, auto n, auto& l) { return ReadWindowsFindHilite(d, n, l); }),
                   UpToTwo});
    all.push_back({"CodePages",
                   [](const int64_t* count) {
                       CStreamBuilder b;
                       b.tag = WindowsCodePagesTag;
                       b.form = F::Utf8;
                       b.int64 = {0};
                       b.int32 = {0};
                       // The count shares the 16-bit array with the two code pages it counts.
                       // Since it is cut to 16 bits, the predicate cuts the value the same way: -1
                       // becomes 65,535 and is refused, as 3 is.
                       b.int16 = {static_cast<uint16_t>(Or(count, 2)), 932, 1252};
                       return b.Write();
                   },
                   StreamOf(WindowsCodePagesTag, F::Utf8),
                   Run<std::vector<uint16_t>>([](auto d, auto n, auto& l) { return ReadWindowsCodePages(d, n, l); }),
                   [](int64_t v) { return UpToTwo(v & 0xffff); }});  // a 16-bit count
    return all;
}

// The worst figures over all cases of one format. Each maximum is kept on its own, so the two may
// come from different cases.
struct CCaseResult {
    // In thousandths of the blob size, so that the ratio survives integer division: 3,000 bytes
    // for a blob of 400 gives 7,500, printed as 7.50.
    int64_t peak = 0;
    double ms = 0;
};

// Runs one case: the outcome (when `expected` is given), the store check, the heap of the
// import (and the time of the whole case, reported, not checked).
void RunCase(const CFormat& format, const std::vector<uint8_t>& bytes, const bool* expected, const std::string& what,
             CCaseResult& worst)
{
    // Adds the field and value to any failure message below, since one test runs many cases.
    SCOPED_TRACE(what);
    bool ok = false;
    std::string problem;
    int64_t peak = 0;
    const auto start = std::chrono::steady_clock::now();
    ok = format.run(bytes, problem, peak);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // No outcome is given when the changed blob still has a valid layout: the importer may then
    // take it or refuse it for reasons of its own.
    if (expected) {
        EXPECT_EQ(ok, *expected);
    }
    // Checked after refusals as well, so a failed import may not leave behind a result that the
    // store check rejects.
    EXPECT_EQ(problem, "");
    worst.ms = std::max(worst.ms, ms);
    // An ordinary `if` rather than #if, so the block is compiled in both builds and `peak` counts
    // as used.
    if (OV_HEAP_COUNTED) {
        // The limit scales with the input: a blob of 400 bytes has to stay below 6,400. The size
        // is never zero here, as the division below needs.
        EXPECT_LT(peak, 16 * static_cast<int64_t>(bytes.size())) << "heap growth of " << peak << " bytes";
        worst.peak = std::max(worst.peak, peak * 1000 / static_cast<int64_t>(bytes.size()));
    }
}

class WindowsImportSizes : public testing::TestWithParam<CFormat> {};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CFormat. Without it the parameter would be printed as raw bytes.
void PrintTo(const CFormat& format, std::ostream* os)
{
    *os << format.name;
}

TEST_P(WindowsImportSizes, EveryFieldAtEverySize)
{
    const CFormat& format = GetParam();
    CCaseResult worst;
    const test::CBlobWriter base = format.make(nullptr);
    // An assertion that ends the test, because every case is a change to this blob and would prove
    // nothing if the unchanged one were already refused.
    ASSERT_TRUE(format.wellFormed(base.m_bytes));
    std::string problem;
    int64_t peak = 0;
    ASSERT_TRUE(format.run(base.m_bytes, problem, peak));
    // The layout's fields: a blob the plain reader refuses must be refused.
    for (const test::CBlobField& field : base.m_fields) {
        std::vector<int64_t> values(std::begin(SizeValues), std::end(SizeValues));
        // This value depends on where the field stands and what follows it, so it is worked out
        // for each field and cannot sit in the fixed table.
        values.push_back(test::OnePastField(base.m_bytes, field));
        for (int64_t value : values) {
            // Each case starts again from the unchanged blob, so exactly one field is altered at a
            // time.
            const std::vector<uint8_t> bytes = test::WithField(base.m_bytes, field, value);
            const bool wellFormed = format.wellFormed(bytes);
            // The expected outcome, false for a refusal. It needs a name because RunCase takes its
            // address, with null meaning that no outcome is required.
            const bool refused = false;
            RunCase(format, bytes, wellFormed ? nullptr : &refused, field.name + " = " + std::to_string(value), worst);
        }
    }
    // The importer's own count, and one past the two records the blob holds.
    if (format.countTaken) {
        std::vector<int64_t> values(std::begin(SizeValues), std::end(SizeValues));
        values.push_back(3);
        for (int64_t value : values) {
            // The whole blob is rebuilt around the new count, so the layout's own lengths still
            // fit the data. The layout check cannot catch such a blob; the importer has to compare
            // the count with the records itself.
            const std::vector<uint8_t> bytes = format.make(&value).m_bytes;
            const bool expected = format.countTaken(value);
            RunCase(format, bytes, &expected, "count = " + std::to_string(value), worst);
        }
    }
    // Reported for information only. Where the heap is not counted, the ratio prints as 0.00.
    std::printf("%s: slowest case %.3f ms, peak heap growth at most %.2f x the blob\n", format.name, worst.ms,
                static_cast<double>(worst.peak) / 1000);
}

// Makes one test for each format, so a failure in one does not stop the others.
INSTANTIATE_TEST_SUITE_P(Formats, WindowsImportSizes, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<CFormat>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov
