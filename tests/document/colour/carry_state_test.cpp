// Start attributes carried from line to line with the tokenizer installed from the
// configuration fixtures: each sample's per-line start attributes equal the reference's,
// strings end at a line end unless the kind lets them continue, embedded kinds are filled
// once before any scan, and a file read in parallel parts stores the same attributes as a
// serial pass.

#include "core/document/colour/scan_attr.h"
#include "core/document/read/parallel_read.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/document/colour/scan_attr_reference.h"
#include "tests/document/colour/scan_attr_support.h"
#include "tests/support/document/open_file_harness.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>

namespace {

using namespace scantest;

/// A document that names the configurations of its embedded kinds: by the fixed names in
/// the HTML modes, from its own list in Markdown.
class CColourDoc : public CTestDoc {
public:
    // Attributes 1 to 6 that have a name map to the slot of the same number, so attribute 2 gives
    // 2. Attribute 0, anything above 6 and a kind without a name give 30.
    uint32_t ConfigIndexOfAttr(uint8_t attr) const override
    {
        return attr >= 1 && attr <= 6 && NameOf(attr) ? attr : 30;
    }
    // The bound is tested on the full 32-bit kind before NameOf narrows it to a byte; without it
    // kind 257 would be looked up as kind 1.
    const char16_t* EmbeddedConfigName(uint32_t kind) const override { return kind <= 6 ? NameOf(kind) : nullptr; }

    std::map<uint32_t, const char16_t*> m_markdownKinds;

private:
    // Both overrides go through here, so they agree on which kinds have a name. A null result
    // means the kind has none, and a document without a configuration is treated as mode 0.
    const char16_t* NameOf(uint32_t kind) const
    {
        const uint8_t mode = m_pConfig ? m_pConfig->m_CustomizeInfo.m_nSpecialSyntax : 0;
        if (mode == 3) {
            const auto it = m_markdownKinds.find(kind);
            return it == m_markdownKinds.end() ? nullptr : it->second;
        }
        // The server script kind is read at each call, so the name follows the document's present
        // value.
        return ov::EmbeddedKindName(mode, uint8_t(kind), m_nServerScriptKind.load());
    }
};

/// The host's configuration loader: a fixture when there is one, else the built-in defaults.
std::atomic<int> g_nLoads{0};
// Points at the running fixture's m_loads and is null between tests. The map has no lock, unlike
// the atomic counter, so it relies on loads being made one at a time.
std::map<std::u16string, int>* g_pLoadsByName = nullptr;

// Counts the call before looking for a fixture, so names that end in the built-in defaults are
// counted too.
int LoadFromFixtures(CDocCore* doc, int slot, const char16_t* name, void*)
{
    ++g_nLoads;
    if (g_pLoadsByName)
        ++(*g_pLoadsByName)[name];
    static const std::map<std::u16string, std::string> files = {
        {u"VBScript", "vbscript"}, {u"JavaScript", "javascript"}, {u"CSS", "css"}, {u"HTML", "html"}};
    // The document holds its configuration as const, but the slot has to be filled in that same
    // object. The cast is valid because it refers to the fixture's non-const m_config.
    auto* config = const_cast<CConfigCore*>(doc->m_pConfig);
    const auto it = files.find(name);
    ov::CMemorySettings store;
    if (it != files.end() && LoadStore(it->second, store))
        return ov::LoadConfigAttrFromStore(&store, *config, uint8_t(slot), -1);
    return ov::LoadConfigAttrFromStore(nullptr, *config, uint8_t(slot), ov::BuiltInConfigNumber(name));
}

// Routes the global loader hook to LoadFromFixtures for one test and owns the configuration the
// test documents point to. The tests follow one order: Load, set m_pConfig, InstallTokenizer,
// append lines, then ReCalcComment or a file read.
class CCarryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_HostSettings.m_pfnLoadConfigAttr = &LoadFromFixtures;
        g_nLoads = 0;
        g_pLoadsByName = &m_loads;
    }
    // The hook and the map pointer are globals, and m_loads dies with the fixture, so a pointer
    // left set would dangle in the next test.
    void TearDown() override
    {
        g_HostSettings.m_pfnLoadConfigAttr = nullptr;
        g_pLoadsByName = nullptr;
    }

    bool Load(const std::string& name)
    {
        ov::CMemorySettings store;
        return LoadStore(name, store) && ov::LoadConfig(store, m_config);
    }

    // Takes a snapshot of the attributes, one per line. A test that compares two passes must copy
    // the first before the second one rewrites the records.
    static std::vector<uint8_t> Stored(CDocCore& doc)
    {
        std::vector<uint8_t> states;
        for (int64_t i = 0; i < doc.GetLineCount(); ++i)
            states.push_back(doc.RecordAt(i)->GetCommentState(&doc));
        return states;
    }

    /// The start attributes the reference carries over lines (Markdown starts each line
    /// from its stored attribute, given in presets).
    std::vector<uint8_t> Reference(const CDocCore& doc, const std::vector<std::u16string>& lines,
                                   const std::map<size_t, uint8_t>& presets = {}) const
    {
        // Call this after the document's own pass: the slots of embedded kinds in m_config are
        // filled by the loader during that pass, and the loop below reads them.
        const int mode = m_config.m_CustomizeInfo.m_nSpecialSyntax;
        std::vector<uint8_t> states;
        uint8_t state = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (mode == 3) {
                const auto it = presets.find(i);
                state = it == presets.end() ? 0 : it->second;
            }
            // The state is recorded before the line is scanned, so entry i is what line i starts
            // with and the effect of the last line appears nowhere.
            states.push_back(state);
            std::u16string text = lines[i];
            if (doc.NeedLowerEntireString()) {
                // Only A to Z are lowered, one unit for one unit, on a copy; the caller's lines
                // stay as they were for failure messages.
                for (char16_t& ch : text)
                    ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
            }
            // The line is walked run by run with the state carried between runs. It stops at the
            // terminating null or once the low three bits reach 7.
            for (const char16_t* p = text.c_str(); *p && (state & 7) != 7;) {
                const char16_t* run = nullptr;
                const char16_t* next = reference::Scan(mode, doc.m_bGrepOutput, p, state, &run, nullptr, m_config);
                if (!next || next == ScanRestIsComment)
                    break;
                // A scan that does not advance is pushed on by one character, otherwise the loop
                // would never end.
                p = next > p ? next : p + 1;
            }
            // The low three bits pick the slot whose quote type decides. Without bit 4 there, the
            // mask 0x9F clears bits 0x60 at the line end: 0x20 becomes 0, while an open comment's
            // 0x10 stays. With the bit set, 0x20 reaches the next line.
            if (!(m_config.m_aSlots[state & 7].m_byteQuoteType & 4))
                state &= 0x9F;
        }
        return states;
    }

    // Documents keep a plain pointer to this object, so a later Load changes what an existing
    // document sees; the row loop below builds a new document after each Load.
    CConfigCore m_config;
    std::map<std::u16string, int> m_loads;
};

