// Sorts and duplicate removal of hostile lines against plainly written references: NUL
// units, unpaired surrogates, very long lines, empty lines, mixed line ends, numbers at and
// past the limits, IPv4 and IPv6 forms and other scripts, in memory and read from files. A
// seeded model check compares every line (text and line end) with a stable sort by the
// reference key, over whole lines and boxes of columns, then undoes and redoes, with what
// Undo and Redo offer (and their names) after every step; a sort or removal that changes
// nothing records no step. Tables hold the faults found. The caret and selections through
// the view's sort, Undo and Redo: the hostile model of the view's sort tests.

#include "core/document/history/undo_info.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/number_key.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;

using MLine = CModelLine;

std::string Show(const std::u16string& s)
{
    return PrintableUnits(s, 60);
}

std::string Describe(const std::vector<MLine>& lines)
{
    return DescribeModelLines(lines, 60);
}

std::string Offer(CDocCore& doc, bool redo)
{
    return FirstOffer(doc, redo, 60);
}

// ---- The references: one plainly written key per kind -------------------------------

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The number a person reads at the start of the text (the locale's decimal, no grouping): an
/// optional "-", digits, then a fraction (digits and further points, read as far as the
/// first fraction) or a lower-case "e" exponent; the C library's reading of that text,
/// overflow to an infinity. The lowest finite double when there is none.
double ReferenceNumber(const std::u16string& t, char16_t decimal)
{
    size_t j = t.size() && t[0] == u'-' ? 1 : 0;
    while (j < t.size() && IsDigit(t[j]))
        ++j;
    if (j < t.size() && t[j] == decimal) {
        for (++j; j < t.size() && (IsDigit(t[j]) || t[j] == decimal);)
            ++j;
    } else if (j < t.size() && t[j] == u'e') {
        ++j;
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        while (j < t.size() && IsDigit(t[j]))
            ++j;
    }
    if (j == 0 || j >= 79)
        return SortNoNumber;
    std::string ascii(t.begin(), t.begin() + std::ptrdiff_t(j));
    std::replace(ascii.begin(), ascii.end(), char(decimal), '.');
    char* stop = nullptr;
    const double v = std::strtod(ascii.c_str(), &stop);
    return stop == ascii.c_str() ? SortNoNumber : v;
}

/// The IPv4 address at the start of the text: four dot-separated parts of one to three
/// digits, 0 to 255, no leading zero, no digit or dot after; 0 for anything else.
uint32_t ReferenceIPv4(const std::u16string& t)
{
    size_t i = 0;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= t.size() || t[i] != u'.')
                return 0;
            ++i;
        }
        size_t j = i;
        while (j < t.size() && IsDigit(t[j]) && j - i < 4)
            ++j;
        const size_t n = j - i;
        if (n == 0 || n > 3 || (n > 1 && t[i] == u'0'))
            return 0;
        uint32_t v = 0;
        for (size_t k = i; k < j; ++k)
            v = v * 10 + uint32_t(t[k] - u'0');
        if (v > 255)
            return 0;
        value = value << 8 | v;
        i = j;
    }
    if (i < t.size() && (IsDigit(t[i]) || t[i] == u'.'))
        return 0;
    return value;
}

bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

/// The groups of a run of hexadecimal groups split at single colons: each of one to four
/// digits, no leading zero but a lone 0. False for anything else (an empty group among them).
bool ReadGroups(std::u16string_view run, std::vector<uint16_t>& groups)
{
    if (run.empty())
        return true;
    for (size_t at = 0;;) {
        const size_t colon = std::min(run.find(u':', at), run.size());
        const std::u16string_view g = run.substr(at, colon - at);
        if (g.empty() || g.size() > 4 || (g.size() > 1 && g[0] == u'0'))
            return false;
        uint32_t v = 0;
        for (char16_t c : g)
            v = v * 16 + uint32_t(IsDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10);
        groups.push_back(uint16_t(v));
        if (colon == run.size())
            return true;
        at = colon + 1;
    }
}

