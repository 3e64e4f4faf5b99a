// Seeded runs of inserts, deletions, splits, joins, line removals, empty lines and
// trimming against a vector of lines, over lines in memory, in the temporary line file
// and read in place from a UTF-8 file. After every edit the lines, the serial length and
// the file byte positions agree with the model. The operation log is printed on failure.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A line of the expected document. The kind of the last line carries no meaning, because no break
// follows it: both Step and Check leave it out when they compare.
struct CModelLine {
    std::u16string text;
    uint8_t kind;
};

using CModel = std::vector<CModelLine>;

// Selects how the constructor of CEditRun sets up the document. Wrapped also keeps its lines in
// memory, but it adds the row checks in Check.
enum class EStorage { Memory, LineFile, InPlace, Wrapped };

// Counts the UTF-8 bytes one UTF-16 unit at a time, so it holds only for text without surrogate
// pairs: a pair would count as 6 bytes instead of 4. RandomChar never makes one.
int64_t Utf8Units(const std::u16string& text)
{
    int64_t n = 0;
    for (char16_t c : text)
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    return n;
}

// Three bytes for each UTF-16 unit is the most UTF-8 can need, and the 4 extra keep the buffer
// from being empty when the text is. The string is then cut to the byte count the conversion
// returns.
std::string Utf8Bytes(const std::u16string& text)
{
    std::string out(text.size() * 3 + 4, '\0');
    out.resize(size_t(ov::Utf16ToMultiByte(65001, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr)));
    return out;
}

// Keeps each log entry on one line of plain ASCII: a break becomes a visible \n and a character
// from 0x80 up becomes a question mark.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c == u'\n' ? std::string("\\n") : c < 0x80 ? std::string(1, char(c)) : std::string("?");
    return out;
}

// One draw in twenty gives an accented letter, so that byte counts and unit counts differ, and one
// in twenty gives a space, so that trimming finds work. Breaks never come from here; RandomText
// adds those itself.
char16_t RandomChar(std::mt19937& rng)
{
    const uint32_t r = rng() % 20;
    return r == 0 ? u'\u00e9' : r == 1 ? u' ' : char16_t(u'a' + rng() % 26);
}

// Joins breaks + 1 pieces of 0 to 5 characters, so the result holds exactly that many LFs. With
// breaks at 0 it can be empty, which gives empty lines and empty insertions.
std::u16string RandomText(std::mt19937& rng, int breaks)
{
    std::u16string text;
    const int pieces = breaks + 1;
    for (int p = 0; p < pieces; ++p) {
        const int n = int(rng() % 6);
        for (int i = 0; i < n; ++i)
            text += RandomChar(rng);
        if (p + 1 < pieces)
            text += u'\n';
    }
    return text;
}

// Holds a document and its model and applies the same random edit to both. An ASSERT inside these
// methods only returns from the method it is in, so the caller has to test for a fatal failure
// after Step and after Check.
class CEditRun {
public:
    CEditRun(EStorage storage, uint32_t seed) : m_rng(seed)
    {
        const int lines = 5 + int(m_rng() % 20);
        // The braces fix the order of the two draws, text before kind, so a seed gives the same
        // lines whatever the compiler.
        for (int i = 0; i < lines; ++i)
            m_model.push_back({RandomText(m_rng, 0), m_rng() % 3 == 0 ? LineEndCrLf : LineEndLf});
        // Matches the file text built below, which has no break after its last line.
        m_model.back().kind = LineEndNone;
        if (storage == EStorage::InPlace) {
            std::u16string all;
            for (size_t i = 0; i < m_model.size(); ++i)
                all += m_model[i].text + (i + 1 == m_model.size() ? u"" : m_model[i].kind == LineEndCrLf ? u"\r\n" : u"\n");
            // Kept in a member because the lines are read from the file in place, after the
            // constructor has returned.
            m_file = std::make_unique<CTempTestFile>(Utf8Bytes(all));
            m_bLoaded = LoadLinesInPlace(m_doc, m_file->Path(), 65001) == 0;
            return;
        }
        if (storage == EStorage::Wrapped) {
            // Lines in memory wrapped at 5 columns, character by character.
            ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
            m_config.m_CustomizeInfo.m_bWordWrap = false;
            m_config.m_CustomizeInfo.m_bKinsokuWrap = false;
            m_doc.m_pConfig = &m_config;
            m_bWrapped = true;
        }
        // A failed open does not stop the constructor; it only shows in m_bLoaded, which the test
        // asserts before the first step.
        if (storage == EStorage::LineFile)
            m_bLoaded = m_doc.m_TempLineFile.Open();
        else
            m_bLoaded = true;
        std::vector<std::u16string> texts;
        for (const CModelLine& l : m_model)
            texts.push_back(l.text);
        m_doc.AppendLines(texts);
        for (size_t i = 0; i < m_model.size(); ++i) {
            // AppendLines receives only the texts, so each kind is set on its record afterwards.
            m_doc.RecordAt(int64_t(i))->SetLineEnd(m_model[i].kind);
            if (storage == EStorage::LineFile)
                m_doc.ReleaseLine(int64_t(i));
        }
        // The wrap mode and width have to be in place before ReCalcPos, which lays out the rows
        // that Check later compares with a width of 5.
        if (m_bWrapped) {
            m_doc.m_byWrapMode = 2;
            m_doc.m_nFixedWrapWidth = 5;
            m_doc.ReCalcPos(true, 0, -1, false);
        }
    }

