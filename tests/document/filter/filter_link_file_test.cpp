// Linked files of filter conditions: how their bytes are decoded (signatures, TABs, line
// ends, empty lines), the files a run refuses in words (missing, too large, not text, an
// over-long line, cut short while mapped), and seeded condition lists with linked files,
// in every mode and in begin and end blocks, against a reference that compiles the
// conditions itself and applies the left-to-right rule literally.

#include "core/document/filter/filter_pass.h"
#include "core/document/filter/link_file.h"
#include "tests/document/filter/filter_fixture.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace filter_test;

CFilterDlgItem Cond(std::u16string text, uint64_t flags = 0, int32_t column = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    return item;
}

std::string Shown(const CDocCore& doc)
{
    std::string out;
    for (const bool hidden : HiddenBits(doc))
        out += hidden ? '0' : '1';
    return out;
}

/// The encodings a linked file is written in.
enum class ELinkEncoding { Utf8, Utf8Signed, Utf16LeSigned, Utf16BeSigned };

std::string Encode(const std::u16string& text, ELinkEncoding encoding)
{
    switch (encoding) {
    case ELinkEncoding::Utf8:
        return ToUtf8Bytes(text);
    case ELinkEncoding::Utf8Signed:
        return "\xEF\xBB\xBF" + ToUtf8Bytes(text);
    case ELinkEncoding::Utf16LeSigned:
        return "\xFF\xFE" + ToUtf16LeBytes(text);
    case ELinkEncoding::Utf16BeSigned: {
        std::string be = "\xFE\xFF";
        for (const char16_t u : text) {
            be += char(u >> 8);
            be += char(u & 0xFF);
        }
        return be;
    }
    }
    return {};
}

const char* EncodingName(ELinkEncoding encoding)
{
    static const char* const names[] = {"UTF-8", "UTF-8 signed", "UTF-16 LE signed", "UTF-16 BE signed"};
    return names[int(encoding)];
}

std::string PathBytes(const char16_t* path)
{
    return std::filesystem::path(std::u16string(path)).string();
}