/// The IPv6 address at the start of the text as (high, low) words: the run of hexadecimal
/// digits and colons there, 3 to 39 units with 2 to 7 colons, eight groups, or at most seven
/// around one "::"; what follows the run does not count. (0, 0) for anything else.
std::pair<uint64_t, uint64_t> ReferenceIPv6(const std::u16string& t)
{
    size_t n = 0;
    while (n < t.size() && (IsHex(t[n]) || t[n] == u':'))
        ++n;
    const std::u16string_view token = std::u16string_view(t).substr(0, n);
    const auto colons = std::count(token.begin(), token.end(), u':');
    if (n < 3 || n > 39 || colons < 2 || colons > 7)
        return {0, 0};
    std::vector<uint16_t> head, tail;
    const size_t dc = token.find(u"::");
    if (dc == std::u16string_view::npos) {
        if (!ReadGroups(token, head) || head.size() != 8)
            return {0, 0};
    } else {
        if (token.find(u"::", dc + 1) != std::u16string_view::npos || !ReadGroups(token.substr(0, dc), head) ||
            !ReadGroups(token.substr(dc + 2), tail) || head.size() + tail.size() > 7)
            return {0, 0};
    }
    uint16_t all[8] = {};
    std::copy(head.begin(), head.end(), all);
    std::copy(tail.begin(), tail.end(), all + 8 - tail.size());
    uint64_t high = 0, low = 0;
    for (int i = 0; i < 4; ++i) {
        high = high << 16 | all[i];
        low = low << 16 | all[i + 4];
    }
    return {high, low};
}

enum class EKind {
    Locale,
    LocaleDescending,
    LocaleIgnoreCase,
    StringSort,
    Binary,
    BinaryDescending,
    BinaryIgnoreCase,
    Number,
    NumberDescending,
    IPv4,
    IPv6,
    IPv6Descending,
    Reverse
};

/// The text lower-cased unit by unit by the core's case table (what ignore case compares).
std::u16string Lower(const std::u16string& t)
{
    std::u16string out(t.size(), u'\0');
    ::MakeLowerFast(t.data(), out.data(), long(t.size()));
    return out;
}

struct CKindCase {
    EKind kind;
    const char* name;
    uint32_t flags;
};

const CKindCase Kinds[] = {
    {EKind::Locale, "locale", KindText | Asc},
    {EKind::LocaleDescending, "locale_descending", KindText},
    {EKind::LocaleIgnoreCase, "locale_ignore_case", KindText | Asc | ov::ovSortIgnoreCase},
    {EKind::StringSort, "string_sort", KindText | Asc | ov::ovSortStringSort},
    {EKind::Binary, "binary", KindText | Asc | ov::ovSortBinaryComparison},
    {EKind::BinaryDescending, "binary_descending", KindText | ov::ovSortBinaryComparison},
    {EKind::BinaryIgnoreCase, "binary_ignore_case", KindText | Asc | ov::ovSortBinaryComparison | ov::ovSortIgnoreCase},
    {EKind::Number, "number", KindNumber | Asc},
    {EKind::NumberDescending, "number_descending", KindNumber},
    {EKind::IPv4, "ipv4", KindIPv4 | Asc},
    {EKind::IPv6, "ipv6", KindIPv6 | Asc},
    {EKind::IPv6Descending, "ipv6_descending", KindIPv6},
    {EKind::Reverse, "reverse", KindReverse},
};

