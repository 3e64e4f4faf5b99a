// The outline builder's line loop, one instance per outline type and option set (32 in
// all), so that the per-line path tests no option.

#include "core/document/structure/outline_builder.h"

#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <cstring>

namespace ov {
namespace {

// These values are template arguments only and differ from the configured type byte: PickLoop maps
// type 0 to KindBraces and type 1 to KindSpaces, so neither can stand in for the other.
enum EOutlineKind { KindSpaces, KindTabs, KindBraces, KindBrackets, KindCustom, KindBeginEnd };

constexpr int64_t TimeCheckLines = 16383;
// The indentation kinds give this level to the second and later comment lines of a run when guides
// are on.
constexpr int CommentLevel = 32;

// Null when the record or its text is absent; AddItem then makes an empty title.
const char16_t* LineTextAt(const CDocCore& doc, int64_t line)
{
    const CStrLine* rec = doc.RecordAt(line);
    return rec && rec->m_pText ? rec->m_pText->Text() : nullptr;
}

int32_t LineLengthAt(const CDocCore& doc, int64_t line)
{
    const CStrLine* rec = doc.RecordAt(line);
    return rec && rec->m_pText ? rec->m_pText->m_nLen : 0;
}

/// Copies at most the title's units of src (up to its NUL or n) into dst with a NUL.
void CopyTitle(char16_t* dst, const char16_t* src, int64_t n)
{
    // The bound is tested before src is read, so n of 0 or less touches no source unit. dst needs
    // room for 260 units in the longest case.
    int64_t i = 0;
    for (; i < n && i < COutlineItem::TitleUnits && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

/// Makes room for n units plus a NUL, keeping the content.
void GrowKeeping(CLineBuf& buf, int n)
{
    // The comparison is strict because m_n must also hold the NUL: a buffer of exactly n units is
    // replaced.
    if (buf.m_p && buf.m_n > n)
        return;
    const int capacity = n + 256;
    auto* p = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(capacity) * sizeof(char16_t), 64));
    if (buf.m_p) {
        // The whole old capacity is copied. It is at most n here, so it fits the new n + 256
        // units.
        std::memcpy(p, buf.m_p, size_t(buf.m_n) * sizeof(char16_t));
        ov::AlignedFree(buf.m_p);
    } else {
        p[0] = 0;
    }
    buf.m_p = p;
    buf.m_n = capacity;
}

/// The title into the scratch buffer; never more than the item's title, so a line of any
/// length fits.
void SetScratchTitle(CLineBuf& buf, const char16_t* src, int64_t n)
{
    // Asks for 260 units, so a first allocation gets 516. The buffer is then reused for later
    // titles and is released with the loop object.
    GrowKeeping(buf, COutlineItem::TitleUnits + 1);
    CopyTitle(buf.m_p, src, n);
}

// Lives for one Run call. What must survive a time slice (cursor, previous level, start of a blank
// run, comment flag) is kept in the builder, so a new loop object can resume where the last one
// stopped.
template <int TKind, bool TGuides, bool TComments, bool THide>
class COutlineLoop {
public:
    COutlineLoop(COutlineBuilder& b, CDocCore& doc, IOutlineHooks& hooks, const COutlineProp& prop, bool items)
        : m_b(b), m_doc(doc), m_hooks(hooks), m_prop(prop), m_bItems(items),
          m_nTab(std::clamp(doc.GetConfigTabSpace(), 1, 255))
    {
        // BeginEndStep writes the first unit of the buffer on each line without a null test, so
        // the buffer has to exist before the first line. The custom kind allocates when a title is
        // first stored.
        if constexpr (TKind == KindBeginEnd)
            GrowKeeping(m_buf, 257);
    }
    ~COutlineLoop() { m_buf.Free(); }

