// Keyword highlighting: the colouring of one token run by its syntax attribute, the plain
// highlight words (one-list and two-list scanners over sorted lists) and the regular-
// expression items with their colour conditions.

#include "core/document/doc_core.h"

#include "core/document/colour/colour_state.h"
#include "core/document/colour/hilite_refusal.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/colour/scan_attr.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"

#include <algorithm>
#include <cstring>

namespace {

// Colours one run of a line by its syntax attribute and returns the colour word that carries on
// after it. CalcColorPosToken paints comments, quotes and tag interiors directly and hands other
// runs, cut off at a line comment, to CalcHilite. That tries Markdown first, then the word lists,
// then the regular-expression items, and an earlier stage can end the work with its result. All
// stages write into the same CColorArrayInfo, so the order of inserts matters: colour conditions
// read what is already there. Word indexes and regex hosts are built on first use in CColourState
// and belong to one configuration.
constexpr uint32_t ScriptWord = 0x0B0B0B;
// Cannot be mistaken for a slot: the largest value SlotOfColor gives is 127 + 20 = 147. 0 is a
// real answer, so it could not serve as the "go on" mark.
constexpr uint8_t NoWordResult = 255;

/// The colour slot of a highlight colour number (0 to 9 are slots 14 to 23).
uint8_t SlotOfColor(int8_t color)
{
    // Numbers from 10 up move by 20, so 9 gives slot 23 but 10 gives slot 30, and 24 to 29 are
    // never returned. A negative number gives slot 0, which callers treat as no colour to carry
    // on.
    return color < 0 ? 0 : color <= 9 ? uint8_t(color + 14) : uint8_t(color + 20);
}

bool IsSeparator(char16_t c)
{
    // The unit indexes the table directly, so the table needs an entry for every char16_t value.
    return g_abBasicWordType[c] != 0;
}

/// The earlier start in [from, to) of lower of the kind's two line-comment delimiters, or -1.
int32_t FindLineComment(const CHiliteSlot& slot, const char16_t* lower, int32_t from, int32_t to)
{
    int32_t hit = -1;
    for (const char16_t* delim : {slot.m_szLowerComment1, slot.m_szLowerComment2}) {
        const int n = int(std::char_traits<char16_t>::length(delim));
        // An empty delimiter is one that is not set. The length test also covers from lying beyond
        // to, which happens when the caller moves the start up past the run's end: the difference
        // is then negative.
        if (n == 0 || to - from < n)
            continue;
        // Once the first delimiter is found, the second is searched only as far as it could still
        // start no later. With a hit at 10 and a second delimiter of 2 units, the search ends at
        // 12, so its last possible start is 10.
        const int32_t limit = hit >= 0 ? std::min(hit + n, to) : to;
        if (const char16_t* at = wmemstr(lower + from, lower + limit, delim, n))
            hit = int32_t(at - lower);
    }
    return hit;
}

/// What the word scanners share over one run.
struct CWordRun {
    CColorArrayInfo* info;
    const char16_t* text;   // the line as written (match-case words)
    const char16_t* lower;  // its lower-case copy (ignore-case words)
    int32_t runStart;
    int32_t runEnd;
    // At least runEnd, and further when the token goes on: a word that starts in the run may end
    // after it.
    int32_t bound;   // a word may not reach beyond this
    int32_t length;  // the line's length; past it counts as a separator
    int32_t end;     // end of the array's range, for the to-end options
    bool insideTag;
};

/// The first word of list (sorted) that matches t at pos, or null.
const CHilite* MatchWordAt(const CHiliteList& list, const char16_t* t, int32_t pos, const CWordRun& run,
                           bool wordStart)
{
    const char16_t ch = t[pos];
    // The binary search relies on the list being ordered by first unit. The loop then tries the
    // neighbours with that first unit in list order, and the first that fits wins, so their order
    // decides between a word and a longer one that begins with it.
    auto it = std::partition_point(list.begin(), list.end(),
                                   [ch](const CHilite& h) { return !h.m_sWord.empty() && h.m_sWord[0] < ch; });
    for (; it != list.end() && !it->m_sWord.empty() && it->m_sWord[0] == ch; ++it) {
        const CHilite& h = *it;
        if (h.m_bInsideTag && !run.insideTag)
            continue;
        const int32_t n = int32_t(h.m_sWord.size());
        // The bound is tested first so that the comparison stays inside the line. The first unit
        // is already known to be equal, so n - 1 units of two bytes each remain.
        if (pos + n > run.bound || std::memcmp(t + pos + 1, h.m_sWord.data() + 1, size_t(n - 1) * 2) != 0)
            continue;
        if (h.m_bWord) {
            if (!wordStart)
                continue;
            // A whole word must be followed by a separator or the line's end, unless its own last
            // unit is a separator. If "(" is one, the word "if(" also matches in "if(x".
            const bool afterSeparates = pos + n >= run.length || IsSeparator(t[pos + n]);
            if (!afterSeparates && !IsSeparator(h.m_sWord[size_t(n - 1)]))
                continue;
        }
        return &h;
    }
    return nullptr;
}

/// The words of list (sorted, with its index) that begin with the ASCII unit c, tried at pos.
const CHilite* MatchAsciiAt(const CHiliteList& list, const ov::CHiliteWordIndex& index, const char16_t* t,
                            int32_t pos, const CWordRun& run, bool wordStart)
{
    const char16_t c = t[pos];
    // The index holds one block per first unit, so it must have been built from this same list and
    // the list must keep equal first units together. The caller has made sure that c is below 128.
    const auto first = list.begin() + index.m_anFirst[c];
    for (auto it = first; it != first + index.m_anCount[c]; ++it) {
        const CHilite& h = *it;
        if (h.m_bInsideTag && !run.insideTag)
            continue;
        const int32_t n = int32_t(h.m_sWord.size());
        if (pos + n > run.bound)
            continue;
        int32_t k = 1;
        while (k < n && t[pos + k] == h.m_sWord[size_t(k)])
            ++k;
        if (k < n)
            continue;
        if (h.m_bWord) {
            if (!wordStart)
                continue;
            const bool afterSeparates = pos + n >= run.length || IsSeparator(t[pos + n]);
            if (!afterSeparates && !IsSeparator(h.m_sWord[size_t(n - 1)]))
                continue;
        }
        return &h;
    }
    return nullptr;
}

const CHilite* TryList(const CHiliteList* list, const ov::CHiliteWordIndex* index, const char16_t* t, int32_t pos,
                       const CWordRun& run)
{
    if (!list)
        return nullptr;
    const char16_t c = t[pos];
    if (c < 128) {
        // The index covers only words that begin with an ASCII unit; other units take the binary
        // search below.
        if (!index->m_anCount[c])
            return nullptr;
        // A run's first position counts as a word start even if the unit before the run belongs to
        // a word. A separator starts a word by itself, whatever precedes it.
        const bool wordStart = pos == run.runStart || IsSeparator(t[pos - 1]) || IsSeparator(c);
        // Inside a word only words without the whole-word option can match.
        if (!wordStart && !index->m_abInsideWord[c])
            return nullptr;
        return MatchAsciiAt(*list, *index, t, pos, run, wordStart);
    }
    const bool wordStart = pos == run.runStart || IsSeparator(t[pos - 1]) || IsSeparator(c);
    return MatchWordAt(*list, t, pos, run, wordStart);
}

/// Walks the run trying the match-case list on the text, then the ignore-case list on the
/// lower-case copy (either may be absent). 255 when the walk reached the run end, else the
/// slot of a whole-line word or 0 after a to-end word.
uint8_t ScanWords(const CWordRun& run, const CHiliteSlot& slot, const ov::CHiliteWordIndex* caseIndex,
                  const ov::CHiliteWordIndex* noCaseIndex)
{
    const CHiliteList* caseList = slot.m_aCase.empty() ? nullptr : &slot.m_aCase;
    const CHiliteList* noCaseList = slot.m_aNoCase.empty() ? nullptr : &slot.m_aNoCase;
    // With whole-word items only, no word can start inside a word: such positions are passed
    // over without a look at the lists.
    const bool insideWords = caseIndex->m_bAnyInsideWord || noCaseIndex->m_bAnyInsideWord;
    const char16_t* text = run.text;
    const char16_t* lower = run.lower;
    for (int32_t pos = run.runStart; pos < run.runEnd;) {
        const char16_t c = text[pos];
        const char16_t lc = lower[pos];
        // Both copies must be ASCII here, since each list is looked up by the unit of its own copy
        // and the index says nothing about words that begin outside ASCII.
        if (c < 128 && lc < 128) {
            // Most positions start no word of either list, or lie inside a word where only
            // words without the whole-word option could start.
            if (!caseIndex->m_anCount[c] && !noCaseIndex->m_anCount[lc]) {
                ++pos;
                continue;
            }
            // The test asks that neither copy has a separator here or just before, because the two
            // lists are matched on different copies and either one could see a word start.
            if (!caseIndex->m_abInsideWord[c] && !noCaseIndex->m_abInsideWord[lc] && pos > run.runStart &&
                !IsSeparator(c) && !IsSeparator(lc) && !IsSeparator(text[pos - 1]) && !IsSeparator(lower[pos - 1])) {
                // So does the rest of the word, up to a unit that ends it or that starts a word
                // without the whole-word option.
                for (++pos; pos < run.runEnd; ++pos) {
                    const char16_t u = text[pos], lu = lower[pos];
                    if (u >= 128 || lu >= 128 || IsSeparator(u) || IsSeparator(lu) || caseIndex->m_abInsideWord[u] ||
                        noCaseIndex->m_abInsideWord[lu])
                        break;
                }
                // pos already stands on the unit that stopped the walk, and that unit still has to
                // be tried itself.
                continue;
            }
        }
        // At the same position a match-case word wins over an ignore-case word, even if the latter
        // is longer.
        const CHilite* hit = TryList(caseList, caseIndex, text, pos, run);
        if (!hit)
            hit = TryList(noCaseList, noCaseIndex, lower, pos, run);
        if (!hit) {
            ++pos;
            if (!insideWords) {
                // Moves on to the next position where a word can start: a separator, or the unit
                // after one. In "foobar+x" with "+" a separator, a miss at "f" leads straight to
                // "+".
                while (pos < run.runEnd && !IsSeparator(text[pos]) && !IsSeparator(lower[pos]) &&
                       !IsSeparator(text[pos - 1]) && !IsSeparator(lower[pos - 1]))
                    ++pos;
            }
            continue;
        }
        const uint8_t color = SlotOfColor(hit->m_nColor);
        // Such a word colours up to the end of the range and ends the walk. Either result differs
        // from NoWordResult, so CalcHilite returns without trying the regular expressions; only
        // m_bRightAllBeyond gives a slot for the caller to carry on.
        if (hit->m_bRightAllBeyond || hit->m_bRightAll) {
            run.info->InsertColorPos(pos, run.end, color, false, false);
            return hit->m_bRightAllBeyond ? color : 0;
        }
        const int32_t n = int32_t(hit->m_sWord.size());
        run.info->InsertColorPos(pos, pos + n, color, false, false);
        // Matches never overlap. n is at least 1, as empty words are never matched, so the walk
        // always advances; pos may land beyond runEnd when the word reached up to bound.
        pos += n;
    }
    return NoWordResult;
}

/// What one regular-expression item's matches share.
struct CRegexRun {
    CColorArrayInfo* info;
    const char16_t* text;
    int32_t end;
    const ov::CHiliteRegexItem* item;
    uint8_t slot;
    // Set from the item's m_bRightAll, while wholeLine comes from m_bRightAllBeyond. Both colour
    // to the end of the range, but only wholeLine sets matched and so reaches CalcHilite's result.
    bool toEnd;
    bool wholeLine;
    bool matched;
};

bool PassesCondition(const ov::CHiliteRegexItem& item, uint32_t word)
{
    if (item.m_nCondByte < 0)
        return true;
    // m_nCondByte picks one byte of the colour word, 0 being the lowest. For the word 0x0B0B0B
    // each of the three bytes gives 11.
    const uint32_t value = (word >> (8 * item.m_nCondByte)) & 0xFF;
    if (!item.m_bCondEqual)
        return value != item.m_nCondValue;
    // An equality test against 0 also accepts 100. The inequality above compares plainly, so "!=
    // 0" passes for 100.
    return value == item.m_nCondValue || (item.m_nCondValue == 0 && value == 100);
}

bool OnHiliteMatch(void* context, const char16_t* begin, const char16_t* end)
{
    auto* run = static_cast<CRegexRun*>(context);
    const int32_t start = int32_t(begin - run->text);
    if (start >= run->end)
        return false;
    // An empty match colours nothing; the loop steps past it and looks further.
    if (begin == end)
        return true;
    // The colour is read at the first unit of the match as it stands now, including what the words
    // and earlier items have put there. Changing the order of the items can therefore change which
    // conditions hold.
    if (!PassesCondition(*run->item, run->info->GetPosColor(start)))
        return false;
    if (run->toEnd || run->wholeLine) {
        run->info->InsertColorPos(start, run->end, run->slot, false, false);
        run->matched = run->wholeLine;
        return false;
    }
    run->info->InsertColorPos(start, int32_t(end - run->text), run->slot, false, false);
    return true;
}

/// False when no match of the item can lie in [first, last): the units every match begins
/// with are not there. An item that ignores case is searched in ASCII text only, where case
/// folding pairs ASCII letters alone.
bool MayMatch(const ov::CHiliteRegexItem& item, const char16_t* first, const char16_t* last)
{
    const int n = int(item.m_sLead.size());
    if (n == 0)
        return true;
    if (item.m_sLeadAlt.empty())
        return wmemstr(first, last, item.m_sLead.data(), n) != nullptr;
    // With any unit outside ASCII the item must be searched in full, because folding can pair such
    // a unit with an ASCII letter: in Unicode the Kelvin sign U+212A folds to "k". A test for the
    // ASCII units alone could wrongly rule out a match.
    if (NextOutsideRange(first, last, 0, 0x80))
        return true;
    return wmemstr_ic(first, last, item.m_sLead.data(), n, item.m_sLeadAlt.data()) != nullptr;
}

bool IsMarkdownMode(const CDocCore& doc)
{
    return doc.m_pMarkdown || (doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_nSpecialSyntax == 3);
}

}  // namespace