/// The order (position -> item) of a stable sort of the texts by the kind's reference.
/// The locale reference compares the texts up to their first NUL unit, with their lengths,
/// through the locale.
std::vector<size_t> ReferenceOrder(const std::vector<std::u16string>& texts, const CKindCase& k, const char16_t* locale)
{
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    const auto by = [&](auto less) { std::stable_sort(order.begin(), order.end(), less); };
    switch (k.kind) {
    case EKind::Locale:
    case EKind::LocaleDescending:
    case EKind::LocaleIgnoreCase:
    case EKind::StringSort: {
        const uint32_t mask = k.flags & 0x3100E;
        const bool asc = k.flags & Asc;
        // A text key runs up to its first NUL unit, the locale comparison included.
        std::vector<std::u16string> keys;
        for (const auto& t : texts) {
            const std::u16string cut = t.substr(0, t.find(u'\0'));
            keys.push_back(k.flags & ov::ovSortIgnoreCase ? Lower(cut) : cut);
        }
        by([&](size_t a, size_t b) {
            const std::u16string& x = asc ? keys[a] : keys[b];
            const std::u16string& y = asc ? keys[b] : keys[a];
            return ov::CompareLocale(locale, mask, x.data(), int(x.size()), y.data(), int(y.size())) < 0;
        });
        break;
    }
    case EKind::Binary:
    case EKind::BinaryDescending:
    case EKind::BinaryIgnoreCase: {
        std::vector<std::string> keys;
        for (const auto& t : texts)
            keys.push_back(ToUtf8Bytes(k.flags & ov::ovSortIgnoreCase ? Lower(t) : t));
        const bool asc = k.flags & Asc;
        by([&](size_t a, size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
        break;
    }
    case EKind::Number:
    case EKind::NumberDescending: {
        std::vector<double> keys;
        for (const auto& t : texts)
            keys.push_back(ReferenceNumber(t, std::u16string_view(locale) == u"de-DE" ? u',' : u'.'));
        const bool asc = k.flags & Asc;
        by([&](size_t a, size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
        break;
    }
    case EKind::IPv4: {
        std::vector<uint32_t> keys;
        for (const auto& t : texts)
            keys.push_back(ReferenceIPv4(t));
        by([&](size_t a, size_t b) { return keys[a] < keys[b]; });
        break;
    }
    case EKind::IPv6:
    case EKind::IPv6Descending: {
        std::vector<std::pair<uint64_t, uint64_t>> keys;
        for (const auto& t : texts)
            keys.push_back(ReferenceIPv6(t));
        const bool asc = k.flags & Asc;
        by([&](size_t a, size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
        break;
    }
    case EKind::Reverse:
        std::reverse(order.begin(), order.end());
        break;
    }
    return order;
}

// ---- The hostile pool ----------------------------------------------------------------

std::u16string Nul(const char16_t* a, const char16_t* b) { return std::u16string(a) + u'\0' + b; }

std::vector<std::u16string> HostilePool()
{
    std::vector<std::u16string> pool = {
        u"", u"a", u"A", u"b", u"apple", u"Apple", u"\u00E9t\u00E9", u"\u00C9t\u00E9", u"e\u0301te",
        u"stra\u00DFe", u"STRASSE", u"\u03A3\u03B1", u"\u03C3\u03B1", u"\u0418\u0432\u0430\u043D", u"\u4E2D\u6587",
        u"\U0001F600 smile", u"a\xD800", u"a\xDC00z", u"\xDBFF", u"a\uFFFD", u"tab\there", u"\u0001", u"\u007F",
        Nul(u"a", u"c"), Nul(u"a", u"b"), Nul(u"", u"z"), Nul(u"a", u""), Nul(u"1", u"9"), Nul(u"k", u"\u00E9"),
        u"0", u"-0", u"+5", u"5", u"007", u"-007", u"1e400", u"-1e400", u"1e-400", u"nan", u"NaN", u"inf",
        u"-inf", u"99999999999999999999", u"18446744073709551616", u"123456789012345678", u"1.5e3", u"15e3",
        u".5", u"-.5", u"1.2.3", u"1,234", u"\"12\"", u"12abc", u" 42", u"-", u"e5", u"1E5",
        u"1.2.3.4", u"01.2.3.4", u"255.255.255.255", u"256.1.1.1", u"1.2.3.4.5", u"1.2.3.4x", u"10.0.0.1",
        u"::1", u"fe80::1%eth0", u"::ffff:1.2.3.4", u"1::2::3", u"2001:db8::1", u"2001:0db8::1", u"FE80::A",
        u"1:2:3:4:5:6:7:8", u"1:2:3:4:5:6:7::8", u"::2:3:4:5:6:7:8", u"12345::1", u":1::2", u"1:", u"::",
        u"2001:db8::/32", u"a:::b", u"abcd:ef01:2345:6789:abcd:ef01:2345:6789", u"abcd:ef01:2345:6789:abcd:ef01:2345:67890",
        u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", u"::0", u"0::", u"beef", u"cafe:",
        u"a ", u"a  ", u"A ",
    };
    pool.push_back(std::u16string(70000, u'x') + u"b");  // a very long line
    pool.push_back(std::u16string(70000, u'x') + u"a");
    pool.push_back(u"9" + std::u16string(100, u'0'));  // a number of more than 78 units
    return pool;
}

std::vector<MLine> ReadDoc(CTestDoc& doc)
{
    std::vector<MLine> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back({doc.TextOf(y), doc.RecordAt(y)->GetLineEnd()});
    return out;
}

/// The sort of the whole document as the document object's Sort asks it (the start of the
/// first line to the end of the last), the typing run closed and a new undo group.
/// box (may be null): columns [first, second) of every line of the range are selected, one
/// selection a line (a box), and the selected text is the key.
using CBox = std::pair<int32_t, int32_t>;
ov::HRESULT SortAll(CTestDoc& doc, const std::vector<CSortInfo>& criteria, const char16_t* locale,
                    const CBox* box = nullptr)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    const int64_t last = doc.GetLineCount() - 1;
    CPointU start{0, 0}, end{int64_t(doc.TextOf(last).size()), last};
    int64_t count = 0;
    std::vector<CSel> sels;
    if (box)
        for (int64_t y = end.x != 0 ? last : last - 1; y >= 0; --y)
            sels.push_back(CSel{y, y, y, box->first, box->second, box->second, 0});
    std::vector<CSel>* rebuilt = nullptr;
    const ov::HRESULT status = doc.OnSortColumn(&criteria, start, end, &count, locale, box ? &sels : nullptr,
                                                box ? &rebuilt : nullptr, nullptr, 0, nullptr);
    delete rebuilt;
    return status;
}

/// The whole-document sort on the model (`SortWholeModel`), the items ordered by the
/// criteria: over whole lines or columns [first, second) of each (box), the least
/// significant criterion first, each a stable sort of the order the ones after it made.
/// 1 when nothing changes.
int ModelSort(std::vector<MLine>& lines, const std::vector<const CKindCase*>& kinds, const char16_t* locale,
              uint8_t defKind, const CBox* box = nullptr)
{
    const auto orderOf = [&](const std::vector<MLine>& items) {
        std::vector<std::u16string> texts;
        for (const MLine& l : items) {
            if (!box) {
                texts.push_back(l.text);
                continue;
            }
            const size_t a = std::min(size_t(box->first), l.text.size()), b = std::min(size_t(box->second), l.text.size());
            texts.push_back(b > a ? l.text.substr(a, b - a) : std::u16string());
        }
        std::vector<size_t> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        for (size_t c = kinds.size(); c-- > 0;) {
            std::vector<std::u16string> now;
            for (size_t i : order)
                now.push_back(texts[i]);
            const std::vector<size_t> sub = ReferenceOrder(now, *kinds[c], locale);
            std::vector<size_t> composed;
            for (size_t i : sub)
                composed.push_back(order[i]);
            order.swap(composed);
        }
        return order;
    };
    return SortWholeModel(lines, defKind, orderOf) ? 0 : 1;
}

std::vector<MLine> RandomLines(std::mt19937& rng, const std::vector<std::u16string>& pool, size_t n)
{
    std::vector<MLine> lines;
    for (size_t i = 0; i < n; ++i)
        lines.push_back({pool[rng() % pool.size()], uint8_t(rng() % 3)});
    lines.back().end = rng() % 2 ? LineEndNone : lines.back().end;
    return lines;
}

/// Every unpaired surrogate of the text becomes "u".
void ReplaceUnpairedSurrogates(std::u16string& t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        const bool high = t[i] >= 0xD800 && t[i] <= 0xDBFF, low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
        if (high && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
            ++i;  // a pair
        else if (high || low)
            t[i] = u'u';
    }
}

class HostileSortModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage>> {};

// Per seed and storage, 60 documents of 2 to 40 hostile lines, each sorted by every kind:
// the lines equal the model's (no line lost, doubled or changed, every line end kept),
// Undo gives back the lines and the unmodified state, Redo the sorted lines; a sort that
// leaves every line as it was answers 1 and records nothing.
TEST_P(HostileSortModel, EveryKindMatchesTheReferenceAndUndoes)
{
    const auto [seed, storage] = GetParam();
    std::mt19937 rng(seed);
    const std::vector<std::u16string> pool = HostilePool();
    const char16_t* const locales[] = {u"en-US", u"", u"de-DE"};
    for (int round = 0; round < 60; ++round) {
        std::vector<MLine> wanted = RandomLines(rng, pool, 2 + rng() % 39);
        // UTF-8 has no form for an unpaired surrogate (binary keys of a file read in place
        // are its bytes, which other tests hold to).
        if (storage == EDocStorage::Utf8File)
            for (MLine& l : wanted)
                ReplaceUnpairedSurrogates(l.text);
        for (const CKindCase& k : Kinds) {
            const char16_t* locale = locales[rng() % 3];
            SCOPED_TRACE(testing::Message() << "round " << round << " kind " << k.name << " locale "
                                            << Show(locale));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, ModelText(wanted), file));
            // What the storage reads (a file's empty last line after a line end is no line;
            // an unpaired surrogate in UTF-8 reads as U+FFFD; CR over an empty LF line as CR LF).
            const std::vector<MLine> model = ReadDoc(doc);
            // A third of the sorts key a box of columns: its edges may cut a surrogate pair,
            // a NUL or a long line.
            const CBox box{int32_t(rng() % 4), int32_t(rng() % 4) + int32_t(rng() % 3)};
            const CBox* boxed = rng() % 3 == 0 ? &box : nullptr;
            // A quarter of the sorts take a second criterion of another kind.
            std::vector<const CKindCase*> kinds{&k};
            if (rng() % 4 == 0)
                kinds.push_back(&Kinds[rng() % std::size(Kinds)]);
            std::vector<CSortInfo> criteria;
            for (const CKindCase* c : kinds)
                criteria.push_back({-1, c->flags});
            std::vector<MLine> next = model;
            const int want = ModelSort(next, kinds, locale, doc.m_byDefReturnType, boxed);
            const size_t records = doc.m_UndoList.Size();
            const std::string undoBefore = Offer(doc, false), redoBefore = Offer(doc, true);
            const ov::HRESULT got = SortAll(doc, criteria, locale, boxed);
            ASSERT_EQ(got, want) << "before " << Describe(model) << (boxed ? " box " : "")
                                 << (boxed ? std::to_string(box.first) + "-" + std::to_string(box.second) : "")
                                 << (kinds.size() > 1 ? std::string(" then ") + kinds[1]->name : "");
            const std::vector<MLine> sorted = ReadDoc(doc);
            ASSERT_TRUE(sorted == next) << (kinds.size() > 1 ? std::string("then ") + kinds[1]->name + "\n" : "")
                                        << "before " << Describe(model) << "\ndoc    " << Describe(sorted)
                                        << "\nmodel  " << Describe(next);
            if (got != 0) {
                EXPECT_EQ(doc.m_UndoList.Size(), records) << "a sort that changed nothing recorded a step";
                EXPECT_EQ(Offer(doc, false), undoBefore);
                EXPECT_EQ(Offer(doc, true), redoBefore);
                EXPECT_FALSE(doc.m_bModified);
                continue;
            }
            EXPECT_TRUE(doc.m_bModified);
            // What Undo and Redo offer, under the sort's name, after each step.
            const std::string sortName = Offer(doc, false);
            EXPECT_NE(sortName, "nothing");
            EXPECT_EQ(Offer(doc, true), "nothing");
            ASSERT_TRUE(UndoOnce(doc, false));
            ASSERT_TRUE(ReadDoc(doc) == model) << "undone " << Describe(ReadDoc(doc)) << "\nwant   " << Describe(model);
            EXPECT_FALSE(doc.m_bModified) << "Undo gives back the unmodified state";
            EXPECT_EQ(Offer(doc, false), undoBefore);
            EXPECT_EQ(Offer(doc, true), sortName);
            ASSERT_TRUE(UndoOnce(doc, true));
            ASSERT_TRUE(ReadDoc(doc) == next) << "redone " << Describe(ReadDoc(doc)) << "\nwant   " << Describe(next);
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(Offer(doc, false), sortName);
            EXPECT_EQ(Offer(doc, true), "nothing");
        }
    }
}

std::string ModelName(const testing::TestParamInfo<std::tuple<uint32_t, EDocStorage>>& info)
{
    return "seed_" + std::to_string(std::get<0>(info.param)) + "_" + DocStorageId(std::get<1>(info.param));
}
INSTANTIATE_TEST_SUITE_P(Seeds, HostileSortModel,
                         testing::Combine(testing::Values(1u, 2u, 3u), testing::ValuesIn(AllDocStorages)), ModelName);

}  // namespace

namespace {

std::vector<std::u16string> Texts(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

// A text key runs up to its first NUL unit, the locale comparison included: lines that
// read alike up to a NUL keep their order (the sort is stable), whatever follows it, and
// no unit of them is lost; what comes before the NUL still decides. Each row in memory
// and in a file read in place.
TEST(HostileSortCases, LinesAlikeUpToANulKeepTheirOrder)
{
    const std::u16string z(1, u'\0');
    const struct {
        const char* name;
        uint32_t flags;
        std::vector<std::u16string> lines, want;
    } rows[] = {
        {"ascending", KindText | Asc, {u"a" + z + u"c", u"a" + z + u"b"}, {u"a" + z + u"c", u"a" + z + u"b"}},
        {"descending", KindText, {u"a" + z + u"b", u"a" + z + u"c"}, {u"a" + z + u"b", u"a" + z + u"c"}},
        {"string_sort", KindText | Asc | ov::ovSortStringSort, {u"k" + z + u"z", u"k" + z + u"y"},
         {u"k" + z + u"z", u"k" + z + u"y"}},
        {"ignore_case", KindText | Asc | ov::ovSortIgnoreCase, {u"x" + z + u"B", u"X" + z + u"a"},
         {u"x" + z + u"B", u"X" + z + u"a"}},
        {"nul_first", KindText | Asc, {z + u"b", u"c", z + u"a"}, {z + u"b", z + u"a", u"c"}},
        {"before_the_nul_decides", KindText | Asc, {u"b" + z + u"a", u"a" + z + u"z", u"a" + z + u"b"},
         {u"a" + z + u"z", u"a" + z + u"b", u"b" + z + u"a"}},
        {"accented_after_nul", KindText | Asc, {u"e" + z + u"\u00E9z", u"e" + z + u"\u00E9a"},
         {u"e" + z + u"\u00E9z", u"e" + z + u"\u00E9a"}},
    };
    for (const auto& r : rows) {
        for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            SCOPED_TRACE(testing::Message() << r.name << " in " << DocStorageName(storage));
            std::u16string text;
            for (const auto& l : r.lines)
                text += l + u"\n";
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            EXPECT_EQ(SortAll(doc, {{-1, r.flags}}, u"en-US"), r.want == r.lines ? 1 : 0);
            std::vector<std::u16string> want = r.want;
            want.push_back(u"");
            EXPECT_EQ(Texts(doc), want);
        }
    }
}

// Combining the values of duplicate lines took each value up to its first NUL unit: the
// rest of the cell was lost from the combined line. Every unit is kept, and sorting or
// making the values unique tells apart values that differ after a NUL.
TEST(HostileSortCases, CombiningKeepsEveryUnitOfAValueWithANul)
{
    const std::u16string z(1, u'\0');
    const std::u16string ac = u"a" + z + u"c", ab = u"a" + z + u"b";
    const struct {
        const char* name;
        uint32_t options;
        std::u16string want;
    } rows[] = {
        {"as_they_come", 0, u"x,\"" + ac + u";" + ab + u";" + ac + u"\""},
        {"sorted", ov::dedup::CombineSortValues | Asc, u"x,\"" + ab + u";" + ac + u";" + ac + u"\""},
        {"unique", ov::dedup::CombineUniqueValues, u"x,\"" + ac + u";" + ab + u"\""},
        {"sorted_unique", ov::dedup::CombineSortValues | ov::dedup::CombineUniqueValues | Asc, u"x,\"" + ab + u";" + ac + u"\""},
    };
    // Values that hold the units a stand-in for the NUL could take stay apart from it.
    const std::u16string a1 = u"a\u0001b", aF = u"a\uFFFFb";
    const std::u16string x0 = u"x" + z, xF = u"x\uFFFF";
    const uint32_t unique = ov::dedup::CombineUniqueValues, sortedUnique = unique | ov::dedup::CombineSortValues | Asc;
    const struct {
        const char* name;
        uint32_t options;
        std::u16string text, want;
    } standIns[] = {
        {"unique_beside_u0001", unique, u"x," + ab + u"\nx," + a1 + u"\n", u"x," + ab + u";" + a1},
        {"unique_beside_uffff", unique, u"x," + ab + u"\nx," + aF + u"\n", u"x," + ab + u";" + aF},
        {"unique_x_nul_beside_x_uffff", unique, u"x," + x0 + u"\nx," + xF + u"\nx," + x0 + u"\n", u"x," + x0 + u";" + xF},
        {"sorted_unique_x_nul_beside_x_uffff", sortedUnique, u"x," + xF + u"\nx," + x0 + u"\nx," + xF + u"\n",
         u"x," + x0 + u";" + xF},
    };
    for (const auto& r : standIns) {
        SCOPED_TRACE(r.name);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, r.text, file));
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::vector<CSortInfo> keys{{0, 0}, {1, ov::dedup::CombineColumn}};
        CPointU start{0, 0};
        int64_t count = 0;
        const int64_t rows = doc.GetLineCount() - 1;
        CPointU last{0, rows};
        EXPECT_EQ(doc.OnSortColumn(&keys, start, last, &count, u"", nullptr, nullptr, u";", r.options, nullptr), 0);
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{r.want, u""}));
    }
    // Values that hold together every unit a line can hold (all but LF and CR), a NUL and
    // U+FFFF among them: no unit is free for the NUL, and every value stays whole.
    {
        std::u16string every;
        for (uint32_t u = 1; u < 0x10000; ++u)
            if (u != u'\n' && u != u'\r' && u != u'"')
                every += char16_t(u);
        const std::u16string cell = u"\"" + every + u"\"\"\"";  // the quote doubled, the cell quoted
        const std::u16string value = every + u"\"";
        for (const uint32_t options : {unique, sortedUnique}) {
            SCOPED_TRACE(testing::Message() << "every unit used, options " << std::hex << options);
            CTestDoc doc;
            doc.m_nCsvMode = 1;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory,
                                     u"x," + x0 + u"\nx," + cell + u"\nx," + xF + u"\nx," + x0 + u"\n", file));
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.GetEditState().m_bNewUndoGroup = true;
            const std::vector<CSortInfo> keys{{0, 0}, {1, ov::dedup::CombineColumn}};
            CPointU start{0, 0}, end{0, 4};
            int64_t count = 0;
            ASSERT_EQ(doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, u";", options, nullptr), 0);
            const std::vector<std::u16string> got = Texts(doc);
            ASSERT_EQ(got.size(), 2u);
            // The combined cell, quoted, its quotes doubled: each value once, whole.
            std::u16string combined = got[0].substr(got[0].find(u',') + 1);
            ASSERT_GE(combined.size(), 2u);
            ASSERT_EQ(combined.front(), u'"');
            combined = combined.substr(1, combined.size() - 2);
            std::u16string plain;
            for (size_t i = 0; i < combined.size(); ++i) {
                plain += combined[i];
                if (combined[i] == u'"')
                    ++i;
            }
            const std::u16string inOrder = x0 + u";" + value + u";" + xF;
            EXPECT_EQ(plain.size(), inOrder.size()) << "a value was lost or doubled";
            for (const std::u16string& v : {x0, xF, value}) {
                EXPECT_NE(plain.find(v), std::u16string::npos) << Show(v) << " in " << Show(plain);
            }
            if (options == unique) {
                EXPECT_TRUE(plain == inOrder) << Show(plain);
            }
        }
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"x," + ac + u"\nx," + ab + u"\nx,\"" + ac + u"\"\n", file));
        const std::vector<MLine> before = ReadDoc(doc);
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::vector<CSortInfo> keys{{0, 0}, {1, ov::dedup::CombineColumn}};
        CPointU start{0, 0}, end{0, 3};
        int64_t count = 0;
        EXPECT_EQ(doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, u";", r.options, nullptr), 0);
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{r.want, u""}));
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_TRUE(ReadDoc(doc) == before) << Describe(ReadDoc(doc));
    }
}

