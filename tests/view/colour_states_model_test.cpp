// A seeded model check of the start state each line keeps for its colouring (block comments,
// quotes that end at the line end or go on over it, escapes) through the edits of a pane:
// typing (also at several carets), pasting text and whole lines, deleting a range and whole
// lines, Replace All, converting a selection, sorting, filtering, narrowing, Undo and Redo. After every step each line's stored state and the colour words and styles
// of the whole line equal those of a fresh document that holds the same text, whatever the
// storage the document was opened in.

#include "core/document/colour/scan_attr.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/search/find_flags.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;

constexpr uint8_t QuoteSpansLines = 4;

/// The conversion ids of Convert: the case, full-width and half-width.
constexpr uint32_t Lower = 0, Upper = 1, FullWidth = 2, HalfWidth = 3;

/// The colourings of the check: the C++ fixture (line and block comments, both quotes, a
/// backslash escape), the same with quotes going on over line ends, and quotes going on
/// over line ends with no block comment at all.
enum class EColouring { Block, BlockSpans, QuotesSpan };

const char* NameOf(EColouring c)
{
    switch (c) {
    case EColouring::Block: return "block";
    case EColouring::BlockSpans: return "block_and_spanning_quotes";
    case EColouring::QuotesSpan: return "spanning_quotes_only";
    }
    return "?";
}

std::unique_ptr<CConfigCore> MakeColouring(EColouring c)
{
    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    if (c == EColouring::QuotesSpan) {
        config->m_CustomizeInfo.m_szMultiCommentBegin[0] = 0;
        config->m_CustomizeInfo.m_szMultiCommentEnd[0] = 0;
        config->MakeLowerDelimiters(0);
        for (unsigned k = 0; k < CConfigCore::SlotCount; ++k)
            config->MarkFirstChars(k);
    }
    if (c != EColouring::Block) {
        config->m_CustomizeInfo.m_bQuoteType |= QuoteSpansLines;
        for (CHiliteSlot& slot : config->m_aSlots)
            slot.m_byteQuoteType |= QuoteSpansLines;
    }
    return config;
}

// Pieces of seeded text: openers and closers of comments and quotes, escapes, words of the
// fixture's keyword list, and units that are not ASCII.
const std::u16string Pieces[] = {
    u"/*", u"*/", u"//", u"\"", u"'", u"\\", u"\\\"", u"\\'", u"/", u"*", u"int", u"return",
    u"x", u" ", u"\t", u"\"s\"", u"/* c */", u"\U0001F600", u"e\u0301", u"\u4E2D", u"\u200B",
    u"\uFF0F\uFF0A", u"\uFF0A\uFF0F", u"\uFF02",
};

std::u16string SeededText(std::mt19937& rng, int most)
{
    std::u16string text;
    const int pieces = int(rng() % uint32_t(most + 1));
    for (int i = 0; i < pieces; ++i)
        text += Pieces[rng() % std::size(Pieces)];
    return text;
}

/// What a line shows: its text, the state stored at its start, and the colour words and
/// styles of the whole line coloured from that state.
std::string LineShown(CDocCore& doc, int64_t y)
{
    CStrLine* rec = doc.GetStrLine(y);
    if (!rec)
        return "no line";
    // The reader that knows the line: states an edit left due are walked up to it only.
    const uint8_t state = doc.LineStartState(y);
    rec = doc.GetStrLine(y);
    const std::u16string text(rec->GetText(), size_t(rec->GetLength()));
    std::ostringstream out;
    out << UnitEscaped(text) << " state " << int(state) << " colours";
    if (!text.empty()) {
        CColorArrayInfo info;
        const uint8_t charClass = rec->m_pText ? rec->m_pText->m_byCharFlags : 0;
        doc.CalcColorPos(&info, text.c_str(), int32_t(text.size()), 0, int32_t(text.size()), state, 0, false, false,
                         0, 0, 0, charClass);
        out << std::hex;
        for (size_t i = 0; i < text.size() && i < info.m_adwColor.size(); ++i)
            out << ' ' << info.m_adwColor[i] << '/' << int(info.m_abFont[i]);
    }
    return out.str();
}

