// The per-line selection conversion: ranges that change nothing, case, capitalising,
// normalization, locale case mapping, indenting, percent-encoding and sorting the items
// of the part.

#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class SelChangeTest : public ::testing::Test {
protected:
    ov::HRESULT Change(const std::u16string& text, int32_t start, int32_t& end, uint32_t id,
                       const char16_t* seps = nullptr)
    {
        m_doc.RemoveAll(true);
        m_doc.AppendLines({text});
        return m_doc.RecordAt(0)->DoSelChange(&m_doc, start, end, id, nullptr, 65001, seps, 0, u"en-US", nullptr,
                                              nullptr);
    }
    CTestDoc m_doc;
};

TEST_F(SelChangeTest, ConversionsOfPartOfALine)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t start, end;
        uint32_t id;
        ov::HRESULT result;
        std::u16string line;
        int32_t endAfter;
    };
    const CCase cases[] = {
        {"start_past_the_end", u"abc", 5, 9, 1, 1, u"abc", 3},
        {"start_equals_end", u"abc", 1, 1, 1, 1, u"abc", 1},
        {"upper_middle", u"abcd", 1, 3, 1, 0, u"aBCd", 3},
        {"lower_unchanged", u"abcd", 0, 4, 0, 1, u"abcd", 4},
        {"lower", u"ABCD", 0, 9, 0, 0, u"abcd", 4},
        {"capitalize", u"hello world", 0, 11, 4, 0, u"Hello World", 11},
        {"nfc_already", u"caf\u00e9", 0, 4, 5, 1, u"caf\u00e9", 4},
        {"nfd_grows", u"caf\u00e9!", 0, 4, 6, 0, u"cafe\u0301!", 5},
        {"nfc_shrinks", u"e\u0301x", 0, 2, 5, 0, u"\u00e9x", 1},
        {"locale_upper_unit_by_unit", u"stra\u00dfe", 0, 6, 10, 0, u"STRA\u00dfE", 6},
        {"locale_lower", u"ABC", 0, 3, 9, 0, u"abc", 3},
        {"capitalize_locale", u"big dog", 0, 7, 11, 0, u"Big Dog", 7},
        {"id_outside_the_table", u"abc", 0, 3, 0x1000B, 1, u"abc", 3},
        {"percent_nothing_to_decode", u"abc", 0, 3, 0x10006, 1, u"abc", 3},
        {"percent_decoded_in_the_part", u"%41%42%43", 3, 9, 0x10006, 0, u"%41BC", 5},
        {"percent_encoded_in_the_part", u"a b/\u00e9", 1, 5, 0x10008, 0, u"a%20b%2f%c3%a9", 14},
        {"percent_undecodable_run_stays", u"x%E9y", 0, 5, 0x10006, 1, u"x%E9y", 5},
        {"references_nothing_to_encode", u"abc", 0, 3, 0x10000, 1, u"abc", 3},
        {"reference_encoded", u"a\u00e9", 1, 2, 0x10000, 0, u"a&#233;", 7},
        {"reference_decoded", u"x&lt;y", 0, 6, 0x10002, 0, u"x<y", 3},
        {"escape_cut_by_the_end_stays", u"\\u00e9", 0, 5, 0x10003, 1, u"\\u00e9", 5},
        {"trim_trailing", u"abc  ", 0, 5, 12, 0, u"abc", 3},
        {"trim_leading_nothing_to_trim", u"abc  ", 0, 5, 13, 1, u"abc  ", 5},
        {"half_width_already", u"abc", 0, 3, 3, 1, u"abc", 3},
        {"half_width_splits_a_voiced_letter", u"\u30AC\uFF21x", 0, 2, 3, 0, u"\uFF76\uFF9EAx", 3},
        {"full_width_joins_a_mark", u"a\uFF76\uFF9E", 0, 3, 2, 0, u"\uFF41\u30AC", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t end = c.end;
        EXPECT_EQ(Change(c.text, c.start, end, c.id), c.result);
        EXPECT_EQ(m_doc.TextOf(0), c.line);
        EXPECT_EQ(end, c.endAfter);
    }
}