// A sort or duplicate removal in a UTF-8 file read in place gave a CR-only line CR LF when
// a line of one byte came to stand below it: the one byte counted as no text, so the pair
// looked like a CR over an empty LF line. Every line end stays as it was.
TEST(HostileSortCases, ALineOfOneByteBelowACrLineLeavesItsEnd)
{
    const std::u16string text = u"x\r2001\rA\nb\r2002\rc\nb\r";
    const struct {
        const char* name;
        std::vector<CSortInfo> keys;
        std::vector<MLine> want;
    } rows[] = {
        {"sort",
         {{-1, KindText | Asc | ov::ovSortBinaryComparison}},
         {{u"2001", LineEndCr},
          {u"2002", LineEndCr},
          {u"A", LineEndLf},
          {u"b", LineEndCr},
          {u"b", LineEndCr},
          {u"c", LineEndLf},
          {u"x", LineEndCr},
          {u"", LineEndNone}}},
        {"duplicates",
         {{-1, ovRemoveDuplicates}},
         {{u"x", LineEndCr},
          {u"2001", LineEndCr},
          {u"A", LineEndLf},
          {u"b", LineEndCr},
          {u"2002", LineEndCr},
          {u"c", LineEndLf},
          {u"", LineEndNone}}},
    };
    for (const auto& r : rows) {
        for (EDocStorage storage : AllDocStorages) {
            SCOPED_TRACE(testing::Message() << r.name << " in " << DocStorageName(storage));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.GetEditState().m_bNewUndoGroup = true;
            const int64_t last = doc.GetLineCount() - 1;
            CPointU start{0, 0}, end{0, last};
            int64_t count = 0;
            ASSERT_EQ(doc.OnSortColumn(&r.keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr), 0);
            std::vector<MLine> got = ReadDoc(doc);
            EXPECT_TRUE(got == r.want) << Describe(got);
        }
    }
}

}  // namespace

