// A seeded model check of the pane object over a document object opened from a file in
// every read mode (held in memory, moved to the temporary line file, read in place) and
// encoding (UTF-8, UTF-16 LE, a byte page): runs of typing, strings with line breaks,
// pastes, overwriting, deletions, added carets, deleting and moving lines, joining lines,
// and in separated-values runs column moves and copies and duplicate removal with combined
// cells, with undo and redo after changes. After every step the text, the line count, the
// modified flag and what undo and redo offer equal a reference (a string and a list of
// snapshots); the caret after a plain insertion and after undoing one equals the
// reference's; the caret, the selection, its box and every selection of a multi-selection
// lie inside the document; and no history is given up with the no-undo notice. A failure
// prints the seed and the steps. OV_PANE_MODEL_SEEDS raises the seeds of each setup.
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// Counts the no-undo notices; consents as the user would.
class CCountingPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool) override
    {
        ++m_nNoUndo;
        return true;
    }
    int m_nNoUndo = 0;
};

class CModelDoc : public CPaneDoc {
public:
    CModelDoc() { m_pPrompt = &m_prompt; }
    CCountingPrompt m_prompt;
};

struct CEncoding {
    const char* name;
    uint32_t codePage;
};
constexpr CEncoding Encodings[] = {{"utf8", 65001}, {"utf16le", 65537}, {"cp1252", 1252}};

std::string Bytes(const std::u16string& text, uint32_t codePage)
{
    std::string out;
    if (codePage == 65537) {
        for (const char16_t c : text) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
        return out;
    }
    if (codePage == 1252) {
        for (const char16_t c : text)
            out += char(uint8_t(c));  // the model's text stays within Latin-1
        return out;
    }
    out.resize(text.size() * 3 + 4);
    out.resize(size_t(ov::Utf16ToMultiByte(65001, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr)));
    return out;
}

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c == u'\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

/// What the user sees that the reference keeps for each state.
struct CSnapshot {
    std::vector<std::u16string> lines;
    bool modified;
    CPointU caret;
    /// The step from this state was one unit typed at the caret: its undo puts the caret back.
    bool typedUnit = false;
};

class CPaneModel {
public:
    CPaneModel(uint64_t seed, const CTextStorage& storage, const CEncoding& encoding, bool csv)
        : m_rng(seed), m_storage(storage), m_encoding(encoding), m_csv(csv)
    {
    }
    bool Run(int steps, std::string& report);

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Word(int n);
    CPointU RandomPos();
    bool Check(const std::string& step, std::string& report);
    void Changed(const std::vector<std::u16string>& before, bool beforeModified, CPointU caretBefore,
                 bool typedUnit = false);
    std::u16string Flat() const;
    std::vector<std::u16string> DocLines();
    bool Step(std::string& step);
    bool CsvStep(std::string& step);
    /// What the document's save does once the file is written, and the reference after it:
    /// every state but the current one differs from the file.
    void SaveDocument();
    void SaveReference();
    void Layout();

    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    CEncoding m_encoding;
    bool m_csv;
    CTestModes m_modes;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CModelDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    // The reference.
    std::vector<std::u16string> m_lines;
    bool m_modified = false;
    std::vector<CSnapshot> m_undo, m_redo;
    /// The caret the last step must leave (-1: not modelled for that step).
    CPointU m_caret{-1, -1};
    std::vector<std::string> m_log;
    /// The document's undo records before the step.
    size_t m_undoRecords = 0;
    /// The step saved the document while its typed run was still open.
    bool m_bSavedInStep = false;
};

void CPaneModel::SaveDocument()
{
    m_doc->SetHistoryFlagModified();
    m_doc->SetModifiedFlag(false);
}

void CPaneModel::SaveReference()
{
    m_modified = false;
    for (std::vector<CSnapshot>* list : {&m_undo, &m_redo})
        for (CSnapshot& snapshot : *list)
            snapshot.modified = true;
}