/// The file of lines (LF between them, CR LF or CR when asked) in UTF-8.
std::unique_ptr<CTempTestFile> FileOf(const std::vector<std::u16string>& lines, const std::u16string& end)
{
    std::u16string flat;
    for (size_t i = 0; i < lines.size(); ++i)
        flat += lines[i] + (i + 1 < lines.size() ? end : u"");
    std::string bytes(flat.size() * 3 + 4, '\0');
    bytes.resize(size_t(ov::Utf16ToMultiByte(65001, 0, flat.data(), int(flat.size()), bytes.data(),
                                              int(bytes.size()), nullptr)));
    return std::make_unique<CTempTestFile>(bytes);
}

/// Opens lines into doc under its configuration: put in directly with every state computed
/// (storage null), or read from a file in storage. False when the file did not open there.
bool OpenLines(CPaneDoc& doc, const std::vector<std::u16string>& lines, const CTextStorage* storage,
               const std::u16string& end, std::unique_ptr<CTempTestFile>& file)
{
    ov::InstallTokenizer(&doc);
    if (!storage) {
        doc.Load(lines);
        doc.ReCalcComment();
        return true;
    }
    file = FileOf(lines, end);
    if (OpenInStorage(doc, file->Path(), 65001, *storage) < 0 || !IsInStorage(doc, *storage))
        return false;
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    return true;
}

/// The first line that differs from a fresh document of the same text in the same storage
/// (one that keeps the lines in the temporary line file or reads them in place keeps no
/// states: each line is coloured from the start), narrowed alike and under the same filter
/// (its colours are laid over the matches), or empty.
/// The filter in force: its text (empty: none) and the narrowing it ran under.
struct CFilterRun {
    std::u16string text;
    int64_t top = -1, bottom = -1;
};

/// The lines [0, upTo) of doc against a fresh document of its text.
std::string DifferFromFresh(CPaneDoc& doc, EColouring colouring, const CTextStorage* storage,
                            const CFilterRun& filter, int64_t upTo = INT64_MAX)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.GetLineText(y));
    std::unique_ptr<CConfigCore> config = MakeColouring(colouring);
    CPaneDoc fresh;
    fresh.m_pConfig = config.get();
    std::unique_ptr<CTempTestFile> file;
    if (!OpenLines(fresh, lines, storage, u"\n", file))
        return std::string("the fresh document did not open in ") + storage->name;
    if (fresh.GetLineCount() != int64_t(lines.size()))
        return "the fresh document has " + std::to_string(fresh.GetLineCount()) + " lines, not " +
               std::to_string(lines.size());
    CTestPaneView pane(fresh);
    long count = 0;
    fresh.m_nRestrictTop = filter.top;
    fresh.m_nRestrictBottom = filter.bottom;
    if (!filter.text.empty())
        pane.view.Filter(filter.text.c_str(), ovFindReplaceCase, 0, 0, &count);
    fresh.m_nRestrictTop = doc.m_nRestrictTop;
    fresh.m_nRestrictBottom = doc.m_nRestrictBottom;
    for (int64_t y = 0; y < std::min<int64_t>(upTo, int64_t(lines.size())); ++y) {
        const std::string got = LineShown(doc, y), want = LineShown(fresh, y);
        if (got == want)
            continue;
        std::string report = "line " + std::to_string(y) + ":\n    got  " + got + "\n    want " + want;
        for (int64_t k = 0; k < int64_t(lines.size()); ++k)
            report += "\n    " + std::to_string(k) + ": " + LineShown(doc, k);
        return report;
    }
    return {};
}

/// A caret of a multi-selection, nothing selected.
CSel CaretAt(CPointU p) { return CSel{p.y, p.y, p.y, int32_t(p.x), int32_t(p.x), int32_t(p.x), 0}; }

/// Carets at the given places (one selection each), the last one the pane's caret.
void SetCarets(CTestPaneView& pane, const std::vector<CPointU>& carets)
{
    pane.view.Deselect();
    pane.data().m_bBox = 0;
    std::vector<CSel> sels;
    for (const CPointU p : carets)
        sels.push_back(CaretAt(p));
    pane.data().m_pSelArray = new std::vector<CSel>(sels);
    pane.data().m_bSel = 1;
    pane.view.SetLogicalCaretData(carets.back(), false);
}

