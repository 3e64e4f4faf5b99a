// The Base64 kernels of ASCII units: a table of cases for every family, each text followed by
// units that are not 0 (the kernels must read them as nothing), seeded texts against the
// byte encoder, and the choice by family. The kernels of the ASCII cells of a line: a table
// of cases for every family and seeded lines of every length to 200 and of up to 65,536 units,
// each against an unreadable page after its end and one before its start, against a reference
// built from the byte encoder, every family giving the same.

#include "core/runtime/kernels/base64_units.h"

#include "core/runtime/config/base64.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> Kernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> kernels = {
        {"scalar", &ov::kernels::scalar::Base64AsciiUnits}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::Base64AsciiUnits});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::Base64AsciiUnits});
#endif
    return kernels;
}

/// The byte encoder's Base64 of bytes.
std::u16string Encode(std::string_view bytes)
{
    std::u16string out(size_t(Base64EncodedLength(int64_t(bytes.size()))), u'?');
    const int64_t n = base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                    out.data(), int64_t(out.size()));
    out.resize(size_t(n));
    return out;
}

struct CBase64Case {
    const char* name;
    std::u16string text;
    std::u16string want;
};

TEST(Base64UnitsKernelTest, Cases)
{
    const CBase64Case cases[] = {
        {"empty", u"", u""},
        {"one_unit", u"f", u"Zg=="},
        {"two_units", u"fo", u"Zm8="},
        {"one_group", u"foo", u"Zm9v"},
        {"six_units", u"foobar", u"Zm9vYmFy"},
        {"eleven_units", u"hello world", u"aGVsbG8gd29ybGQ="},
        {"twelve_units", u"hello world!", u"aGVsbG8gd29ybGQh"},
        {"thirteen_units", u"hello world!?", u"aGVsbG8gd29ybGQhPw=="},
        {"last_letters_plus_and_slash", u"\x7F\x7F\x7F?\x3F\x3F>", u"f39/Pz8/Pg=="},
        {"nul_units", std::u16string(4, u'\0'), u"AAAAAA=="},
        {"twenty_five_units", u"abcdefghijklmnopqrstuvwxy", u"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eQ=="},
    };
    for (const CBase64Case& c : cases) {
        for (const auto& [name, kernel] : Kernels()) {
            std::u16string in = c.text + std::u16string(16, u'\x7F');
            std::u16string out(c.want.size() + 16, u'?');
            EXPECT_EQ(kernel(in.data(), int64_t(c.text.size()), out.data()), int64_t(c.want.size()))
                << c.name << " " << name;
            EXPECT_EQ(out.substr(0, c.want.size()), c.want) << c.name << " " << name;
        }
    }
}

// Every kernel and the one chosen give what the byte encoder gives for the same bytes on
// seeded texts of every length to 257 at every start offset to 31, whatever the 16 units
// after the text hold (wide units among them); none writes before its place nor more than
// 16 units past its result.
TEST(Base64UnitsKernelTest, EveryKernelEqualsTheByteEncoderOnSeededTexts)
{
    auto kernels = Kernels();
    kernels.push_back({"chosen", ov::kernels::Base64AsciiUnitsKernel()});
    std::mt19937 rng(52391);
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset < 32; ++offset) {
            std::vector<char16_t> in(offset + n + 16);
            for (char16_t& unit : in)
                unit = char16_t(rng() % 3 == 0 ? rng() : rng() % 128);
            std::vector<uint8_t> bytes(n);
            for (size_t i = 0; i < n; ++i) {
                bytes[i] = uint8_t(rng() % 128);
                in[offset + i] = bytes[i];
            }
            const std::u16string expected = Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
            for (const auto& [name, kernel] : kernels) {
                SCOPED_TRACE(std::string(name) + " length " + std::to_string(n) + " offset " + std::to_string(offset));
                std::u16string out(offset + expected.size() + 16 + 8, u'?');
                char16_t* at = out.data() + offset;
                ASSERT_EQ(kernel(in.data() + offset, int64_t(n), at), int64_t(expected.size()));
                EXPECT_EQ(out.substr(offset, expected.size()), expected);
                EXPECT_EQ(out.substr(0, offset), std::u16string(offset, u'?'));
                EXPECT_EQ(out.substr(offset + expected.size() + 16), u"????????");
            }
        }
    }
}

