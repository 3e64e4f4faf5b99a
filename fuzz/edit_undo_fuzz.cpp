// Fuzzes the edit road with undo against a plain text: typed characters, inserted strings
// and range deletions, each a step of its own or joined to the last, then undo and redo to
// any depth, on lines held in memory, in the temporary line file or read in place from a
// UTF-8 file. After every step the document's text is the model's, and undo and redo
// replay exactly the model's steps (nothing to replay exactly when the model has none).
// Input: a byte choosing the storage, a length and the units of the first text, then
// steps of a few bytes each.

#include "fuzz/fuzz_check.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Applies each step to a real document and to a plain string, m_flat, and aborts as soon as the
// two differ. The input bytes choose the storage, the first text and then the steps; CRun changes
// m_flat, makes the same edit in the document and compares them after every step. The model's undo
// and redo are stacks of whole texts, so the document's grouping of edits has to match the pushes
// made in Edited. Positions are computed from m_flat, so they must be taken before it changes.
enum class EStorage { Memory, LineFile, Utf8File };

// Reads the input a byte at a time; 0 once it is used up.
class CBytes {
public:
    CBytes(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool Empty() const { return m_p == m_end; }
    // A step that runs out of bytes still completes, reading zeros; the main loop stops at Empty.
    uint8_t Next() { return m_p == m_end ? 0 : *m_p++; }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// Text units of the steps; no lone CR, so the text's lines are the document's lines.
std::u16string Unit(uint8_t b)
{
    // The remainder picks the entry, so byte 7 and byte 19 both give CR LF. Changing the order or
    // number of entries changes what saved inputs mean.
    static const char16_t* const Units[] = {u"a", u"b", u" ", u"x", u"\t", u"\u3042", u"\U0001F600", u"\r\n",
                                            u"\n", u"z", u"//", u"\u00e9"};
    return Units[b % (sizeof Units / sizeof Units[0])];
}

std::u16string Text(CBytes& in, int maxUnits)
{
    std::u16string s;
    for (int n = in.Next() % (maxUnits + 1); n > 0; --n)
        s += Unit(in.Next());
    return s;
}

struct CLine {
    std::u16string text;
    std::u16string end;
};

// Returns at least one line: "a\r\nb" gives "a" ended by CR LF and "b" without an end, and a text
// that ends in a break gives an empty last line.
std::vector<CLine> Split(const std::u16string& flat)
{
    std::vector<CLine> lines(1);
    for (size_t i = 0; i < flat.size(); ++i) {
        const char16_t c = flat[i];
        if (c != u'\r' && c != u'\n') {
            lines.back().text += c;
            continue;
        }
        const bool crlf = c == u'\r' && i + 1 < flat.size() && flat[i + 1] == u'\n';
        lines.back().end = crlf ? u"\r\n" : u"\n";
        i += crlf ? 1 : 0;
        lines.emplace_back();
    }
    return lines;
}

const CConfigCore& Config()
{
    static const CConfigCore* config = [] {
        auto* c = new CConfigCore;
        ov::MakeDefaultCustomizeInfo(-1, c->m_CustomizeInfo);
        CCustomizeInfo& info = c->m_CustomizeInfo;
        // These settings stay off so that the document inserts just the text the model inserts.
        info.m_bAutoIndent = 0;
        info.m_bAutoCompleteParen = 0;
        info.m_bInsertSpacesTab = 0;
        info.m_nTabSpace = 4;
        return c;
    }();
    return *config;
}

class CRun {
public:
    CRun(EStorage storage, const std::u16string& text) : m_flat(text)
    {
        m_doc.m_pConfig = &Config();
        const std::vector<CLine> lines = Split(m_flat);
        if (storage == EStorage::Utf8File) {
            // Kept as a member because the document goes on reading its lines from this file.
            m_file = std::make_unique<CTempTestFile>(ToUtf8Bytes(m_flat));
            OV_FUZZ_CHECK(!ov::Failed(LoadLinesInPlace(m_doc, m_file->Path(), 65001)));
        } else {
            std::vector<std::u16string> texts;
            for (const CLine& line : lines)
                texts.push_back(line.text);
            m_doc.AppendLines(texts);
            for (size_t i = 0; i < lines.size(); ++i)
                m_doc.RecordAt(int64_t(i))->SetLineEnd(lines[i].end == u"\r\n" ? LineEndCrLf
                                                       : lines[i].end == u"\n"  ? LineEndLf
                                                                                : LineEndNone);
            if (storage == EStorage::LineFile) {
                m_doc.m_nLoadedLimit = 4;
                OV_FUZZ_CHECK(m_doc.SetWriteTempSub() == 1);
            }
        }
        m_doc.m_bModified = 0;
        m_doc.SetViewLines(0, m_doc.GetLineCount(), -1, false);
        // Compares the freshly loaded document too, so a loading error is not mistaken for a
        // failed edit.
        Check();
    }

    // One byte holds the kind and its options. 0x89 is 137, and 137 % 5 = 2 with the top bit set:
    // a deletion joined to the last step. 0x2B is 43, and 43 % 5 = 3 with 43 >> 4 = 2: an undo of
    // depth 3.
    void Step(CBytes& in)
    {
        const uint8_t op = in.Next();
        switch (op % 5) {
        case 0: Type(in); break;
        case 1: Insert(in, op & 0x80); break;
        case 2: Delete(in, op & 0x80); break;
        default: Undo(op % 5 == 4, 1 + (op >> 4) % 4); break;
        }
        Check();
    }

private:
    CPointU Pos(CBytes& in)
    {
        const std::vector<CLine> lines = Split(m_flat);
        const int64_t y = in.Next() % int64_t(lines.size());
        const std::u16string& t = lines[size_t(y)].text;
        int64_t x = in.Next() % int64_t(t.size() + 1);
        // Never lands inside a surrogate pair: in "a" followed by U+1F600, x = 2 is the low half
        // and becomes 1.
        if (x > 0 && x < int64_t(t.size()) && t[size_t(x)] >= 0xDC00 && t[size_t(x)] <= 0xDFFF)
            --x;
        return {x, y};
    }

    // Counts the line ends as well: in "a\r\nb", position {1, 1} is 1 + 2 + 1 = 4.
    size_t Offset(CPointU pos) const
    {
        const std::vector<CLine> lines = Split(m_flat);
        size_t off = 0;
        for (int64_t y = 0; y < pos.y; ++y)
            off += lines[size_t(y)].text.size() + lines[size_t(y)].end.size();
        return off + size_t(pos.x);
    }

    // Ends the typed run before any other kind of step, so that later typing starts a new undo
    // step.
    void CloseRun()
    {
        m_doc.GetMacroRecorder()->FinishInsert(true);
        m_bRunOpen = false;
    }

    // A changed text is a new step of the model, or a change of its last step.
    void Edited(const std::u16string& before, bool newGroup)
    {
        // An edit that changes nothing, such as inserting an empty text, adds no step and keeps
        // the redo stack.
        if (m_flat == before)
            return;
        // A joined edit pushes nothing: the older text stays on top, and one undo goes back past
        // both edits.
        if (newGroup || m_undo.empty())
            m_undo.push_back(before);
        m_redo.clear();
    }

    void Type(CBytes& in)
    {
        // The extra byte is read only while a run is open; three values in four continue at its
        // end.
        const CPointU pos = m_bRunOpen && (in.Next() & 3) ? m_ptRun : Pos(in);
        const bool contiguous = m_bRunOpen && pos.x == m_ptRun.x && pos.y == m_ptRun.y;
        std::u16string unit = Unit(in.Next());
        // Each call types a single character, so the two-character units are replaced; LF has its
        // own branch below.
        if (unit == u"//" || unit == u"\r\n")
            unit = u"q";
        const std::u16string before = m_flat;
        // Set even for a contiguous character: the model expects the document itself to join it to
        // the open run.
        m_doc.m_state.m_bNewUndoGroup = true;
        if (unit == u"\n") {
            m_flat.insert(Offset(pos), u"\r\n");
            m_doc.InsertCharLogical(pos, u'\n', LineEndCrLf, true);
            m_bRunOpen = false;
            Edited(before, true);
            return;
        }
        uint32_t ch = unit[0];
        // Joins the surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        if (unit.size() == 2)
            ch = 0x10000u + ((uint32_t(unit[0]) - 0xD800) << 10) + (uint32_t(unit[1]) - 0xDC00);
        m_flat.insert(Offset(pos), unit);
        m_ptRun = m_doc.InsertCharLogical(pos, ch, 0xFF, true);
        Edited(before, !contiguous);
        m_bRunOpen = true;
    }

    void Insert(CBytes& in, bool sameGroup)
    {
        CloseRun();
        const CPointU pos = Pos(in);
        const std::u16string text = Text(in, 12);
        // With no step to join, the edit starts a group in both the model and the document.
        const bool group = !sameGroup || m_undo.empty();
        const std::u16string before = m_flat;
        m_flat.insert(Offset(pos), text);
        m_doc.m_state.m_bNewUndoGroup = group;
        CPointU at = pos;
        m_doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
        Edited(before, group);
    }

    void Delete(CBytes& in, bool sameGroup)
    {
        CloseRun();
        CPointU a = Pos(in), b = Pos(in);
        // The ends must be in order, or to - from below would wrap around.
        if (b.y < a.y || (b.y == a.y && b.x < a.x))
            std::swap(a, b);
        const bool group = !sameGroup || m_undo.empty();
        const std::u16string before = m_flat;
        const size_t from = Offset(a), to = Offset(b);
        m_flat.erase(from, to - from);
        m_doc.m_state.m_bNewUndoGroup = group;
        m_doc.DeleteStringLogical(a, b, false, 0, true);
        Edited(before, group);
    }

    void Undo(bool redo, int depth)
    {
        CloseRun();
        std::vector<std::u16string>& from = redo ? m_redo : m_undo;
        std::vector<std::u16string>& to = redo ? m_undo : m_redo;
        for (; depth > 0; --depth) {
            const bool any = !from.empty();
            // The document must report a step exactly when the model has one; the text itself is
            // compared once, after the full depth.
            OV_FUZZ_CHECK(UndoOnce(m_doc, redo) == any);
            if (!any)
                return;
            to.push_back(m_flat);
            m_flat = from.back();
            from.pop_back();
        }
    }

    void Check()
    {
        const int64_t last = m_doc.GetLineCount() - 1;
        const std::u16string text =
            m_doc.GetSelCStringLogical({0, 0}, {m_doc.GetLineLength(last, true), last}, 0, 0, false, false);
        OV_FUZZ_CHECK(text == m_flat);
        // Equal text could still be cut into lines differently, so the count is compared as well.
        OV_FUZZ_CHECK(size_t(m_doc.GetLineCount()) == Split(m_flat).size());
    }

    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    std::u16string m_flat;
    std::vector<std::u16string> m_undo;  // the text before each step
    std::vector<std::u16string> m_redo;
    bool m_bRunOpen = false;
    // Where the last typed character ended; meaningful only while m_bRunOpen is set.
    CPointU m_ptRun;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ov::StartCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBytes in(data, size);
    const EStorage storage = EStorage(in.Next() % 3);
    const std::u16string text = Text(in, 60);
    CRun run(storage, text);
    // The cap bounds the cost of one input, as each step splits and compares the whole text.
    for (int steps = 0; !in.Empty() && steps < 200; ++steps)
        run.Step(in);
    return 0;
}
