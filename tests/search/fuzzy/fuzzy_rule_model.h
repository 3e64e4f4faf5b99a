#pragma once
// The one rule of every fuzzy road (Find Next, find in files, the filter, its colouring,
// the find highlight, replace) written out plainly over a text made of known characters:
// the characters are treated one by one, the naive forward search runs over their treated
// (and, unless matching case, lowered) form, and a match covers every character its
// treated units touch; the next search begins after its last character. With a treatment
// flag set a character is a whole cluster (a letter with its marks, an emoji with its tone,
// keycap or selector, a flag, a joined sequence), so no match begins or ends inside one;
// without one a character is one code point (or what one "treat as" item takes), and a
// match never begins or ends between the halves of a surrogate pair. A "treat as" item over
// several characters ("(c)" as "\u00A9") makes them one on either kind.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/search/fuzzy/fuzzy_model.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fuzzy_model {

using CSpanList = std::vector<std::pair<int, int>>;

/// A text of characters with where each begins in the text and in its treated form.
struct CCharText {
    std::vector<std::u16string> chars;
    std::u16string text, treated;
    std::vector<int> starts, treatedStarts;  ///< one more entry than chars: the ends
};

/// The code points of s, each a string of its own.
inline std::vector<std::u16string> CodePoints(const std::u16string& s)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = i + 1 < s.size() && IsHighUnit(s[i]) && IsLowUnit(s[i + 1]) ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

/// The matches of the "treat as" items in s as the treatment takes them: from the start, at
/// each place the first enabled item that matches there, the walk going on after its match
/// (never at a line break), else one code point on.
inline std::vector<std::pair<int, int>> ItemMatches(const CFuzzyCore& core, const std::u16string& s)
{
    std::vector<std::pair<int, int>> out;
    const char16_t* end = s.data() + s.size();
    for (size_t i = 0; i < s.size();) {
        const char16_t* e = nullptr;
        if (!IsCrLf(s[i]))
            for (const CStrCharRange& item : core.m_CCArray)
                if (item.m_bEnabled && (e = item.Match(s.data() + i, end)) != nullptr)
                    break;
        if (e) {
            out.emplace_back(int(i), int(e - s.data()));
            i = size_t(e - s.data());
        } else {
            i += i + 1 < s.size() && IsHighUnit(s[i]) && IsLowUnit(s[i + 1]) ? 2 : 1;
        }
    }
    return out;
}

/// The characters as the core sees them: pool entries stay whole with a treatment flag,
/// else are cut into code points; the characters one item match takes (a "treat as" item
/// over several characters) are one.
inline CCharText MakeCharText(const CFuzzyCore& core, const std::vector<std::u16string>& entries, bool matchCase)
{
    CCharText t;
    const bool clusters = (core.m_nFlags & 0x3f) != 0;
    std::vector<std::u16string> cut;
    std::u16string whole;
    for (const std::u16string& e : entries) {
        whole += e;
        if (clusters) {
            cut.push_back(e);
        } else {
            for (std::u16string& c : CodePoints(e))
                cut.push_back(std::move(c));
        }
    }
    const std::vector<std::pair<int, int>> items = ItemMatches(core, whole);
    int at = 0;
    for (const std::u16string& c : cut) {
        const bool inside = std::any_of(items.begin(), items.end(), [&](const auto& m) {
            return m.first < at && at < m.second;
        });
        if (inside && !t.chars.empty())
            t.chars.back() += c;
        else
            t.chars.push_back(c);
        at += int(c.size());
    }
    // Each character's treated form is its part of the whole text's: the treated prefix
    // through it less the treated prefix before it (a mark an item leaves joins what comes
    // before it, or stands first).
    const auto treatedLength = [&](const std::u16string& prefix) {
        std::u16string out;
        return core.NeedTreat() && core.TreatStr(out, prefix.data(), prefix.data() + prefix.size()) ? out.size()
                                                                                                    : prefix.size();
    };
    for (const std::u16string& c : t.chars) {
        t.starts.push_back(int(t.text.size()));
        t.treatedStarts.push_back(int(treatedLength(t.text)));
        t.text += c;
    }
    t.starts.push_back(int(t.text.size()));
    t.treatedStarts.push_back(int(treatedLength(t.text)));
    {
        std::u16string out;
        t.treated = core.NeedTreat() && core.TreatStr(out, t.text.data(), t.text.data() + t.text.size()) ? out : t.text;
    }
    if (!matchCase)
        MakeLowerFast(t.treated.data(), t.treated.data(), long(t.treated.size()));
    return t;
}