namespace ov {

// Reads a condition from a comment at the very start of the pattern. "(?#_back_c==12)" gives byte
// 1, equal, value 12; without digits the value is 0. Anything that does not fit leaves m_nCondByte
// at -1, which PassesCondition takes as no condition, so the item then applies everywhere.
void ParseColorCondition(std::u16string_view pattern, CHiliteRegexItem& item)
{
    item.m_nCondByte = -1;
    static constexpr std::u16string_view Prefixes[3] = {u"(?#_text_c", u"(?#_back_c", u"(?#_font_s"};
    int8_t byte = -1;
    for (int8_t i = 0; i < 3; ++i) {
        if (pattern.substr(0, Prefixes[i].size()) == Prefixes[i])
            byte = i;
    }
    if (byte < 0)
        return;
    std::u16string_view rest = pattern.substr(Prefixes[size_t(byte)].size());
    bool equal;
    if (rest.substr(0, 2) == u"==")
        equal = true;
    else if (rest.substr(0, 2) == u"!=")
        equal = false;
    else
        return;
    size_t i = 2;
    while (i < rest.size() && (rest[i] == u' ' || rest[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == u'-' || rest[i] == u'+'))
        negative = rest[i++] == u'-';
    int64_t value = 0;
    // The cap keeps a long row of digits from overflowing and still lies above the accepted limit
    // of 104. For "12345" the value goes 1, 12, 123, 1000, 1000 and is refused.
    for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (rest[i] - u'0'), 1000);
    if (negative)
        value = -value;
    if (value < 0 || value > 104)
        return;
    item.m_nCondByte = byte;
    item.m_bCondEqual = equal;
    item.m_nCondValue = uint8_t(value);
}

// Gives the literal units that every match must begin with, or an empty string when none can be
// told. MayMatch skips an item on the strength of this, so an unclear pattern has to give fewer
// units, never more. "\bfoo\d" gives "foo".
std::u16string RegexLeadUnits(std::u16string_view pattern)
{
    // Another branch could begin with other units. Any "|" ends the attempt, even one inside a
    // group or after a backslash.
    if (pattern.find(u'|') != std::u16string_view::npos)
        return {};
    size_t i = 0;
    for (;;) {
        if (pattern.substr(i, 3) == u"(?#") {
            // A comment ends at its first ")"; one holding an escape is not followed.
            const size_t close = pattern.find(u')', i);
            if (close == std::u16string_view::npos ||
                pattern.substr(i, close - i).find(u'\\') != std::u16string_view::npos)
                return {};
            i = close + 1;
        } else if (pattern.substr(i, 2) == u"\\b") {
            i += 2;
        } else {
            break;
        }
    }
    size_t j = i;
    auto plain = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    while (j < pattern.size() && plain(pattern[j]))
        ++j;
    // A quantifier may allow its unit zero times, so that unit cannot be relied on: "colou?r"
    // gives "colo", and "a*" gives nothing.
    if (j > i && j < pattern.size() && std::u16string_view(u"?*+{").find(pattern[j]) != std::u16string_view::npos)
        --j;
    return std::u16string(pattern.substr(i, j - i));
}

bool TakeHiliteItemsTooLong(CDocCore& doc, std::u16string* pattern)
{
    CColourState& state = doc.ColourState();
    if (!state.m_bItemsTooLong)
        return false;
    // The note is used up by asking, even when the answer below is false because this change count
    // and window were already told.
    state.m_bItemsTooLong = false;
    const uint64_t changes = doc.m_nModifyCount.load(std::memory_order_relaxed);
    const int64_t window = RegexWindowUnits();
    if (state.m_bItemsTooLongTold && state.m_nItemsTooLongToldChanges == changes &&
        state.m_nItemsTooLongToldWindow == window)
        return false;
    if (pattern) {
        pattern->clear();
        // Kind and index were noted during colouring, so both are checked against the lists as
        // they are now; if the item is gone, the pattern stays empty.
        if (const CConfigCore* config = doc.m_pConfig; config && state.m_nItemTooLongKind < CConfigCore::SlotCount) {
            const CHiliteList& items = config->m_aSlots[state.m_nItemTooLongKind].m_aRegex;
            if (state.m_nItemTooLongIndex < items.size())
                *pattern = items[state.m_nItemTooLongIndex].m_sWord;
        }
    }
    state.m_bItemsTooLongTold = true;
    state.m_nItemsTooLongToldChanges = changes;
    state.m_nItemsTooLongToldWindow = window;
    return true;
}

void UntellHiliteItemsTooLong(CDocCore& doc)
{
    // Clearing this flag is enough, since the stored change count and window are compared only
    // while it is set.
    doc.ColourState().m_bItemsTooLongTold = false;
}

void CColourState::FreeRegex()
{
    // The items hold their hosts as plain pointers, so each host must be deleted before the vector
    // is cleared.
    for (unsigned kind = 0; kind < Kinds; ++kind) {
        for (CHiliteRegexItem& item : m_aRegex[kind])
            DeleteRegexHost(item.m_pRegex);
        m_aRegex[kind].clear();
        m_abRegexBuilt[kind] = false;
    }
}

void CColourState::UseConfig(const CConfigCore& config)
{
    // The configuration is recognised by its address alone. Changes within the same object show
    // only through the list sizes that WordIndex and RegexItems compare.
    if (m_pRegexConfig == &config)
        return;
    FreeRegex();
    // Word indexes own nothing that needs freeing, so marking them unbuilt is enough; each is made
    // again when next asked for.
    for (unsigned kind = 0; kind < Kinds; ++kind)
        m_abWordIndexBuilt[kind][0] = m_abWordIndexBuilt[kind][1] = false;
    m_pRegexConfig = &config;
}

// Returns the index of one list, building it when it is missing or the list's size has changed.
// For the sorted words "do", "for", "if", "int" the unit "i" gets first 2 and count 2. The
// reference stays in the cache, so a later rebuild changes what it refers to.
const CHiliteWordIndex& CColourState::WordIndex(const CConfigCore& config, unsigned kind, bool matchCase)
{
    UseConfig(config);
    const CHiliteList& list = matchCase ? config.m_aSlots[kind].m_aCase : config.m_aSlots[kind].m_aNoCase;
    CHiliteWordIndex& index = m_aWordIndex[kind][matchCase];
    if (m_abWordIndexBuilt[kind][matchCase] && m_anWordIndexSize[kind][matchCase] == list.size())
        return index;
    index = CHiliteWordIndex{};
    // Positions are kept in 16 bits, so words from position 65535 on are not indexed.
    for (size_t i = 0; i < list.size() && i < 0xFFFF; ++i) {
        const std::u16string& word = list[i].m_sWord;
        // Set before words beginning outside ASCII are passed over: the skip after a miss in
        // ScanWords also runs over such units and must not miss a word that could start there.
        if (!list[i].m_bWord)
            index.m_bAnyInsideWord = true;
        if (word.empty() || word[0] >= 128)
            continue;
        const char16_t c = word[0];
        if (!index.m_anCount[c])
            index.m_anFirst[c] = uint16_t(i);
        ++index.m_anCount[c];
        if (!list[i].m_bWord)
            index.m_abInsideWord[c] = 1;
    }
    m_anWordIndexSize[kind][matchCase] = list.size();
    m_abWordIndexBuilt[kind][matchCase] = true;
    return index;
}

// Returns the compiled items of a kind, parallel to its m_aRegex list: CalcHilite pairs the two by
// index, so every list entry needs an item here, even one whose expression gave no host.
const std::vector<CHiliteRegexItem>& CColourState::RegexItems(const CConfigCore& config, unsigned kind)
{
    UseConfig(config);
    const CHiliteList& list = config.m_aSlots[kind].m_aRegex;
    std::vector<CHiliteRegexItem>& items = m_aRegex[kind];
    if (m_abRegexBuilt[kind] && items.size() == list.size())
        return items;
    // The old hosts go first, because assign overwrites the only pointers to them.
    for (CHiliteRegexItem& item : items)
        DeleteRegexHost(item.m_pRegex);
    items.assign(list.size(), CHiliteRegexItem{});
    for (size_t i = 0; i < list.size(); ++i) {
        const uint64_t flags = (list[i].m_bCase ? ovFindReplaceCase : 0) | (list[i].m_bWord ? ovFindReplaceOnlyWord : 0);
        items[i].m_pRegex = NewHiliteRegexHost(flags, list[i].m_sWord.c_str());
        ParseColorCondition(list[i].m_sWord, items[i]);
        items[i].m_sLead = RegexLeadUnits(list[i].m_sWord);
        // Holds the lead with the case of each letter swapped, so "Foo_1" becomes "fOO_1" and a
        // search can accept either unit at each place. For a match-case item it stays empty, which
        // MayMatch takes as the sign to compare exactly.
        if (!list[i].m_bCase) {
            items[i].m_sLeadAlt = items[i].m_sLead;
            for (char16_t& c : items[i].m_sLeadAlt)
                c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
    }
    m_abRegexBuilt[kind] = true;
    return items;
}

}  // namespace ov

// Returns the colour word to carry on after the run: the one passed in, unless a script kind or a
// highlight result replaces it. The low three bits of attr are the kind; the higher bits are
// tested in order, so 0x10 wins if several are set.
uint32_t CDocCore::CalcColorPosToken(CColorArrayInfo* info, const char16_t* lower, int32_t runStart, int32_t runEnd,
                                     int32_t tokenEnd, const char16_t* text, uint8_t attr, bool noExtras,
                                     int32_t end, uint32_t color, int32_t length, bool beforeRange)
{
    if (runStart >= runEnd)
        return color;
    const uint8_t kind = attr & 7;
    // The script background reaches to end, not just to runEnd, and must be inserted before the
    // run's own colours so that they lie over it.
    if (!noExtras && kind != 0) {
        // Later runs colour over the script background they leave visible.
        ApplyScTriple(info, runStart, end, ovColorScript);
        color = ScriptWord;
        if (kind != 7) {
            ov::PrepareScanKinds(this);
            const size_t slots = m_pConfig ? m_pConfig->m_ColorInfo.m_anAttr.size() : 0;
            // The table depends on the number of configured colours, so it is built again when
            // that number changes; having no configuration counts as 0.
            if (ColourState().m_nTripleSlots != slots)
                BuildScTripleTable();
        }
    }
    if (attr & 0x10) {
        ApplyScTriple(info, runStart, runEnd, ovColorComment);
    } else if (attr & 0x20) {
        ApplyScTriple(info, runStart, runEnd, ovColorDoubleQuotes);
    } else if (attr & 0x40) {
        ApplyScTriple(info, runStart, runEnd, ovColorSingleQuotes);
    } else if (attr & 0x80) {
        if (!noExtras) {
            ApplyScTriple(info, runStart, runEnd, ovColorInsideTag);
            CalcHilite(info, lower, runStart, runEnd, tokenEnd, text, kind, true, runStart == 0, end, length,
                       beforeRange);
        }
    } else {
        // The search starts no earlier than m_nLowerFrom, even if the run does. If that lies past
        // the run's end, FindLineComment simply finds nothing.
        const int32_t comment = m_pConfig && kind < CConfigCore::SlotCount
                                    ? FindLineComment(m_pConfig->m_aSlots[kind], lower,
                                                      std::max(runStart, ColourState().m_nLowerFrom), runEnd)
                                    : -1;
        int32_t partEnd = runEnd;
        int32_t rangeEnd = end;
        // Everything after this is held back to the part before the comment. With a run of 0 to 40
        // and a delimiter at 25, units 25 to 40 get the comment colour, and no keyword, expression
        // or to-end option may colour beyond 25.
        if (comment >= 0) {
            info->InsertColorPos(comment, runEnd, ovColorComment, false, false);
            partEnd = tokenEnd = comment;
            rangeEnd = std::min(end, comment);
        }
        if (!noExtras) {
            const uint8_t c = CalcHilite(info, lower, runStart, partEnd, tokenEnd, text, kind, false, runStart == 0,
                                         rangeEnd, length, beforeRange);
            // The slot is repeated in all three bytes: slot 14 (0x0E) gives 0x0E0E0E. A result of
            // 0 keeps the colour carried so far.
            if (c)
                color = c * 0x010101u;
        } else if (IsMarkdownMode(*this)) {
            CalcMarkdown(info, lower, lower + partEnd, lower + std::min(rangeEnd, length), nullptr, info->m_nKey);
        }
    }
    return color;
}

// Returns the slot that a whole-line item wants carried on, or 0 for none. insideTag admits the
// items meant only for tags; the other items are tried in either case.
uint8_t CDocCore::CalcHilite(CColorArrayInfo* info, const char16_t* lower, int32_t runStart, int32_t runEnd,
                             int32_t tokenEnd, const char16_t* text, uint8_t kind, bool insideTag, bool atLineStart,
                             int32_t end, int32_t length, bool beforeRange)
{
    (void)atLineStart;
    if (!m_pConfig || !m_pConfig->m_CustomizeInfo.m_bHilite || kind >= CConfigCore::SlotCount)
        return 0;
    const CHiliteSlot& slot = m_pConfig->m_aSlots[kind];
    // A run before the range matters only if one of the kind's items can colour beyond its own
    // place; m_bBeyond tells this for the whole slot.
    if (beforeRange && !slot.m_bBeyond)
        return 0;
    if (IsMarkdownMode(*this)) {
        const uint8_t r =
            CalcMarkdown(info, lower, lower + runEnd, lower + std::min(end, length), nullptr, info->m_nKey);
        if (r != NoWordResult)
            return r;
    }
    // A negative tokenEnd means the token has no known end, so the line's end is used.
    const int32_t searchEnd = tokenEnd >= 0 ? std::min(tokenEnd, length) : length;
    if (!slot.m_aCase.empty() || !slot.m_aNoCase.empty()) {
        const CWordRun run{info, text, lower, runStart, runEnd, std::max(searchEnd, runEnd), length, end, insideTag};
        ov::CColourState& state = ColourState();
        // The two calls fill separate entries under the same configuration, so the second cannot
        // disturb the index returned by the first.
        const uint8_t r = ScanWords(run, slot, &state.WordIndex(*m_pConfig, kind, true),
                                    &state.WordIndex(*m_pConfig, kind, false));
        if (r != NoWordResult)
            return r;
    }
    if (slot.m_aRegex.empty() || runStart >= searchEnd)
        return 0;
    const std::vector<ov::CHiliteRegexItem>& items = ColourState().RegexItems(*m_pConfig, kind);
    uint8_t result = 0;
    for (size_t i = 0; i < slot.m_aRegex.size() && i < items.size(); ++i) {
        const CHilite& h = slot.m_aRegex[i];
        // An item whose expression gave no host is left out; the others still run.
        if ((h.m_bInsideTag && !insideTag) || !items[i].m_pRegex)
            continue;
        // Looks at the same stretch that the search below uses. It reaches to searchEnd, which may
        // lie beyond runEnd, so a match can also colour units after the run.
        if (!MayMatch(items[i], text + runStart, text + searchEnd))
            continue;
        CRegexRun run{info, text, end, &items[i], SlotOfColor(h.m_nColor), h.m_bRightAll, h.m_bRightAllBeyond, false};
        bool tooLong = false;
        RegexForEachMatch(items[i].m_pRegex, OnHiliteMatch, &run, text, text + length, 0, text + runStart,
                          text + searchEnd, false, &tooLong);
        if (tooLong) {
            // None of the item's matches on this line are known: noted for the pane to tell.
            ov::CColourState& state = ColourState();
            state.m_bItemsTooLong = true;
            state.m_nItemTooLongKind = kind;
            state.m_nItemTooLongIndex = i;
        }
        // All items run even after a whole-line match, so the last one that matched gives the
        // result.
        if (run.matched)
            result = run.slot;
    }
    return result;
}
