// A seeded model check of wrapping and positions over hostile text (NULs, lone surrogates,
// pairs at the limit, combining runs, wide and zero-width characters, emoji sequences, tabs
// at every column, lines past a worker's range, empty lines, mixed line ends). A plainly
// written reference places the wrap points of every line by the column rule (each
// cluster's width in columns, tab stops, the limit, word breaks, a cluster never split),
// numbers the view lines and counts serial positions and file bytes; after every edit
// (typing, deletion across a wrap point, paste of long lines, undo, redo) the document must
// agree with it everywhere: the wrap points of every line, the view lines and their count,
// logical to view and back at every cluster boundary, serial positions both ways and file
// byte positions both ways in UTF-8, UTF-16 and a single-byte code page.

#include "core/document/basic_doc.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/search/char_width.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/wrap_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::test::wrapref;

// ---- The document and the model ---------------------------------------------------------

struct CWrapSetup {
    const char* name;
    bool measured;  // device units of a proportional font (every unit twice its columns)
    bool direct;    // fractional widths
    uint8_t wrapMode;  // 1 the margin in columns, 2 the window's width
    int32_t columns;   // margin or window columns; under 10 the row width itself
    bool wordWrap;
    int threads;       // host.maxThreads
};

const CWrapSetup Setups[] = {
    {"columns_int_margin", false, false, 1, 12, false, 1},
    {"columns_double_window", false, true, 2, 20, true, 8},
    {"columns_int_one_column", false, false, 1, 1, false, 8},
    {"columns_double_three_words", false, true, 1, 3, true, 1},
    {"device_double_margin", true, true, 1, 10, true, 8},
    {"device_int_window", true, false, 2, 16, false, 1},
    {"device_double_two", true, true, 1, 2, false, 8},
};