/// A position inside the document, never inside a surrogate pair.
CPointU SeededPos(std::mt19937& rng, CPaneDoc& doc)
{
    const int64_t y = int64_t(rng() % uint32_t(doc.GetLineCount()));
    const std::u16string text = doc.GetLineText(y);
    int64_t x = int64_t(rng() % uint32_t(text.size() + 1));
    if (x > 0 && x < int64_t(text.size()) && (text[size_t(x)] & 0xFC00) == 0xDC00)
        --x;
    return {x, y};
}

bool RunSeed(uint32_t seed, EColouring colouring, const CTextStorage* storage, std::string& report)
{
    std::mt19937 rng(seed);
    std::vector<std::u16string> lines(1 + rng() % 7);
    for (std::u16string& line : lines)
        line = SeededText(rng, 6);
    std::unique_ptr<CConfigCore> config = MakeColouring(colouring);
    CPaneDoc doc;
    doc.m_pConfig = config.get();
    static const std::u16string Ends[] = {u"\n", u"\r\n", u"\r"};
    std::unique_ptr<CTempTestFile> file;
    if (!OpenLines(doc, lines, storage, Ends[rng() % 3], file)) {
        report = std::string("could not open in ") + storage->name;
        return false;
    }
    CTestPaneView pane(doc);
    CFilterRun filter;
    if (const std::string opened = DifferFromFresh(doc, colouring, storage, filter); !opened.empty()) {
        report = "as opened: " + opened;
        return false;
    }
    // An edit walks a line or three below its range at once; the rest waits for a reader.
    // Half the steps read only the lines above a seeded one, so later edits meet states
    // still due.
    doc.m_nStateWalkLines = 1 + int64_t(rng() % 3);
    constexpr int Steps = 40;
    int stepsDone = 0;
    return RunModelSteps(Steps, report, [&](std::string& name, std::string& why) {
        const CPointU at = SeededPos(rng, doc);
        std::ostringstream step;
        switch (rng() % 14) {
        case 0: {
            const std::u16string text = SeededText(rng, 2);
            step << "type " << UnitEscaped(text) << " at " << PosText(at);
            pane.view.ClickAt(at, false, false);
            for (const char16_t unit : text)
                pane.view.Type(unit);
            break;
        }
        case 1: {
            std::u16string text = SeededText(rng, 3);
            if (rng() % 2)
                text += u"\r\n" + SeededText(rng, 3);
            step << "paste " << UnitEscaped(text) << " at " << PosText(at);
            pane.view.ClickAt(at, false, false);
            pane.view.Paste(text, 1, false, false, nullptr);
            break;
        }
        case 2: {
            const std::u16string text = SeededText(rng, 3) + u"\r\n" + SeededText(rng, 3) + u"\r\n";
            step << "paste lines " << UnitEscaped(text) << " at " << PosText(at);
            pane.view.ClickAt(at, false, false);
            pane.view.Paste(text, 2, false, false, nullptr);
            break;
        }
        case 3: {
            const CPointU to = SeededPos(rng, doc);
            step << "delete " << PosText(at) << "-" << PosText(to);
            SetStreamSelection(pane, at, to);
            pane.view.Key(ov::ID_DELETE);
            break;
        }
        case 4: {
            step << "delete lines at " << PosText(at);
            pane.view.ClickAt(at, false, false);
            pane.view.DeleteLines(false, nullptr, nullptr);
            break;
        }
        case 5: {
            const std::u16string find = Pieces[rng() % 6], with = Pieces[rng() % 12];
            step << "replace all " << UnitEscaped(find) << " with " << UnitEscaped(with);
            int64_t count = 0;
            pane.view.ReplaceAll(find.c_str(), with.c_str(), ovFindNext | ovFindReplaceCase, &count);
            break;
        }
        case 9: {
            const std::vector<CSortInfo> keys{{-1, (rng() % 2 ? ov::SortAscendingBit : 0u) | ov::ovSortBinaryComparison}};
            step << "sort";
            pane.view.Sort(keys, u"");
            break;
        }
        case 10: {
            // A filter by a piece, or none; the edits after it go to the lines it shows.
            const std::u16string text = rng() % 3 ? Pieces[rng() % 12] : u"";
            step << "filter " << UnitEscaped(text);
            long count = 0;
            // A filter that no line passed is taken off again: the colours of its matches on
            // lines an Undo brings back are the filter's own matter.
            const int32_t status = pane.view.Filter(text.c_str(), ovFindReplaceCase, 0, 0, &count);
            if (status == 1) {
                pane.view.Filter(u"", 0, 0, 0, &count);
                filter = {};
            } else if (status == 0) {
                filter = {text, doc.m_nRestrictTop, doc.m_nRestrictBottom};
            }
            break;
        }
        case 11: {
            // Narrowed to some lines, or not narrowed.
            const int64_t n = doc.GetLineCount();
            const int64_t top = rng() % 2 ? int64_t(rng() % uint32_t(n)) : -1;
            const int64_t bottom = top < 0 ? -1 : top + int64_t(rng() % uint32_t(n - top));
            step << "narrow " << top << "-" << bottom;
            doc.m_nRestrictTop = top;
            doc.m_nRestrictBottom = bottom;
            break;
        }
        case 12: {
            // Typing at a caret on each of several lines at once.
            std::vector<CPointU> carets;
            step << "type";
            const std::u16string text = SeededText(rng, 1);
            step << " " << UnitEscaped(text) << " at";
            for (int64_t y = at.y; y < doc.GetLineCount() && carets.size() < 3; y += 1 + int64_t(rng() % 2)) {
                const std::u16string line = doc.GetLineText(y);
                int64_t x = rng() % 2 ? int64_t(line.size()) : int64_t(rng() % uint32_t(line.size() + 1));
                if (x > 0 && x < int64_t(line.size()) && (line[size_t(x)] & 0xFC00) == 0xDC00)
                    --x;
                carets.push_back({x, y});
                step << " " << PosText(carets.back());
            }
            SetCarets(pane, carets);
            for (const char16_t unit : text)
                pane.view.Type(unit);
            pane.view.Deselect();
            break;
        }
        case 13: {
            // A conversion of a selection over several lines.
            static const uint32_t Ids[] = {Lower, Upper, FullWidth, HalfWidth};
            const uint32_t id = Ids[rng() % std::size(Ids)];
            const CPointU to = SeededPos(rng, doc);
            step << "convert " << id << " " << PosText(at) << "-" << PosText(to);
            SelectStreamAlone(pane, at, to);
            pane.view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr);
            pane.view.Deselect();
            break;
        }
        case 6:
        case 7:
            step << "undo";
            pane.view.UndoRedo(false);
            break;
        default:
            step << "redo";
            pane.view.UndoRedo(true);
            break;
        }
        name = step.str();
        const bool partial = ++stepsDone < Steps && rng() % 2 == 0;
        const int64_t upTo = partial ? int64_t(rng() % uint32_t(doc.GetLineCount() + 1)) : INT64_MAX;
        if (partial)
            name += " (lines above " + std::to_string(upTo) + " read)";
        why = DifferFromFresh(doc, colouring, storage, filter, upTo);
        return why.empty();
    });
}

