// Finds that also build the replacement: for every match of a seeded document the
// replacement the find returns is the template expanded on that match; scripts run only
// where the document allows them.

#include "core/document/find/find_args.h"
#include "core/document/find/scan_frame.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/search/find_buffers.h"
#include "core/search/num_range.h"
#include "core/search/replace_template.h"
#include "tests/document/find/find_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using find_model::CFindDoc;
using find_model::CLine;

// Checks the replacement text FindStringLogical hands back along with a match. The first test
// walks seeded documents match by match and expands the same template separately with
// ExpandReplaceString, so the two results must agree. The others use fixed lines: one matches by
// number range, one runs the same find before and after the document permits scripts, with a
// counting callback installed in the host settings.
constexpr uint64_t Next = ovFindNext;

// Every line ends in LF but the last, which has no line end; an empty list skips that step because
// back() needs an element.
void Lines(CDocCore& doc, const std::vector<std::u16string>& texts)
{
    std::vector<CLine> records;
    for (const std::u16string& text : texts)
        records.push_back(CLine{text, LineEndLf, false});
    if (!records.empty())
        records.back().kind = LineEndNone;
    find_model::Fill(doc, records, false);
}

TEST(FindReplace, EveryMatchGetsItsExpandedTemplate)
{
    std::mt19937 rng(77);
    // The find below passes no case flag, so "Ab" and "aB" match too, and $0 has to carry the
    // document's own spelling rather than the find string's.
    const char16_t* const words[] = {u"ab", u"Ab", u"aB", u"x", u" ", u"abab", u"-"};
    const std::u16string templ = u"[\\U$0\\E|\\1|$(Lines)]";
    for (int round = 0; round < 50; ++round) {
        std::vector<std::u16string> texts(size_t(1 + rng() % 6));
        for (std::u16string& t : texts)
            for (int k = int(rng() % 6); k > 0; --k)
                t += words[rng() % std::size(words)];
        CFindDoc doc;
        Lines(doc, texts);
        CPointU at{0, 0};
        int found = 0;
        for (;;) {
            CPointU s{0, 0}, e{0, 0};
            std::u16string replaced;
            // The match text may lie in the find buffers: they are held until it is copied.
            const ov::CFindBuffersHold buffers;
            const char16_t* match = nullptr;
            int len = 0;
            const uint32_t status = uint32_t(doc.FindStringLogical(u"ab", at, s, e, found > 0, Next, replaced,
                                                                   templ.c_str(), nullptr, nullptr, 0, false, false,
                                                                   &match, &len, 0, nullptr));
            if (status != 0)
                break;
            ++found;
            const std::u16string text(match, size_t(len));
            CReplaceContext context;
            // The template holds $(Lines), so the separate expansion needs the document's line
            // count to agree with the find.
            context.m_nLines = doc.GetLineCount();
            std::u16string expected;
            ASSERT_TRUE(ExpandReplaceString(expected, nullptr, templ.c_str(), false, text.c_str(), &context));
            EXPECT_EQ(replaced, expected);
            // The next search starts at this match's start, not its end; found > 0 then makes it
            // pass over that match instead of returning it again.
            at = s;
            // A line has at most five words of four units, so ten matches, and six lines give 60;
            // reaching 100 means the search no longer advances.
            ASSERT_LT(found, 100);
        }
    }
}

TEST(FindReplace, NumberRangeMatchesAreExpandedToo)
{
    CFindDoc doc;
    Lines(doc, {u"a 15 b 150 c 7"});
    CNumRange range;
    // The find text is empty, so the range picks the match: 15 and 150 both lie within 10 to 200,
    // and the first one is returned.
    range.SetRealBounds(10, true, 200, true);
    CPointU s{0, 0}, e{0, 0};
    std::u16string replaced;
    ASSERT_EQ(uint32_t(doc.FindStringLogical(u"", {0, 0}, s, e, false, Next, replaced, u"<$0>", &range, nullptr, 0,
                                             false, false, nullptr, nullptr, 0, nullptr)),
              0u);
    EXPECT_EQ(replaced, u"<15>");
}

int s_nScriptCalls = 0;
// Ignores the expression and returns fixed text, so "script" in a replacement can only have come
// from this callback.
int CountingScript(const char16_t*, int32_t, int64_t, int32_t, bool, std::u16string& result, void*)
{
    ++s_nScriptCalls;
    result = u"script";
    return 1;
}

TEST(FindReplace, ScriptsRunOnlyWhereTheDocumentAllowsThem)
{
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = &CountingScript;
    s_nScriptCalls = 0;
    CFindDoc doc;
    Lines(doc, {u"abc"});
    CPointU s{0, 0}, e{0, 0};
    std::u16string replaced;
    ASSERT_EQ(uint32_t(doc.FindStringLogical(u"b", {0, 0}, s, e, false, Next, replaced, u"\\J1+1", nullptr, nullptr,
                                             0, false, false, nullptr, nullptr, 0, nullptr)),
              0u);
    // Without permission the backslash is dropped and the rest stays as literal text.
    EXPECT_EQ(replaced, u"J1+1");
    EXPECT_EQ(s_nScriptCalls, 0);
    doc.m_bReplaceScriptAllowed = true;
    ASSERT_EQ(uint32_t(doc.FindStringLogical(u"b", {0, 0}, s, e, false, Next, replaced, u"\\J1+1", nullptr, nullptr,
                                             0, false, false, nullptr, nullptr, 0, nullptr)),
              0u);
    EXPECT_EQ(replaced, u"script");
    EXPECT_EQ(s_nScriptCalls, 1);
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

}  // namespace