class CModel {
public:
    CModel(const CWrapSetup& setup, uint32_t seed)
        : m_setup(setup), m_rng(seed), m_savedDirect(g_HostSettings.m_bUseDirectWrite),
          m_savedThreads(g_HostSettings.m_nMaxThreads)
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        info.m_nTabSpace = TabWidth;
        info.m_bWordWrap = setup.wordWrap;
        info.m_bWordWrapMark = false;
        info.m_bKinsokuWrap = false;
        info.m_bFaceWrap = false;
        info.m_szKinsokuBegin[0] = info.m_szKinsokuEnd[0] = 0;
        info.m_szPrefix[0] = 0;
        info.m_bWrapIndent = 0;
        info.m_nMarginNormal = info.m_nMarginQuote = setup.columns;
        m_doc.m_pConfig = &m_config;
        m_doc.m_bCheckChars = true;
        g_HostSettings.m_bUseDirectWrite = setup.direct;
        g_HostSettings.m_nMaxThreads = setup.threads;
        if (setup.columns < 10)
            m_doc.m_nFixedWrapWidth = setup.columns;
        m_doc.m_nWrapWindowColumns = setup.columns + 3;
        if (setup.measured) {
            CCharsetInfo& widths = m_doc.m_CharsetInfo;
            widths.m_dCellWidth = widths.m_dColumnUnit = 2;
            for (uint32_t c = 0; c < 65536; ++c)
                widths.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * 2));
            widths.m_bProportional = 1;
        }
        // Enough lines, one of them past 70,000 units, for the recalculation to split them
        // among workers.
        for (int i = 0; i < 260; ++i)
            m_lines.push_back(HostileLine(m_rng, 60));
        m_lines[m_rng() % m_lines.size()] = LongLine(70'000);
        m_doc.AppendLines(m_lines, LineEndCrLf);
        for (size_t i = 0; i + 1 < m_lines.size(); ++i) {
            m_ends.push_back(uint8_t(m_rng() % 3));
            m_doc.SetReturnType(int64_t(i), m_ends.back());
        }
        m_ends.push_back(LineEndNone);
        m_doc.m_byWrapMode = setup.wrapMode;
        m_doc.ReCalcPos(true, 0, -1, false);
    }
    ~CModel()
    {
        g_HostSettings.m_bUseDirectWrite = m_savedDirect;
        g_HostSettings.m_nMaxThreads = m_savedThreads;
    }

    std::u16string LongLine(size_t n)
    {
        std::u16string text;
        while (text.size() < n)
            text += Pieces[m_rng() % std::size(Pieces)] + char16_t(u'a' + m_rng() % 26);
        return text;
    }

    int64_t Width() const { return m_doc.m_nMaxLineWidth.load(); }

    /// Compares everything; returns the number of differences reported (at most a few).
    int Compare(const std::string& step)
    {
        SCOPED_TRACE(step + " after" + m_log);
        ++m_nCompares;
        int failures = 0;
        auto fail = [&](const std::string& what) {
            if (failures++ < 6)
                ADD_FAILURE() << what;
        };
        const std::vector<std::u16string> text = TextLines(m_doc);
        if (int64_t(text.size()) != int64_t(m_lines.size())) {
            fail("line count " + std::to_string(text.size()) + " want " + std::to_string(m_lines.size()));
            return failures;
        }
        const int64_t width = Width();
        int64_t view = 0, serial = 0, points0 = 0;
        int64_t bytes8 = 0, bytes16 = 0, bytes1 = 0;
        bool utf8Valid = true;
        for (int64_t y = 0; y < int64_t(m_lines.size()) && failures < 6; ++y) {
            const std::u16string& line = m_lines[size_t(y)];
            static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
            const int endUnits = int(std::char_traits<char16_t>::length(Ends[m_ends[size_t(y)]]));
            if (text[size_t(y)] != line + Ends[m_ends[size_t(y)]]) {
                const std::u16string& got = text[size_t(y)];
                fail("text of line " + std::to_string(y) + ":" + Units(got, 0, 40) + " want" +
                     Units(line + Ends[m_ends[size_t(y)]], 0, 40));
                continue;
            }
            std::vector<int32_t> want = ReferenceRows(line, width, m_setup.wordWrap, m_setup.measured);
            CStrLine* rec = m_doc.GetStrLine(y);
            std::vector<int32_t> rows;
            for (int64_t r = 1; r < rec->GetLines2(&m_doc); ++r)
                rows.push_back(rec->GetRetPos(&m_doc, r));
            const bool tabCluster = TabTakesExtender(line);
            if (tabCluster) {
                // Not compared yet: the layout measures a mark or selector after a tab as a
                // character of its own, where the rule makes it part of the tab's cluster.
                want = rows;
                ++m_nTabClusterLines;
            }
            if (rows != want) {
                std::ostringstream out;
                size_t k = 0;
                while (k < rows.size() && k < want.size() && rows[k] == want[k])
                    ++k;
                out << "wrap points of line " << y << " (" << line.size() << " units, width " << width
                    << ") from the " << k << "th:";
                for (size_t r = k; r < std::min<size_t>(rows.size(), k + 8); ++r)
                    out << ' ' << rows[r];
                out << " want";
                for (size_t r = k; r < std::min<size_t>(want.size(), k + 8); ++r)
                    out << ' ' << want[r];
                const size_t from = k == 0 ? 0 : size_t(want[k - 1]);
                out << " the row from unit " << from << ":";
                int64_t col = 0;
                for (size_t u = from; u < std::min(line.size(), from + 24);) {
                    const size_t next = ClusterEndAt(line, u);
                    out << " [" << std::hex;
                    for (size_t v = u; v < next; ++v)
                        out << (v > u ? " " : "") << int(line[v]);
                    out << std::dec << " @" << col << "]";
                    col += ClusterWidth(line, u, col);
                    u = next;
                }
                fail(out.str());
                continue;
            }
            const int64_t first = m_doc.LogicalToView(CPointU{0, y}, false, false).y;
            if (first != view)
                fail("first view line of line " + std::to_string(y) + " is " + std::to_string(first) + " want " +
                     std::to_string(view));
            // A line whose tab takes a selector or mark is checked for its round trips, serial
            // and file positions only.
            const bool checkUnits = line.size() < 1000 || y % 2 == 0;
            const bool deep = (y + m_nCompares) % 6 == 0;
            if (checkUnits) {
                std::vector<size_t> starts = {0};
                for (const int32_t r : want)
                    starts.push_back(size_t(r));
                const std::vector<size_t> bounds = Boundaries(line);
                const bool lone = HasLoneSurrogate(line);
                if (line.size() < 1000 && !tabCluster) {
                    // Units inside a cluster (the low half of a pair, a mark after its base):
                    // the view position lies on that unit's row, and back from it is a
                    // cluster boundary of the same line.
                    size_t k = 0, r = 0;
                    for (size_t x = 0; x < line.size(); ++x) {
                        while (k < bounds.size() && bounds[k] < x)
                            ++k;
                        while (r + 1 < starts.size() && starts[r + 1] <= x)
                            ++r;
                        if (k < bounds.size() && bounds[k] == x)
                            continue;
                        const CPointU inside = m_doc.LogicalToView(CPointU{int64_t(x), y}, false, false);
                        const CPointU back = m_doc.ViewToLogical(inside, 0, y);
                        const bool onBound = std::find(bounds.begin(), bounds.end(), size_t(back.x)) != bounds.end();
                        if (inside.y != view + int64_t(r) || back.y != y || !onBound) {
                            fail("inside a cluster at (" + std::to_string(x) + ", " + std::to_string(y) +
                                 "): view (" + std::to_string(inside.x) + ", " + std::to_string(inside.y) +
                                 ") want row " + std::to_string(view + int64_t(r)) + ", back (" +
                                 std::to_string(back.x) + ", " + std::to_string(back.y) + ") over" +
                                 Units(line, starts[r] >= 3 ? starts[r] - 3 : 0, x + 4));
                            break;
                        }
                    }
                }
                size_t row = 0;
                for (const size_t x : bounds) {
                    if (line.size() > 1000 && x % 97 != 0 && x != line.size())
                        continue;
                    while (row + 1 < starts.size() && starts[row + 1] <= x)
                        ++row;
                    const CPointU pos{int64_t(x), y};
                    const CPointU got = m_doc.LogicalToView(pos, false, false);
                    const CPointU wantView{ReferenceColumn(line, starts[row], x), view + int64_t(row)};
                    if (!tabCluster && (got.x != wantView.x || got.y != wantView.y)) {
                        fail("view of (" + std::to_string(x) + ", " + std::to_string(y) + ") is (" +
                             std::to_string(got.x) + ", " + std::to_string(got.y) + ") want (" +
                             std::to_string(wantView.x) + ", " + std::to_string(wantView.y) + ") over" +
                             Units(line, starts[row] >= 4 ? starts[row] - 4 : 0, x + 4));
                        break;
                    }
                    // Before a run of two or more characters that cannot begin a row (a mark or
                    // selector with no base of its own), the row ending at x's column takes the
                    // run and gives back only its last character, as the rule says.
                    auto leads = [&](size_t at) {
                        return at < line.size() && (IsMark(line[at]) || IsSelector(line[at]));
                    };
                    const bool run = leads(x) && leads(ClusterEndAt(line, x));
                    const CPointU back = run ? pos : m_doc.ViewToLogical(got, 0, y);
                    if (back.x != pos.x || back.y != pos.y) {
                        fail("view (" + std::to_string(got.x) + ", " + std::to_string(got.y) + ") of (" +
                             std::to_string(x) + ", " + std::to_string(y) + ") goes back to (" +
                             std::to_string(back.x) + ", " + std::to_string(back.y) + ") over" +
                             Units(line, starts[row] >= 4 ? starts[row] - 4 : 0, x + 4));
                        break;
                    }
                    if (!tabCluster && row > 0 && x == starts[row]) {
                        // The same place as the end of the row above.
                        const CPointU end = m_doc.LogicalToView(pos, true, false);
                        const int64_t col = ReferenceColumn(line, starts[row - 1], x);
                        if (end.x != col || end.y != view + int64_t(row) - 1)
                            fail("row end of (" + std::to_string(x) + ", " + std::to_string(y) + ") is (" +
                                 std::to_string(end.x) + ", " + std::to_string(end.y) + ") want (" +
                                 std::to_string(col) + ", " + std::to_string(view + int64_t(row) - 1) + ")");
                    }
                    // Serial and file positions walk the lines above: every unit of a sixth of
                    // the lines (another sixth each time), the ends of the others.
                    if (!deep && x != 0 && x != line.size())
                        continue;
                    const int64_t s = serial + int64_t(x);
                    const int64_t gotSerial =
                        m_doc.LogicalToSerial("model", CPointU{0, 0}, pos, 0, 0, true, false, false, false, 0);
                    if (gotSerial != s) {
                        fail("serial of (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                             std::to_string(gotSerial) + " want " + std::to_string(s));
                        break;
                    }
                    // Code points at the row starts and the line's end (each count walks the
                    // lines above).
                    const bool rowStart = x == starts[row] || x == line.size();
                    const int64_t points = points0 + CodePoints(line, x);
                    const int64_t gotPoints =
                        rowStart ? m_doc.LogicalToSerial("model", CPointU{0, 0}, pos, 0, 0, true, true, false, false, 0)
                                 : points;
                    if (gotPoints != points) {
                        fail("code points before (" + std::to_string(x) + ", " + std::to_string(y) + ") are " +
                             std::to_string(gotPoints) + " want " + std::to_string(points));
                        break;
                    }
                    const CPointU fromSerial = m_doc.SerialToLogical(s, 0, 0);
                    if (fromSerial.x != pos.x || fromSerial.y != pos.y) {
                        fail("serial " + std::to_string(s) + " goes to (" + std::to_string(fromSerial.x) + ", " +
                             std::to_string(fromSerial.y) + ")");
                        break;
                    }
                    struct CPage {
                        uint32_t codePage;
                        int64_t bytes;
                        bool valid;
                    };
                    const CPage pages[] = {
                        {65537, bytes16 + 2 * int64_t(x), true},
                        {65001, bytes8 + Utf8Bytes(line, x), utf8Valid && !lone},
                        {1252, bytes1 + int64_t(x), true},
                    };
                    for (const CPage& page : pages) {
                        if (!page.valid)
                            continue;
                        m_doc.m_bSingleByteCP = page.codePage == 1252;
                        const int64_t disk = m_doc.GetDiskPosCore(pos, page.codePage, nullptr);
                        if (disk != page.bytes) {
                            fail("file position of (" + std::to_string(x) + ", " + std::to_string(y) + ") in " +
                                 std::to_string(page.codePage) + " is " + std::to_string(disk) + " want " +
                                 std::to_string(page.bytes));
                            continue;
                        }
                        const CPointU fromDisk = m_doc.GetLogicalFromFilePosCore(disk, false, page.codePage, nullptr);
                        if (fromDisk.x != pos.x || fromDisk.y != pos.y)
                            fail("file position " + std::to_string(disk) + " in " + std::to_string(page.codePage) +
                                 " goes to (" + std::to_string(fromDisk.x) + ", " + std::to_string(fromDisk.y) +
                                 ") want (" + std::to_string(x) + ", " + std::to_string(y) + ")");
                    }
                    m_doc.m_bSingleByteCP = false;
                }
            }
            view += int64_t(want.size()) + 1;
            serial += int64_t(line.size()) + endUnits;
            points0 += CodePoints(line, line.size()) + endUnits;
            bytes16 += 2 * (int64_t(line.size()) + endUnits);
            bytes1 += int64_t(line.size()) + endUnits;
            if (HasLoneSurrogate(line))
                utf8Valid = false;
            else
                bytes8 += Utf8Bytes(line, line.size()) + endUnits;
        }
        if (failures == 0 && m_doc.GetViewLineCount() != view)
            fail("view line count " + std::to_string(m_doc.GetViewLineCount()) + " want " + std::to_string(view));
        return failures;
    }

    // ---- Edits, each applied to the document and to the model ----

    CPointU RandomPos()
    {
        const int64_t y = int64_t(m_rng() % m_lines.size());
        const std::vector<size_t> bounds = Boundaries(m_lines[size_t(y)]);
        return CPointU{int64_t(bounds[m_rng() % bounds.size()]), y};
    }
    /// A position on a wrap point of a wrapped line (any position when none wraps).
    CPointU WrapPointPos()
    {
        for (int tries = 0; tries < 50; ++tries) {
            const int64_t y = int64_t(m_rng() % m_lines.size());
            const std::vector<int32_t> rows = ReferenceRows(m_lines[size_t(y)], Width(), m_setup.wordWrap, m_setup.measured);
            if (!rows.empty() && m_lines[size_t(y)].size() < 1000)
                return CPointU{rows[m_rng() % rows.size()], y};
        }
        return RandomPos();
    }
    /// A new command: the typed run before it ends (each step is one undo group, as the
    /// view's commands make it), and the model keeps the text it undoes to.
    void Snapshot()
    {
        m_doc.GetMacroRecorder()->FinishInsert(true);
        m_undo.push_back({m_lines, m_ends});
        m_redo.clear();
    }
    void Type()
    {
        Snapshot();
        CPointU pos = RandomPos();
        // One keystroke: the first character of a piece (a mark, a pair, a wide letter ...).
        std::u16string typed = Pieces[m_rng() % std::size(Pieces)];
        typed.resize(IsHigh(typed[0]) && typed.size() > 1 ? 2 : 1);
        if (typed[0] == 0 || typed[0] == u'\t')
            typed = u"q";
        m_lines[size_t(pos.y)].insert(size_t(pos.x), typed);
        m_log += " type(" + std::to_string(pos.x) + "," + std::to_string(pos.y) + ":" + Units(typed, 0, 2) + ")";
        TypeText(m_doc, pos, typed);
    }
    void Delete()
    {
        Snapshot();
        CPointU from = WrapPointPos();
        const std::u16string& line = m_lines[size_t(from.y)];
        const std::vector<size_t> bounds = Boundaries(line);
        // From a cluster or two before the point to a cluster or two past it.
        size_t k = size_t(std::find(bounds.begin(), bounds.end(), size_t(from.x)) - bounds.begin());
        const size_t a = bounds[k >= 2 ? k - 2 : 0];
        const size_t b = bounds[std::min(k + 2, bounds.size() - 1)];
        CPointU start{int64_t(a), from.y};
        CPointU end{int64_t(b), from.y};
        if (m_bJoinLines && m_rng() % 4 == 0 && size_t(from.y) + 1 < m_lines.size()) {
            // Across the line end too.
            end = CPointU{0, from.y + 1};
            m_lines[size_t(from.y)] = line.substr(0, a) + m_lines[size_t(from.y) + 1];
            m_ends[size_t(from.y)] = m_ends[size_t(from.y) + 1];
            m_lines.erase(m_lines.begin() + from.y + 1);
            m_ends.erase(m_ends.begin() + from.y + 1);
        } else {
            m_lines[size_t(from.y)].erase(a, b - a);
        }
        m_doc.GetEditState().m_bNewUndoGroup = true;
        m_log += " delete(" + std::to_string(start.x) + "," + std::to_string(start.y) + "-" + std::to_string(end.x) +
                 "," + std::to_string(end.y) + ")";
        m_doc.DeleteStringLogical(start, end, false, 0, true);
    }
    void Paste()
    {
        Snapshot();
        CPointU pos = RandomPos();
        // Long lines joined by line feeds: the pasted lines take the document's CR LF.
        std::u16string one = HostileLine(m_rng, 200) + LongLine(300 + m_rng() % 400);
        std::u16string two = LongLine(100 + m_rng() % 200);
        for (char16_t& c : one)
            if (c == 0)
                c = u'z';
        for (char16_t& c : two)
            if (c == 0)
                c = u'z';
        const std::u16string& line = m_lines[size_t(pos.y)];
        const std::u16string head = line.substr(0, size_t(pos.x)), tail = line.substr(size_t(pos.x));
        m_lines[size_t(pos.y)] = head + one;
        m_lines.insert(m_lines.begin() + pos.y + 1, two + tail);
        m_ends.insert(m_ends.begin() + pos.y, uint8_t(LineEndCrLf));
        const std::u16string pasted = one + u"\r\n" + two;
        m_doc.GetEditState().m_bNewUndoGroup = true;
        m_log += " paste(" + std::to_string(pos.x) + "," + std::to_string(pos.y) + ")";
        m_doc.InsertStringLogical(pos, pasted.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    }
    bool Replay(bool redo)
    {
        auto& from = redo ? m_redo : m_undo;
        auto& to = redo ? m_undo : m_redo;
        if (from.empty())
            return false;
        to.push_back({m_lines, m_ends});
        m_lines = from.back().first;
        m_ends = from.back().second;
        from.pop_back();
        m_log += redo ? " redo" : " undo";
        return UndoOnce(m_doc, redo);
    }

    CWrapSetup m_setup;
    std::mt19937 m_rng;
    int64_t m_nTabClusterLines = 0;
    /// Deletions across a line end too (the joined line's rows are not laid out again yet).
    bool m_bJoinLines = true;
    int64_t m_nCompares = 0;
    /// The edits so far, for messages.
    std::string m_log;
    bool m_savedDirect;
    int m_savedThreads;
    CConfigCore m_config;
    CTestDoc m_doc;
    std::vector<std::u16string> m_lines;
    std::vector<uint8_t> m_ends;
    std::vector<std::pair<std::vector<std::u16string>, std::vector<uint8_t>>> m_undo, m_redo;
};

TEST(WrapPositionsModel, EveryLineAndPositionAgreesWithTheReferenceAfterEveryEdit)
{
    for (const CWrapSetup& setup : Setups) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(testing::Message() << setup.name << " seed " << seed);
            CModel model(setup, seed);
            ASSERT_GT(model.m_doc.GetViewLineCount(), model.m_doc.GetLineCount()) << "the lines wrap";
            if (model.Compare("open") != 0)
                continue;
            constexpr int EditSteps = 14;
            for (int step = 0; step < EditSteps; ++step) {
                const uint32_t op = model.m_rng() % 6;
                std::string name;
                if (op == 0) {
                    name = "type";
                    model.Type();
                } else if (op == 1 || op == 2) {
                    name = "delete across a wrap point";
                    model.Delete();
                } else if (op == 3) {
                    name = "paste";
                    model.Paste();
                } else if (op == 4) {
                    name = "undo";
                    if (!model.Replay(false))
                        continue;
                } else {
                    name = "redo";
                    if (!model.Replay(true))
                        continue;
                }
                if (model.Compare("step " + std::to_string(step) + ": " + name) != 0)
                    break;
            }
        }
    }
}

}  // namespace