// ---- The ASCII cells of a line ------------------------------------------------------------

std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_CELLS>> CellKernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_CELLS>> kernels = {
        {"scalar", &ov::kernels::scalar::Base64AsciiCells}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::Base64AsciiCells});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::Base64AsciiCells});
#endif
    return kernels;
}

std::u16string EncodeUnits(std::u16string_view units)
{
    std::string bytes;
    for (char16_t unit : units)
        bytes += char(unit);
    return Encode(bytes);
}

/// What the cells walk must answer for cells first..last of line split at sep: -1 when a
/// quote (none when quote is sep) comes before the end of the range's last cell or a cell
/// of the range holds a unit of 0x80 or above, 0 when nothing changes, else the new line's
/// length with the line in out.
int64_t ReferenceCells(std::u16string_view line, char16_t sep, char16_t quote, int32_t first, int32_t last,
                       std::u16string& out)
{
    out.clear();
    if (line.empty() || first < 0 || last < first)
        return 0;
    std::vector<std::pair<size_t, size_t>> cells;  // begin, end
    for (size_t begin = 0;;) {
        const size_t at = line.find(sep, begin);
        cells.push_back({begin, at == std::u16string_view::npos ? line.size() : at});
        if (at == std::u16string_view::npos)
            break;
        begin = at + 1;
    }
    const int64_t count = int64_t(cells.size());
    const size_t rangeEnd = last < count ? cells[size_t(last)].second : line.size();
    if (quote != sep && line.find(quote) < rangeEnd)
        return -1;
    if (first >= count)
        return 0;
    const size_t lastCell = size_t(std::min<int64_t>(last, count - 1));
    bool any = false;
    for (size_t c = size_t(first); c <= lastCell; ++c) {
        const std::u16string_view cell = line.substr(cells[c].first, cells[c].second - cells[c].first);
        if (std::any_of(cell.begin(), cell.end(), [](char16_t u) { return u >= 0x80; }))
            return -1;
        any = any || !cell.empty();
    }
    if (!any)
        return 0;
    out = line.substr(0, cells[size_t(first)].first);
    for (size_t c = size_t(first); c <= lastCell; ++c) {
        if (c > size_t(first))
            out += sep;
        out += EncodeUnits(line.substr(cells[c].first, cells[c].second - cells[c].first));
    }
    out += line.substr(cells[lastCell].second);
    return int64_t(out.size());
}

std::vector<std::pair<const char*, ov::kernels::PFN_CELLS_AT_UNIT>> SplitKernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_CELLS_AT_UNIT>> kernels = {
        {"scalar", &ov::kernels::scalar::CellsAtUnit}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::CellsAtUnit});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::CellsAtUnit});
#endif
    return kernels;
}

/// The first most cells of line split at sep as begin and end pairs, or {-1} when a quote
/// (none when quote is sep) comes before the end of the last of them, {0} for an empty line.
std::vector<int32_t> ReferenceBounds(std::u16string_view line, char16_t sep, char16_t quote, int32_t most)
{
    if (line.empty())
        return {0};
    std::vector<int32_t> bounds;
    for (size_t begin = 0; int32_t(bounds.size() / 2) < most;) {
        const size_t at = line.find(sep, begin);
        const size_t end = at == std::u16string_view::npos ? line.size() : at;
        bounds.push_back(int32_t(begin));
        bounds.push_back(int32_t(end));
        if (at == std::u16string_view::npos)
            break;
        begin = at + 1;
    }
    if (quote != sep && line.find(quote) < size_t(bounds.back()))
        return {-1};
    return bounds;
}