uint32_t SeedCount()
{
    const char* more = std::getenv("OV_COLOUR_STATE_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 12;
}

/// A document of `lines` in `colouring`, opened in memory as the table cases open it, and
/// one pane over it (made once the lines are in).
struct CColouredDoc {
    CColouredDoc(EColouring c, const std::vector<std::u16string>& lines) : colouring(c), config(MakeColouring(c))
    {
        doc.m_pConfig = config.get();
        opened = OpenLines(doc, lines, nullptr, u"\n", file);
        if (opened)
            pane.emplace(doc);
    }
    EColouring colouring;
    std::unique_ptr<CConfigCore> config;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    bool opened = false;
    std::optional<CTestPaneView> pane;
};

/// Undo, then Redo, of the pane's last step: after each every line colours as in a fresh
/// document of its text.
void ExpectUndoThenRedoColourAsFresh(CColouredDoc& coloured)
{
    for (const bool redo : {false, true}) {
        ASSERT_EQ(coloured.pane->view.UndoRedo(redo), 1);
        EXPECT_EQ(DifferFromFresh(coloured.doc, coloured.colouring, nullptr, {}), "") << (redo ? "redo" : "undo");
    }
}

// Undo and Redo of a sort move the records back and forth with the states they held: each
// line must start in the state of its new place (the first line in none), whole or in a
// sorted selection.
TEST(ColourStates, SortUndoAndRedoPutEveryLineInTheStateOfItsPlace)
{
    struct CCase {
        const char* name;
        EColouring colouring;
        std::vector<std::u16string> lines;
        bool selection;
    };
    const CCase cases[] = {
        {"quote_whole", EColouring::QuotesSpan, {u"z", u"\"q", u"a"}, false},
        {"comment_whole", EColouring::Block, {u"z", u"/* q", u"a"}, false},
        {"quote_selection", EColouring::BlockSpans, {u"k", u"z", u"\"q", u"a", u"m"}, true},
        {"comment_selection", EColouring::Block, {u"k", u"z", u"/* q", u"a", u"m */"}, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColouredDoc coloured(c.colouring, c.lines);
        ASSERT_TRUE(coloured.opened);
        CPaneDoc& doc = coloured.doc;
        CTestPaneView& pane = *coloured.pane;
        if (c.selection)
            SetStreamSelection(pane, {0, 1}, {0, 4});
        const std::vector<CSortInfo> keys{{-1, ov::SortAscendingBit | ov::ovSortBinaryComparison}};
        ASSERT_EQ(pane.view.Sort(keys, u""), 0);
        EXPECT_EQ(DifferFromFresh(doc, c.colouring, nullptr, {}), "") << "sorted";
        ExpectUndoThenRedoColourAsFresh(coloured);
    }
}

// An edit that changes several lines at once (typing at several carets, a conversion of a
// selection) leaves each line below in the state the changed lines carry into it, also when
// a changed line below the first already held the state its new text starts in.
TEST(ColourStates, AnEditOfSeveralLinesColoursEveryLineBelowIt)
{
    struct CCase {
        const char* name;
        EColouring colouring;
        std::vector<std::u16string> lines;
        std::function<void(CTestPaneView&)> edit;
    };
    const CCase cases[] = {
        {"quote_typed_at_three_carets", EColouring::QuotesSpan, {u"a", u"\"", u"b", u"c"},
         [](CTestPaneView& p) {
             SetCarets(p, {{1, 0}, {1, 1}, {1, 2}});
             p.view.Type(u'"');
         }},
        {"full_width_comment_made_half_width", EColouring::Block, {u"\uFF0F\uFF0A", u"/*", u"\uFF0A\uFF0F", u"x"},
         [](CTestPaneView& p) {
             SelectStreamAlone(p, {0, 0}, {2, 2});
             p.view.Convert(HalfWidth, nullptr, nullptr, 0, nullptr, nullptr);
         }},
        {"comment_opened_below_an_unchanged_first_line", EColouring::Block, {u"ab", u"\uFF0F\uFF0A", u"x", u"y"},
         [](CTestPaneView& p) {
             SelectStreamAlone(p, {0, 0}, {2, 1});
             p.view.Convert(HalfWidth, nullptr, nullptr, 0, nullptr, nullptr);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColouredDoc coloured(c.colouring, c.lines);
        ASSERT_TRUE(coloured.opened);
        CPaneDoc& doc = coloured.doc;
        CTestPaneView& pane = *coloured.pane;
        ASSERT_EQ(DifferFromFresh(doc, c.colouring, nullptr, {}), "") << "as opened";
        const std::u16string before = doc.GetText();
        c.edit(pane);
        ASSERT_NE(doc.GetText(), before) << "the edit changed the text";
        EXPECT_EQ(DifferFromFresh(doc, c.colouring, nullptr, {}), "") << "edited";
        ExpectUndoThenRedoColourAsFresh(coloured);
    }
}

TEST(ColourStatesModel, EveryLineColoursAsInAFreshDocumentAfterEveryEditUndoAndRedo)
{
    std::vector<const CTextStorage*> storages = {nullptr};
    for (const CTextStorage& storage : TextStorages)
        storages.push_back(&storage);
    for (const EColouring colouring : {EColouring::Block, EColouring::BlockSpans, EColouring::QuotesSpan}) {
        for (const CTextStorage* storage : storages) {
            for (uint32_t seed = 1; seed <= SeedCount(); ++seed) {
                std::string report;
                if (!RunSeed(seed, colouring, storage, report)) {
                    ADD_FAILURE() << NameOf(colouring) << " " << (storage ? storage->name : "lines put in")
                                  << " seed " << seed << "\n" << report;
                    break;
                }
            }
        }
    }
}

// A quote opened near the top changes the state of every line below it. The edit walks only
// m_nStateWalkLines lines past itself and marks the rest due; a reader walks the due lines
// up to the line it reads, an edit further down walks them up to itself first, and every
// line still colours as in a fresh document, through Undo and Redo.
TEST(ColourStates, AQuoteOpenedNearTheTopWalksOnlyWhatIsRead)
{
    CColouredDoc coloured(EColouring::QuotesSpan, std::vector<std::u16string>(30, u"x = 1;"));
    ASSERT_TRUE(coloured.opened);
    CPaneDoc& doc = coloured.doc;
    CTestPaneView& pane = *coloured.pane;
    coloured.config->m_CustomizeInfo.m_bAutoCompleteParen = false;
    doc.m_nStateWalkLines = 4;
    EXPECT_EQ(doc.m_nStatesDueFrom, INT64_MAX);

    pane.view.SetLogicalCaretData(CPointU{0, 1}, false);
    pane.view.Type(u'"');
    EXPECT_EQ(doc.m_nStatesDueFrom, 6) << "the typed line and four below it";
    EXPECT_EQ(DifferFromFresh(doc, coloured.colouring, nullptr, {}, 10), "");
    EXPECT_EQ(doc.m_nStatesDueFrom, 10) << "read up to line 9";

    // A quote typed on line 20 closes the string from there on.
    pane.view.SetLogicalCaretData(CPointU{0, 20}, false);
    pane.view.Type(u'"');
    EXPECT_LE(doc.m_nStatesDueFrom, 25);
    EXPECT_EQ(DifferFromFresh(doc, coloured.colouring, nullptr, {}), "");
    EXPECT_EQ(doc.m_nStatesDueFrom, INT64_MAX) << "every line read";
    for (const bool redo : {false, false, true, true}) {
        ASSERT_EQ(pane.view.UndoRedo(redo), 1);
        EXPECT_EQ(DifferFromFresh(doc, coloured.colouring, nullptr, {}, 15), "") << (redo ? "redo" : "undo");
        EXPECT_EQ(DifferFromFresh(doc, coloured.colouring, nullptr, {}), "") << (redo ? "redo" : "undo");
    }
}

// Lines deleted or inserted above the due mark move the lines it names: the mark moves by
// the change in line count, so the lines it left due stay due (and every line above it stays
// settled, not walked again), in every storage, through Undo.
TEST(ColourStates, LinesDeletedOrInsertedAboveTheDueMarkMoveIt)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> edit;
        int64_t mark;  // the mark after the edit (10 before it)
    };
    const CCase cases[] = {
        {"delete_two_lines_as_a_range",
         [](CTestPaneView& pane) {
             SetStreamSelection(pane, CPointU{0, 5}, CPointU{0, 7});
             pane.view.Key(ov::ID_DELETE);
         },
         8},
        {"delete_lines_command_twice",
         [](CTestPaneView& pane) {
             pane.view.ClickAt(CPointU{0, 5}, false, false);
             pane.view.DeleteLines(false, nullptr, nullptr);
             pane.view.DeleteLines(false, nullptr, nullptr);
         },
         8},
        {"paste_two_lines",
         [](CTestPaneView& pane) {
             pane.view.ClickAt(CPointU{0, 5}, false, false);
             pane.view.Paste(u"y\r\ny\r\n", 2, false, false, nullptr);
         },
         12},
        {"paste_two_line_breaks_in_text",
         [](CTestPaneView& pane) {
             pane.view.ClickAt(CPointU{0, 5}, false, false);
             pane.view.Paste(u"y\r\ny\r\n", 1, false, false, nullptr);
         },
         12},
    };
    std::vector<const CTextStorage*> storages = {nullptr};
    for (const CTextStorage& storage : TextStorages)
        storages.push_back(&storage);
    const EColouring colouring = EColouring::QuotesSpan;
    for (const CTextStorage* storage : storages) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + (storage ? storage->name : "lines put in"));
            std::unique_ptr<CConfigCore> config = MakeColouring(colouring);
            config->m_CustomizeInfo.m_bAutoCompleteParen = false;
            CPaneDoc doc;
            doc.m_pConfig = config.get();
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(OpenLines(doc, std::vector<std::u16string>(30, u"x = 1;"), storage, u"\n", file));
            CTestPaneView pane(doc);
            // The temporary line file keeps small records, with no states: nothing is due.
            const auto due = [&](int64_t line) { return doc.IsSmall() ? INT64_MAX : line; };
            doc.m_nStateWalkLines = 2;
            pane.view.SetLogicalCaretData(CPointU{0, 1}, false);
            pane.view.Type(u'"');
            EXPECT_EQ(doc.m_nStatesDueFrom, due(4)) << "the typed line and two below it";
            EXPECT_EQ(DifferFromFresh(doc, colouring, storage, {}, 10), "");
            ASSERT_EQ(doc.m_nStatesDueFrom, due(10)) << "read up to line 9";
            c.edit(pane);
            EXPECT_EQ(doc.m_nStatesDueFrom, due(c.mark)) << "moved with the lines it names";
            EXPECT_EQ(DifferFromFresh(doc, colouring, storage, {}), "") << "edited";
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(DifferFromFresh(doc, colouring, storage, {}), "") << "undone";
        }
    }
}