std::u16string CPaneModel::Word(int n)
{
    std::u16string s;
    const char16_t* alphabet = m_csv ? u"ab" : u"abc \u00e9";
    const size_t size = std::char_traits<char16_t>::length(alphabet);
    for (int i = 0; i < n; ++i)
        s += alphabet[Rand(int64_t(size))];
    return s;
}

CPointU CPaneModel::RandomPos()
{
    const int64_t y = Rand(int64_t(m_lines.size()));
    return {Rand(int64_t(m_lines[size_t(y)].size()) + 1), y};
}

std::vector<std::u16string> CPaneModel::DocLines()
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y)
        out.push_back(m_doc->Line(y));
    return out;
}

void CPaneModel::Changed(const std::vector<std::u16string>& before, bool beforeModified, CPointU caretBefore,
                         bool typedUnit)
{
    if (before == m_lines) {
        // An edit that happened to leave the same text (equal lines swapped, a unit
        // overwritten by itself) is still a step of the document when it recorded one; a
        // command that changed nothing and took its selection record back has still
        // cleared the redo list (the selection record of a new step does).
        if (m_csv)
            return;
        if (m_undoRecords == m_doc->m_UndoList.Size()) {
            if (m_doc->IsRedoEmpty())
                m_redo.clear();
            return;
        }
    }
    m_undo.push_back({before, beforeModified, caretBefore, typedUnit});
    m_redo.clear();
    m_modified = true;
}

bool CPaneModel::Check(const std::string& step, std::string& report)
{
    m_log.push_back(step);
    std::ostringstream why;
    CBasicDoc& doc = *m_doc;
    const std::vector<std::u16string> lines = DocLines();
    if (lines != m_lines)
        why << "text differs\n";
    if (doc.GetLineCount() != int64_t(m_lines.size()))
        why << "line count " << doc.GetLineCount() << " against " << m_lines.size() << "\n";
    if ((doc.m_bModified != 0) != m_modified)
        why << "modified flag " << int(doc.m_bModified) << " against " << m_modified << "\n";
    if (doc.IsUndoEmpty() != m_undo.empty())
        why << "undo offered " << !doc.IsUndoEmpty() << " against " << !m_undo.empty() << "\n";
    if (doc.IsRedoEmpty() != m_redo.empty())
        why << "redo offered " << !doc.IsRedoEmpty() << " against " << !m_redo.empty() << "\n";
    if (m_doc->m_prompt.m_nNoUndo != 0)
        why << "history given up with the no-undo notice\n";
    const CViewData& d = m_pane->data();
    auto inside = [&](CPointU p) {
        return p.y >= 0 && p.y < doc.GetLogicalLines() && p.x >= 0 &&
               (d.m_bBox || p.x <= doc.GetLineLength(p.y, false));
    };
    if (!inside(d.m_ptLogicalCaret))
        why << "caret " << PosText(d.m_ptLogicalCaret) << " outside the document\n";
    if (m_caret.y >= 0 && !PosEqual(d.m_ptLogicalCaret, m_caret))
        why << "caret " << PosText(d.m_ptLogicalCaret) << " against " << PosText(m_caret) << "\n";
    if (d.m_bSel && (!inside(d.m_ptSelStart) || !inside(d.m_ptSelEnd)))
        why << "selection " << PosText(d.m_ptSelStart) << "-" << PosText(d.m_ptSelEnd) << " outside\n";
    if (d.m_pSelArray) {
        for (const CSel& s : *d.m_pSelArray)
            if (!inside({s.m_nStartPos, s.m_nStartLine}) || !inside({s.m_nEndPos, s.m_nEndLine}) ||
                !inside({s.m_nCaretPos, s.m_nCaretLine}))
                why << "a selection of the multi-selection outside\n";
    }
    if (why.str().empty())
        return true;
    std::ostringstream out;
    out << m_storage.name << " " << m_encoding.name << (m_csv ? " csv" : "") << "\n" << why.str() << "steps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    out << "expected:\n";
    for (const std::u16string& l : m_lines)
        out << "  [" << Ascii(l) << "]\n";
    out << "actual:\n";
    for (const std::u16string& l : lines)
        out << "  [" << Ascii(l) << "]\n";
    report = out.str();
    return false;
}