    uint32_t Run(int64_t stopLine, bool noTimeLimit)
    {
        while (m_b.m_nCurLine < stopLine) {
            const int64_t line = m_b.m_nCurLine;
            const CStrLine* rec = m_doc.RecordAt(line);
            // The cursor still points at this line, so a later Run tries the same line again.
            if (!rec || !rec->m_pText)
                return OutlineFailed;
            const char16_t* text = rec->m_pText->Text();
            const int32_t len = rec->m_pText->m_nLen;
            bool comment = false;
            if constexpr (TComments)
                comment = m_hooks.IsCommentLine(line, text);
            // Indentation kinds handle comment lines inside their own step, because such a line
            // still has a width and can change the previous level. The other kinds take comment
            // lines out before any matching.
            if constexpr (TKind == KindSpaces || TKind == KindTabs) {
                IndentStep(line, text, len, comment);
            } else {
                if (TComments && comment) {
                    CommentStep(line);
                    ++m_b.m_nCurLine;
                    continue;
                }
                if constexpr (TComments)
                    m_b.m_bPrevComment = false;
                // A line the engine cannot search with a rule's expression stops the build
                // before it (its level and items untouched), in words, never as no heading.
                if constexpr (TKind == KindCustom || TKind == KindBeginEnd) {
                    for (const CRegex* regex : m_b.m_apRegex)
                        if (regex && !ov::RegexCanSearch(regex, len))
                            return OutlineLineTooLong;
                }
                if constexpr (TKind == KindBraces || TKind == KindBrackets)
                    BraceStep(line, text, len);
                else if constexpr (TKind == KindCustom)
                    CustomStep(line, text, len);
                else
                    BeginEndStep(line, text, len);
            }
            // The cursor moves past the finished line before the pause, otherwise the next call
            // would process it twice. OutlinePending can be returned even if this was the last
            // line wanted; the next Run then finds nothing left and returns 0.
            if (!noTimeLimit && m_b.m_nCurLine % TimeCheckLines == TimeCheckLines - 1 && m_hooks.IsTimeUp()) {
                ++m_b.m_nCurLine;
                return OutlinePending;
            }
            ++m_b.m_nCurLine;
        }
        return 0;
    }

private:
    /// A level past what a byte holds (an indentation of 256 columns, brackets nested 256
    /// deep) is written as the deepest, never wrapped round to a shallow one.
    void SetLevel(int64_t line, int level)
    {
        // The flag gathers over the whole build: one line for which SetOutlineLevel returns true
        // sets it, and Reset clears it.
        if (m_doc.SetOutlineLevel(line, uint8_t(std::clamp(level, 0, 255))))
            m_b.m_bLevelChanged = true;
    }

    void AddItem(int64_t line, int level, const char16_t* text, int64_t n)
    {
        // The reference points into the vector, so the item must be filled before another one is
        // appended.
        COutlineItem& item = m_b.m_aItems.emplace_back();
        item.m_nLine = line;
        item.m_nLevel = level;
        CopyTitle(item.m_szText, text ? text : u"", n);
        // Trimming follows the cut to 259 units, so leading blanks use up title space: a 300-unit
        // line with 10 leading spaces yields a title of 249 units.
        COutlineItem::TrimLine(item.m_szText);
    }

    // The line may lie before the one being processed, since a heading is often recognised only by
    // what follows it. Its text is therefore fetched again.
    void AddItemOfLine(int64_t line, int level)
    {
        AddItem(line, level, LineTextAt(m_doc, line), LineLengthAt(m_doc, line));
    }

    // The first comment line of a run gets the current level and the following ones a level more:
    // at level 2, three comment lines get 2, 3, 3. The previous level is left alone, so code after
    // the comment goes on as if it were not there.
    void CommentStep(int64_t line)
    {
        if constexpr (TGuides) {
            SetLevel(line, m_b.m_bPrevComment ? m_b.m_nPrevLevel + 1 : m_b.m_nPrevLevel);
            m_b.m_bPrevComment = true;
        }
        (void)line;
    }

