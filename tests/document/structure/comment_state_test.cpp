// Comment states of lines: the scan by special-syntax kind, barred scans, clearing in
// parallel blocks, the lower-cased copy and the loader of embedded configurations.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks the comment state with which each line of a document starts, after full scans, range
// walks and clears. That state is one byte in the line's record; a pair of helpers reads and
// overwrites it, so a test can plant states that no scan would leave and then see which calls
// rewrite them. The fixture's tests share one configuration and a five-line text, while the others
// build their own documents. The last test puts its own scan function in the tokenizer and a
// counting loader in the global host settings, and takes the loader out again after the scan.
uint8_t StateOf(CTestDoc& doc, int64_t line)
{
    return doc.RecordAt(line)->GetCommentState(&doc);
}

void SetState(CTestDoc& doc, int64_t line, uint8_t state)
{
    CStrLine* r = doc.RecordAt(line);
    // The old byte is masked out before the new one goes in, since OR alone would merge them: 0x02
    // over 0x01 would give 0x03. Bits 56 and up, where the clearing test puts a level, stay as
    // they are.
    r->m_qwWrap = (r->m_qwWrap & ~(uint64_t(0xFF) << 48)) | (uint64_t(state) << 48);
}

class CommentStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config.m_CustomizeInfo.m_szMultiCommentBegin[0] = u'/';
        m_config.m_CustomizeInfo.m_szMultiCommentBegin[1] = u'*';
        m_doc.m_pConfig = &m_config;
        m_doc.m_pTokenizer = &TestCommentTokenizer;
        m_doc.AppendLines({u"a /* b", u"c", u"d */ e", u"f // g /*", u"h"});
    }
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(CommentStateTest, ScanCarriesTheStateFromLineToLine)
{
    m_doc.ReCalcComment();
    const uint8_t expected[] = {0, 0x10, 0x10, 0, 0};
    for (int64_t line = 0; line < 5; ++line)
        EXPECT_EQ(StateOf(m_doc, line), expected[line]) << line;
    uint8_t state = 0;
    m_doc.RecordAt(0)->ReCalcComment(&m_doc, state);
    EXPECT_EQ(state, 0x10) << "the scan of one line reports the state after it";
    EXPECT_EQ(StateOf(m_doc, 0), 0) << "and does not store it";
}

