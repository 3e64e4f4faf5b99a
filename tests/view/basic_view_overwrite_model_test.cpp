// A seeded model check of typing in overwrite and insert mode: keys typed in either mode
// (overwriting the character under the caret, inserting at a line's end), the mode switched
// between keys, caret jumps, Backspace and Delete, Undo and Redo at random, over a few lines
// in memory, on the temporary line file and read in place from UTF-16 LE, UTF-8 and 1252
// files. A plainly written reference gives what the user must see after every step: the
// lines, the caret and the selection, the modified flag and the steps Undo and Redo offer.
// Keys typed in one mode, each where the last left the caret (caret moves between them or not),
// are one step; a key overwriting the same character changes nothing and records nothing;
// Undo gives the text back in its order with the caret where the step began, Redo the text
// after it with the caret after it.

#include "core/runtime/host/core_globals.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::EStore;
using ov::test::FillStore;
using ov::test::RunSteps;
using ov::test::StepsOffered;
using ov::test::StoreName;

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

/// What the user sees.
struct CSeen {
    std::vector<std::u16string> lines;
    CPointU caret;
    bool selection = false;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;

    bool operator==(const CSeen& o) const
    {
        return lines == o.lines && caret.x == o.caret.x && caret.y == o.caret.y && selection == o.selection &&
               modified == o.modified && undoSteps == o.undoSteps && redoSteps == o.redoSteps;
    }
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << PosText(s.caret) << (s.selection ? " selection" : "") << (s.modified ? " modified" : "")
        << " undo " << s.undoSteps << " redo " << s.redoSteps << " [";
    for (size_t y = 0; y < s.lines.size(); ++y)
        out << (y ? "|" : "") << Narrow(s.lines[y]);
    out << "]";
    return out.str();
}

/// The reference: the text and caret, and the steps as the text and caret before and after.
struct CState {
    std::vector<std::u16string> lines;
    CPointU caret;
    bool modified = false;
};
struct CStep {
    CState before, after;
    bool deletion = false;  ///< a Delete or Backspace key's step
};

class CRun {
public:
    CRun(uint32_t seed, EStore store) : m_gen(seed), m_store(store) {}
    ~CRun() { g_HostSettings.m_bOverwrite = m_savedOverwrite; }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    std::string Run();

private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
    CSeen Seen();
    CSeen Wanted() const;
    std::string Step();
    void TypeKey(char16_t c);
    void Jump();
    void DeleteKey(bool back);
    void UndoRedo(bool redo);
    void Record(const CState& before, bool deletion = false);

    std::mt19937 m_gen;
    EStore m_store;
    bool m_savedOverwrite = g_HostSettings.m_bOverwrite;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    CState m_ref;
    std::vector<CStep> m_undo, m_redo;
    // The typing run the next key joins: open, its mode and where its last key left the caret.
    bool m_runOpen = false;
    bool m_runOverwrite = false;
    CPointU m_runEnd;
    // The last step was the Redo of a Delete or Backspace key: its caret is not compared (the
    // editor puts it where the caret stood at the Undo when the user moved it after the key;
    // reported, not this model's subject).
    bool m_redidDeletion = false;
    std::string m_trace;
};

CSeen CRun::Seen()
{
    CSeen s;
    CPaneDoc& doc = *m_doc;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.GetLineText(y));
    s.caret = m_pane->Caret();
    s.selection = m_pane->view.HasSelection();
    s.modified = doc.m_bModified != 0;
    s.undoSteps = StepsOffered(doc, false);
    s.redoSteps = StepsOffered(doc, true);
    return s;
}

CSeen CRun::Wanted() const
{
    CSeen s;
    s.lines = m_ref.lines;
    s.caret = m_ref.caret;
    s.modified = m_ref.modified;
    s.undoSteps = int64_t(m_undo.size());
    s.redoSteps = int64_t(m_redo.size());
    return s;
}

void CRun::Record(const CState& before, bool deletion)
{
    m_undo.push_back({before, m_ref, deletion});
    m_redo.clear();
}

void CRun::TypeKey(char16_t c)
{
    const bool overwrite = g_HostSettings.m_bOverwrite;
    m_trace = std::string(overwrite ? "overwrite " : "insert ") + char(c) + " at " + PosText(m_ref.caret);
    m_pane->view.Type(c);
    const CState before = m_ref;
    std::u16string& line = m_ref.lines[size_t(m_ref.caret.y)];
    if (overwrite && m_ref.caret.x < int64_t(line.size()) && line[size_t(m_ref.caret.x)] == c) {
        // The same character overwritten changes nothing: the caret passes it, nothing is
        // recorded, and a run typed before it ends there.
        ++m_ref.caret.x;
        return;
    }
    if (overwrite && m_ref.caret.x < int64_t(line.size()))
        line[size_t(m_ref.caret.x)] = c;
    else
        line.insert(size_t(m_ref.caret.x), 1, c);
    ++m_ref.caret.x;
    m_ref.modified = true;
    if (m_runOpen && m_runOverwrite == overwrite && PosEqual(before.caret, m_runEnd)) {
        m_undo.back().after = m_ref;
        m_redo.clear();
    } else {
        Record(before);
    }
    m_runOpen = true;
    m_runOverwrite = overwrite;
    m_runEnd = m_ref.caret;
}