// A reader that knows its line (Go to matching bracket colours the bracket's line) walks
// the due states only down to that line after a quote opened near the top, and finds what
// it finds in a fresh document of the same text.
TEST(ColourStates, MatchingBracketFarBelowAQuoteWalksOnlyToItsLine)
{
    const std::vector<std::u16string> lines(40, u"f(1);");
    CColouredDoc coloured(EColouring::QuotesSpan, lines);
    ASSERT_TRUE(coloured.opened);
    CPaneDoc& doc = coloured.doc;
    coloured.config->m_CustomizeInfo.m_bAutoCompleteParen = false;
    doc.m_nStateWalkLines = 2;
    coloured.pane->view.SetLogicalCaretData(CPointU{0, 1}, false);
    coloured.pane->view.Type(u'"');
    ASSERT_EQ(doc.m_nStatesDueFrom, 4);

    std::vector<std::u16string> typed = lines;
    typed[1] = u"\"" + typed[1];
    CColouredDoc fresh(EColouring::QuotesSpan, typed);
    ASSERT_TRUE(fresh.opened);
    for (const int32_t x : {1, 3}) {
        CPointU at{x, 30}, found{-1, -1}, want{-1, -1};
        CPointU freshAt = at;
        const int32_t got = doc.FindCorresParen(at, found, true, false);
        EXPECT_EQ(got, fresh.doc.FindCorresParen(freshAt, want, true, false)) << x;
        EXPECT_EQ(found.x, want.x) << x;
        EXPECT_EQ(found.y, want.y) << x;
        EXPECT_EQ(doc.m_nStatesDueFrom, 31) << "walked down to the bracket's line only";
    }
    EXPECT_EQ(DifferFromFresh(doc, coloured.colouring, nullptr, {}), "");
}