TEST(FilterLinkFile, DecodesSignaturesTabsLineEndsAndEmptyLines)
{
    // Search strings: abc (its note after the TAB ignored), an empty line (ignored), x, then
    // a CR line end and a last line without one.
    const std::u16string list = u"abc\tnote\r\n\nx\rQq";
    const std::vector<std::u16string> lines = {u"abc", u"note", u"x", u"qq", u"y", u"ABC 1"};
    for (const ELinkEncoding encoding :
         {ELinkEncoding::Utf8, ELinkEncoding::Utf8Signed, ELinkEncoding::Utf16LeSigned, ELinkEncoding::Utf16BeSigned}) {
        SCOPED_TRACE(EncodingName(encoding));
        CTempTestFile file(Encode(list, encoding));
        CTestDoc doc;
        doc.AppendLines(lines);
        for (const uint64_t extra : {uint64_t(0), uint64_t(ovFindLogicalOr)}) {
            // A lone linked file (multi-string mode) and one after a condition it is ORed to.
            std::vector<CFilterDlgItem> conds;
            if (extra)
                conds.push_back(Cond(u"zzz"));
            conds.push_back(Cond(file.Path(), ovExFindLinkFile | extra));
            int64_t count = 0;
            ASSERT_EQ(doc.FilterCSV(0, -1, &conds, false, &count, nullptr, 0, nullptr), 0);
            EXPECT_EQ(Shown(doc), "101101") << "case-insensitive lines, the TAB's note and the empty line left out";
            EXPECT_EQ(count, 4);
        }
        // Whole string keeps the empty line as a search string.
        const std::vector<CFilterDlgItem> whole = {Cond(file.Path(), ovExFindLinkFile | ovFindWholeString)};
        CTestDoc blank;
        blank.AppendLines({u"", u"abc", u"abc 1"});
        int64_t count = 0;
        ASSERT_EQ(blank.FilterCSV(0, -1, &whole, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(Shown(blank), "000") << "every line of the file is ANDed: no line equals all of them";
        const std::vector<CFilterDlgItem> wholeOr = {Cond(u"q", ovFindWholeString),
                                                     Cond(file.Path(), ovExFindLinkFile | ovFindWholeString | ovFindLogicalOr)};
        ASSERT_EQ(blank.FilterCSV(0, -1, &wholeOr, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(Shown(blank), "110") << "ORed lines: a line equal to one of them, the empty line too";
    }
}

TEST(FilterLinkFile, EmptyAndSignatureOnlyFilesAddNothing)
{
    for (const std::string& bytes : {std::string(), std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"),
                                    std::string("\xFE\xFF")}) {
        SCOPED_TRACE(bytes.size());
        CTempTestFile file(bytes);
        CTestDoc doc;
        doc.AppendLines({u"a", u"b"});
        const std::vector<CFilterDlgItem> conds = {Cond(file.Path(), ovExFindLinkFile)};
        int64_t count = 0;
        EXPECT_EQ(doc.FilterCSV(0, -1, &conds, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_TRUE(doc.m_prompt.m_asked.empty());
        // Alone in multi-string mode: nothing to find, nothing shown; outside it no usable
        // condition (count -1), which the caller treats as no filter.
        EXPECT_EQ(count, 0);
        const std::vector<CFilterDlgItem> fold = {Cond(file.Path(), ovExFindLinkFile | ovFindNegative)};
        EXPECT_EQ(doc.FilterCSV(0, -1, &fold, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(count, -1);
    }
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A linked file mostly of blank lines (LF, CR and CR LF runs, a TAB note alone) holds no item
// and no room a blank line: two values, and one empty value where the whole string is
// compared, in the per-line route, the digest route and the multi-string lists, in UTF-8
// and UTF-16.
TEST(FilterLinkFile, BlankLinesOfALinkedFileHoldNoItemAndNoRoom)
{
    const std::u16string list = Ascii(Repeat("\n", 20000) + "v1" + Repeat("\r", 10000) + Repeat("\r\n", 10000) +
                                      "\tnote\nv2\n" + Repeat("\n", 5000));
    struct CCase {
        const char* name;
        uint64_t flags;
        bool generalOnly;
        size_t items;
        size_t simple;
        const char* shown;
    } cases[] = {
        {"contains, multi-string lists", ovFindLogicalOr, false, 0, 2, "1100"},
        {"contains none, per line", ovFindNegative, false, 2, 0, "0011"},
        {"whole string, by digest", ovFindWholeString | ovFindLogicalOr, false, 3, 0, "0101"},
        {"whole string, per line", ovFindWholeString | ovFindLogicalOr, true, 3, 0, "0101"},
    };
    for (const ELinkEncoding encoding : {ELinkEncoding::Utf8, ELinkEncoding::Utf16LeSigned}) {
        CTempTestFile file(Encode(list, encoding));
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + EncodingName(encoding));
            CTestDoc doc;
            doc.AppendLines({u"xv1y", u"v2", u"v3", u""});
            CFilterRunSeams seams;
            seams.exact.bGeneralOnly = c.generalOnly;
            doc.m_pFilterSeams = &seams;
            const std::vector<CFilterDlgItem> conds = {Cond(file.Path(), ovExFindLinkFile | c.flags)};
            int64_t count = 0;
            ASSERT_EQ(doc.FilterCSV(0, -1, &conds, false, &count, nullptr, 0, nullptr), 0);
            doc.m_pFilterSeams = nullptr;
            EXPECT_EQ(Shown(doc), c.shown);
            EXPECT_EQ(doc.m_Filter.m_aFilterItem.size(), c.items);
            // The room counts the line of the TAB note too.
            EXPECT_LE(doc.m_Filter.m_aFilterItem.capacity(), c.items + 2) << "room for the strings only";
            size_t simple = 0, room = 0;
            for (const std::vector<CFindSimple>& s : doc.m_Filter.m_aFilterSimple) {
                simple += s.size();
                room += s.capacity();
            }
            EXPECT_EQ(simple, c.simple);
            EXPECT_LE(room, c.simple + 2) << "room for the strings only";
        }
    }
}

/// Truncates the mapped file to nothing: every read of its view then faults.
void TruncateFile(void*, const char16_t* path)
{
    ASSERT_EQ(::truncate(PathBytes(path).c_str(), 0), 0);
}

TEST(FilterLinkFile, AFileThatCannotBeUsedIsRefusedInWordsAndChangesNothing)
{
    const std::string missing = "no such file";
    struct CCase {
        const char* name;
        std::string bytes;
        uint64_t limit;
        bool cut;
        const char* told;  // the prompt's record; null: the system's reason
    } cases[] = {
        {"missing", missing, 0, false, nullptr},
        {"larger_than_the_limit", "abcdefghi", 8, false, "Message 762 style 48"},
        {"at_the_limit", "abcdefgh", 8, false, ""},
        {"an_invalid_utf8_sequence", "abc\n\xFF\nx", 0, false, "Message 763 style 48"},
        {"a_lone_byte_after_a_utf16_signature", "\xFF\xFE" "a", 0, false, "Message 763 style 48"},
        {"a_line_over_50000_units", std::string(50001, 'a') + "\nb", 0, false, "Message 764 style 48"},
        {"a_line_of_50000_units", std::string(50000, 'a') + "\nb", 0, false, ""},
        {"cut_short_while_mapped", Repeat("ab\n", 40000), 0, true, "Message 765 style 48"},
    };
    for (const CCase& c : cases)
        for (const bool quiet : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (quiet ? " quiet" : ""));
        // A file of its own for each run: the cut one is emptied by its run.
        CTempTestFile file(c.bytes == missing ? std::string("x") : c.bytes);
        std::u16string path = file.Path();
        if (c.bytes == missing)
            path += u".missing";
        CTestDoc doc;
        doc.AppendLines({u"a", u"b", u"c"});
        doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        CFilterRunSeams seams;
        seams.linkFile.nLimit = c.limit;
        if (c.cut)
            seams.linkFile.pfnMapped = &TruncateFile;
        doc.m_pFilterSeams = &seams;
        {
            doc.m_prompt.m_asked.clear();
            const std::vector<CFilterDlgItem> conds = {Cond(u"c"), Cond(path, ovExFindLinkFile | ovFindLogicalOr)};
            int64_t count = 77;
            const ov::HRESULT status = doc.FilterCSV(0, -1, &conds, quiet, &count, nullptr, 0, nullptr);
            EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
            if (c.told && !*c.told) {
                EXPECT_EQ(status, 0);
                EXPECT_TRUE(doc.m_prompt.m_asked.empty());
                continue;
            }
            EXPECT_EQ(status, ov::E_FAIL);
            EXPECT_EQ(count, 77);
            EXPECT_EQ(Shown(doc), "101") << "no line changed";
            EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "no half-built state";
            ASSERT_EQ(doc.m_prompt.m_asked.size(), 1u) << "told whatever the quiet flag says";
            EXPECT_EQ(doc.m_prompt.m_asked[0], c.told ? c.told : "ErrorCode -2147024894 style 48");
        }
    }
}

// Lines of a linked file with the expression bit are compiled by each worker: one that does
// not compile fails the pass on every worker count, the guard free and no state left.
TEST(FilterLinkFile, AnExpressionLineThatDoesNotCompileFailsThePass)
{
    CTempTestFile file("a+\n(\nb\n");
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        CTestDoc doc;
        std::vector<std::u16string> lines(200, u"aa");
        doc.AppendLines(lines);
        doc.m_nFilterWorkersForTest = workers;
        doc.m_nFilterLinesForTest = 10;
        const std::vector<CFilterDlgItem> conds = {Cond(file.Path(), ovExFindLinkFile | ovFindReplaceRegExp)};
        int64_t count = 77;
        EXPECT_EQ(doc.FilterCSV(0, -1, &conds, true, &count, nullptr, 0, nullptr), ov::E_FAIL);
        EXPECT_EQ(count, 77);
        EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty());
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock());
    }
}

/// A line of a seeded document, from few words so that conditions often meet.
std::u16string SeededLine(std::mt19937& rng)
{
    static const std::u16string words[] = {u"ab", u"x", u"Foo", u"12", u"150", u"q", u"AB"};
    std::u16string t;
    for (int k = int(rng() % 4); k > 0; --k)
        t += words[rng() % std::size(words)] + (rng() % 3 ? u" " : u",");
    return t;
}

/// A seeded condition as plain data for the reference and the linked file it needs.
struct CSeededCond {
    CCond ref;
    std::u16string fileText;  // the linked file's text (lines as the reference reads them)
    bool linked = false;
};

CSeededCond SeededCond(std::mt19937& rng, bool first)
{
    static const std::u16string words[] = {u"ab", u"x", u"foo", u"12", u"Q", u"AB", u"zz"};
    CSeededCond c;
    uint64_t flags = (rng() % 2 ? ovFindReplaceCase : 0) | (!first && rng() % 2 ? ovFindLogicalOr : 0);
    switch (rng() % 6) {
    case 1:
        flags |= ovFindNegative;
        break;
    case 2:
        flags |= ovFindReplaceOnlyWord;
        break;
    case 3:
        flags |= ovFindWholeString;
        break;
    default:
        break;
    }
    c.ref.flags = flags;
    c.ref.text = words[rng() % std::size(words)];
    if (rng() % 3 == 0) {
        c.linked = true;
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            const std::u16string w = words[rng() % std::size(words)];
            c.ref.linked.push_back(w);
            // Notes after a TAB and empty lines are not search strings.
            c.fileText += w + (rng() % 3 == 0 ? u"\tnote" : u"") + (rng() % 2 ? u"\r\n" : u"\n");
            if (rng() % 4 == 0 && !(flags & ovFindWholeString))
                c.fileText += u"\n";
        }
    }
    return c;
}

/// The conditions as the fold evaluates them. In multi-string mode (every condition a plain
/// text of the whole line, ORed after the first) the lines of a linked file are
/// alternatives whatever its OR bit says.
std::vector<CCond> AsEvaluated(std::vector<CCond> conds)
{
    bool multi = true;
    for (size_t i = 0; i < conds.size(); ++i)
        multi = multi && !(conds[i].flags & (ovFindNegative | ovFindWholeString)) &&
                (i == 0 || (conds[i].flags & ovFindLogicalOr));
    if (multi)
        for (CCond& c : conds)
            c.flags |= ovFindLogicalOr;
    return conds;
}

TEST(FilterLinkFile, SeededListsWithLinkedFilesEqualTheReferenceInEveryModeAndStorage)
{
    int blockRuns = 0, linkedRuns = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::u16string> texts;
        std::u16string joined;
        const int lineCount = 40 + int(rng() % 40);
        for (int i = 0; i < lineCount; ++i) {
            texts.push_back(SeededLine(rng));
            joined += texts.back() + (i + 1 < lineCount ? u"\n" : u"");
        }
        std::vector<CSeededCond> seeded;
        for (int n = 1 + int(rng() % 3), i = 0; i < n; ++i)
            seeded.push_back(SeededCond(rng, i == 0));
        const ELinkEncoding encoding = ELinkEncoding(rng() % 4);
        std::vector<std::unique_ptr<CTempTestFile>> files;
        std::vector<CFilterDlgItem> list;
        std::vector<CCond> refConds;
        for (const CSeededCond& c : seeded) {
            refConds.push_back(c.ref);
            if (c.linked) {
                ++linkedRuns;
                files.push_back(std::make_unique<CTempTestFile>(Encode(c.fileText, encoding)));
                list.push_back(Cond(files.back()->Path(), c.ref.flags | ovExFindLinkFile));
            } else {
                list.push_back(Cond(c.ref.text, c.ref.flags));
            }
        }
        const CReference ref(AsEvaluated(refConds));
        // Restrict starts from lines hidden at random.
        std::vector<bool> preHidden;
        for (int i = 0; i < lineCount; ++i)
            preHidden.push_back(rng() % 4 == 0);
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
            for (const uint8_t mode : {0, 1, 2}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage) + " mode " +
                             std::to_string(mode) + " " + EncodingName(encoding));
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(doc, storage, joined, file));
                doc.m_nFilterWorkersForTest = 1 + int(seed % 4);
                doc.m_nFilterLinesForTest = 3;
                if (mode == 2)
                    for (int i = 0; i < lineCount; ++i)
                        if (preHidden[size_t(i)])
                            doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
                const std::string before = Shown(doc);
                int64_t count = 0, found = -5;
                ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, mode, &found), 0);
                EXPECT_TRUE(doc.m_prompt.m_asked.empty());
                std::string want;
                int64_t wantCount = 0, wantFound = lineCount;
                for (int i = 0; i < lineCount; ++i) {
                    const bool pass = ref.Passes(texts[size_t(i)]);
                    if (pass && wantFound == lineCount)
                        wantFound = i;
                    const bool shownBefore = before[size_t(i)] == '1';
                    const bool shown = mode == 2 ? shownBefore && pass : pass;
                    wantCount += shown;
                    want += shown ? '1' : '0';
                }
                if (ref.Empty() && !doc.m_Filter.m_aFilterItem.empty())
                    ADD_FAILURE() << "the reference found no usable condition";
                if (mode == 1) {
                    EXPECT_EQ(Shown(doc), before) << "find first changes no line";
                    EXPECT_EQ(found, ref.Empty() ? lineCount : wantFound);
                    EXPECT_EQ(count, ref.Empty() ? -1 : 0);
                    continue;
                }
                if (ref.Empty()) {
                    EXPECT_EQ(count, -1);
                    continue;
                }
                EXPECT_EQ(Shown(doc), want);
                EXPECT_EQ(count, wantCount);
            }
        }
        // Begin and end blocks: the first condition begins a block, the second ends one, the
        // rest filter inside the blocks.
        if (seeded.size() < 2)
            continue;
        std::vector<CFilterDlgItem> blockList = list;
        blockList[0].m_nFlags = (blockList[0].m_nFlags & ~ovFindLogicalOr) | ovExFilterBegin;
        blockList[1].m_nFlags = (blockList[1].m_nFlags & ~ovFindLogicalOr) | ovExFilterEnd;
        std::vector<CCond> beginConds = {refConds[0]}, endConds = {refConds[1]}, otherConds(refConds.begin() + 2,
                                                                                             refConds.end());
        beginConds[0].flags &= ~ovFindLogicalOr;
        endConds[0].flags &= ~ovFindLogicalOr;
        if (!otherConds.empty())
            otherConds[0].flags &= ~ovFindLogicalOr;
        const CReference begins(AsEvaluated(beginConds)), ends(AsEvaluated(endConds)), others(AsEvaluated(otherConds));
        if (begins.Empty() || ends.Empty() || (!otherConds.empty() && others.Empty()))
            continue;
        std::vector<bool> shown(size_t(lineCount), false);
        int64_t wantBlocks = 0;
        for (int d = 0; d < lineCount;) {
            int b = d;
            while (b < lineCount && !begins.Passes(texts[size_t(b)]))
                ++b;
            if (b >= lineCount)
                break;
            int e = b;
            while (e < lineCount && !ends.Passes(texts[size_t(e)]))
                ++e;
            const int blockEnd = e < lineCount ? e + 1 : lineCount;
            ++wantBlocks;
            for (int i = b; i < blockEnd; ++i)
                shown[size_t(i)] = otherConds.empty() || others.Passes(texts[size_t(i)]);
            d = blockEnd;
        }
        std::string want;
        int64_t wantCount = 0;
        for (const bool s : shown) {
            want += s ? '1' : '0';
            wantCount += s;
        }
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            SCOPED_TRACE("blocks seed " + std::to_string(seed) + " " + DocStorageName(storage));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, joined, file));
            doc.m_nFilterWorkersForTest = 2;
            doc.m_nFilterLinesForTest = 3;
            int64_t count = 0, blocks = 0;
            ASSERT_EQ(doc.FilterBeginEnd(0, -1, &blockList, false, &count, nullptr, &blocks), 0);
            EXPECT_EQ(Shown(doc), want);
            EXPECT_EQ(count, wantCount);
            EXPECT_EQ(blocks, wantBlocks);
            blockRuns += wantBlocks > 0;
        }
    }
    EXPECT_GT(blockRuns, 10) << "blocks were compared";
    EXPECT_GT(linkedRuns, 20) << "linked files were compared";
}

}  // namespace
