// Filter conditions and the condition-list text: the condition object and its core records,
// the edge cases of writing and reading as one table, strings with TAB, CR or LF written as
// equivalents (a number range or a linked file refused), over-long fields read whole, and a
// seeded round trip over random conditions whose escaped equivalents filter a document to the
// same lines as the conditions they stand for.

#include "app/dialogs/model/dialog_text.h"
#include "app/find/advanced_filter.h"
#include "app/find/filter_conditions.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// One allocation of the binary fails when armed: the count of allocations to let through.
namespace {
int g_nAllocationsBeforeFailure = -1;
}

void* operator new(std::size_t size)
{
    if (g_nAllocationsBeforeFailure >= 0 && g_nAllocationsBeforeFailure-- == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The non-throwing and array forms too: left to the runtime (a sanitizer's among them),
// their blocks would reach the free below from another allocator. The non-throwing ones are
// not counted (the armed failure is of the throwing form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void PrintTo(const CFilterDlgItem& item, std::ostream* os)
{
    *os << "{\"";
    for (char16_t c : item.m_strFind)
        if (c >= 0x20 && c < 0x7F)
            *os << char(c);
        else
            *os << "\\u" << std::hex << int(c) << std::dec;
    *os << "\" flags 0x" << std::hex << item.m_nFlags << std::dec << " column " << item.m_nColumn << " begin "
        << item.m_nBegin << " end " << item.m_nEnd << "}";
}

namespace {

using Items = std::vector<CFilterDlgItem>;

CFilterDlgItem Item(std::u16string s, uint64_t flags, int32_t column = -1, int32_t begin = 0, int32_t end = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(s);
    item.m_nFlags = flags;
    item.m_nColumn = column;
    item.m_nBegin = begin;
    item.m_nEnd = end;
    return item;
}

std::u16string Write(const Items& items)
{
    std::u16string text;
    std::string refusal;
    EXPECT_TRUE(OVWriteFilterConditions(items, text, refusal)) << refusal;
    return text;
}

Items Read(std::u16string_view text, uint64_t defaults = 1)
{
    Items items;
    std::string refusal;
    EXPECT_TRUE(OVReadFilterConditions(text, defaults, items, refusal)) << refusal;
    return items;
}

/// The bytes of text in UTF-16 big-endian.
std::string BigEndian(std::u16string_view text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    return bytes;
}

TEST(FilterCondition, DefaultsCopiesAndCoreItems)
{
    const OVFilterCondition fresh;
    EXPECT_EQ(fresh.string, u"");
    EXPECT_EQ(fresh.flags, 0u);
    EXPECT_FALSE(fresh.Enabled());
    EXPECT_EQ(fresh.column, -1);
    EXPECT_EQ(fresh.begin, 0);
    EXPECT_EQ(fresh.end, -1);
    OVFilterCondition made = OVFilterCondition::ConditionWithString(u"abc", 1);
    EXPECT_TRUE(made.Enabled());
    EXPECT_EQ(made.column, -1);
    OVFilterCondition copy = made;
    copy.string = u"x";
    copy.flags = 0;
    EXPECT_EQ(made.string, u"abc");
    EXPECT_EQ(made.flags, 1u);

    made.column = 3;
    made.begin = -1;
    made.end = 7;
    made.flags |= uint64_t(1) << 12;  // carried along although no letter stands for it
    const Items items = OVAdvancedFilterSheet::CoreItems({made, fresh});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], Item(u"abc", 1 | (uint64_t(1) << 12), 3, -1, 7));
    EXPECT_EQ(items[1], Item(u"", 0));
}

TEST(FilterConditionText, EdgeCases)
{
    // The letter field of match case and an expression.
    EXPECT_EQ(OVFilterFlagLetters(ovFindReplaceCase | ovFindReplaceRegExp), u" CR           ");
    EXPECT_EQ(OVFilterFlagLetters(ovExFindMatchNL | ovExFindCrLf), u"              0   ");
    EXPECT_EQ(OVFilterFlagLetters(~uint64_t(0)), u"#CREWFNHOBU<>@0123");
    EXPECT_EQ(Write({}), u"");
    EXPECT_EQ(Write({Item(u"abc", 1 | ovFindReplaceCase)}), u"on\tabc\t-1\t C            \t0\t-1\r\n");

    struct CCase {
        const char* name;
        std::u16string text;
        uint64_t defaults;
        Items expected;
    };
    const uint64_t nl0 = ovExFindMatchNL | ovExFindCrLf;
    const CCase cases[] = {
        {"plain line", u"foo", 1, {Item(u"foo", 1)}},
        {"plain line to its tab", u"foo\tbar", 1, {Item(u"foo", 1)}},
        {"plain line of a macro", u"foo", 0, {Item(u"foo", 1)}},
        {"capitals are no full line", u"On\tx\r\nON", 1, {Item(u"On", 1), Item(u"ON", 1)}},
        {"missing fields read 0", u"on\tx", 1, {Item(u"x", 1, 0, 0, 0)}},
        {"off", u"off\tx\t2\tC\t1\t5\r\n", 1, {Item(u"x", ovFindReplaceCase, 2, 1, 5)}},
        {"numbers", u"on\tx\t12abc\t \t-\t99999999999\r\n", 1, {Item(u"x", 1, 12, 0, INT32_MAX)}},
        {"negative clamp and plus", u"on\tx\t-99999999999\t\t+7\t  -3\r\n", 1, {Item(u"x", 1, INT32_MIN, 7, -3)}},
        {"newline digit alone", u"on\tx\t-1\t0\t0\t-1", 1, {Item(u"x", 1 | nl0)}},
        {"lower case letters ignored", u"on\tx\t-1\tcrN\t0\t-1", 1, {Item(u"x", 1 | ovFindNegative)}},
        {"empty line between", u"a\r\n\r\nb\r\n", 1, {Item(u"a", 1), Item(u"", 1), Item(u"b", 1)}},
        {"lone CR and lone LF", u"a\rb\nc\r\nd", 1, {Item(u"a", 1), Item(u"b", 1), Item(u"c", 1), Item(u"d", 1)}},
        {"rest of a line skipped", u"on\tx\t1\t\t0\t2\textra\tmore\nnext", 1,
         {Item(u"x", 1, 1, 0, 2), Item(u"next", 1)}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text, c.defaults), c.expected);
    }

    // A flag outside the table does not survive.
    EXPECT_EQ(Read(Write({Item(u"x", 1 | (uint64_t(1) << 12))})), Items{Item(u"x", 1)});
    // Over-long fields are read whole: a string of 60,000 units, a first field and a
    // number field of 300.
    const std::u16string longString(60000, u's');
    EXPECT_EQ(Read(Write({Item(longString, 1)})), Items{Item(longString, 1)});
    const std::u16string longFirst(300, u'f');
    EXPECT_EQ(Read(longFirst + u"\tsecond"), Items{Item(longFirst, 1)});
    EXPECT_EQ(Read(u"on\tx\t" + std::u16string(298, u'0') + u"42\t\t0\t-1"), Items{Item(u"x", 1, 42)});

    // Imported from a file: UTF-8 with or without its mark, UTF-16 big-endian and the
    // little-endian file export writes all give the same conditions.
    const Items list = {Item(u"caf\u00e9 \U0001F600", 1 | ovFindReplaceCase, 2, 0, -1),
                        Item(u"a\tb", 1 | ovFindReplaceRegExp), Item(u"off one", 0)};
    const std::u16string written = Write(list);
    const std::string utf8 = U16ToUtf8(written);
    struct CFile {
        const char* name;
        std::string bytes;
    };
    const CFile files[] = {
        {"UTF-16 LE as exported", OVListFileData(written)},
        {"UTF-16 BE", "\xFE\xFF" + BigEndian(written)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8", utf8},
    };
    for (const CFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::optional<std::u16string> text = OVListFileText(f.bytes);
        ASSERT_TRUE(text);
        EXPECT_EQ(Read(*text), Read(written));
        EXPECT_EQ(Read(*text).size(), 3u);
    }

    // More records than a list holds: refused in words, the items as they were.
    Items items = {Item(u"kept", 1)};
    std::string refusal;
    EXPECT_FALSE(OVReadFilterConditions(std::u16string(OVFilterConditionsMaxRecords, u'\n'), 1, items, refusal));
    EXPECT_EQ(items, Items{Item(u"kept", 1)});
    EXPECT_NE(refusal.find("more than 1,000,000 conditions"), std::string::npos) << refusal;
    EXPECT_TRUE(OVReadFilterConditions(u"one\r\n", 1, items, refusal)) << "one more fits";
    EXPECT_EQ(items.size(), 2u);

    // Memory running out at any allocation of a read: refused in words, the items as they were.
    int failed = 0;
    for (int k = 0; k < 40; ++k) {
        Items before = {Item(u"kept", 1)};
        std::string why;
        g_nAllocationsBeforeFailure = k;
        const bool read = OVReadFilterConditions(u"on\tfirst string\t1\tC\t0\t-1\r\nsecond string\r\nthird string", 1,
                                                 before, why);
        g_nAllocationsBeforeFailure = -1;
        if (read) {
            EXPECT_EQ(before.size(), 4u) << k;
            continue;
        }
        ++failed;
        EXPECT_EQ(before, Items{Item(u"kept", 1)}) << k;
        EXPECT_EQ(why, "There is not enough memory to read the list; nothing was added.") << k;
    }
    EXPECT_GT(failed, 3);
}

TEST(FilterConditionText, StringsWithTabsAndBreaksAreWrittenAsEquivalentsOrRefused)
{
    struct CCase {
        const char* name;
        CFilterDlgItem item;
        CFilterDlgItem readBack;
    };
    const CCase cases[] = {
        {"plain", Item(u"a\tb\\c\r\nd", 1), Item(u"a\\tb\\\\c\\u000d\\nd", 1 | ovFindReplaceEscSeq)},
        {"expression", Item(u"a\t\\\tb\r", 1 | ovFindReplaceRegExp), Item(u"a\\t\\tb\\r", 1 | ovFindReplaceRegExp)},
        {"escape sequences", Item(u"\\\\\tx\n\r", 1 | ovFindReplaceEscSeq),
         Item(u"\\\\\\tx\\n\\u000d", 1 | ovFindReplaceEscSeq)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(Write({c.item})), Items{c.readBack});
    }
    for (const uint64_t kind : {ovExFindNumberRange, ovExFindLinkFile}) {
        std::u16string text = u"kept";
        std::string refusal;
        EXPECT_FALSE(OVWriteFilterConditions({Item(u"ok", 1), Item(u"1\t-9", 1 | kind)}, text, refusal));
        EXPECT_EQ(text, u"kept") << "nothing is written";
        EXPECT_NE(refusal.find("1 -9"), std::string::npos) << refusal;
    }
    // A long string is named by its first 60 units.
    {
        std::u16string text;
        std::string refusal;
        const std::u16string range = std::u16string(59, u'1') + u"\U0001F600" + std::u16string(200, u'2') + u"\t";
        EXPECT_FALSE(OVWriteFilterConditions({Item(range, 1 | ovExFindNumberRange)}, text, refusal));
        EXPECT_NE(refusal.find("\"" + std::string(59, '1') + "\u2026\""), std::string::npos)
            << "cut before a pair it would split: " << refusal;
        EXPECT_LT(refusal.size(), 200u);
    }

    // In an extended-mode group or a quoted run a raw TAB or break is not its sequence: refused.
    struct CExpression {
        std::u16string string;
        bool refused;
    };
    const CExpression expressions[] = {
        {u"(?x)a\tb", true},
        {u"(?ix:a\nb)", true},
        {u"(?-x)a\tb", true},  // refused although it turns the mode off: never wrong
        {u"\\Qa\tb\\E", true},
        {u"(?i)a\tb", false},
        {u"\\\\Qa\tb", false},  // an escaped backslash, then Q
        {u"\\(?x\ta", false},    // an escaped parenthesis
        {u"(?x)ab", false},        // nothing to escape
    };
    for (const CExpression& e : expressions) {
        SCOPED_TRACE(testing::PrintToString(Item(e.string, 0)));
        std::u16string text;
        std::string refusal;
        EXPECT_EQ(OVWriteFilterConditions({Item(e.string, 1 | ovFindReplaceRegExp)}, text, refusal), !e.refused);
        if (e.refused) {
            EXPECT_NE(refusal.find("extended-mode group or a quoted run"), std::string::npos) << refusal;
        }
    }
}

// ---- the round trip ------------------------------------------------------------------------

/// The flag bits the text holds.
constexpr uint64_t TableBits = 1 | ovFindReplaceCase | ovFindReplaceEscSeq | ovFindReplaceOnlyWord |
                               ovFindReplaceRegExp | ovFindLogicalOr | ovFindWholeString | ovFindNegative |
                               ovExFindMatchNL | ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers |
                               ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly | ovExFindNumberRange |
                               ovExFilterBegin | ovExFilterEnd | ovExFindFuzzy | ovExFindLinkFile;

void Fill(CBasicDoc& doc, const std::u16string& text)
{
    doc.NewDocument(2);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    doc.SetModifiedFlag(false);
}

/// The lines a one-condition filter of item leaves shown ('1') in doc, or the status.
std::string Shown(CBasicDoc& doc, const CFilterDlgItem& item)
{
    const int32_t status = doc.Filter(Items{item}, 0, 0, nullptr, nullptr);
    std::string out = std::to_string(status) + ":";
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.IsHiddenLine(y) ? '0' : '1';
    doc.ClearFilter();
    return out;
}

TEST(FilterConditionText, RandomConditionsReadBackOrSelectTheSameLinesOrAreRefused)
{
    CSettingsTestHome home;
    std::mt19937 random(20261230);
    // Every kind of character: letters, digits, spaces, expression characters, backslashes,
    // TAB, CR, LF, other control characters, wide and paired characters.
    const std::u16string alphabet = u"ab AB09\\\\\\.*[]()|?+{}^$\t\t\r\n\x01\x1f\u00e9\u200b\u4e2d\U0001F600,";
    CBasicDoc doc(nullptr, nullptr);
    // Lines the escaped conditions are tried on: tabs, backslashes and sequences as text.
    Fill(doc, u"a\tb\nab\na\\tb\nx\\\\y\n\t\nA B\n\\\\\t\\\na\\u000d\n");
    int escaped = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        Items items;
        const int count = int(random() % 4);
        for (int k = 0; k < count; ++k) {
            std::u16string s;
            const int length = int(random() % 7);
            for (int i = 0; i < length; ++i)
                s += alphabet[random() % alphabet.size()];
            uint64_t flags = 0;
            for (int bit = 0; bit < 64; ++bit)
                if ((TableBits >> bit & 1) && random() % 4 == 0)
                    flags |= uint64_t(1) << bit;
            flags |= (random() % 3 == 0) ? uint64_t(random()) << 32 | random() : 0;  // bits outside the table
            items.push_back(Item(s, flags, int32_t(random() % 5) - 2, int32_t(random() % 4) - 1,
                                 int32_t(random() % 4) - 1));
        }
        std::u16string text;
        std::string refusal;
        const bool written = OVWriteFilterConditions(items, text, refusal);
        const auto breaks = [](const CFilterDlgItem& i) { return i.m_strFind.find_first_of(u"\t\r\n") != std::u16string::npos; };
        bool mustRefuse = false;
        for (const CFilterDlgItem& i : items)
            mustRefuse |= breaks(i) && (i.m_nFlags & (ovExFindNumberRange | ovExFindLinkFile)) != 0;
        ASSERT_EQ(written, !mustRefuse) << refusal;
        if (!written) {
            ++refused;
            EXPECT_FALSE(refusal.empty());
            continue;
        }
        const Items read = Read(text, 0);
        ASSERT_EQ(read.size(), items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            CFilterDlgItem expected = items[k];
            expected.m_nFlags &= TableBits;
            // The newline kinds stand for themselves and the newline bit together: without a
            // kind the bit does not survive, without the bit no kind does.
            const uint64_t kinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;
            if (!(expected.m_nFlags & ovExFindMatchNL) || !(expected.m_nFlags & kinds))
                expected.m_nFlags &= ~(kinds | ovExFindMatchNL);
            if (!breaks(items[k])) {
                EXPECT_EQ(read[k], expected);
                continue;
            }
            ++escaped;
            // An equivalent: the same fields but the string and the escape-sequence bit, and
            // the same lines shown on the whole line.
            EXPECT_EQ(read[k].m_nColumn, expected.m_nColumn);
            EXPECT_EQ(read[k].m_nBegin, expected.m_nBegin);
            EXPECT_EQ(read[k].m_nEnd, expected.m_nEnd);
            EXPECT_EQ(read[k].m_nFlags & ~ovFindReplaceEscSeq, expected.m_nFlags & ~ovFindReplaceEscSeq);
            EXPECT_EQ(read[k].m_strFind.find_first_of(u"\t\r\n"), std::u16string::npos);
            CFilterDlgItem original = expected, equivalent = read[k];
            for (CFilterDlgItem* i : {&original, &equivalent}) {
                i->m_nColumn = -1;
                i->m_nFlags &= ~(ovExFilterBegin | ovExFilterEnd | ovFindLogicalOr);
                i->m_nFlags |= 1;
            }
            EXPECT_EQ(Shown(doc, equivalent), Shown(doc, original)) << testing::PrintToString(original) << " as "
                                                                     << testing::PrintToString(equivalent);
        }
    }
    EXPECT_GT(escaped, 20);
    EXPECT_GT(refused, 5);
}

}  // namespace