// The config field also becomes the test's name, so it must be unique in the list and hold only
// characters allowed in a test name.
struct Sample {
    const char* config;
    const char* text;
    bool carries = true;  // some state runs over a line end
};

class CFixtureCarry : public CCarryTest, public ::testing::WithParamInterface<Sample> {};

TEST_P(CFixtureCarry, StartAttributesEqualTheReference)
{
    ASSERT_TRUE(Load(GetParam().config));
    const std::vector<std::u16string> lines = SampleLines(GetParam().text);
    ASSERT_FALSE(lines.empty());
    CColourDoc doc;
    doc.m_pConfig = &m_config;
    ov::InstallTokenizer(&doc);
    ASSERT_NE(doc.m_pTokenizer, nullptr);
    doc.AppendLines(lines);
    doc.ReCalcComment();
    const std::vector<uint8_t> stored = Stored(doc);
    const std::vector<uint8_t> want = Reference(doc, lines);
    ASSERT_EQ(stored.size(), want.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(int(stored[i]), int(want[i])) << "line " << i << ": " << std::string(lines[i].begin(), lines[i].end());
    // Guards against an empty success: if every stored attribute were 0, a pass that carried
    // nothing would match as well.
    if (GetParam().carries) {
        EXPECT_NE(std::count(stored.begin(), stored.end(), 0), int64_t(stored.size()))
            << "the sample carries some state across a line end";
    }
    for (const auto& [name, count] : m_loads)
        EXPECT_EQ(count, 1) << "loaded once: " << std::string(name.begin(), name.end());
}

std::string SampleName(const ::testing::TestParamInfo<Sample>& info)
{
    return info.param.config;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CFixtureCarry,
                         ::testing::Values(Sample{"cpp", "cpp.sample.txt"}, Sample{"html", "html.sample.txt"},
                                           Sample{"php", "php.sample.txt"}, Sample{"json", "json.sample.txt", false},
                                           Sample{"csv", "csv.sample.txt"}),
                         SampleName);

TEST_F(CCarryTest, StringsEndAtTheLineEndUnlessTheyContinue)
{
    struct Row {
        const char* config;
        std::u16string line;
        uint8_t next;
    };
    // Each next value is the start attribute of the line after. The last row has five quotes, one
    // that opens and two doubled pairs, so the string is still open and gives 0x20.
    const Row rows[] = {
        {"cpp", u"s = \"no end", 0x00},
        {"cpp", u"s = \"escape at the end\\", 0x00},
        {"cpp", u"/* open", 0x10},
        {"json", u"\"open", 0x00},
        {"csv", u"2,\"a note over", 0x20},
        {"csv", u"2,\"a \"\"b\"\"", 0x20},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Load(row.config));
        CColourDoc doc;
        doc.m_pConfig = &m_config;
        ov::InstallTokenizer(&doc);
        // The second line is there only to receive the state; its text plays no part in the check.
        doc.AppendLines({row.line, u"x"});
        doc.ReCalcComment();
        EXPECT_EQ(int(doc.RecordAt(1)->GetCommentState(&doc)), int(row.next))
            << row.config << ": " << std::string(row.line.begin(), row.line.end());
    }
}