TEST_F(SelChangeTest, IndentAndSort)
{
    const bool saved = g_bUseEditorconfig;
    g_bUseEditorconfig = true;
    m_doc.m_EditConfig.m_nEcIndentStyle = 2;
    m_doc.m_EditConfig.m_nEcIndentSize = 4;
    m_doc.m_EditConfig.m_nEcTabWidth = 4;
    int32_t end = 4;
    EXPECT_EQ(Change(u"abcdef", 2, end, 14), 0);
    EXPECT_EQ(m_doc.TextOf(0), u"ab    cdef");
    EXPECT_EQ(end, 8);
    m_doc.m_EditConfig.m_nEcIndentStyle = 1;
    end = 2;
    EXPECT_EQ(Change(u"abc", 0, end, 14), 0);
    EXPECT_EQ(m_doc.TextOf(0), u"\tabc");
    g_bUseEditorconfig = saved;

    end = 3;
    EXPECT_EQ(Change(u"c,a,b", 0, end, 0x1000D), ov::HRESULT(0x80070057u));
    EXPECT_EQ(Change(u"c,a,b", 0, end, 0x1000D, u""), ov::HRESULT(0x80070057u));
    EXPECT_EQ(m_doc.TextOf(0), u"c,a,b");
    // Sorted by text (the option bit of a sort), over the part only; a NUL is a unit of
    // its item and stays.
    constexpr uint32_t Sort = 0x84000000u, Unique = 0x8000000u;  // bit 31: ascending
    struct CSortCase {
        std::u16string text;
        int32_t start, end;
        const char16_t* seps;
        uint32_t options;
        std::u16string after;
        int32_t endAfter;
    };
    const CSortCase sorts[] = {
        {u"x c,a,b", 2, 7, u",", Sort, u"x a,b,c", 7},
        {u"a,b,a,c,b", 0, 9, u",", Unique, u"a,b,c", 5},
        {std::u16string(u"b\0z,a", 5), 0, 5, u",", Sort, std::u16string(u"a,b\0z", 5), 5},
    };
    for (const CSortCase& c : sorts) {
        end = c.end;
        m_doc.RemoveAll(true);
        m_doc.AppendLines({c.text});
        EXPECT_EQ(m_doc.RecordAt(0)->DoSelChange(&m_doc, c.start, end, 0x1000D, nullptr, 65001, c.seps, c.options,
                                                 u"en-US", nullptr, nullptr),
                  0);
        EXPECT_EQ(m_doc.TextOf(0), c.after);
        EXPECT_EQ(end, c.endAfter);
    }
}