void CRun::Jump()
{
    // Somewhere else than the caret (a jump to where the caret stands moves nothing).
    std::vector<CPointU> places;
    for (size_t y = 0; y < m_ref.lines.size(); ++y)
        for (size_t x = 0; x <= m_ref.lines[y].size(); ++x)
            if (!PosEqual({int64_t(x), int64_t(y)}, m_ref.caret))
                places.push_back({int64_t(x), int64_t(y)});
    if (places.empty()) {
        m_trace = "no jump (nowhere else to go)";
        return;
    }
    const CPointU to = places[size_t(Int(0, int(places.size()) - 1))];
    m_trace = "jump to " + PosText(to);
    m_pane->view.JumpLogical(to, false, true, -1);
    m_ref.caret = to;
    // The run stays open: a key typed where its last key left the caret goes on with it.
}

void CRun::DeleteKey(bool back)
{
    m_trace = std::string(back ? "Backspace" : "Delete") + " at " + PosText(m_ref.caret);
    m_pane->view.Key(back ? ov::ID_BACK : ov::ID_DELETE);
    m_runOpen = false;
    const CState before = m_ref;
    std::vector<std::u16string>& lines = m_ref.lines;
    CPointU& caret = m_ref.caret;
    std::u16string& line = lines[size_t(caret.y)];
    if (back) {
        if (caret.x > 0) {
            line.erase(size_t(caret.x - 1), 1);
            --caret.x;
        } else if (caret.y > 0) {
            caret.x = int64_t(lines[size_t(caret.y - 1)].size());
            lines[size_t(caret.y - 1)] += line;
            lines.erase(lines.begin() + caret.y);
            --caret.y;
        } else {
            return;
        }
    } else if (caret.x < int64_t(line.size())) {
        line.erase(size_t(caret.x), 1);
    } else if (caret.y + 1 < int64_t(lines.size())) {
        line += lines[size_t(caret.y + 1)];
        lines.erase(lines.begin() + caret.y + 1);
    } else {
        return;
    }
    m_ref.modified = true;
    Record(before, true);
}

void CRun::UndoRedo(bool redo)
{
    m_trace = redo ? "Redo" : "Undo";
    std::vector<CStep>& from = redo ? m_redo : m_undo;
    std::vector<CStep>& to = redo ? m_undo : m_redo;
    const int32_t answer = m_pane->view.UndoRedo(redo);
    // Nothing offered changes nothing: the typing run goes on.
    if (from.empty()) {
        m_trace += " (nothing offered: answered " + std::to_string(answer) + ")";
        return;
    }
    m_runOpen = false;
    m_ref = redo ? from.back().after : from.back().before;
    m_redidDeletion = redo && from.back().deletion;
    to.push_back(from.back());
    from.pop_back();
}

std::string CRun::Step()
{
    m_redidDeletion = false;
    const int pick = Int(0, 99);
    if (pick < 45) {
        TypeKey(char16_t(u'A' + Int(0, 5)));
    } else if (pick < 55) {
        g_HostSettings.m_bOverwrite = !g_HostSettings.m_bOverwrite;
        m_trace = g_HostSettings.m_bOverwrite ? "overwrite mode" : "insert mode";
    } else if (pick < 65) {
        Jump();
    } else if (pick < 75) {
        DeleteKey(Int(0, 1) == 0);
    } else if (pick < 90) {
        UndoRedo(false);
    } else {
        UndoRedo(true);
    }
    const CSeen got = Seen();
    if (m_redidDeletion && got.lines == m_ref.lines)
        m_ref.caret = got.caret;
    const CSeen want = Wanted();
    m_trace += " -> " + Describe(want);
    if (got == want)
        return "";
    return "\n    got  " + Describe(got) + "\n    want " + Describe(want);
}

std::string CRun::Run()
{
    g_HostSettings.m_bOverwrite = Int(0, 1) == 1;
    std::u16string flat;
    for (int i = Int(1, 3); i > 0; --i) {
        std::u16string line;
        for (int n = Int(0, 6); n > 0; --n)
            line += char16_t(u'a' + Int(0, 5));
        m_ref.lines.push_back(line);
        flat += line + (i > 1 ? u"\n" : u"");
    }
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillStore(*m_doc, m_store, flat, m_file))
        return "the document could not be filled";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_ref.caret = {0, 0};
    const CSeen first = Seen();
    if (!(first == Wanted()))
        return "at the start:\n    got  " + Describe(first) + "\n    want " + Describe(Wanted());
    return RunSteps(40, [&] { return Step(); }, m_trace);
}

TEST(BasicViewOverwriteModel, TypingInBothModesWithUndoAndRedoShowsWhatTheReferenceShows)
{
    for (const EStore store : AllStores) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            CPaneSettingsGuard guard;
            CRun run(seed * 7919u + uint32_t(store), store);
            const std::string failed = run.Run();
            ASSERT_EQ(failed, "") << StoreName(store) << ", seed " << seed;
        }
    }
}

}  // namespace