bool CPaneModel::Step(std::string& step)
{
    CTestPaneView& p = *m_pane;
    const std::vector<std::u16string> before = m_lines;
    const bool modifiedBefore = m_modified;
    const CPointU at = RandomPos();
    p.view.ClickAt(at, false, false);
    const CPointU caretBefore = p.Caret();
    m_undoRecords = m_doc->m_UndoList.Size();
    m_caret = {-1, -1};
    std::u16string& line = m_lines[size_t(at.y)];
    bool typedUnit = false;
    switch (Rand(10)) {
    case 0:
    case 1: {
        const char16_t unit = Word(1)[0];
        step = "type '" + Ascii(std::u16string(1, unit)) + "' at " + PosText(at);
        p.view.Type(unit);
        // Sometimes a save comes while the run is still open.
        if (Rand(3) == 0) {
            step += ", save";
            SaveDocument();
            m_bSavedInStep = true;
        }
        // A step of its own: the run is closed so that its undo takes this unit only.
        m_doc->GetMacroRecorder()->FinishInsert(true);
        m_doc->FinishTypedText(true);
        line.insert(size_t(at.x), 1, unit);
        m_caret = {at.x + 1, at.y};
        typedUnit = true;
        break;
    }
    case 2: {
        const std::u16string a = Word(int(Rand(3))), b = Word(int(Rand(3)));
        const bool paste = Rand(2) == 0;
        step = std::string(paste ? "paste" : "type string") + " '" + Ascii(a) + "\\n" + Ascii(b) + "' at " + PosText(at);
        if (paste)
            p.view.Paste(a + u"\n" + b, 1, false, false, nullptr);
        else
            p.view.TypeString(a + u"\n" + b, false);
        const std::u16string tail = line.substr(size_t(at.x));
        line = line.substr(0, size_t(at.x)) + a;
        m_lines.insert(m_lines.begin() + at.y + 1, b + tail);
        m_caret = {int64_t(b.size()), at.y + 1};
        break;
    }
    case 3: {
        const std::u16string w = Word(1 + int(Rand(3)));
        step = "overwrite '" + Ascii(w) + "' at " + PosText(at);
        p.view.OverwriteString(w, false);
        const size_t gone = std::min(w.size(), line.size() - size_t(at.x));
        line.replace(size_t(at.x), gone, w);
        m_caret = {at.x + int64_t(w.size()), at.y};
        break;
    }
    case 4: {
        // Delete at the caret: a character, or the line break at a line's end.
        if (at.x == int64_t(line.size()) && at.y + 1 == int64_t(m_lines.size())) {
            step = "nothing at the end";
            break;
        }
        step = "delete at " + PosText(at);
        p.view.Key(ov::ID_DELETE);
        if (at.x < int64_t(line.size())) {
            line.erase(size_t(at.x), 1);
        } else {
            line += m_lines[size_t(at.y + 1)];
            m_lines.erase(m_lines.begin() + at.y + 1);
        }
        m_caret = at;
        break;
    }
    case 5: {
        const CPointU to = RandomPos();
        if (PosEqual(to, at)) {
            step = "empty selection";
            break;
        }
        step = "delete selection " + PosText(at) + "-" + PosText(to);
        p.view.ClickAt(to, false, true);
        p.view.Key(ov::ID_DELETE);
        const CPointU a = PosLess(at, to) ? at : to, b = PosLess(at, to) ? to : at;
        const std::u16string joined = m_lines[size_t(a.y)].substr(0, size_t(a.x)) + m_lines[size_t(b.y)].substr(size_t(b.x));
        m_lines.erase(m_lines.begin() + a.y + 1, m_lines.begin() + b.y + 1);
        m_lines[size_t(a.y)] = joined;
        m_caret = a;
        break;
    }
    case 6: {
        // Delete the lines of added carets (the click's line and others).
        std::vector<int64_t> ys{at.y};
        for (int64_t k = Rand(3); k > 0; --k) {
            const CPointU more = RandomPos();
            if (std::find(ys.begin(), ys.end(), more.y) != ys.end())
                continue;
            ys.push_back(more.y);
            p.view.AddCaretAt(more);
        }
        if (ys.size() >= m_lines.size()) {
            step = "no line would stay";
            p.view.Deselect();
            break;
        }
        step = "delete lines of carets on";
        for (const int64_t y : ys)
            step += " " + std::to_string(y);
        p.view.DeleteLines(false, nullptr, nullptr);
        std::sort(ys.begin(), ys.end());
        // The last line keeps its place, emptied; the others go with their line ends.
        for (auto it = ys.rbegin(); it != ys.rend(); ++it) {
            if (*it + 1 == int64_t(m_lines.size()))
                m_lines.back().clear();
            else
                m_lines.erase(m_lines.begin() + *it);
        }
        break;
    }
    case 7: {
        const bool up = Rand(2) == 0;
        if ((up && at.y == 0) || (!up && at.y + 1 == int64_t(m_lines.size()))) {
            step = "no line to move past";
            break;
        }
        step = std::string("move line ") + std::to_string(at.y) + (up ? " up" : " down");
        p.view.MoveLines(up);
        std::swap(m_lines[size_t(at.y)], m_lines[size_t(up ? at.y - 1 : at.y + 1)]);
        break;
    }
    case 8: {
        // Join the lines of a selection with a space (blanks starting a joined line go).
        const int64_t last = std::min<int64_t>(at.y + 1 + Rand(2), int64_t(m_lines.size()) - 1);
        if (last <= at.y) {
            step = "no line to join";
            break;
        }
        const CPointU to{std::max<int64_t>(1, int64_t(m_lines[size_t(last)].size())), last};
        if (to.x > int64_t(m_lines[size_t(last)].size())) {
            step = "empty line to join";
            break;
        }
        p.view.ClickAt({0, at.y}, false, false);
        p.view.ClickAt(to, false, true);
        step = "join lines " + std::to_string(at.y) + "-" + std::to_string(last);
        p.view.JoinLines(true);
        // Runs of non-empty lines join; an empty line breaks a run.
        std::vector<std::u16string> out(m_lines.begin(), m_lines.begin() + at.y);
        for (int64_t y = at.y; y <= last; ++y) {
            std::u16string text = m_lines[size_t(y)];
            if (!text.empty()) {
                while (y + 1 <= last && !m_lines[size_t(y + 1)].empty()) {
                    std::u16string add = m_lines[size_t(++y)];
                    add.erase(0, add.find_first_not_of(u" \t"));
                    text += u" " + add;
                }
            }
            out.push_back(text);
        }
        out.insert(out.end(), m_lines.begin() + last + 1, m_lines.end());
        m_lines = out;
        break;
    }
    default: {
        const CPointU more = RandomPos();
        if (more.y == at.y) {
            step = "caret on the same line";
            break;
        }
        const char16_t unit = Word(1)[0];
        step = "type '" + Ascii(std::u16string(1, unit)) + "' at " + PosText(at) + " and an added caret " + PosText(more);
        p.view.AddCaretAt(more);
        p.view.Type(unit);
        m_doc->GetMacroRecorder()->FinishInsert(true);
        m_doc->FinishTypedText(true);
        m_lines[size_t(at.y)].insert(size_t(at.x), 1, unit);
        m_lines[size_t(more.y)].insert(size_t(more.x), 1, unit);
        break;
    }
    }
    Changed(before, modifiedBefore, caretBefore, typedUnit);
    if (m_bSavedInStep) {
        m_bSavedInStep = false;
        SaveReference();
    }
    return true;
}