    void IndentStep(int64_t line, const char16_t* text, int32_t len, bool comment)
    {
        // A line is empty by its length: one that begins with U+0000 has text.
        const bool empty = len == 0;
        // An empty line inherits the previous level, so it cannot count as deeper and start an
        // item. A line of blanks only is not empty: its width is measured like that of any text.
        int level = m_b.m_nPrevLevel;
        if (!empty) {
            int width = 0;
            // A tab moves to the next multiple of the tab width. With width 4, two spaces, a tab
            // and a space go 1, 2, 4, 5; the tabs kind then makes level 5 / 4 = 1 of it.
            for (const char16_t* p = text; *p == u' ' || *p == u'\t'; ++p)
                width = *p == u' ' ? width + 1 : (width / m_nTab + 1) * m_nTab;
            level = TKind == KindTabs ? width / m_nTab : width;
        }
        if constexpr (TComments) {
            // The first comment line of a run keeps its own indentation; only those after it are
            // moved to the fixed level.
            if (TGuides && comment) {
                if (m_b.m_bPrevComment)
                    level = CommentLevel;
                m_b.m_bPrevComment = true;
            } else if (!comment) {
                m_b.m_bPrevComment = false;
            }
        }
        // Remembers the first line of a blank run. It stays set across Run calls until a line with
        // text ends the run.
        if (empty && m_b.m_nBlankStart == -1)
            m_b.m_nBlankStart = line;
        if constexpr (TGuides) {
            if (line == 0) {
                SetLevel(line, level);
            } else if (!empty) {
                SetLevel(line, level);
                if (m_b.m_nBlankStart != -1)
                    for (int64_t y = m_b.m_nBlankStart; y < line; ++y)
                        SetLevel(y, level);
            }
        }
        if (m_bItems && level >= 1 && level > m_b.m_nPrevLevel && line >= 1) {
            const int64_t itemLine = !empty && m_b.m_nBlankStart >= 1 ? m_b.m_nBlankStart - 1 : line - 1;
            if (level <= m_prop.m_nBarMaxLevel)
                AddItemOfLine(itemLine, level);
        }
        m_b.m_nPrevLevel = level;
        if (!empty)
            m_b.m_nBlankStart = -1;
    }

    /// Opens less closes of the line's units (the vector count kernels once the core has
    /// selected them).
    static int BraceBalance(const char16_t* text, int32_t len)
    {
        // Units are counted wherever they stand, within quoted text too. A line such as "} else {"
        // balances to 0, so it changes no depth and makes no item.
        constexpr char16_t Open = TKind == KindBraces ? u'{' : u'[';
        constexpr char16_t Close = TKind == KindBraces ? u'}' : u']';
        if (CountCharW)
            return int(CountCharW(text, text + len, Open)) - int(CountCharW(text, text + len, Close));
        int balance = 0;
        for (int32_t i = 0; i < len; ++i)
            balance += int(text[i] == Open) - int(text[i] == Close);
        return balance;
    }

    void BraceStep(int64_t line, const char16_t* text, int32_t len)
    {
        constexpr char16_t Open = TKind == KindBraces ? u'{' : u'[';
        const bool empty = len == 0;
        const char16_t* p = text;
        while (*p == u' ' || *p == u'\t')
            ++p;
        const bool startsWithOpen = *p == Open;
        // Surplus closing units stop at 0: from level 1, a balance of -3 gives 0 and not -2, so
        // later openings count from the top again.
        int level = std::max(m_b.m_nPrevLevel + BraceBalance(text, len), 0);
        if (empty && m_b.m_nBlankStart == -1)
            m_b.m_nBlankStart = line;
        if constexpr (TGuides) {
            // A line that begins with the opening unit takes the new depth, together with the
            // blank lines before it. Other lines keep the depth from before their own units: from
            // level 1, "foo {" gets 1 and the line after it 2, and a lone "}" still gets the inner
            // level.
            if (startsWithOpen && line >= 1) {
                SetLevel(line, level);
                if (m_b.m_nBlankStart != -1)
                    for (int64_t y = m_b.m_nBlankStart; y < line; ++y)
                        SetLevel(y, level);
            } else {
                SetLevel(line, m_b.m_nPrevLevel);
            }
        }
        if (m_bItems) {
            level = std::min(level, m_prop.m_nBarMaxLevel);
            if (level >= 1 && level > m_b.m_nPrevLevel) {
                int64_t itemLine = line;
                if (startsWithOpen && line >= 1 && m_b.m_nLastItemLine != line - 1)
                    itemLine = m_b.m_nBlankStart >= 1 ? m_b.m_nBlankStart - 1 : line - 1;
                AddItemOfLine(itemLine, level);
                m_b.m_nLastItemLine = itemLine;
            }
        }
        m_b.m_nPrevLevel = level;
        if (!empty)
            m_b.m_nBlankStart = -1;
    }

    // A missing slot counts as null, which makes the callers compare the rule as plain text.
    CRegex* RegexOf(size_t i) const { return i < m_b.m_apRegex.size() ? m_b.m_apRegex[i] : nullptr; }