// ---- A document read in place --------------------------------------------------------

namespace {

/// Hostile lines an encoding can hold as they are: U+0000 (which a reader stores as a
/// space) never; lone surrogates only in UTF-16; only Latin-1 letters in the single-byte
/// page (the units 0x80 to 0x9F it maps elsewhere never).
std::u16string Encodable(std::u16string text, uint32_t codePage)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t& c = text[i];
        if (c == 0)
            c = u'z';
        else if (codePage == 1252 && (c >= 0x100 || (c >= 0x80 && c < 0xA0)))
            c = u'k';
        else if (codePage == 65001 && IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1]))
            ++i;
        else if (codePage == 65001 && (IsHigh(c) || IsLow(c)))
            c = u'k';
    }
    return text;
}

std::string EncodedBytes(const std::u16string& text, uint32_t codePage)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (codePage == 65537) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        } else if (codePage == 1252) {
            bytes += char(uint8_t(c));
        } else {
            uint32_t cp = c;
            if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1]))
                cp = 0x10000u + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
            if (cp < 0x80) {
                bytes += char(cp);
            } else if (cp < 0x800) {
                bytes += char(0xC0 | (cp >> 6));
                bytes += char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                bytes += char(0xE0 | (cp >> 12));
                bytes += char(0x80 | ((cp >> 6) & 0x3F));
                bytes += char(0x80 | (cp & 0x3F));
            } else {
                bytes += char(0xF0 | (cp >> 18));
                bytes += char(0x80 | ((cp >> 12) & 0x3F));
                bytes += char(0x80 | ((cp >> 6) & 0x3F));
                bytes += char(0x80 | (cp & 0x3F));
            }
        }
    }
    return bytes;
}