bool CPaneModel::CsvStep(std::string& step)
{
    CBasicDoc& doc = *m_doc;
    const std::vector<std::u16string> before = m_lines;
    const bool modifiedBefore = m_modified;
    const CPointU caretBefore = m_pane->Caret();
    m_caret = {-1, -1};
    auto cells = [](const std::u16string& l) {
        std::vector<std::u16string> out(1);
        for (const char16_t c : l) {
            if (c == u',')
                out.emplace_back();
            else
                out.back() += c;
        }
        return out;
    };
    auto line = [](const std::vector<std::u16string>& c) {
        std::u16string out;
        for (size_t i = 0; i < c.size(); ++i)
            out += (i ? u"," : u"") + c[i];
        return out;
    };
    const int32_t n = int32_t(cells(m_lines[0]).size());
    if (Rand(3) != 0) {
        const int32_t lo = int32_t(Rand(n)), hi = lo + int32_t(Rand(n + 1 - lo));
        const int32_t c = int32_t(Rand(n + 1));
        const bool copy = Rand(3) == 0;
        step = std::string(copy ? "copy" : "move") + " columns " + std::to_string(lo) + "-" + std::to_string(hi) +
               " to " + std::to_string(c);
        doc.GetEditState().m_bNewUndoGroup = true;
        const bool ok = doc.ReorderColumn(lo, hi, c, copy);
        const int32_t top = std::min(hi, n - 1);
        const bool refused = !copy && c >= lo && c <= top + 1;
        if (ok == refused)
            step += ok ? " (succeeded, refused in the reference)" : " (refused)";
        if (!refused) {
            for (std::u16string& l : m_lines) {
                std::vector<std::u16string> v = cells(l);
                const std::vector<std::u16string> run(v.begin() + lo, v.begin() + top + 1);
                int32_t dest = c;
                if (!copy) {
                    v.erase(v.begin() + lo, v.begin() + top + 1);
                    if (dest > top)
                        dest -= top + 1 - lo;
                }
                v.insert(v.begin() + dest, run.begin(), run.end());
                l = line(v);
            }
        }
    } else {
        step = "remove duplicates combining column 1";
        const std::vector<CSortInfo> keys{{0, 0}, {1, ov::dedup::CombineColumn}};
        CPointU start{0, 0}, end{doc.GetLineLength(doc.GetLineCount() - 1, true), doc.GetLineCount() - 1};
        int64_t count = 0;
        doc.GetEditState().m_bNewUndoGroup = true;
        doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, u";", 0, nullptr);
        std::vector<std::u16string> out;
        std::vector<std::u16string> head;
        for (const std::u16string& l : m_lines) {
            const std::vector<std::u16string> v = cells(l);
            if (!head.empty() && head[0] == v[0]) {
                head[1] += u";" + v[1];
                continue;
            }
            if (!head.empty())
                out.push_back(line(head));
            head = v;
        }
        out.push_back(line(head));
        m_lines = out;
    }
    Changed(before, modifiedBefore, caretBefore);
    // The command leaves the caret to the pane: the pane's next click places it.
    m_pane->view.ClickAt({0, 0}, false, false);
    Layout();
    return true;
}

void CPaneModel::Layout()
{
    // As the editor does after an edit of a separated-values document: the columns are
    // measured again.
    if (!m_csv)
        return;
    const int64_t n = m_doc->GetLogicalLines();
    CDocProgress progress;
    m_doc->AdjustSepPos2(0, n, 0, n, false, 0x01, -1, &progress, nullptr);
}

bool CPaneModel::Run(int steps, std::string& report)
{
    // A text of a few lines, within Latin-1 so that every encoding holds it.
    const int64_t count = 2 + Rand(5);
    std::u16string flat;
    for (int64_t i = 0; i < count; ++i) {
        std::u16string l = m_csv ? Word(1) + u"," + Word(1) + u"," + Word(1) : Word(int(Rand(6)));
        m_lines.push_back(l);
        flat += l;
        if (i + 1 < count)
            flat += u"\n";
    }
    m_file = std::make_unique<CTempTestFile>(Bytes(flat, m_encoding.codePage));
    m_doc = std::make_unique<CModelDoc>();
    // Typed line breaks take no indentation: the reference inserts what is typed.
    m_doc->Config().m_CustomizeInfo.m_bAutoIndent = 0;
    m_doc->Config().m_CustomizeInfo.m_bAutoCompleteParen = 0;
    if (OpenInStorage(*m_doc, m_file->Path(), m_encoding.codePage, m_storage) < 0 ||
        !IsInStorage(*m_doc, m_storage)) {
        report = std::string("could not open in ") + m_storage.name + " " + m_encoding.name;
        return false;
    }
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    if (m_csv) {
        m_doc->m_nCsvMode = m_modes.Add(u",", false, false);
        m_doc->m_anSepPos = {10, 20, 30};
        Layout();
    }
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    if (!Check("open", report))
        return false;
    for (int i = 0; i < steps; ++i) {
        std::string step;
        if (m_csv ? !CsvStep(step) : !Step(step))
            return false;
        if (!Check(step, report))
            return false;
        if (Rand(6) == 0) {
            SaveDocument();
            SaveReference();
            if (!Check("save", report))
                return false;
        }
        // Undo and redo after a change, and sometimes more of them.
        for (int64_t k = Rand(4); k > 0; --k) {
            const bool redo = Rand(3) == 0;
            std::vector<CSnapshot>& from = redo ? m_redo : m_undo;
            std::vector<CSnapshot>& to = redo ? m_undo : m_redo;
            const int32_t result = m_pane->view.UndoRedo(redo);
            m_caret = {-1, -1};
            if (from.empty()) {
                if (result != 0)
                    return Check(redo ? "redo replayed on an empty list" : "undo replayed on an empty list", report),
                           false;
                continue;
            }
            // Both lists keep the caret from before the step: its undo puts it back there.
            const CSnapshot back = from.back();
            from.pop_back();
            // After a redo the pane may have kept its selection for the undo: the caret of
            // that undo is not modelled.
            to.push_back({m_lines, m_modified, back.caret, !redo && back.typedUnit});
            m_lines = back.lines;
            m_modified = back.modified;
            Layout();
            if (!redo && back.typedUnit)
                m_caret = back.caret;
            if (!Check(redo ? "redo" : "undo", report))
                return false;
        }
    }
    return true;
}