    /// The heading level of a line (0: none), its title in the scratch buffer.
    int MatchLevel(const char16_t* text, int32_t len)
    {
        const auto& rules = m_prop.m_aRules;
        // Rules are tried from the last to the first, since a short prefix also fits deeper
        // headings: with "#" and "##" as rules, "## A" must meet "##" first and get level 2. An
        // empty rule is passed over but keeps its number, so the levels of the others do not
        // shift.
        for (size_t i = rules.size(); i-- > 0;) {
            const COutlineRule& rule = rules[i];
            if (rule.m_sMatch.empty())
                continue;
            CRegex* regex = RegexOf(i);
            if (!regex) {
                const size_t n = rule.m_sMatch.size();
                // The prefix must stand at the first unit of the line, with no blanks skipped and
                // case significant. The length test keeps memcmp within the line.
                if (size_t(len) < n || std::memcmp(text, rule.m_sMatch.data(), n * sizeof(char16_t)) != 0)
                    continue;
                if (THide)
                    SetScratchTitle(m_buf, text + n, len - int64_t(n));
                else
                    SetScratchTitle(m_buf, text, len);
                return int(i) + 1;
            }
            // The whole line, given to the engine as the slice the reach covers when it is
            // longer than the engine's window (the region counts from the slice's start).
            int start = 0, length = 0;
            const char16_t* given = ov::RegexMatchAtInText(regex, text, text + len, text);
            // The match must begin at the line's start and cover its full length; a rule that fits
            // only part of the line gives no heading.
            if (!given || !ov::RegexGroup(*regex, 0, start, length) || given + start != text || length != len)
                continue;
            if (!THide || rule.m_sReplace.empty()) {
                SetScratchTitle(m_buf, text, len);
            } else {
                // When the hook can make no text, the rule counts as not matched and the rules
                // before it still get their turn.
                if (!m_hooks.ReplaceMatch(m_buf, *regex, rule.m_sReplace.c_str()))
                    continue;
                // Whatever the hook wrote, the title keeps at most its own units.
                if (m_buf.m_p && m_buf.m_n > COutlineItem::TitleUnits)
                    m_buf.m_p[COutlineItem::TitleUnits] = 0;
            }
            return int(i) + 1;
        }
        return 0;
    }

    void CustomStep(int64_t line, const char16_t* text, int32_t len)
    {
        const int d = MatchLevel(text, len);
        // A heading is drawn one level above its own body: after a level 1 heading, a level 2
        // heading line gets 1 and the lines below it 2. Before any heading the previous level is
        // 0, and the line gets 0 whatever its depth.
        if constexpr (TGuides)
            SetLevel(line, d >= 1 && m_b.m_nPrevLevel >= 1 ? d - 1 : m_b.m_nPrevLevel);
        if (m_bItems && d >= 1 && d <= m_prop.m_nBarMaxLevel)
            AddItem(line, d, m_buf.m_p, COutlineItem::TitleUnits);
        // Lines that are no heading leave the level as it is, so a body runs on until the next
        // heading. A heading too deep for the item list still sets the level here.
        if (d != 0)
            m_b.m_nPrevLevel = d;
    }

    // Offsets within the line, with the end exclusive. m_nNext is where the following search
    // begins; it lies one past m_nEnd after an empty match, so that a scan moves on.
    struct CToken {
        int32_t m_nStart = -1;
        int32_t m_nEnd = -1;
        int32_t m_nNext = -1;
    };