/// Room for lines of up to 65,536 units and more, between two unreadable pages: a line is
/// placed either to end where the first unreadable page begins or to begin where the other
/// one ends, so that a read past its end or before its start faults.
struct CGuardedPages {
    static constexpr size_t Units = 65536 + 1024;
    CGuardedPages()
    {
        m_nPage = size_t(sysconf(_SC_PAGESIZE));
        m_nData = (Units * 2 + m_nPage - 1) / m_nPage * m_nPage;
        m_p = static_cast<char*>(
            mmap(nullptr, m_nData + 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_p != MAP_FAILED) {
            mprotect(m_p, m_nPage, PROT_NONE);
            mprotect(m_p + m_nPage + m_nData, m_nPage, PROT_NONE);
        }
    }
    ~CGuardedPages()
    {
        if (m_p != MAP_FAILED)
            munmap(m_p, m_nData + 2 * m_nPage);
    }
    bool Ok() const { return m_p != MAP_FAILED; }
    /// The line against the unreadable page after it (or, with atStart, before it).
    const char16_t* Place(std::u16string_view text, bool atStart = false)
    {
        char16_t* at = atStart ? reinterpret_cast<char16_t*>(m_p + m_nPage)
                               : reinterpret_cast<char16_t*>(m_p + m_nPage + m_nData) - text.size();
        std::copy(text.begin(), text.end(), at);
        return at;
    }
    size_t m_nPage = 0;
    size_t m_nData = 0;
    char* m_p = nullptr;
};

/// The answer of a cells kernel with the line against an unreadable page (after it, or before
/// it with atStart), in a buffer of exactly the room it asks for and a marked run behind it;
/// nothing may be written past 16 units after the result (or past the room when it declines).
int64_t RunCells(ov::kernels::PFN_BASE64_ASCII_CELLS kernel, CGuardedPages& pages, std::u16string_view line,
                 char16_t sep, char16_t quote, int32_t first, int32_t last, std::u16string& out, bool atStart = false)
{
    const size_t room = 4 * line.size() + 64;
    std::u16string buffer(room + 32, u'\uFFFE');
    const char16_t* at = pages.Place(line, atStart);
    const int64_t got = kernel(at, int32_t(line.size()), sep, quote, first, last, buffer.data());
    const size_t untouched = got > 0 ? size_t(got) + 16 : room;
    EXPECT_LE(untouched, room);
    EXPECT_EQ(buffer.substr(std::min(untouched, room)), std::u16string(buffer.size() - std::min(untouched, room), u'\uFFFE'))
        << "written past the allowed room";
    out = got > 0 ? buffer.substr(0, size_t(got)) : std::u16string();
    return got;
}

/// The split kernel's answer as the reference gives it: {count} for none or -1, else the
/// begin and end of every cell listed. The entries past the count (past most for -1) stay
/// untouched.
std::vector<int32_t> RunSplit(ov::kernels::PFN_CELLS_AT_UNIT split, CGuardedPages& pages, std::u16string_view line,
                              char16_t sep, char16_t quote, int32_t most, bool atStart)
{
    std::vector<CBeginEnd> bounds(size_t(most) + 2, CBeginEnd{-7, -7});
    const int32_t count = split(pages.Place(line, atStart), int32_t(line.size()), sep, quote, most, bounds.data());
    EXPECT_LE(count, most);
    for (size_t i = count < 0 ? size_t(most) : size_t(count); i < bounds.size(); ++i)
        EXPECT_EQ(bounds[i], (CBeginEnd{-7, -7})) << "written past the room";
    if (count <= 0)
        return {count};
    std::vector<int32_t> flat;
    for (int32_t i = 0; i < count; ++i) {
        flat.push_back(bounds[size_t(i)].m_nBegin);
        flat.push_back(bounds[size_t(i)].m_nEnd);
    }
    return flat;
}

struct CCellsCase {
    const char* name;
    std::u16string line;
    char16_t quote;  // ',' for none
    int32_t first, last;
    int64_t want;  // -1, 0, or 1 for the text below
    std::u16string after;
};

TEST(Base64CellsKernelTest, Cases)
{
    const std::u16string longCell(70, u'x');
    const CCellsCase cases[] = {
        {"empty_line", u"", u'"', 0, 5, 0, u""},
        {"one_cell", u"foo", u'"', 0, 0, 1, u"Zm9v"},
        {"every_cell", u"a,bc,def", u'"', 0, 9, 1, u"YQ==,YmM=,ZGVm"},
        {"middle_cells", u"a,bc,def,g", u'"', 1, 2, 1, u"a,YmM=,ZGVm,g"},
        {"empty_cells_kept", u"a,,b,", u'"', 0, 9, 1, u"YQ==,,Yg==,"},
        {"only_empty_cells_in_range", u"a,,,b", u'"', 1, 2, 0, u""},
        {"fewer_cells_than_first", u"a,b", u'"', 2, 4, 0, u""},
        {"range_before_first", u"a,b", u'"', 1, 0, 0, u""},
        {"quote_after_the_range", u"ab,c\"d", u'"', 0, 0, 1, u"YWI=,c\"d"},
        {"quote_inside_the_range", u"ab,c\"d,e", u'"', 0, 1, -1, u""},
        {"quote_before_the_range", u"\"a,b", u'"', 1, 1, -1, u""},
        {"quote_in_a_line_with_too_few_cells", u"a\"b", u'"', 1, 1, -1, u""},
        {"no_quote_when_quote_is_the_separator", u"a\"b,c", u',', 0, 1, 1, u"YSJi,Yw=="},
        {"wide_unit_in_the_range", u"a,\u00e9,b", u'"', 0, 2, -1, u""},
        {"separator_at_both_ends", u",a,", u'"', 0, 2, 1, u",YQ==,"},
        {"separator_alone", u",", u'"', 0, 1, 0, u""},
        {"cell_of_70_units_to_the_end", u"ab," + longCell, u'"', 1, 1, 1, u"ab," + EncodeUnits(longCell)},
        {"cell_of_70_units_then_short", longCell + u",ab", u'"', 0, 1, 1, EncodeUnits(longCell) + u",YWI="},
        {"separator_at_unit_32", std::u16string(32, u'a') + u",b", u'"', 0, 1, 1,
         EncodeUnits(std::u16string(32, u'a')) + u",Yg=="},
        {"line_of_32_units", std::u16string(31, u'a') + u",", u'"', 0, 1, 1, EncodeUnits(std::u16string(31, u'a')) + u","},
    };
    CGuardedPages pages;
    ASSERT_TRUE(pages.Ok());
    for (const CCellsCase& c : cases) {
        std::u16string reference;
        const int64_t ref = ReferenceCells(c.line, u',', c.quote, c.first, c.last, reference);
        EXPECT_EQ(ref > 0 ? 1 : ref, c.want) << c.name << ": the reference";
        for (const auto& [name, kernel] : CellKernels()) {
            for (const bool atStart : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " " + name + (atStart ? " after a guarded page" : ""));
                std::u16string got;
                const int64_t length = RunCells(kernel, pages, c.line, u',', c.quote, c.first, c.last, got, atStart);
                EXPECT_EQ(length > 0 ? 1 : length, c.want);
                if (c.want > 0) {
                    EXPECT_EQ(got, c.after);
                    EXPECT_EQ(length, int64_t(c.after.size()));
                }
            }
        }
    }
}