    // The column can equal the line length, so the end of a line is a valid result. The model must
    // hold at least one line, or the remainder would divide by zero; StepSub never removes the
    // last remaining one.
    CPointU RandomPos()
    {
        const int64_t y = int64_t(m_rng() % m_model.size());
        return CPointU{int64_t(m_rng() % (m_model[size_t(y)].text.size() + 1)), y};
    }

    // The model of an insertion: the first piece ends in an LF, the last takes the tail
    // and the line's kind.
    CPointU ModelInsert(CPointU at, const std::u16string& text)
    {
        CModelLine& line = m_model[size_t(at.y)];
        const std::u16string tail = line.text.substr(size_t(at.x));
        const uint8_t kind = line.kind;
        line.text.resize(size_t(at.x));
        // Starts with one piece, so text without a break gives one and a lone LF gives two empty
        // ones.
        std::vector<std::u16string> pieces(1);
        for (char16_t c : text) {
            if (c == u'\n')
                pieces.emplace_back();
            else
                pieces.back() += c;
        }
        line.text += pieces[0];
        if (pieces.size() == 1) {
            // Taken before the tail goes back on, so it points just after the inserted text: "xy"
            // put at column 2 of "abcd" gives "abxycd" and column 4.
            const CPointU end{int64_t(line.text.size()), at.y};
            line.text += tail;
            return end;
        }
        line.kind = LineEndLf;
        for (size_t i = 1; i < pieces.size(); ++i)
            m_model.insert(m_model.begin() + at.y + int64_t(i), {pieces[i], LineEndLf});
        // Looked up again because the insertions above may have moved the vector's storage and
        // left the earlier reference dangling. Example: "x\ny" at column 1 of a CRLF line "abc"
        // gives "ax" with LF and "ybc" with CRLF, and the end is column 1 of the second line.
        CModelLine& last = m_model[size_t(at.y) + pieces.size() - 1];
        const CPointU end{int64_t(last.text.size()), at.y + int64_t(pieces.size()) - 1};
        last.text += tail;
        last.kind = kind;
        return end;
    }

    // Needs from at or before to; the character at to stays. Deleting from (1,0) to (2,1) in
    // "abc", "def" leaves "af" with the kind of the second line, since that line's break survives.
    // Within one line the erase range is empty, and the new text is complete before it is
    // assigned, so first and last may be the same line.
    void ModelDelete(CPointU from, CPointU to)
    {
        CModelLine& first = m_model[size_t(from.y)];
        const CModelLine& last = m_model[size_t(to.y)];
        first.text = first.text.substr(0, size_t(from.x)) + last.text.substr(size_t(to.x));
        first.kind = last.kind;
        m_model.erase(m_model.begin() + from.y + 1, m_model.begin() + to.y + 1);
    }

    // An operation can leave everything as it was, such as an empty insertion or a trim that finds
    // no blanks. Only a real difference in the model sets m_bEdited, and it then stays set for the
    // rest of the run.
    void Step()
    {
        const CModel before = m_model;
        StepSub();
        auto same = [](const CModel& a, const CModel& b) {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].text != b[i].text || (i + 1 < a.size() && a[i].kind != b[i].kind))
                    return false;
            return true;
        };
        if (!same(before, m_model))
            m_bEdited = true;
    }

    void StepSub()
    {
        // Out of 20 values, 0 to 5 insert, 6 to 11 delete, 12 and 13 split, 14 to 16 join, 17
        // deletes a line, 18 adds an empty one and 19 trims. With a single line left, deletions
        // turn into insertions, joins into splits, and 17 falls through to the empty line.
        uint32_t op = m_rng() % 20;
        if (m_model.size() < 2 && op >= 14 && op < 17)
            op = 12;  // nothing to join: split instead
        std::ostringstream log;
        if (op < 6 || (op < 12 && m_model.size() < 2)) {
            const CPointU at = RandomPos();
            const std::u16string text = RandomText(m_rng, int(m_rng() % 3));
            log << "insert (" << at.x << "," << at.y << ") \"" << Narrow(text) << "\"";
            // Logged before the edit runs, so that a failing operation is the last entry printed.
            m_log.push_back(log.str());
            CPointU pos = at;
            ASSERT_EQ(m_doc.InsertStringLogical(pos, text.c_str(), false, false, false, 0, 0, {}), 0);
            // An empty insertion must still succeed, but the model has nothing to do and the
            // returned position is not compared.
            if (!text.empty()) {
                const CPointU end = ModelInsert(at, text);
                ASSERT_EQ(pos.y, end.y);
                ASSERT_EQ(pos.x, end.x);
            }
        } else if (op < 12) {
            CPointU a = RandomPos(), b = RandomPos();
            // Both the document call and ModelDelete take the earlier position first. Equal
            // positions are kept as an empty deletion.
            if (b.y < a.y || (b.y == a.y && b.x < a.x))
                std::swap(a, b);
            log << "delete (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
            m_log.push_back(log.str());
            CPointU start = a;
            ASSERT_EQ(m_doc.DeleteStringLogical(start, b, false, 0, false), 0);
            ASSERT_EQ(start.x, a.x);
            ASSERT_EQ(start.y, a.y);
            ModelDelete(a, b);
        } else if (op < 14) {
            const CPointU at = RandomPos();
            log << "split (" << at.x << "," << at.y << ")";
            m_log.push_back(log.str());
            CPointU pos = at;
            ASSERT_EQ(m_doc.InsertStringLogical(pos, u"\n", false, false, false, 0, 0, {}), 0);
            ModelInsert(at, u"\n");
        } else if (op < 17) {
            const int64_t y = int64_t(m_rng() % (m_model.size() - 1));
            // The range runs from the end of line y to the start of the next, so it covers just
            // the break. The joined line keeps the kind of the lower one.
            const CPointU a{int64_t(m_model[size_t(y)].text.size()), y}, b{0, y + 1};
            log << "join " << y;
            m_log.push_back(log.str());
            CPointU start = a;
            ASSERT_EQ(m_doc.DeleteStringLogical(start, b, false, 0, false), 0);
            ModelDelete(a, b);
        } else if (op == 17 && m_model.size() > 1) {
            const int64_t y = int64_t(m_rng() % m_model.size());
            log << "delete line " << y;
            m_log.push_back(log.str());
            m_doc.DeleteLine(y);
            m_model.erase(m_model.begin() + y);
        } else if (op <= 18) {
            const int64_t a = int64_t(m_rng() % (m_model.size() + 1));
            log << "empty line " << a;
            m_log.push_back(log.str());
            const uint8_t newKind = a > 0 ? m_doc.GetReturnType(a - 1) : uint8_t(m_doc.m_byDefReturnType & 3);
            const uint8_t aboveKind = a >= 2 && a == int64_t(m_model.size()) ? m_doc.GetReturnType(a - 2)
                                      : a >= 1 && m_model.size() <= 1 ? uint8_t(m_doc.m_byDefReturnType & 3)
                                                                      : 0xFF;
            m_doc.InsertEmptyLine(a, 0xFF);
            m_doc.SetViewLines(0, m_doc.GetLineCount(), -1, false);  // left to the caller
            m_model.insert(m_model.begin() + a, {u"", newKind});
            if (aboveKind != 0xFF)
                m_model[size_t(a - 1)].kind = aboveKind;
        } else {
            log << "trim";
            m_log.push_back(log.str());
            m_doc.TrimRightLines(-1, 0);
            m_doc.SetViewLines(0, m_doc.GetLineCount(), -1, false);  // left to the caller
            for (CModelLine& l : m_model)
                while (!l.text.empty() && (l.text.back() == u' ' || l.text.back() == u'\t'))
                    l.text.pop_back();
        }
    }

    std::u16string TextOf(int64_t line)
    {
        const CStrLine* rec = m_doc.RecordAt(line);
        // A line stored with no bytes (in the line file or the source file) reads as empty.
        if (!rec->InMemory() && rec->m_cbStored == 0)
            return u"";
        return m_doc.TextOf(line);
    }

    // Walks the model once, adding up UTF-16 units and UTF-8 bytes with the breaks included. For
    // an accented letter with CRLF followed by "b", the lines start at bytes 0 and 4, and the
    // totals are 4 units and 5 bytes.
    void Check()
    {
        ASSERT_EQ(m_doc.GetLineCount(), int64_t(m_model.size()));
        int64_t units = 0, bytes = 0;
        std::vector<int64_t> lineBytes;
        for (size_t i = 0; i < m_model.size(); ++i) {
            ASSERT_EQ(TextOf(int64_t(i)), m_model[i].text) << "line " << i;
            lineBytes.push_back(bytes);
            units += int64_t(m_model[i].text.size());
            bytes += Utf8Units(m_model[i].text);
            if (i + 1 < m_model.size()) {
                ASSERT_EQ(m_doc.RecordAt(int64_t(i))->GetLineEnd(), m_model[i].kind) << "line " << i;
                units += LineEndUnits[m_model[i].kind];
                bytes += LineEndUnits[m_model[i].kind];
            }
        }
        if (m_bWrapped) {
            // Every line starts where the rows of the lines before it end.
            uint64_t view = 0;
            for (int64_t i = 0; i < m_doc.GetLineCount(); ++i) {
                ASSERT_EQ(m_doc.RecordAt(i)->GetViewLine(), view) << "line " << i;
                const int64_t len = int64_t(m_model[size_t(i)].text.size());
                const int32_t rows = m_doc.RecordAt(i)->GetLines(&m_doc);
                // One column per character, rounded up to full rows of 5: 11 characters take 3
                // rows, and an empty line still takes one.
                ASSERT_EQ(rows, len == 0 ? 1 : (len + 4) / 5) << "line " << i;
                view += uint64_t(rows);
            }
            ASSERT_EQ(m_doc.m_nViewLines.load(), int64_t(view));
        }
        if (m_bEdited) {
            ASSERT_EQ(m_doc.m_bFileOrderIntact.load(), 0);
        }
        const int64_t last = int64_t(m_model.size()) - 1;
        const CPointU end{int64_t(m_model.back().text.size()), last};
        ASSERT_EQ(m_doc.GetSelStringLength({0, 0}, end, false, 0, 0, false, false, true, false, 0, false), units);
        ASSERT_EQ(m_doc.GetDiskPosCore(end, 65001, nullptr), bytes);
        // These draws come from the same generator as the edits, so changing their number changes
        // every later operation of a seed.
        for (int k = 0; k < 4; ++k) {
            const CPointU p = RandomPos();
            const int64_t want = lineBytes[size_t(p.y)] + Utf8Units(m_model[size_t(p.y)].text.substr(0, size_t(p.x)));
            ASSERT_EQ(m_doc.GetDiskPosCore(p, 65001, nullptr), want) << "(" << p.x << "," << p.y << ")";
        }
    }

    std::string Log() const
    {
        std::string out;
        for (const std::string& s : m_log)
            out += s + "\n";
        return out;
    }

    CConfigCore m_config;  // before the document, which points to it
    CTestDoc m_doc;
    CModel m_model;
    std::mt19937 m_rng;
    std::unique_ptr<CTempTestFile> m_file;
    std::vector<std::string> m_log;
    bool m_bLoaded = false;
    bool m_bEdited = false;
    bool m_bWrapped = false;
};

TEST(EditModelTest, SeededEditsAgreeWithAVectorOfLines)
{
    const std::pair<EStorage, const char*> storages[] = {
        {EStorage::Memory, "memory"},
        {EStorage::LineFile, "line file"},
        {EStorage::InPlace, "in place"},
        {EStorage::Wrapped, "wrapped in memory"}};
    for (const auto& [storage, name] : storages) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            CEditRun run(storage, seed);
            ASSERT_TRUE(run.m_bLoaded);
            for (int step = 0; step < 250 && !::testing::Test::HasFatalFailure(); ++step) {
                run.Step();
                // After a failed step the model may lack the edit the document already has, so
                // comparing them would only add misleading failures.
                if (!::testing::Test::HasFatalFailure())
                    run.Check();
            }
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "operations:\n" << run.Log();
                // The first failing run ends the whole test, which leaves a single operation log
                // in the output.
                return;
            }
        }
    }
}

}  // namespace