/// Whether [b, e) of s stands on word boundaries of s (none between two word units).
inline bool WholeWordIn(const std::u16string& s, int b, int e)
{
    if (b > 0 && IsWord(s[size_t(b - 1)]) && IsWord(s[size_t(b)]))
        return false;
    return !(e < int(s.size()) && IsWord(s[size_t(e - 1)]) && IsWord(s[size_t(e)]));
}

/// The matches from character `from` on, one after another, as spans [begin, end) of
/// text units. A whole-word match needs no word boundary before it (in the treated form)
/// only at the text's start; its characters must also be a whole word of the text itself
/// (unless textWords is false, as for the bare line search): otherwise the search begins
/// again after its first character. A search after a match begins where that match's last
/// character ends.
inline CSpanList RuleMatches(const CCharText& t, size_t from, const std::u16string& pattern, int edits,
                             bool wholeWord, size_t most = size_t(-1), bool textWords = true)
{
    const std::vector<int>& ts = t.treatedStarts;
    CSpanList out;
    for (int at = ts[from]; at < int(t.treated.size()) && out.size() < most;) {
        const CModelFound m = FindForward(t.treated, at, pattern, edits, wholeWord);
        if (m.offset < 0 || m.length <= 0)
            break;
        const auto [first, last] = CharactersTouched(ts, m);
        if (wholeWord && textWords && !WholeWordIn(t.text, t.starts[first], t.starts[last])) {
            at = ts[first + 1];
            continue;
        }
        out.emplace_back(t.starts[first], t.starts[last]);
        at = ts[last];
    }
    return out;
}

/// Find Previous from unit `at` of the text: a search begun inside a character begins at its
/// start; the naive backward search (FindBackward: the first run of matching starts walking
/// back, the fewest edits winning, on a tie the leftmost of the pattern's full length) runs
/// over the treated (and, unless matching case, lowered) form from that character's treated
/// start, and the match covers every character its treated units touch. A match never begins
/// after that character in the text itself: from a character whose treated form is empty
/// (an item treated as nothing) the search runs from the last treated unit before it, since
/// a match at its treated start would begin at a character after it. {start, length} of the
/// text, {-1, 0} for none. A whole-word match needs a word boundary before it in the treated
/// form; unless textWords is false (the bare line search: the document's find tests the
/// text's words with the text around it) its characters must also be a whole word of the
/// text itself, else the search begins again from the character before its first.
inline std::pair<int, int> RuleBackward(const CCharText& t, int at, const std::u16string& pattern, int edits,
                                        bool wholeWord, bool textWords = false)
{
    for (;;) {
        size_t c = 0;
        while (c + 1 < t.starts.size() && t.starts[c + 1] <= at)
            ++c;
        int from = t.treatedStarts[c];
        if (c + 1 < t.starts.size() && t.treatedStarts[c + 1] == from && from < int(t.treated.size())) {
            if (from == 0)
                return {-1, 0};
            --from;
        }
        const CModelFound m = FindBackward(t.treated, from, pattern, edits, wholeWord);
        if (m.offset < 0 || m.length <= 0)
            return {-1, 0};
        const auto [first, last] = CharactersTouched(t.treatedStarts, m);
        if (!wholeWord || !textWords || WholeWordIn(t.text, t.starts[first], t.starts[last]))
            return {t.starts[first], t.starts[last] - t.starts[first]};
        if (t.starts[first] == 0)
            return {-1, 0};
        at = t.starts[first] - 1;
    }
}