// Opening a file into a document whose edit left states due replaces its lines: the mark of
// the old text goes with them, so no reader (the read's own pass included) walks the new
// lines from it, and every new line colours as in a fresh document.
TEST(ColourStates, OpeningIntoTheDocumentDropsTheOldTextsDueMark)
{
    const EColouring colouring = EColouring::QuotesSpan;
    for (const CTextStorage& storage : TextStorages) {
        SCOPED_TRACE(storage.name);
        std::unique_ptr<CConfigCore> config = MakeColouring(colouring);
        config->m_CustomizeInfo.m_bAutoCompleteParen = false;
        CPaneDoc doc;
        doc.m_pConfig = config.get();
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenLines(doc, std::vector<std::u16string>(30, u"x = 1;"), &storage, u"\n", file));
        CTestPaneView pane(doc);
        doc.m_nStateWalkLines = 2;
        pane.view.SetLogicalCaretData(CPointU{0, 1}, false);
        pane.view.Type(u'"');
        ASSERT_EQ(doc.m_nStatesDueFrom, doc.IsSmall() ? INT64_MAX : 4) << "small records keep no states";
        // The step every open, reload and re-read starts with, before the read thread runs.
        doc.RemoveAll(true);
        EXPECT_EQ(doc.m_nStatesDueFrom, INT64_MAX) << "the lines it named are gone";
        std::vector<std::u16string> other(20, u"y = 2; /* c */");
        other[3] = u"s = \"open";
        const std::unique_ptr<CTempTestFile> next = FileOf(other, u"\n");
        ASSERT_GE(OpenInStorage(doc, next->Path(), 65001, storage), 0);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        EXPECT_EQ(doc.m_nStatesDueFrom, INT64_MAX) << "nothing of the new text is due";
        EXPECT_EQ(DifferFromFresh(doc, colouring, &storage, {}), "");
    }
}

}  // namespace
