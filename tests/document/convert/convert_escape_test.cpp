// The reference and escape conversions (ids 0x10000 to 0x10004) through the convert
// driver: selections that grow and shrink with their text, every storage and scope against
// the routines on the same spans, the one-line step against the workers, parallel against
// serial, and a line whose named references grow it 26 times.

#include "core/runtime/host/text_escapes.h"
#include "tests/document/convert/convert_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

using PFN_ESCAPE = int32_t (*)(const char16_t*, const char16_t*, uint32_t, char16_t*, uint64_t, int32_t*);

/// One surrogate unit alone (a literal cannot hold one).
std::u16string Lone(unsigned unit)
{
    return std::u16string(1, char16_t(unit));
}

struct CEscapeId {
    uint32_t id;
    PFN_ESCAPE routine;
    uint64_t (*capacity)(uint64_t);
};
const CEscapeId EscapeIds[] = {
    {0x10000, &EncodeNumericCharRefs, NumericRefsCapacity}, {0x10001, &EncodeHtmlCharEntityRefs, EntityRefsCapacity},
    {0x10002, &DecodeHtmlCharRefs, DecodeCapacity},         {0x10003, &UnescapeUnicodeChars, DecodeCapacity},
    {0x10004, &EscapeUnicodeChars, EscapesCapacity},
};

/// The routine's result on a span, or nothing when it changes nothing.
std::optional<std::u16string> RefEscape(const CEscapeId& e, const std::u16string& span)
{
    std::u16string out(size_t(e.capacity(span.size())), u'\0');
    int32_t length = 0;
    if (e.routine(span.data(), span.data() + span.size(), 65001, out.data(), out.size(), &length) != 1)
        return std::nullopt;
    return out.substr(0, size_t(length));
}

TEST(ConvertEscapes, SelectionsGrowAndShrinkWithTheirText)
{
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"x a<b>&\u00e9 y", u"keep", u"p \u00e9\u00e9 q"}));
        // Bottom-first: the caret at the end of the first selection follows its end; the
        // caret at the start of the second stays.
        std::vector<CSel> sels{OneLineSel(2, 2, 4, 2), OneLineSel(0, 2, 8, 8)};
        CPointU end{0, 2};
        long changed = 0;
        EXPECT_EQ(d.Convert(0x10001, {0, 0}, end, changed, &sels), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"x a&lt;b&gt;&amp;&eacute; y", u"keep",
                                                          u"p &eacute;&eacute; q"}));
        EXPECT_EQ(changed, 2);
        EXPECT_EQ(sels[1].m_nEndPos, 25);
        EXPECT_EQ(sels[1].m_nCaretPos, 25);
        EXPECT_EQ(sels[0].m_nEndPos, 18);
        EXPECT_EQ(sels[0].m_nCaretPos, 2);
        EXPECT_EQ(d.Convert(0x10002, {0, 0}, end, changed = 0, &sels), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"x a<b>&\u00e9 y", u"keep", u"p \u00e9\u00e9 q"}));
        EXPECT_EQ(sels[1].m_nEndPos, 8);
        EXPECT_EQ(sels[1].m_nCaretPos, 8);
        EXPECT_EQ(sels[0].m_nEndPos, 4);
        // A selection ending inside a reference or an escape decodes nothing there.
        CConvertDoc cut;
        ASSERT_TRUE(cut.Fill(store, {u"&amp;", u"\\u00e9"}));
        std::vector<CSel> inside{OneLineSel(1, 0, 4, 4), OneLineSel(0, 0, 3, 3)};
        end = {0, 1};
        EXPECT_EQ(cut.Convert(0x10002, {0, 0}, end, changed = 0, &inside), 1);
        EXPECT_EQ(cut.Convert(0x10003, {0, 0}, end, changed = 0, &inside), 1);
        EXPECT_EQ(cut.Lines(), (std::vector<std::u16string>{u"&amp;", u"\\u00e9"}));
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    }
}

/// Seeded lines with markup, named and unnamed characters, references, escapes, surrogate
/// pairs, lone surrogates and commas (Latin-1 only for a Latin-1 file).
std::vector<std::u16string> SeededEscapeLines(std::mt19937& rng, int count, bool latin1)
{
    static const std::u16string Words[] = {u"a<b>", u"&amp;&#233;", u"\u00e9\u00A9", u"\u27FA\u4E2D",
                                            (std::u16string(u"\U0001F600") + Lone(0xD800)), u"\\u00e9%u20AC", u"\\U0001F600$", u"&lt"};
    static const std::u16string Latin[] = {u"a<b>", u"&amp;&#233;", u"\u00e9\u00A9", u"'\"",
                                            u"x@`", u"\\u00e9%u20AC", u"\\U0001F600$", u"&lt"};
    const std::u16string* table = latin1 ? Latin : Words;
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        for (int w = int(rng() % 6); w > 0; --w) {
            line += table[rng() % 8];
            line += rng() % 3 == 0 ? u',' : u' ';
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertEscapeModel, EveryStorageAndScopeAgainstTheRoutines)
{
    std::mt19937 rng(1770);
    for (EStore store : AllStores) {
        for (EModelScope scope : ModelScopes) {
            for (const CEscapeId& e : EscapeIds) {
                SCOPED_TRACE(std::string(StoreName(store)) + " scope " + std::to_string(int(scope)) + " id " +
                             std::to_string(e.id));
                const FRefSpan ref = [&e](const std::u16string& span) { return RefEscape(e, span); };
                CheckSpanModel(store, SeededEscapeLines(rng, 50, store == EStore::Latin1), scope, e.id, ref, rng);
            }
        }
    }
}

TEST(ConvertEscapeModel, OneLineStepEqualsTheWorkers)
{
    std::mt19937 rng(5);
    for (const CEscapeId& e : EscapeIds) {
        for (int i = 0; i < 40; ++i) {
            const std::u16string line = u"#" + SeededEscapeLines(rng, 1, false)[0];
            const int32_t n = int32_t(line.size());
            const int32_t a = 1 + int32_t(rng() % uint32_t(n));
            const int32_t b = a + int32_t(rng() % uint32_t(n - a + 1));
            SCOPED_TRACE(std::to_string(e.id) + " " + std::to_string(a) + ".." + std::to_string(b));
            CheckOneLineStepEqualsTheWorkers(e.id, line, a, b);
        }
    }
}

TEST(ConvertEscapeModel, ParallelEqualsSerial)
{
    std::mt19937 rng(14);
    CheckParallelEqualsSerial(SeededEscapeLines(rng, 400, false), {EStore::Memory, EStore::TempFile, EStore::Utf8},
                              {0x10000u, 0x10001u, 0x10002u, 0x10003u, 0x10004u});
}

// A line of a million U+27FA grows 26 times under named references and comes back whole.
TEST(ConvertEscapes, ALineOfTheLongestNameConvertsWhole)
{
    const std::u16string line(1'000'000, u'\u27FA');
    for (EStore store : {EStore::Memory, EStore::TempFile}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {line, u"b"}));
        long changed = 0;
        EXPECT_EQ(d.ConvertAll(0x10001, changed), 0);
        ASSERT_EQ(d.doc.GetLineLength(0, true), 26'000'000);
        EXPECT_EQ(d.doc.TextOf(0).substr(0, 52), u"&DoubleLongLeftRightArrow;&DoubleLongLeftRightArrow;");
        EXPECT_EQ(d.ConvertAll(0x10002, changed), 0);
        EXPECT_EQ(d.doc.TextOf(0), line);
    }
}

}  // namespace