TEST_F(CommentStateTest, KindsBarsAndClears)
{
    struct CCase {
        const char* name;
        uint8_t kind;
        bool barred;
        bool noSyntax;
        uint8_t given;
        uint8_t expected[5];
    };
    const CCase cases[] = {
        {"barred_scan_copies_the_state", 0, true, false, 0x13, {0x13, 0x13, 0x13, 0x13, 0x13}},
        {"markdown_keeps_stored_states", 3, false, false, 0, {0x01, 0x02, 0x03, 0x04, 0x05}},
        {"no_syntax_clears", 0, false, true, 0, {0, 0, 0, 0, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds 1 to 5, all different and none zero, so that a kept, a copied and a cleared state
        // can be told apart.
        for (int64_t line = 0; line < 5; ++line)
            SetState(m_doc, line, uint8_t(line + 1));
        CCommentTokenizer tokenizer = TestCommentTokenizer;
        tokenizer.m_bNoCommentScan = c.barred;
        m_doc.m_pTokenizer = &tokenizer;
        m_config.m_CustomizeInfo.m_nSpecialSyntax = c.kind;
        // An empty opener stands for a language without comment syntax. The other cases put the
        // slash back, because the configuration is shared by all rounds.
        m_config.m_CustomizeInfo.m_szMultiCommentBegin[0] = c.noSyntax ? 0 : u'/';
        if (c.noSyntax) {
            m_doc.ReCalcComment();
        } else {
            uint8_t state = c.given;
            m_doc.ReCalcCommentSub(0, 5, state);
            if (c.kind == 3) {
                EXPECT_EQ(state, 5) << "the scan of line 4 from its stored state";
            }
        }
        for (int64_t line = 0; line < 5; ++line)
            EXPECT_EQ(StateOf(m_doc, line), c.expected[line]) << line;
    }
    // The document still points at the tokenizer of the last round, which died with the loop body.
    m_doc.m_pTokenizer = &TestCommentTokenizer;
}

TEST_F(CommentStateTest, RangeRecalculationFollowsAChangeToTheEnd)
{
    m_doc.ReCalcComment();
    CStrLine* first = m_doc.RecordAt(0);
    ASSERT_EQ(first->Replace(&m_doc, 2, 4, u"  ", 2), 0);  // "a /* b" loses its opener
    EXPECT_TRUE(m_doc.ReCalcCommentSub(0, 1, CDocCore::EStateWalk::ToEnd)) << "line 1 now starts outside the comment";
    EXPECT_EQ(StateOf(m_doc, 1), 0);
    EXPECT_EQ(StateOf(m_doc, 2), 0);
    EXPECT_FALSE(m_doc.ReCalcCommentSub(3, 1, CDocCore::EStateWalk::ToEnd));
}

// A change whose lines the caller holds whole ends its walk at the first line below that
// already starts in the carried state (line 3); the walk to the end goes on past it. Line 4
// holds a state no walk left, so only the walk to the end rewrites it.
TEST_F(CommentStateTest, AWalkUntilTheStatesAgreeStopsAtTheFirstLineThatAgrees)
{
    struct CCase {
        const char* name;
        CDocCore::EStateWalk walk;
        uint8_t line4;
    };
    const CCase cases[] = {
        {"to_the_end", CDocCore::EStateWalk::ToEnd, 0},
        {"until_settled", CDocCore::EStateWalk::UntilSettled, 0x10},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        doc.m_pTokenizer = &TestCommentTokenizer;
        doc.AppendLines({u"a /* b", u"c", u"d */ e", u"f", u"h"});
        doc.ReCalcComment();
        ASSERT_EQ(doc.RecordAt(0)->Replace(&doc, 2, 4, u"  ", 2), 0);  // "a /* b" loses its opener
        // Planted after the full scan, which would have overwritten it, and before the walk under
        // test.
        SetState(doc, 4, 0x10);
        EXPECT_TRUE(doc.ReCalcCommentSub(0, 1, c.walk));
        const uint8_t expected[] = {0, 0, 0, 0, c.line4};
        for (int64_t line = 0; line < 5; ++line)
            EXPECT_EQ(StateOf(doc, line), expected[line]) << line;
    }
}

TEST(CommentState, SmallRecordsKeepNone)
{
    CTestDoc doc;
    doc.m_aLines.m_bSmall = 1;
    doc.AppendLines({u"/* a", u"b"});
    doc.m_pTokenizer = &TestCommentTokenizer;
    uint8_t state = 0x10;
    doc.ReCalcCommentSub(0, 2, state);
    EXPECT_EQ(state, 0x10);
    // The record answers 0 even though the walk ran with 0x10.
    EXPECT_EQ(doc.RecordAt(1)->GetCommentState(&doc), 0);
    doc.ReCalcComment();
    doc.ClearComment();
}

TEST(CommentState, ParallelAndSerialClearingAgree)
{
    constexpr int64_t Lines = 300000;
    CTestDoc parallel, serial;
    std::vector<std::u16string> texts(size_t(Lines), u"x");
    parallel.AppendLines(texts);
    serial.AppendLines(texts);
    std::mt19937 rng(5);
    for (int64_t line = 0; line < Lines; ++line) {
        // About one line in three gets a nonzero state, from 1 to 255. Each value is drawn once,
        // outside the inner loop, so both documents receive the same one.
        const uint8_t state = rng() % 3 ? 0 : uint8_t(rng() % 255 + 1);
        const uint64_t level = uint64_t(rng() % 32) << 56;
        for (CTestDoc* doc : {&parallel, &serial}) {
            doc->RecordAt(line)->m_qwWrap |= level;
            SetState(*doc, line, state);
        }
    }
    parallel.ClearComment();
    for (int64_t line = 0; line < Lines; ++line)
        SetState(serial, line, 0);
    // Compares the whole word, so a clear that also touched the level bits would show.
    for (int64_t line = 0; line < Lines; ++line)
        ASSERT_EQ(parallel.RecordAt(line)->m_qwWrap, serial.RecordAt(line)->m_qwWrap) << line;
}

// A tokenizer that enters attribute 2 at '<' and leaves it at '>', and sets bit 5 at '!';
// it records the text of every call.
std::vector<std::u16string> g_seen;
// The low three bits of the state hold the attribute. A call stops just behind the character that
// changes it, so the caller can go on from there, and returns null once the rest of the line
// brings no change.
const char16_t* ScanTags(const CDocCore*, const char16_t* p, uint8_t& state, const char16_t** runEnd, const char16_t**,
                         const CConfigCore*)
{
    g_seen.emplace_back(p);
    *runEnd = nullptr;
    for (const char16_t* q = p; *q; ++q) {
        if (*q == u'<' && (state & 7) == 0) {
            state = uint8_t((state & ~7) | 2);
            return q + 1;
        }
        if (*q == u'>' && (state & 7) == 2) {
            state = uint8_t(state & ~7);
            return q + 1;
        }
        if (*q == u'!')
            state |= 0x20;
    }
    return nullptr;
}

int g_nLoads = 0;
// The slot is the attribute's number, 2; the configuration index 7 serves only to find the name.
int LoadCounting(CDocCore*, int slot, const char16_t* name, void*)
{
    ++g_nLoads;
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(std::u16string(name), u"Script");
    return 1;
}

class CEmbeddingDoc : public CTestDoc {
public:
    // Attributes other than 2 map to index 30, whose name is empty.
    uint32_t ConfigIndexOfAttr(uint8_t attr) const override { return attr == 2 ? 7 : 30; }
    const char16_t* EmbeddedConfigName(uint32_t kind) const override { return kind == 7 ? u"Script" : u""; }
};

TEST(CommentState, EmbeddedLoaderLowerCaseCopyAndKeptBits)
{
    const CCommentTokenizer tokenizer = {{ScanTags, ScanTags, ScanTags}, 0, false};
    CConfigCore config;
    config.m_CustomizeInfo.m_nSpecialSyntax = 1;
    config.m_byteCaseClass = 1;
    CEmbeddingDoc doc;
    doc.m_pConfig = &config;
    doc.m_pTokenizer = &tokenizer;
    doc.AppendLines({u"A<B", u"C>D!", u"E<F>"});
    g_HostSettings.m_pfnLoadConfigAttr = &LoadCounting;
    g_nLoads = 0;
    g_seen.clear();
    uint8_t state = 0;
    doc.ReCalcCommentSub(0, 3, state);
    // The host settings are global and outlive this test, so the hook is removed.
    g_HostSettings.m_pfnLoadConfigAttr = nullptr;
    EXPECT_EQ(g_nLoads, 1) << "an attribute's configuration is loaded once per document";
    EXPECT_EQ(doc.m_byLoadedAttrs, 1u << 2);
    for (const std::u16string& text : g_seen)
        EXPECT_EQ(text.find_first_of(u"ABCDEF"), std::u16string::npos) << "scanned the lower-cased copy";
    EXPECT_EQ(doc.RecordAt(1)->GetCommentState(&doc), 2);
    EXPECT_EQ(doc.RecordAt(2)->GetCommentState(&doc), 0) << "bit 5 cleared at the end of line 1";
    doc.m_abAttrOptions[0] = 4;
    doc.ReCalcCommentSub(0, 3, state = 0);
    EXPECT_EQ(doc.RecordAt(2)->GetCommentState(&doc), 0x20) << "kept by the attribute's options";
}

}  // namespace