/// The run walk of the filter's match list and of the find highlight over the treated form,
/// position by position (a pair as one): an exact match is reported at once and the walk
/// goes on after its last character; an inexact one is the least distance of its run of
/// consecutive matching positions (on a tie the one as long as the pattern, of tieLength
/// units), reported when the run ends, and the walk goes on one position after the miss, so
/// it may overlap the matches that follow. Under whole words a position needs a word
/// boundary before it in the treated form. Each match covers every character its units touch.
inline CSpanList RunWalkMatches(const CCharText& t, const std::u16string& pattern, int edits, bool wholeWord,
                                size_t tieLength)
{
    const std::vector<int>& ts = t.treatedStarts;
    const std::u16string& w = t.treated;
    const int size = int(w.size());
    CSpanList out;
    const auto span = [&](int pos, int len) {
        size_t first = 0, last = 0;
        while (first + 1 < ts.size() && ts[first + 1] <= pos)
            ++first;
        while (last < ts.size() && ts[last] < pos + len)
            ++last;
        out.emplace_back(t.starts[first], t.starts[last]);
        return ts[last];
    };
    const int lastPos = size + edits - int(pattern.size());
    int held = -1, heldLen = 0, best = 1 << 30;
    for (int pos = 0; pos <= lastPos && pos < size;) {
        CModelMatch m;
        if (!wholeWord || pos == 0 || !IsWord(w[size_t(pos - 1)]) || !IsWord(w[size_t(pos)]))
            m = MatchAt(w.data() + pos, size - pos, pattern, edits, wholeWord);
        if (m.length > 0 && m.edits == 0) {
            pos = std::max(span(pos, m.length), pos + 1);
            held = -1;
            best = 1 << 30;
            continue;
        }
        if (m.length > 0) {
            if (m.edits < best || (m.edits == best && size_t(m.length) == tieLength)) {
                best = m.edits;
                held = pos;
                heldLen = m.length;
            }
        } else {
            if (held >= 0)
                span(held, heldLen);
            held = -1;
            best = 1 << 30;
        }
        pos += pos + 1 < size && IsHighUnit(w[size_t(pos)]) && IsLowUnit(w[size_t(pos + 1)]) ? 2 : 1;
    }
    if (held >= 0)
        span(held, heldLen);
    return out;
}

/// Characters of the seeded texts: letters, marks, tones, keycaps, selectors, flags, joined
/// emoji and pairs; each stays one cluster when a treatment flag is on.
inline const std::vector<std::u16string>& Pool()
{
    static const std::vector<std::u16string> pool = {
        u"a", u"s", u"e", u"\u00E9", u"e\u0301", u"\u00DF", u"\uFB01", u"f", u"i", u" ", u"S", u"1", u"x", u",",
        u"1\u20E3", u"#\uFE0F\u20E3", u"\U0001F44D\U0001F3FD", u"\U0001F44D", u"\U0001F1EB\U0001F1F7",
        u"\U0001F600", u"\U0001F601", u"\U0001F468\u200D\U0001F469", u"\u2764\uFE0F", u"a\u0301\u0302", u"e\u20E3",
        u"a\U0001F3FD"};
    return pool;
}

/// What the seeded patterns are made of.
inline const std::vector<std::u16string>& PatternPool()
{
    static const std::vector<std::u16string> pool = {u"a", u"s", u"e", u"f", u"i", u"S", u"1", u"#",
                                                     u"\U0001F600", u"\U0001F601", u"\U0001F44D", u"\U0001F3FD",
                                                     u"\u20E3", u"\U0001F1EB", u"\uFE0F", u"\u0301"};
    return pool;
}

/// A text of characters from the pool with its spans shown as code units, for messages.
inline std::string Shown(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

}  // namespace fuzzy_model