// The copies a call makes live on between calls on one thread: a seeded run of calls of
// many kinds over lines of every length (some past the bound at which the copies are
// dropped, so that they shrink and grow again) gives on one thread exactly what each call
// gives on a fresh thread (fresh copies): the status, the line after it and the end.
TEST(SelChangeScratch, CallsOnOneThreadGiveWhatFreshThreadsGive)
{
    // Among them the widths (whose routines size their result by the buffer) and the item
    // sort (split at a comma).
    const uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 0x10000, 0x10002, 0x10006, 0x10008, 0x1000D};
    const char16_t alphabet[] = u"aZ \t%41&lt;\u00e9\u0301\u00df\u03c3\u03a3\uff21\uff76x9,,";
    std::mt19937 rng(0x5EEDC0DE);
    struct COutcome {
        ov::HRESULT result;
        std::u16string line;
        int32_t end;
        bool operator==(const COutcome&) const = default;
    };
    const auto call = [](const std::u16string& text, int32_t start, int32_t end, uint32_t id) {
        CTestDoc doc;
        doc.AppendLines({text});
        COutcome out;
        const char16_t* seps = id == 0x1000D ? u"," : nullptr;
        out.result = doc.RecordAt(0)->DoSelChange(&doc, start, end, id, nullptr, 65001, seps, 0, u"en-US", nullptr,
                                                  nullptr);
        out.line = doc.TextOf(0);
        out.end = end;
        return out;
    };
    int changed = 0, long_ = 0;
    std::vector<int> changedOf(std::size(ids));
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const size_t length = trial % 37 == 5 ? 70'000 + rng() % 5000 : rng() % 90;
        std::u16string text;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[rng() % (std::size(alphabet) - 1)];
        const int32_t n = int32_t(text.size());
        const int32_t start = n ? int32_t(rng() % uint32_t(n + 1)) : 0;
        const int32_t end = start + int32_t(rng() % uint32_t(n - start + 3));
        const size_t which = rng() % std::size(ids);
        const uint32_t id = ids[which];
        const COutcome here = call(text, start, end, id);
        COutcome fresh;
        std::thread([&] { fresh = call(text, start, end, id); }).join();
        EXPECT_EQ(here.result, fresh.result) << "id " << id;
        EXPECT_TRUE(here.line == fresh.line) << "id " << id;
        EXPECT_EQ(here.end, fresh.end) << "id " << id;
        changed += here.result == 0;
        changedOf[which] += here.result == 0;
        long_ += length >= 70'000;
    }
    EXPECT_GE(changed, 200);
    EXPECT_GE(long_, 10);
    for (const uint32_t id : {2u, 3u, 0x1000Du})
        EXPECT_GE(changedOf[size_t(std::find(std::begin(ids), std::end(ids), id) - std::begin(ids))], 3)
            << "id " << id << " changed too few lines";
}

// A conversion started on the same thread while another still holds the copies it keeps
// between calls (a hook running the main loop between making the changed line and storing
// it) converts with copies of its own: both lines come out as each call alone gives them,
// also when the inner line is past the length at which the kept copies are dropped.
TEST(SelChangeScratch, ACallInsideACallOnTheSameThreadLeavesTheOuterCallsLineWhole)
{
    struct CCase {
        const char* name;
        size_t innerLength;
    };
    const CCase cases[] = {{"short_inner_line", 40}, {"inner_line_past_the_kept_bound", 70'000}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct CInner {
            CTestDoc doc;
            ov::HRESULT result = 1;
            int32_t end = 0;
            int calls = 0;
        } inner;
        const std::u16string innerText = u"inner " + std::u16string(c.innerLength, u'q');
        inner.doc.AppendLines({innerText});
        inner.end = int32_t(innerText.size());
        const auto hook = [](void* ctx) {
            auto* in = static_cast<CInner*>(ctx);
            if (in->calls++ > 0)
                return;  // the inner call's own store runs the hook too
            in->result = in->doc.RecordAt(0)->DoSelChange(&in->doc, 0, in->end, 1, nullptr, 65001, nullptr, 0, u"en-US",
                                                          nullptr, nullptr);
        };
        CTestDoc outer;
        outer.AppendLines({u"outer abc def"});
        int32_t end = 9;
        CStrLine::SetSelChangeStoreHookForTest(hook, &inner);
        const ov::HRESULT result =
            outer.RecordAt(0)->DoSelChange(&outer, 6, end, 1, nullptr, 65001, nullptr, 0, u"en-US", nullptr, nullptr);
        CStrLine::SetSelChangeStoreHookForTest(nullptr, nullptr);
        EXPECT_EQ(inner.calls, 2);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(end, 9);
        EXPECT_TRUE(outer.TextOf(0) == u"outer ABC def");
        EXPECT_EQ(inner.result, 0);
        EXPECT_EQ(inner.end, int32_t(innerText.size()));
        EXPECT_TRUE(inner.doc.TextOf(0) == u"INNER " + std::u16string(c.innerLength, u'Q'));
        // The kept copies serve the next call as before.
        int32_t again = 5;
        EXPECT_EQ(outer.RecordAt(0)->DoSelChange(&outer, 0, again, 1, nullptr, 65001, nullptr, 0, u"en-US", nullptr,
                                                 nullptr),
                  0);
        EXPECT_TRUE(outer.TextOf(0) == u"OUTER ABC def");
    }
}

}  // namespace