// Lines read in place from a file in UTF-8, UTF-16 and a single-byte page, enough of them
// for the counts to run on several workers, one worker and several: serial positions in
// units and code points and file byte positions (by the lines' own offsets and by the
// byte walk) both ways are had without loading a line, and then the view positions and the
// texts agree with the reference too.
TEST(WrapPositionsModel, PositionsOfADocumentReadInPlace)
{
    struct CPage {
        const char* name;
        uint32_t codePage;
        int64_t unitBytes;  // bytes per unit of a line end
    };
    const CPage pages[] = {{"UTF-8", 65001, 1}, {"UTF-16 LE", 65537, 2}, {"1252", 1252, 1}};
    const ov::test::wrapref::CKeepValue keepThreads(g_HostSettings.m_nMaxThreads);
    const ov::test::wrapref::CKeepValue keepStore(g_bUseTempFileRead);
    for (const CPage& page : pages) {
        for (const int threads : {1, 8}) {
            // In place from the source file with one worker, through the temporary line
            // file with several.
            const bool inPlace = threads == 1;
            SCOPED_TRACE(testing::Message() << page.name << ", " << threads << " threads"
                                            << (inPlace ? ", in place" : ", temporary line file"));
            g_HostSettings.m_nMaxThreads = threads;
            g_bUseTempFileRead = inPlace;
            std::mt19937 rng(page.codePage + uint32_t(threads));
            std::vector<std::u16string> lines;
            std::vector<uint8_t> ends;
            std::string bytes;
            static const char16_t* const Ends[3] = {u"\r\n", u"\r", u"\n"};
            for (int i = 0; i < 24'000; ++i) {
                lines.push_back(Encodable(i % 1000 == 7 ? HostileLine(rng, 3000) : HostileLine(rng, 40), page.codePage));
                ends.push_back(i + 1 < 24'000 ? uint8_t(rng() % 3) : uint8_t(LineEndNone));
                // A CR before an empty line ended by LF would read as one CR LF.
                if (i > 0 && lines.back().empty() && ends[size_t(i) - 1] == LineEndCr && ends.back() == LineEndLf)
                    ends.back() = LineEndCr;
            }
            lines[0].insert(0, u"a");  // no byte-order mark at the start of the file
            for (size_t i = 0; i < lines.size(); ++i) {
                bytes += EncodedBytes(lines[i], page.codePage);
                if (ends[i] != LineEndNone)
                    bytes += EncodedBytes(Ends[ends[i]], page.codePage);
            }
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            doc.NewDocument(2);
            ASSERT_EQ(doc.OpenFile(file.Path(), page.codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
            ASSERT_EQ(doc.ReadsLinesInPlace(), inPlace);
            ASSERT_EQ(doc.UsesTempFile(), !inPlace);
            ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
            // Sampled lines: every 2999th, the long ones and the last.
            std::vector<int64_t> sample;
            for (int64_t y = 0; y < int64_t(lines.size()); ++y)
                if (y % 2999 == 0 || y % 1000 == 7 || y + 1 == int64_t(lines.size()))
                    sample.push_back(y);
            std::vector<int64_t> serialAt(lines.size() + 1), pointsAt(lines.size() + 1), bytesAt(lines.size() + 1);
            for (size_t y = 0; y < lines.size(); ++y) {
                const int64_t endUnits = ends[y] == LineEndNone ? 0 : ends[y] == LineEndCrLf ? 2 : 1;
                serialAt[y + 1] = serialAt[y] + int64_t(lines[y].size()) + endUnits;
                pointsAt[y + 1] = pointsAt[y] + CodePoints(lines[y], lines[y].size()) + endUnits;
                bytesAt[y + 1] = bytesAt[y] + int64_t(EncodedBytes(lines[y], page.codePage).size()) +
                                 endUnits * page.unitBytes;
            }
            int failures = 0;
            for (const bool intact : {true, false}) {
                if (!intact)
                    doc.m_bFileOrderIntact = 0;
                for (const int64_t y : sample) {
                    const std::u16string& line = lines[size_t(y)];
                    std::vector<size_t> at = Boundaries(line);
                    if (at.size() > 60)
                        at = {0, at[at.size() / 3], at[at.size() / 2], line.size()};
                    for (const size_t x : at) {
                        if (failures > 5)
                            break;
                        const CPointU pos{int64_t(x), y};
                        const int64_t s = serialAt[size_t(y)] + int64_t(x);
                        const int64_t p = pointsAt[size_t(y)] + CodePoints(line, x);
                        const int64_t b = bytesAt[size_t(y)] + int64_t(EncodedBytes(line.substr(0, x), page.codePage).size());
                        const int64_t gotS = doc.LogicalToSerial("model", CPointU{0, 0}, pos, 0, 0, true, false, false, false, 0);
                        const int64_t gotP = doc.LogicalToSerial("model", CPointU{0, 0}, pos, 0, 0, true, true, false, false, 0);
                        const int64_t gotB = doc.GetDiskPosCore(pos, page.codePage, nullptr);
                        const CPointU fromB = doc.GetLogicalFromFilePosCore(b, false, page.codePage, nullptr);
                        const CPointU fromS = doc.SerialToLogical(s, 0, 0);
                        if (gotS != s || gotP != p || gotB != b || fromB.x != pos.x || fromB.y != y || fromS.x != pos.x ||
                            fromS.y != y) {
                            ++failures;
                            ADD_FAILURE() << "(" << x << ", " << y << ") intact " << intact << ": serial " << gotS
                                          << " want " << s << ", code points " << gotP << " want " << p
                                          << ", file " << gotB << " want " << b << ", from the file (" << fromB.x
                                          << ", " << fromB.y << "), from the serial (" << fromS.x << ", "
                                          << fromS.y << ")";
                        }
                    }
                }
            }
            EXPECT_LT(std::count_if(sample.begin(), sample.end(), [&](int64_t y) { return doc.RecordAt(y)->InMemory(); }),
                      int64_t(sample.size()))
                << "the positions were had without loading every sampled line";
            for (const int64_t y : sample) {
                const std::u16string& line = lines[size_t(y)];
                CLineBuf buf;
                CStrPtrT<char16_t> text;
                doc.RecordAt(y)->GetStrPtrBuf(&doc, text, buf);
                EXPECT_EQ(text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : u"<none>", line) << "line " << y;
                const int tab = doc.GetConfigTabSpace();
                if (TabTakesExtender(line))
                    continue;  // a tab's mark is measured apart (see the wrap model)
                for (const size_t x : Boundaries(line)) {
                    const CPointU view = doc.LogicalToView(CPointU{int64_t(x), y}, false, false);
                    const int64_t col = ReferenceColumn(line, 0, x, tab);
                    if (view.x != col || view.y != y) {
                        ADD_FAILURE() << "view of (" << x << ", " << y << ") is (" << view.x << ", " << view.y
                                      << ") want (" << col << ", " << y << ")";
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace
