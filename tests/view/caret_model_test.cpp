// Caret keys against a plain model: seeded key runs with and without Shift, in the
// normal, keyboard and keep selection modes, over lines with tabs, CJK, surrogate pairs
// and combining marks, unwrapped and wrapped at 37 columns; then the same moves and
// extensions at 1 to 64 carets. The model takes single-caret steps from the document's
// own position moves and applies the selection rules on its own: where a selection
// collapses, which end stays anchored, the remembered column, and how carets merge.

#include "core/document/edit/sel_array_insert.h"
#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

// The model passes this size to its moves and SetUp gives the same one to the pane, so both work
// from one window of 80 columns and 24 rows.
constexpr tagSIZEU Window{80, 24};

// The same seed gives the same text, so a failure can be repeated. A line gets 0 to 29 pieces, so
// empty lines occur too.
std::vector<std::u16string> MixedText(uint32_t seed, int lines)
{
    // Surrogate pairs and bases with their marks are whole pieces, so random joining can't split
    // one.
    static const std::u16string pieces[] = {u"a",  u"bc", u" ",      u"\t",        u"\u4E2D\u6587", u"\xD83D\xDE00",
                                            u"e\u0301", u"xyz", u"\u3042", u"q\u0308\u0323", u"word "};
    std::mt19937 rng(seed);
    std::vector<std::u16string> out;
    for (int i = 0; i < lines; ++i) {
        std::u16string line;
        const int n = int(rng() % 30);
        for (int k = 0; k < n; ++k)
            line += pieces[rng() % std::size(pieces)];
        out.push_back(line);
    }
    return out;
}

// Up and Down keys collapse a selection to its top or bottom when it spans several lines; within
// one line the caret stays where it is.
bool Up(unsigned c) { return c == 4160 || c == 4162 || c == 4168; }
bool Down(unsigned c) { return c == 4161 || c == 4163 || c == 4169; }
// ToStart and ToEnd keys pick the top or bottom of a selection even when it lies within one line.
bool ToStart(unsigned c) { return c == 4157 || c == 4159 || c == 4164 || c == 4165 || c == 4296 || c == 4333; }
bool ToEnd(unsigned c) { return c == 4156 || c == 4158 || c == 4166 || c == 4167; }
bool Logical(unsigned c) { return CViewCore::IsLogicalMoveKey(c); }

std::string P(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

/// The single caret and its selection, stepped by the rules.
struct CCaretModel {
    // Not owned; it must be set before Set, Move or Key runs.
    CDocCore* doc = nullptr;
    CPointU caret, view;
    bool rowEnd = false;
    bool sel = false;
    // Meaningful while sel is true; after a collapse they keep old values.
    CPointU anchor, end;
    // The column that vertical moves aim for; -1 means none is remembered, and the current view
    // column is used.
    int32_t remX = -1;
    // 0 is normal, 1 lets plain keys extend the selection, 2 lets them move the caret while an
    // existing selection stays.
    int mode = 0;
    CPointU scroll;

    // The view position is worked out from the adjusted caret, so the adjustment comes first.
    // Without remember, remX survives: a caret from column 20 that passes a line of 5 columns can
    // return to 20.
    void Set(CPointU p, bool atRowEnd, bool remember)
    {
        caret = doc->AdjustLogicalPos(p, false);
        rowEnd = atRowEnd;
        view = doc->LogicalToView(caret, rowEnd, false);
        if (remember)
            remX = int32_t(view.x);
    }
    /// One caret move; false when it stayed.
    bool Move(unsigned c)
    {
        const CPointU old = caret;
        CPointU pos = caret;
        if (c >= 4292 && c <= 4295) {
            // These four keys aim at a window edge. With scroll {3, 10}, 4293 aims at row 10 + 23
            // = 33 and 4294 at column 3 + 78 = 81; the other coordinate stays.
            CPointU v = view;
            if (c == 4292 || c == 4293)
                v.y = scroll.y + (c == 4293 ? Window.cy - 1 : 0);
            else
                v.x = scroll.x + (c == 4294 ? Window.cx - 2 : 0);
            // The window may reach past the text: with 20 view rows, row 33 becomes 19. The inner
            // max keeps the upper bound from falling below zero, which clamp requires.
            v.y = std::clamp<int64_t>(v.y, 0, std::max<int64_t>(doc->GetViewLineCount() - 1, 0));
            bool atEnd = false;
            pos = doc->ViewToLogical(v, 0, -1, &atEnd, nullptr);
            Set(pos, atEnd, true);
        } else if (Logical(c)) {
            doc->MoveLogicalCaret(pos, int(c), int32_t(view.x));
            Set(pos, c == 4166 || c == 4182, true);
        } else {
            // The row comes from the caret, but the column from remX when there is one, so short
            // lines on the way don't lose it.
            CPointU v = doc->LogicalToView(caret, rowEnd, false);
            if (remX != -1)
                v.x = remX;
            bool atEnd = false;
            doc->MoveToPossibleView(pos, v, Window.cx, Window.cy, int(c), &atEnd);
            // Of the keys in this branch, these four take the column they land on as the new
            // remembered one; the others leave it alone.
            Set(pos, atEnd, c == 4168 || c == 4169 || c == 4184 || c == 4185);
        }
        // Compares logical positions, so a change of rowEnd or view alone counts as no move.
        return !PosEqual(caret, old);
    }
    void Key(unsigned c)
    {
        const bool extending = IsCommandInSelGroup(c);
        if (sel) {
            // The caret leaves the selection behind: anchor and end are not touched.
            if (mode == 2 && !extending) {
                Move(c);
                return;
            }
            // A key that can't move the caret leaves the selection as it was. Coming back to the
            // anchor drops the selection but not the mode, so in mode 1 the next key starts from a
            // new anchor.
            if (extending || mode == 1) {
                if (!Move(c))
                    return;
                end = caret;
                if (PosEqual(anchor, end))
                    sel = false;
                return;
            }
            // Reached in mode 0 with a key that doesn't extend. The selection may run backwards,
            // so its ends are put in order before one is chosen.
            CPointU top = anchor, bottom = end;
            if (PosLess(bottom, top))
                std::swap(top, bottom);
            // With (2,3) to (7,3) selected and the caret at (7,3), 4160 collapses at the caret and
            // then moves from there, while 4157 goes to (2,3).
            CPointU to = caret;
            const bool lines = top.y != bottom.y;
            if (ToStart(c) || (Up(c) && lines))
                to = top;
            else if (ToEnd(c) || (Down(c) && lines))
                to = bottom;
            // Remembers the column of the collapse point, so a vertical move that follows aims for
            // that column and not for an older one.
            Set(to, false, true);
            sel = false;
            mode = 0;
            // For 4156 and 4157 the collapse is the whole effect; other keys go on to move from
            // the chosen end.
            if (c != 4156 && c != 4157)
                Move(c);
            return;
        }
        // In modes 1 and 2 a plain key starts a selection too. The anchor must be taken before the
        // move, and a key that doesn't move leaves no empty selection.
        const bool start = mode != 0 || extending;
        if (start)
            anchor = end = caret;
        Move(c);
        if (start) {
            end = caret;
            if (!PosEqual(anchor, end))
                sel = true;
        }
    }
};

/// The plain cluster step right of a position (no wrap): past a surrogate pair and the
/// combining marks after a base, or over the line end.
CPointU PlainRight(CDocCore& doc, CPointU p)
{
    const std::u16string line = LineOf(doc, p.y);
    const int64_t len = int64_t(line.size());
    // The line end leads to column 0 of the next line; on the last line the position stays.
    if (p.x >= len)
        return p.y + 1 < doc.GetLineCount() ? CPointU{0, p.y + 1} : p;
    // From 0, "e" with one mark gives 2, "q" with two marks gives 3, and a surrogate pair gives 2.
    int64_t x = p.x + 1;
    if (IsHighSurrogateUnit(line[size_t(p.x)]) && x < len && IsLowSurrogateUnit(line[size_t(x)]))
        ++x;
    while (x < len && IsCombiningMark(line[size_t(x)]))
        ++x;
    return {x, p.y};
}

// MultiKeys below leaves out 4184, 4185 and 4292 to 4295, for which CMultiModel has no rules of
// its own.
const unsigned SingleKeys[] = {4156, 4157, 4158, 4159, 4160, 4161, 4162, 4163, 4164, 4165, 4166, 4167, 4168,
                               4169, 4172, 4173, 4174, 4175, 4176, 4177, 4178, 4179, 4180, 4181, 4182, 4183,
                               4184, 4185, 4296, 4297, 4333, 4334, 4292, 4293, 4294, 4295};

// A wrap of 0 leaves wrapping off; a positive value is the fixed width in columns.
struct WrapCase {
    const char* name;
    int wrap;
    HookKind kind = HookKind::Test;
};

class CaretModel : public ::testing::TestWithParam<WrapCase>, public CKindEditPane {
protected:
    CaretModel() : CKindEditPane(GetParam().kind) {}
    void SetUp() override
    {
        if (GetParam().wrap > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = GetParam().wrap;
        }
        // The seed depends on the wrap width and not on the hook kind, so both kinds run over the
        // same text.
        Load(MixedText(20261218u + unsigned(GetParam().wrap), 60));
        pane.data.m_sizeWindow = Window;
        pane.data.m_ptScroll = {0, 0};
    }
};

TEST_P(CaretModel, SingleCaretFollowsTheModel)
{
    std::mt19937 rng(54u + unsigned(GetParam().wrap));
    CViewData& d = pane.data;
    CCaretModel m;
    m.doc = &doc;
    // Model and pane start from the same place, with no column remembered in the model.
    m.Set({0, 0}, false, false);
    Caret({0, 0});
    std::vector<std::string> log;
    const int keys = 50000 / 2;
    for (int i = 0; i < keys; ++i) {
        // A run lasts 500 keys. Selection and mode start afresh on both sides, while the caret and
        // the remembered column carry over from the last run.
        if (i % 500 == 0) {
            // A new run in a mode: 0 normal, 1 keyboard, 2 keep.
            hooks.EditDeselect();
            m.sel = false;
            m.mode = int(rng() % 3);
            d.m_nSelMode = uint8_t(m.mode);
            log.clear();
        }
        // 97 doesn't divide 500, so scrolls fall at different points of the runs. The model needs
        // the same scroll, or keys 4292 to 4295 would aim at other rows and columns.
        if (i % 97 == 0) {
            d.m_ptScroll = {int64_t(rng() % 8), int64_t(rng() % uint32_t(std::max<int64_t>(doc.GetViewLineCount(), 1)))};
            m.scroll = d.m_ptScroll;
        }
        const unsigned c = SingleKeys[rng() % std::size(SingleKeys)];
        // Taken before the key, because m.Key overwrites both and the PlainRight check needs them.
        const CPointU before = m.caret;
        const bool selBefore = m.sel;
        m.Key(c);
        Key(c);
        log.push_back(std::to_string(c) + " -> " + P(m.caret));
        // Called when an assertion fails; it lists the last 12 keys at most. The size is tested
        // first because the unsigned subtraction would wrap on a shorter log.
        auto fail = [&] {
            std::ostringstream s;
            s << "key " << i << " mode " << m.mode << " after:";
            for (size_t k = log.size() > 12 ? log.size() - 12 : 0; k < log.size(); ++k)
                s << " " << log[k];
            return s.str();
        };
        ASSERT_EQ(P(d.m_ptLogicalCaret), P(m.caret)) << fail();
        ASSERT_EQ(P(d.m_ptViewCaret), P(m.view)) << fail();
        ASSERT_EQ(d.m_nRememberedX, m.remX) << fail();
        ASSERT_EQ(bool(d.m_bSel), m.sel) << fail();
        // Without a selection the model's ends are leftovers, so they are not compared.
        if (m.sel) {
            ASSERT_EQ(P(d.m_ptSelStart), P(m.anchor)) << fail();
            ASSERT_EQ(P(d.m_ptSelEnd), P(m.end)) << fail();
        }
        // The model steps with the document's own moves, so an error there could pass unseen;
        // PlainRight checks this key without them. A selection is ruled out because the key would
        // just collapse it.
        if (GetParam().wrap == 0 && c == 4156 && !selBefore && !PosEqual(before, m.caret) && m.mode == 0) {
            ASSERT_EQ(P(m.caret), P(PlainRight(doc, before))) << fail() << " line " << Printable(LineOf(doc, before.y));
        }
    }
}

// ---- many carets ----------------------------------------------------------------------

const unsigned MultiKeys[] = {4156, 4157, 4158, 4159, 4160, 4161, 4162, 4163, 4164, 4165, 4166, 4167, 4168,
                              4169, 4296, 4333, 4172, 4173, 4174, 4175, 4176, 4177, 4178, 4179, 4180, 4181,
                              4182, 4183, 4297, 4334};

struct CMultiModel {
    CDocCore* doc = nullptr;
    std::vector<CSel> sels;  // any order

    // The end opposite the caret: for (2,0) to (5,0) with the caret at (2,0) it is (5,0). For an
    // empty selection both ends are the same.
    static CPointU Anchor(const CSel& s)
    {
        return PosEqual(SelCaret(s), SelStart(s)) && !s.IsEmpty() ? SelEnd(s) : SelStart(s);
    }
    /// Merges pairs that overlap, share their start, or meet while one is empty, until none.
    static void Merge(std::vector<CSel>& v)
    {
        // Starts over after each merge, since the joined selection may now touch one already
        // passed and the erase shifts the indices.
        for (bool again = true; again;) {
            again = false;
            for (size_t i = 0; i < v.size() && !again; ++i)
                for (size_t j = 0; j < v.size() && !again; ++j) {
                    if (i == j)
                        continue;
                    const CSel& a = v[i];  // the earlier one
                    const CSel& b = v[j];
                    // Takes a pair in one order only, the earlier start first and the lower index
                    // on a tie.
                    if (PosLess(SelStart(b), SelStart(a)) || (PosEqual(SelStart(a), SelStart(b)) && i > j))
                        continue;
                    const bool overlap = PosLess(SelStart(b), SelEnd(a));
                    const bool same = PosEqual(SelStart(a), SelStart(b));
                    // A caret at column 5 joins a selection of columns 2 to 5, but selections 2 to
                    // 5 and 5 to 8 stay apart.
                    const bool meet = PosEqual(SelStart(b), SelEnd(a)) && (a.IsEmpty() || b.IsEmpty());
                    if (!overlap && !same && !meet)
                        continue;
                    const CPointU start = SelStart(a);
                    const CPointU end = PosLess(SelEnd(a), SelEnd(b)) ? SelEnd(b) : SelEnd(a);
                    // A caret at the start wins: 2 to 5 with caret 2 and 4 to 8 with caret 8
                    // become 2 to 8 with caret 2. Neither remembered column is carried over.
                    const bool caretStart = (!a.IsEmpty() && PosEqual(SelCaret(a), SelStart(a))) ||
                                            (!b.IsEmpty() && PosEqual(SelCaret(b), SelStart(b)));
                    const CSel merged = MakeSel(start, end, caretStart ? start : end);
                    // a and b refer into v, so everything needed from them is read before this
                    // write and the erase.
                    v[i] = merged;
                    v.erase(v.begin() + long(j));
                    again = true;
                }
        }
    }
    // Sorting the printed forms makes the comparison independent of storage order; the remembered
    // column is part of what is compared.
    std::vector<std::string> Sorted() const
    {
        std::vector<std::string> out;
        for (const CSel& s : sels)
            out.push_back(P(SelStart(s)) + P(SelEnd(s)) + "c" + P(SelCaret(s)) + "x" + std::to_string(s.m_nExtra));
        std::sort(out.begin(), out.end());
        return out;
    }
    void Key(unsigned c)
    {
        CDocCore& dc = *doc;
        const int64_t lines = dc.GetLineCount();
        if (IsCommandInSelGroup(c)) {
            for (CSel& s : sels) {
                // Must be read before s is replaced, since it depends on which end holds the
                // caret.
                const CPointU anchor = Anchor(s);
                CPointU p = SelCaret(s);
                int32_t extra = -1;
                // These vertical extensions keep a column of their own for each selection; the
                // other extensions reset it to -1.
                if (c >= 4176 && c <= 4179) {
                    CPointU v = dc.LogicalToView(p, false, false);
                    if (s.m_nExtra != -1)
                        v.x = s.m_nExtra;
                    extra = int32_t(v.x);
                    dc.MoveToPossibleView(p, v, Window.cx, Window.cy, int(c), nullptr);
                } else {
                    dc.MoveLogicalCaret(p, int(c), -1);
                }
                // MakeSel gets the earlier position first, so an extension that crosses its anchor
                // swaps the ends and the caret stays on the moving one.
                s = PosLess(p, anchor) ? MakeSel(p, anchor, p) : MakeSel(anchor, p, p);
                s.m_nExtra = extra;
            }
            Merge(sels);
            return;
        }
        // One non-empty selection is enough to send the whole set through the collapse; carets
        // that are already empty stay where they are in it.
        const bool allEmpty = std::all_of(sels.begin(), sels.end(), [](const CSel& s) { return s.IsEmpty(); });
        if (!allEmpty) {
            for (CSel& s : sels) {
                const bool oneLine = s.m_nStartLine == s.m_nEndLine;
                CPointU to = SelCaret(s);
                if (ToStart(c) || (Up(c) && !oneLine))
                    to = SelStart(s);
                else if (ToEnd(c) || (Down(c) && !oneLine))
                    to = SelEnd(s);
                // The remembered column survives if the caret was already at the chosen end;
                // otherwise it is taken from the new place.
                const int32_t extra = PosEqual(to, SelCaret(s)) ? s.m_nExtra : int32_t(dc.LogicalToView(to, false, false).x);
                s = MakeSel(to, to, to);
                s.m_nExtra = extra;
            }
            Merge(sels);
            // Plain carets among the selections don't step either.
            if (c == 4156 || c == 4157)
                return;
        }
        int64_t topCaret = lines, bottomCaret = 0;
        for (const CSel& s : sels) {
            topCaret = std::min(topCaret, s.m_nCaretLine);
            bottomCaret = std::max(bottomCaret, s.m_nCaretLine);
        }
        if ((c == 4160 || c == 4162) && topCaret == 0)
            return;
        if ((c == 4161 || c == 4163) && bottomCaret >= lines - 1)
            return;
        int64_t delta = 0;
        if (c == 4168)
            delta = -topCaret;  // no narrowed range, no frozen lines: to line 0
        if (c == 4169) {
            int64_t target = dc.GetLogicalBottomPos(false).y;
            // When the lowest caret is already on the target line, the group goes on until that
            // caret reaches the last line.
            if (bottomCaret == target)
                target = lines - 1;
            delta = target - bottomCaret;
        }
        for (CSel& s : sels) {
            CPointU p = SelCaret(s);
            int32_t extra = s.m_nExtra;
            if (c >= 4160 && c <= 4163) {
                CPointU v = dc.LogicalToView(p, false, false);
                if (extra != -1)
                    v.x = extra;
                const int32_t used = int32_t(v.x);
                dc.MoveToPossibleView(p, v, Window.cx, Window.cy, int(c), nullptr);
                // 4160 and 4161 keep the column aimed for, even if the line was too short for it;
                // the other keys store the column they landed on.
                if (c == 4160 || c == 4161)
                    extra = used;
            } else if (c == 4168) {
                p = {0, std::clamp<int64_t>(p.y + delta, 0, lines - 1)};
            } else if (c == 4169) {
                const int64_t y = std::clamp<int64_t>(p.y + delta, 0, lines - 1);
                p = {dc.GetLineLength(y, false), y};
            } else {
                dc.MoveLogicalCaret(p, int(c), -1);
            }
            if (c != 4160 && c != 4161)
                extra = int32_t(dc.LogicalToView(p, false, false).x);
            s = MakeSel(p, p, p);
            s.m_nExtra = extra;
        }
        Merge(sels);
    }
};

TEST_P(CaretModel, ManyCaretsFollowTheModel)
{
    std::mt19937 rng(540u + unsigned(GetParam().wrap));
    CViewData& d = pane.data;
    const int64_t lines = doc.GetLineCount();
    // Rounds share this budget of 25000 keys; a round that starts with fewer than two selections
    // uses none of it.
    int keysLeft = 50000 / 2;
    int round = 0;
    while (keysLeft > 0) {
        ++round;
        // 1 to 64 carets on random positions.
        hooks.EditDeselect();
        CMultiModel m;
        m.doc = &doc;
        const int n = 1 + int(rng() % 64);
        for (int k = 0; k < n; ++k) {
            const int64_t y = int64_t(rng() % uint32_t(lines));
            // The + 1 lets a caret stand at the line end and avoids a modulo by zero on an empty
            // line.
            CPointU p = doc.AdjustLogicalPos({int64_t(rng() % uint32_t(doc.GetLineLength(y, false) + 1)), y}, false);
            m.sels.push_back(MakeSel(p, p, p));
        }
        // Random positions may coincide, so duplicates are merged before the pane gets the set.
        CMultiModel::Merge(m.sels);
        std::vector<CSel>& sels = Array();
        sels = m.sels;
        pane.core.NormalizeSelArray();
        // Puts the lowest selection first, so front() below gives the view its caret there.
        std::sort(sels.begin(), sels.end(), [](const CSel& a, const CSel& b) { return PosLess(SelStart(b), SelStart(a)); });
        Caret(SelCaret(sels.front()));
        std::vector<std::string> log;
        for (int i = 0; i < 200 && keysLeft > 0; ++i, --keysLeft) {
            if (!d.m_pSelArray || d.m_pSelArray->size() < 2)
                break;  // one selection left: the single caret's rules hold
            const unsigned c = MultiKeys[rng() % std::size(MultiKeys)];
            // An extension first moves the view's own caret; when that one cannot move,
            // the key does nothing.
            bool primaryMoves = true;
            if (IsCommandInSelGroup(c)) {
                // A throwaway copy of the view's caret tries the move. It must be filled before
                // the pane gets the key, which may change these fields.
                CCaretModel one;
                one.doc = &doc;
                one.caret = d.m_ptLogicalCaret;
                one.rowEnd = d.m_bCaretRowEnd != 0;
                one.view = d.m_ptViewCaret;
                one.remX = d.m_nRememberedX;
                primaryMoves = one.Move(c);
            }
            if (primaryMoves)
                m.Key(c);
            // The pane gets the key even when the model skips it, so a key that should do nothing
            // is checked too.
            Key(c);
            log.push_back(std::to_string(c));
            auto fail = [&] {
                std::ostringstream s;
                s << "round " << round << " carets " << n << " keys:";
                for (const auto& k : log)
                    s << " " << k;
                return s.str();
            };
            if (m.sels.size() == 1 && !d.m_pSelArray) {
                // The array became the plain selection.
                const CSel& s = m.sels.front();
                ASSERT_EQ(P(d.m_ptLogicalCaret), P(SelCaret(s))) << fail();
                break;
            }
            ASSERT_TRUE(d.m_pSelArray) << fail();
            CMultiModel got;
            got.sels = *d.m_pSelArray;
            ASSERT_EQ(got.Sorted(), m.Sorted()) << fail() << " stored " << Describe(*d.m_pSelArray);
            // Sorted hides the storage order, so it is checked here on its own; equal starts are
            // let through.
            for (size_t k = 1; k < d.m_pSelArray->size(); ++k)
                ASSERT_TRUE(PosLess(SelStart((*d.m_pSelArray)[k]), SelStart((*d.m_pSelArray)[k - 1])) ||
                            PosEqual(SelStart((*d.m_pSelArray)[k]), SelStart((*d.m_pSelArray)[k - 1])))
                    << "stored bottom-first " << fail();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Wrap, CaretModel, ::testing::Values(WrapCase{"Off", 0}, WrapCase{"At37", 37}),
                         [](const auto& info) { return std::string(info.param.name); });
// The same with the pane object as the view core's hooks.
INSTANTIATE_TEST_SUITE_P(WrapPane, CaretModel,
                         ::testing::Values(WrapCase{"Off", 0, HookKind::Pane}, WrapCase{"At37", 37, HookKind::Pane}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
