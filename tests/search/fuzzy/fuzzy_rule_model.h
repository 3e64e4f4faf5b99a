#pragma once
// The one rule of every fuzzy road (Find Next, find in files, the filter, its colouring,
// the find highlight, replace) written out plainly over a text made of known characters:
// the characters are treated one by one, the naive forward search runs over their treated
// (and, unless matching case, lowered) form, and a match covers every character its
// treated units touch; the next search begins after its last character. With a treatment
// flag set a character is a whole cluster (a letter with its marks, an emoji with its tone,
// keycap or selector, a flag, a joined sequence), so no match begins or ends inside one;
// without one a character is one code point (or what one "treat as" item takes), and a
// match never begins or ends between the halves of a surrogate pair.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/search/fuzzy/fuzzy_model.h"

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

/// The characters as the core sees them: pool entries stay whole with a treatment flag,
/// else are cut into code points.
inline CCharText MakeCharText(const CFuzzyCore& core, const std::vector<std::u16string>& entries, bool matchCase)
{
    CCharText t;
    const bool clusters = (core.m_nFlags & 0x3f) != 0;
    for (const std::u16string& e : entries) {
        if (clusters) {
            t.chars.push_back(e);
        } else {
            for (std::u16string& c : CodePoints(e))
                t.chars.push_back(std::move(c));
        }
    }
    for (const std::u16string& c : t.chars) {
        t.starts.push_back(int(t.text.size()));
        t.treatedStarts.push_back(int(t.treated.size()));
        t.text += c;
        std::u16string out;
        t.treated += core.NeedTreat() && core.TreatStr(out, c.data(), c.data() + c.size()) ? out : c;
    }
    t.starts.push_back(int(t.text.size()));
    t.treatedStarts.push_back(int(t.treated.size()));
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
        size_t first = 0, last = 0;
        while (first + 1 < ts.size() && ts[first + 1] <= m.offset)
            ++first;
        while (last < ts.size() && ts[last] < m.offset + m.length)
            ++last;
        if (wholeWord && textWords && !WholeWordIn(t.text, t.starts[first], t.starts[last])) {
            at = ts[first + 1];
            continue;
        }
        out.emplace_back(t.starts[first], t.starts[last]);
        at = ts[last];
    }
    return out;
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