    /// The first match of pattern (plain, or regex when given) at or after from.
    static bool FindToken(const char16_t* text, int32_t len, const std::u16string& pattern, CRegex* regex,
                          int32_t from, CToken& token)
    {
        // An empty pattern must be refused here: a plain search would find it at each position
        // with m_nNext equal to from, and the callers' loops would not advance.
        if (pattern.empty() || from >= len)
            return false;
        if (!regex) {
            const std::u16string_view line(text, size_t(len));
            const size_t at = line.find(pattern, size_t(from));
            if (at == std::u16string_view::npos)
                return false;
            // Plain matches do not overlap: "{{" is found once in "{{{", as the next search starts
            // at offset 2.
            token = {int32_t(at), int32_t(at + pattern.size()), int32_t(at + pattern.size())};
            return true;
        }
        int32_t pos = from;
        while (pos < len) {
            // The subject begins at pos; past the engine's window it is searched in slices,
            // the region counting from the slice the match was found in.
            bool failed = false;
            const char16_t* m = ov::RegexSearchInText(*regex, text + pos, text + len, text + pos, &failed);
            int start = 0, length = 0;
            if (!m || !ov::RegexGroup(*regex, 0, start, length))
                return false;
            // The offset is counted from the subject the engine last used, which may be a later
            // slice than text + pos, so it is converted back to an offset in the line.
            const int32_t s = int32_t(static_cast<const char16_t*>(regex->m_u16.m_pStart) + start - text);
            const int32_t e = s + length;
            // The unit before the match is read from the full line, although the subject began at
            // pos; otherwise a match right at pos would look like the start of a word.
            const bool word = !regex->m_u16.m_bWholeWord ||
                              IsWholeWordAt(text + s, s > 0 ? text + s - 1 : nullptr, length,
                                            regex->m_u16.m_sAlnum.c_str(), text + len);
            if (word) {
                token = {s, e, length == 0 ? e + 1 : e};
                return true;
            }
            pos = length == 0 ? e + 1 : e;
        }
        return false;
    }

    void BeginEndStep(int64_t line, const char16_t* text, int32_t len)
    {
        // COutlineBuilder::Run refuses this kind unless both rules and both expression slots
        // exist, so the fixed indices are in range.
        const COutlineRule& begin = m_prop.m_aRules[0];
        const COutlineRule& end = m_prop.m_aRules[1];
        CRegex* beginRegex = RegexOf(0);
        // Clears the previous line's title, which would otherwise show up in this line's item.
        m_buf.m_p[0] = 0;
        int level = m_b.m_nPrevLevel;
        int itemLevel = 0;
        CToken first;
        if (text[0]) {
            int depth = m_b.m_nPrevLevel;
            CToken t;
            // Begin matches are counted first and end matches second, whatever their order in the
            // line. From level 1, a line "end begin" goes to 2 and back to 1, and still yields an
            // item at level 2. Only the first begin match sets the item's level, so a line gives
            // one item at most.
            for (int32_t pos = 0; pos < len && FindToken(text, len, begin.m_sMatch, beginRegex, pos, t);
                 pos = t.m_nNext) {
                ++depth;
                if (first.m_nStart < 0) {
                    first = t;
                    itemLevel = m_b.m_nPrevLevel + 1;
                }
                if (THide && beginRegex && !begin.m_sReplace.empty()) {
                    m_hooks.ReplaceMatch(m_buf, *beginRegex, begin.m_sReplace.c_str());
                    if (m_buf.m_p && m_buf.m_n > COutlineItem::TitleUnits)
                        m_buf.m_p[COutlineItem::TitleUnits] = 0;
                }
                if (t.m_nEnd >= len)
                    break;
            }
            for (int32_t pos = 0; pos < len && FindToken(text, len, end.m_sMatch, RegexOf(1), pos, t);
                 pos = t.m_nNext) {
                --depth;
                if (t.m_nEnd >= len)
                    break;
            }
            // The floor is applied after both counts: from level 0, one begin and three ends give
            // -2, which becomes 0.
            level = std::max(depth, 0);
        }
        // The line gets the level from before its own tokens, so a begin line stays outside its
        // block and an end line inside it.
        if constexpr (TGuides)
            SetLevel(line, m_b.m_nPrevLevel);
        if (m_bItems && first.m_nStart >= 0 && itemLevel <= m_prop.m_nBarMaxLevel) {
            // With THide the title is whatever the hook left in the buffer; a plain begin rule, or
            // one without a replacement, leaves it empty. Otherwise the title is the matched begin
            // text alone.
            if (THide)
                AddItem(line, itemLevel, m_buf.m_p, COutlineItem::TitleUnits);
            else
                AddItem(line, itemLevel, text + first.m_nStart, first.m_nEnd - first.m_nStart);
        }
        m_b.m_nPrevLevel = level;
    }