struct CModelSetup {
    CTextStorage storage;
    CEncoding encoding;
};

std::vector<CModelSetup> Setups()
{
    std::vector<CModelSetup> out;
    for (const CTextStorage& s : TextStorages)
        for (const CEncoding& e : Encodings)
            out.push_back({s, e});
    return out;
}

class PaneModelTest : public ::testing::TestWithParam<CModelSetup> {};

uint64_t SeedCount(uint64_t fallback)
{
    const char* env = std::getenv("OV_PANE_MODEL_SEEDS");
    return env && std::atoll(env) > 0 ? uint64_t(std::atoll(env)) : fallback;
}

TEST_P(PaneModelTest, PaneFollowsTheReferenceThroughEditsUndoAndRedo)
{
    const CModelSetup& setup = GetParam();
    CPaneSettingsGuard settings;
    g_HostSettings.m_bIgnoreLastCharSJ = false;
    for (uint64_t seed = 1; seed <= SeedCount(200); ++seed) {
        CPaneModel model(seed * 7919, setup.storage, setup.encoding, false);
        std::string report;
        ASSERT_TRUE(model.Run(12, report)) << "seed " << seed << "\n" << report;
    }
}

TEST_P(PaneModelTest, ColumnMovesAndCombinedDuplicatesFollowTheReference)
{
    const CModelSetup& setup = GetParam();
    for (uint64_t seed = 1; seed <= SeedCount(120); ++seed) {
        CPaneModel model(seed * 104729, setup.storage, setup.encoding, true);
        std::string report;
        ASSERT_TRUE(model.Run(8, report)) << "seed " << seed << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, PaneModelTest, ::testing::ValuesIn(Setups()),
                         [](const ::testing::TestParamInfo<CModelSetup>& info) {
                             return std::string(info.param.storage.name) + "_" + info.param.encoding.name;
                         });

}  // namespace