// The state a line starts in by the line above it: every line's as the whole walk leaves
// it, none for a line outside the document (no record is read for it).
TEST_F(CCarryTest, StartStateOfALineIsThatOfTheWalkAndNoneOutsideTheDocument)
{
    ASSERT_TRUE(Load("cpp"));
    const std::vector<std::u16string> lines = {u"int a;", u"/* open", u"still", u"*/ s = \"x", u"y"};
    CColourDoc doc;
    doc.m_pConfig = &m_config;
    ov::InstallTokenizer(&doc);
    doc.AppendLines(lines);
    doc.ReCalcComment();
    const std::vector<uint8_t> want = Reference(doc, lines);
    ASSERT_EQ(int64_t(want.size()), doc.GetLineCount());
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        EXPECT_EQ(int(doc.StartStateOf(y)), int(want[size_t(y)])) << "line " << y;
    // The extremes would overflow if a neighbouring line number were computed before the range
    // check.
    for (const int64_t y : {int64_t(-1), INT64_MIN, doc.GetLineCount() + 1, int64_t(1) << 40, INT64_MAX})
        EXPECT_EQ(int(doc.StartStateOf(y)), 0) << "line " << y;
}

TEST_F(CCarryTest, MarkdownScansEachLineFromItsStoredAttribute)
{
    ASSERT_TRUE(Load("markdown"));
    const std::vector<std::u16string> lines = SampleLines("markdown.sample.txt");
    ASSERT_GT(lines.size(), 9u);
    CColourDoc doc;
    doc.m_markdownKinds = {{1, u"JavaScript"}, {2, u"CSS"}};
    doc.m_pConfig = &m_config;
    ov::InstallTokenizer(&doc);
    doc.AppendLines(lines);
    // The code block's lines carry kind 1 (set by the Markdown structure, not the scanners).
    const std::map<size_t, uint8_t> presets = {{6, 1}, {7, 1}, {8, 1}};
    for (const auto& [line, attr] : presets)
        doc.RecordAt(int64_t(line))->SetCommentState(attr);
    doc.ReCalcComment();
    EXPECT_EQ(m_loads[u"JavaScript"], 1);
    // No preset line uses kind 2, so this load can only come from filling the whole list. A name
    // never loaded reads as 0 here and fails.
    EXPECT_EQ(m_loads[u"CSS"], 1) << "every kind of the document's list is filled before the pass";
    const std::vector<uint8_t> want = Reference(doc, lines, presets);
    EXPECT_EQ(Stored(doc), want);
    // Markdown keeps the stored attribute of each line; the comment that opened on line 2
    // shows only while that line is scanned.
    EXPECT_EQ(want[6], 1);
}

// ---- Parallel read ----

std::atomic<int> g_nMaxParts{0};