/// One seeded line of n units (round picks its kind: 0 plain ASCII, 1 with quotes, 2 with wide
/// units, 3 dense separators) with a seeded range: every family answers as every other and as
/// the reference (a line holding a unit of 0x80 or above may be declined), and the split alone
/// gives the reference's first cells.
void CheckSeededLine(const std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_CELLS>>& kernels,
                     CGuardedPages& pages, std::mt19937& rng, size_t n, int round, bool atStart)
{
    std::u16string line;
    const int kind = round % 4;  // 0 plain ASCII, 1 with quotes, 2 with wide units, 3 dense separators
    while (line.size() < n) {
        const unsigned r = rng() % 100;
        if (r < (kind == 3 ? 40u : 12u))
            line += u',';
        else if (kind == 1 && r < 16)
            line += u'"';
        else if (kind == 2 && r < 15)
            line += char16_t(r % 2 ? 0x00E9 : 0x012C);  // 0x2C is the separator's low byte
        else
            line += char16_t(0x20 + rng() % 0x5F);
    }
    const int32_t first = int32_t(rng() % 4);
    const int32_t last = rng() % 5 == 0 ? 0x7FFFFFFF : first + int32_t(rng() % 8);
    const char16_t quote = rng() % 4 == 0 ? u',' : u'"';
    std::u16string reference;
    const int64_t ref = ReferenceCells(line, u',', quote, first, last, reference);
    const bool wide = std::any_of(line.begin(), line.end(), [](char16_t u) { return u >= 0x80; });
    int64_t firstGot = 0;
    std::u16string firstText;
    for (size_t k = 0; k < kernels.size(); ++k) {
        SCOPED_TRACE(std::string(kernels[k].first) + " length " + std::to_string(n) + " round " +
                     std::to_string(round) + (atStart ? " after a guarded page" : "") + " cells " +
                     std::to_string(first) + "-" + std::to_string(last));
        std::u16string got;
        const int64_t length = RunCells(kernels[k].second, pages, line, u',', quote, first, last, got, atStart);
        if (k == 0) {
            firstGot = length;
            firstText = got;
        } else {
            ASSERT_EQ(length, firstGot);
            ASSERT_EQ(got, firstText);
        }
        if (length == -1 && ref != -1) {
            ASSERT_TRUE(wide) << "an ASCII line declined";
            continue;
        }
        ASSERT_EQ(length, ref);
        ASSERT_EQ(got, reference);
    }
    // The split alone: the first most cells, or -1 for a quote before the last one's end.
    const int32_t most = 1 + int32_t(rng() % 10);
    const std::vector<int32_t> want = ReferenceBounds(line, u',', quote, most);
    for (const auto& [name, split] : SplitKernels()) {
        SCOPED_TRACE(std::string(name) + " split, length " + std::to_string(n) + " most " + std::to_string(most) +
                     (atStart ? " after a guarded page" : ""));
        ASSERT_EQ(RunSplit(split, pages, line, u',', quote, most, atStart), want);
    }
}