    COutlineBuilder& m_b;
    CDocCore& m_doc;
    IOutlineHooks& m_hooks;
    const COutlineProp& m_prop;
    const bool m_bItems;
    const int m_nTab;
    // Carries the title from MatchLevel to CustomStep, and within BeginEndStep from the
    // replacement hook to the item.
    CLineBuf m_buf;
};

// Gives all instances one signature, so that PickLoop can return any of them as a plain function
// pointer.
template <int TKind, bool TGuides, bool TComments, bool THide>
uint32_t RunLoop(COutlineBuilder& b, CDocCore& doc, IOutlineHooks& hooks, const COutlineProp& prop, bool items,
                 int64_t stopLine, bool noTimeLimit)
{
    COutlineLoop<TKind, TGuides, TComments, THide> loop(b, doc, hooks, prop, items);
    return loop.Run(stopLine, noTimeLimit);
}

using PFN_LOOP = uint32_t (*)(COutlineBuilder&, CDocCore&, IOutlineHooks&, const COutlineProp&, bool, int64_t, bool);

template <int TKind, bool THide>
PFN_LOOP PickLoop(bool guides, bool comments)
{
    if (guides)
        return comments ? RunLoop<TKind, true, true, THide> : RunLoop<TKind, true, false, THide>;
    return comments ? RunLoop<TKind, false, true, THide> : RunLoop<TKind, false, false, THide>;
}

// Only the custom and begin/end steps read THide, so the other kinds are instantiated with false
// alone. Type 3 and unknown values fall to brackets.
PFN_LOOP PickLoop(uint8_t type, bool guides, bool comments, bool hide)
{
    switch (type) {
    case 0:
        return PickLoop<KindBraces, false>(guides, comments);
    case 1:
        return PickLoop<KindSpaces, false>(guides, comments);
    case 2:
        return hide ? PickLoop<KindCustom, true>(guides, comments) : PickLoop<KindCustom, false>(guides, comments);
    case 4:
        return hide ? PickLoop<KindBeginEnd, true>(guides, comments)
                    : PickLoop<KindBeginEnd, false>(guides, comments);
    case 5:
        return PickLoop<KindTabs, false>(guides, comments);
    default:
        return PickLoop<KindBrackets, false>(guides, comments);
    }
}

}  // namespace

char16_t* COutlineItem::TrimLine(char16_t* text)
{
    size_t skip = 0;
    while (text[skip] == u' ' || text[skip] == u'\t')
        ++skip;
    size_t i = 0;
    // Copying in place works because the write position does not pass the read position. A tab, a
    // space, "a", a tab and "b" become "a b".
    for (; text[skip + i]; ++i)
        text[i] = text[skip + i] == u'\t' ? u' ' : text[skip + i];
    text[i] = 0;
    return text;
}

CDocChangeStamp DocChangeStamp(const CDocCore& doc)
{
    // The three values are loaded one by one, so they form a consistent stamp only while no edit
    // is running.
    return CDocChangeStamp{doc.m_nLayoutGeneration.load(std::memory_order_relaxed), doc.GetLineCount(),
                           doc.m_nModifyCount.load(std::memory_order_relaxed)};
}

void COutlineBuilder::Reset(const CDocCore& doc)
{
    m_nCurLine = 0;
    m_nLastItemLine = -1;
    m_nBlankStart = -1;
    m_nPrevLevel = 0;
    m_bPrevComment = false;
    m_bLevelChanged = false;
    m_aItems.clear();
    m_stamp = DocChangeStamp(doc);
    m_bStampSet = true;
}

uint32_t COutlineBuilder::Run(CDocCore& doc, IOutlineHooks& hooks, bool items, bool guides, int64_t stopLine,
                              bool noTimeLimit)
{
    static const COutlineProp DefaultProp;
    const COutlineProp& prop = doc.m_pConfig ? doc.m_pConfig->m_OutlineProp : DefaultProp;
    const uint8_t type = prop.m_byteIndentType;
    if (type == 4 && (prop.m_aRules.size() < 2 || m_apRegex.size() < 2))
        return OutlineFailed;
    // Lines of a changed text would get levels and items of the old one.
    if (m_bStampSet && !(DocChangeStamp(doc) == m_stamp))
        return OutlineStale;
    if (stopLine <= m_nCurLine)
        return 0;
    // Options are read again on each call and the stamp covers the document only, so an option
    // changed between two steps applies from m_nCurLine on while earlier lines keep their results.
    const PFN_LOOP loop = PickLoop(type, guides, prop.m_bComments != 0, prop.m_bHideMatchedString != 0);
    return loop(*this, doc, hooks, prop, items, stopLine, noTimeLimit);
}

}  // namespace ov
