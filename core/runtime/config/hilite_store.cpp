/*
 * Checks and normalises highlight entries and carries them between memory and the three parallel
 * arrays of a settings store. Saving and loading both apply the usable-text check, MakeHiliteEntry
 * and FoldHiliteCase, so user and built-in words compare in one form. Saving filters out entries
 * equal to a built-in one, groups the rest and writes one element per entry to each array. Loading
 * joins the arrays again by index and hands over the new list only once it is complete.
 */
#include "core/runtime/config/hilite_store.h"

#include "core/runtime/host/locale/locale.h"
#include "core/settings/settings_store.h"

#include <algorithm>

namespace {

// Masks a stored flags value, so that bits without an option here are dropped on load.
constexpr uint64_t OptionBits = HiliteWholeWord | HiliteRegExp | HiliteRightAll | HiliteRightAllBeyond | HiliteCase |
                                HiliteInsideTag;

// Ignores colour and options, so a stable sort leaves entries of equal text in their given order.
bool TextLess(const CHilite& a, const CHilite& b)
{
    return a.m_sWord < b.m_sWord;
}

// Text, then colour, then options: the order the built-in copy is searched by.
bool EntryLess(const CHilite& a, const CHilite& b)
{
    if (a.m_sWord != b.m_sWord)
        return a.m_sWord < b.m_sWord;
    if (a.m_nColor != b.m_nColor)
        return a.m_nColor < b.m_nColor;
    return a.GetFlags() < b.GetFlags();
}

// A copy of the entry ready to store, or false when it is never stored.
bool Normalised(const CHilite& source, CHilite& entry)
{
    if (source.m_nColor == -1 || !ov::IsUsableHiliteText(source.m_sWord))
        return false;
    entry = ov::MakeHiliteEntry(source.m_sWord, source.m_nColor, source.GetFlags());
    // Folding must come before any comparison: a user word "IF" that ignores case equals a
    // built-in "if" only afterwards.
    ov::FoldHiliteCase(entry);
    return true;
}

} // namespace

namespace ov {

CHilite MakeHiliteEntry(std::u16string text, int8_t color, uint64_t flags)
{
    CHilite h;
    h.m_sWord = std::move(text);
    h.m_nColor = color;
    h.m_bWord = flags & HiliteWholeWord;
    h.m_bRegExp = flags & HiliteRegExp;
    h.m_bRightAll = flags & HiliteRightAll;
    h.m_bRightAllBeyond = flags & HiliteRightAllBeyond;
    h.m_bCase = flags & HiliteCase;
    h.m_bInsideTag = flags & HiliteInsideTag;
    return h;
}

bool IsUsableHiliteText(std::u16string_view text)
{
    return !text.empty() && text.size() <= MaxHiliteTextUnits;
}

void FoldHiliteCase(CHilite& entry)
{
    if (entry.m_bRegExp || entry.m_bCase)
        return;
    for (char16_t& ch : entry.m_sWord) {
        if (ch < 0x80) {  // ASCII maps alike in every locale without linguistic casing
            if (ch >= u'A' && ch <= u'Z')
                ch = static_cast<char16_t>(ch + 32);
            continue;
        }
        char16_t lower = ch;
        // A mapping that does not yield exactly one unit leaves the character as it was, so the
        // text never changes length.
        if (MapCase(nullptr, MapCaseLower, &ch, 1, &lower, 1) == 1)
            ch = lower;
    }
}

bool HiliteFromStored(std::u16string_view word, int64_t color, int64_t flags, CHilite& entry)
{
    // Just the low byte counts: 255 becomes -1 and is rejected below, while 257 becomes 1.
    const int8_t colorByte = static_cast<int8_t>(static_cast<uint64_t>(color) & 0xFF);
    const size_t nul = word.find(u'\0');
    if (nul != std::u16string_view::npos)
        word = word.substr(0, nul);
    if (colorByte == -1 || !IsUsableHiliteText(word))
        return false;
    entry = MakeHiliteEntry(std::u16string(word), colorByte, static_cast<uint64_t>(flags) & 0xFF & OptionBits);
    FoldHiliteCase(entry);
    return true;
}

void SortHiliteWords(CHiliteList& list)
{
    std::stable_sort(list.begin(), list.end(), TextLess);
}

void SaveUserHiliteWords(ISettingsStore& store, const CHiliteList& list, const CHiliteList& builtIn)
{
    CHiliteList known;
    known.reserve(builtIn.size());
    for (const auto& h : builtIn) {
        CHilite entry;
        if (Normalised(h, entry))
            known.push_back(std::move(entry));
    }
    // The binary search below needs this same order; sorting by text alone would miss matches.
    std::sort(known.begin(), known.end(), EntryLess);
    CHiliteList groups[3];
    for (auto& group : groups)
        group.reserve(list.size());
    for (const auto& h : list) {
        CHilite entry;
        // Colour and options take part in the match, so a built-in word the user recoloured is
        // still saved.
        if (!Normalised(h, entry) || std::binary_search(known.begin(), known.end(), entry, EntryLess))
            continue;
        // The regular expression test comes first, so an expression that also matches case lands
        // in group 0, which stays unsorted.
        groups[entry.m_bRegExp ? 0 : entry.m_bCase ? 1 : 2].push_back(std::move(entry));
    }
    SortHiliteWords(groups[1]);
    SortHiliteWords(groups[2]);
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
    const size_t total = groups[0].size() + groups[1].size() + groups[2].size();
    words.reserve(total);
    colors.reserve(total);
    flags.reserve(total);
    for (auto& group : groups) {
        for (auto& h : group) {
            colors.push_back(h.m_nColor);
            flags.push_back(static_cast<int64_t>(h.GetFlags()));
            words.push_back(std::move(h.m_sWord));
        }
    }
    store.SetStringArray("hilite.word", words);
    store.SetIntArray("hilite.color", colors);
    store.SetIntArray("hilite.flags", flags);
}

bool LoadUserHiliteWords(const ISettingsStore& store, CHiliteList& list)
{
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
    if (!store.GetStringArray("hilite.word", words) || !store.GetIntArray("hilite.color", colors) ||
        !store.GetIntArray("hilite.flags", flags))
        return false;
    // Arrays of unequal length are cut to the shortest: 5 words, 4 colours and 5 flags give 4
    // entries.
    const size_t n = std::min({words.size(), colors.size(), flags.size()});
    CHiliteList loaded;
    loaded.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        CHilite entry;
        if (HiliteFromStored(words[i], colors[i], flags[i], entry))
            loaded.push_back(std::move(entry));
    }
    list = std::move(loaded);
    return true;
}

} // namespace ov