// Seeded lines of every length 0 to 200 and of 4,095 to 4,097 and 65,535 and 65,536 units
// (cells of 0 to 20 units, now and then a quote, a wide unit or a unit above 0xFF whose low
// byte is a separator, runs of separators), each placed once against an unreadable page after
// its end and once right after one before its start, with ranges from every cell to past the
// last: every family answers exactly as every other and as the reference, except that a line
// holding a unit of 0x80 or above anywhere may be declined; the split of the walk alone gives
// the reference's first cells.
TEST(Base64CellsKernelTest, EveryFamilyEqualsTheReferenceOnSeededLines)
{
    const auto kernels = CellKernels();
    CGuardedPages pages;
    ASSERT_TRUE(pages.Ok());
    std::mt19937 rng(90417);
    for (const bool atStart : {false, true}) {
        for (size_t n = 0; n <= 200; ++n) {
            for (int round = 0; round < 12; ++round)
                CheckSeededLine(kernels, pages, rng, n, round, atStart);
        }
        for (const size_t n : {size_t(4095), size_t(4096), size_t(4097), size_t(65535), size_t(65536)}) {
            for (int round = 0; round < 8; ++round)
                CheckSeededLine(kernels, pages, rng, n, round, atStart);
        }
    }
}

TEST(Base64UnitsKernelTest, EachFamilyHasItsKernel)
{
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::Base64AsciiUnits);
#if defined(__x86_64__)
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Sse2), &ov::kernels::sse2::Base64AsciiUnits);
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Avx2), &ov::kernels::avx2::Base64AsciiUnits);
#endif
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsKernel(), ov::kernels::Base64AsciiUnitsFor(ov::KernelSelection()));
    EXPECT_EQ(ov::kernels::Base64AsciiCellsFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::Base64AsciiCells);
#if defined(__x86_64__)
    EXPECT_EQ(ov::kernels::Base64AsciiCellsFor(ov::EKernelSelection::Sse2), &ov::kernels::sse2::Base64AsciiCells);
    EXPECT_EQ(ov::kernels::Base64AsciiCellsFor(ov::EKernelSelection::Avx2), &ov::kernels::avx2::Base64AsciiCells);
#endif
    EXPECT_EQ(ov::kernels::Base64AsciiCellsKernel(), ov::kernels::Base64AsciiCellsFor(ov::KernelSelection()));
    EXPECT_EQ(ov::kernels::CellsAtUnitFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::CellsAtUnit);
#if defined(__x86_64__)
    EXPECT_EQ(ov::kernels::CellsAtUnitFor(ov::EKernelSelection::Sse2), &ov::kernels::sse2::CellsAtUnit);
    EXPECT_EQ(ov::kernels::CellsAtUnitFor(ov::EKernelSelection::Avx2), &ov::kernels::avx2::CellsAtUnit);
#endif
    EXPECT_EQ(ov::kernels::CellsAtUnitKernel(), ov::kernels::CellsAtUnitFor(ov::KernelSelection()));
}

}  // namespace