// Wraps the real scan and keeps the largest part count of all calls, so one buffer split in two or
// more is enough for the test.
ov::HRESULT CountingScan(CMyFile* file, CThreadReadData* data, void*)
{
    const ov::HRESULT status = ScanNewLines(file, data);
    const int parts = int(file->m_vThreadFile.size());
    if (parts > g_nMaxParts.load())
        g_nMaxParts.store(parts);
    return status;
}

int64_t Driver(CTestDoc& doc, CThreadReadData& data, void*)
{
    // The read data is lent to the document for this one call and taken back before the caller's
    // object can go away.
    doc.m_pReadData = &data;
    const int64_t result = doc.ThreadReadFileToArray2();
    doc.m_pReadData = nullptr;
    return result;
}

/// HTML with scripts, styles and server blocks, from a fixed seed.
std::string HtmlWithScripts(int lines, uint32_t seed)
{
    // Openers and closers are drawn independently, so scripts, comments, strings and server blocks
    // often stay open over line ends, where a part may begin.
    static const char* const pieces[] = {
        "<p class=\"a\">text</p>", "<script language=\"VBScript\">", "<script>", "</script>", "<style>", "</style>",
        "var s = \"</p>\"; // c", "/* open", "close */", "' vb comment", "<!-- open", "-->", "<% x = 1 %>",
        "<%@ Language=\"JavaScript\" %>", "<a href=\"x\"", "title='y'>", "s = \"no end", "plain words",
        "<%", "%>", "body { x: 'y' }"};
    // The generator's sequence is fixed by the standard and reduced with a plain remainder, so a
    // seed gives the same text on every platform.
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const int n = 1 + int(rng() % 3);
        for (int k = 0; k < n; ++k)
            text += std::string(pieces[rng() % std::size(pieces)]) + " ";
        text += "\n";
    }
    return text;
}

TEST_F(CCarryTest, ParallelFileReadStoresTheSerialAttributes)
{
    ASSERT_TRUE(Load("html"));
    const std::string bytes = HtmlWithScripts(20000, 66);
    CTempTestFile file(bytes);
    CColourDoc doc;
    doc.m_pConfig = &m_config;
    ov::InstallTokenizer(&doc);
    CParallelReadTuning tuning;
    // Even the shortest possible line takes 4 bytes, so 20000 lines make at least 80000 bytes,
    // over 19 times this part size.
    tuning.m_nPartBytes = 4096;
    tuning.m_nThreads = 6;
    doc.m_pParallelReadTuning = &tuning;
    CReadWorkerSeams seams;
    seams.m_pfnScanNewLines = &CountingScan;
    doc.m_pReadSeams = &seams;
    doc.m_nOpenMode = 2;  // read into memory: records with room for the start attribute
    g_nMaxParts = 0;
    COpenFileHarness harness(doc);
    const int64_t read = harness.OpenFile(file.Path(), 65001, 0, -1, &Driver);
    ASSERT_FALSE(doc.IsSmall());
    ASSERT_EQ(read, int64_t(bytes.size()));
    EXPECT_GT(g_nMaxParts.load(), 1) << "the buffer was read in parts";
    // Copied before ReCalcComment below, which writes its results into the same records.
    const std::vector<uint8_t> afterRead = Stored(doc);
    EXPECT_EQ(g_nLoads.load(), 6) << "kinds 1 to 5 and the server kind, each filled once before the parts";
    for (const auto& [name, count] : m_loads)
        EXPECT_EQ(count, 1) << std::string(name.begin(), name.end());
    doc.ReCalcComment();
    const std::vector<uint8_t> serial = Stored(doc);

    ASSERT_EQ(afterRead.size(), serial.size());
    // Looking for the first difference gives one failure with its line number instead of up to
    // thousands; the size check above keeps the index valid for both lists.
    size_t firstDiff = 0;
    while (firstDiff < serial.size() && afterRead[firstDiff] == serial[firstDiff])
        ++firstDiff;
    EXPECT_EQ(firstDiff, serial.size()) << "first line whose stored attribute differs";
    // Equality alone would also hold if no embedded kind were ever entered, so more than 100 lines
    // must start in one.
    EXPECT_GT(std::count_if(serial.begin(), serial.end(), [](uint8_t a) { return (a & 7) != 0; }), 100)
        << "embedded kinds carried across lines";
    EXPECT_EQ(g_nLoads.load(), 6) << "the serial pass fills nothing again";
}

}  // namespace