namespace {

constexpr uint32_t DupIgnoreEmptyLines = 0x10000;
constexpr uint32_t DupAdjacentOnly = 0x20000;

/// Duplicate removal of whole lines on the model: a plain set of the keys seen (lower-cased
/// with ignore case); a later line whose key is in it goes (adjacent only: when it equals
/// the line before); empty lines stay with ignore empty lines. The last line takes part when
/// it holds text. The removed count, or -1 when nothing goes.
int64_t ModelDedup(std::vector<MLine>& lines, uint32_t flags)
{
    const size_t n = lines.size();
    const size_t end = lines.back().text.empty() ? n - 1 : n;
    if (end < 2)
        return -1;
    std::set<std::u16string> seen;
    std::vector<MLine> kept;
    std::u16string previous;
    for (size_t i = 0; i < end; ++i) {
        const std::u16string key = flags & ov::ovSortIgnoreCase ? Lower(lines[i].text) : lines[i].text;
        const bool dup = !(key.empty() && (flags & DupIgnoreEmptyLines)) &&
                         (flags & DupAdjacentOnly ? i > 0 && key == previous : seen.count(key) != 0);
        previous = key;
        seen.insert(key);
        if (!dup)
            kept.push_back(lines[i]);
    }
    const int64_t removed = int64_t(end - kept.size());
    const size_t rangeEnd = kept.size();
    if (end < n)
        kept.push_back(lines.back());
    // The split CR/LF repair over the range left (a CR-only line over an empty LF-only line
    // would read back as one line): the CR line becomes CR LF.
    if (removed)
        for (size_t p = 0; p + 3 <= kept.size() && p + 1 <= rangeEnd; ++p)
            if (kept[p].end == LineEndCr && kept[p + 1].end == LineEndLf && kept[p + 1].text.empty())
                kept[p].end = LineEndCrLf;
    lines = kept;
    return removed ? removed : -1;
}

/// The texts, and the line ends of every line but the last (text that ends up last gives
/// its line end no place in the file).
bool SameLines(const std::vector<MLine>& a, const std::vector<MLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || (a[i].end != b[i].end && i + 1 < a.size()))
            return false;
    return true;
}

class HostileDuplicatesModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage>> {};

// Per seed and storage, 80 documents of hostile lines (the pool's texts, half of them
// drawn from a few so that duplicates come often) with every duplicate option: the lines
// and the count equal the plain set's; Undo gives back every line, Redo the removal; a
// removal that finds nothing answers 1 and records nothing.
TEST_P(HostileDuplicatesModel, RemovalsMatchAPlainSetAndUndo)
{
    const auto [seed, storage] = GetParam();
    std::mt19937 rng(seed);
    std::vector<std::u16string> pool = HostilePool();
    const uint32_t options[] = {0, ov::ovSortIgnoreCase, DupIgnoreEmptyLines, DupAdjacentOnly,
                                ov::ovSortIgnoreCase | DupAdjacentOnly};
    for (int round = 0; round < 80; ++round) {
        std::vector<std::u16string> few;
        for (int i = 0; i < 4; ++i)
            few.push_back(pool[rng() % pool.size()]);
        std::vector<MLine> wanted = RandomLines(rng, round % 2 ? few : pool, 2 + rng() % 30);
        if (storage == EDocStorage::Utf8File)
            for (MLine& l : wanted)
                ReplaceUnpairedSurrogates(l.text);
        for (const uint32_t o : options) {
            SCOPED_TRACE(testing::Message() << "round " << round << " options " << std::hex << o);
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, ModelText(wanted), file));
            const std::vector<MLine> model = ReadDoc(doc);
            std::vector<MLine> next = model;
            const int64_t wantCount = ModelDedup(next, o);
            const size_t records = doc.m_UndoList.Size();
            const std::string undoBefore = Offer(doc, false), redoBefore = Offer(doc, true);
            doc.GetMacroRecorder()->FinishInsert(true);
            doc.GetEditState().m_bNewUndoGroup = true;
            const std::vector<CSortInfo> keys{{-1, ovRemoveDuplicates | o}};
            const int64_t last = doc.GetLineCount() - 1;
            CPointU start{0, 0}, end{int64_t(doc.TextOf(last).size()), last};
            int64_t count = 0;
            const ov::HRESULT got =
                doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr);
            const std::vector<MLine> after = ReadDoc(doc);
            if (wantCount < 0) {
                EXPECT_EQ(got, 1);
                EXPECT_TRUE(after == model) << Describe(after);
                EXPECT_EQ(doc.m_UndoList.Size(), records) << "a removal of nothing recorded a step";
                EXPECT_EQ(Offer(doc, false), undoBefore);
                EXPECT_EQ(Offer(doc, true), redoBefore);
                continue;
            }
            ASSERT_EQ(got, 0) << Describe(model);
            EXPECT_EQ(count, wantCount);
            ASSERT_TRUE(SameLines(after, next)) << "before " << Describe(model) << "\ndoc    " << Describe(after)
                                                << "\nmodel  " << Describe(next);
            const std::string removalName = Offer(doc, false);
            EXPECT_NE(removalName, "nothing");
            EXPECT_EQ(Offer(doc, true), "nothing");
            EXPECT_TRUE(doc.m_bModified);
            ASSERT_TRUE(UndoOnce(doc, false));
            ASSERT_TRUE(SameLines(ReadDoc(doc), model)) << "undone " << Describe(ReadDoc(doc)) << "\nwant   "
                                                        << Describe(model);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(Offer(doc, false), undoBefore);
            EXPECT_EQ(Offer(doc, true), removalName);
            ASSERT_TRUE(UndoOnce(doc, true));
            ASSERT_TRUE(SameLines(ReadDoc(doc), next)) << "redone " << Describe(ReadDoc(doc));
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(Offer(doc, false), removalName);
            EXPECT_EQ(Offer(doc, true), "nothing");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileDuplicatesModel,
                         testing::Combine(testing::Values(1u, 2u), testing::ValuesIn(AllDocStorages)), ModelName);

}  // namespace
