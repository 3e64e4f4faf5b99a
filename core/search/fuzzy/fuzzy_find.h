#pragma once
// Fuzzy matching: the prepared pattern (CFuzzyFind) with its edit budget and
// pre-filters, and the line matchers every fuzzy search runs. The text treatment
// is a member family of CFuzzyCore (core/runtime/host/core_globals.h), defined in
// fuzzy_treat.cpp.

#include "core/runtime/host/core_globals.h"

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

/// A fuzzy pattern prepared by CFuzzyCore::SetFind; only read once prepared.
struct CFuzzyFind {
    /// Rebuilds m_strSorted from m_strFind.
    void SetFindSorted();
    /// False only when no match within the budget can lie in [first, last). With
    /// ignoreCase (only for a record whose m_bRawPrefilter is set) the slices are
    /// searched in either case of the pattern.
    bool HasPart(const char16_t* first, const char16_t* last, bool ignoreCase) const;
    /// The first position of [first, last) where a match may start, or null.
    const char16_t* CheckFindPotential(const char16_t* first, const char16_t* last) const;

    std::u16string m_strFind;    ///< treated and, unless matching case, lower-cased
    std::u16string m_strSorted;  ///< the units of m_strFind in ascending order
    bool m_abAscii[128] = {};    ///< units present, when m_bAllAscii
    int m_nMaxEdit = -1;         ///< edit budget of every match; -1 never prepared
    bool m_bAllAscii = false;
    bool m_bHasNewLine = false;
    bool m_bEndNewLine = false;
    bool m_bStartNewLine = false;
    bool m_bMatchCase = false;
    /// HasPart may run on untreated, un-lowered text (with m_strUpper as the other case).
    bool m_bRawPrefilter = false;
    std::u16string m_strUpper;
    /// The treatment it was prepared under may make a text longer than it went in
    /// (FuzzyTreatMayLengthen): the own text's length then rules out no line.
    bool m_bTreatLonger = true;
};

/// A match found in the treated form of [first, last) (treated units from treatedStart,
/// treatedLength long) as units of the text itself. A match covers whole characters: one
/// that begins inside the treated form of a character (the second "s" of "ß" treated as
/// "ss") begins at that character, one that ends inside it ends after it. *start and
/// *length receive the units from first and the length.
void FuzzyUntreatedSpan(const CFuzzyCore& core, const char16_t* first, const char16_t* last, int64_t treatedStart,
                        int64_t treatedLength, int64_t* start, int64_t* length);

/// A match found at [treatedStart, treatedStart + treatedLength) of the searched form of
/// [first, last) (its treated form when treated, else the text itself, lowered or not) as
/// whole characters of the text: with a treatment flag set a character is a cluster as the
/// treatment walks it (a letter with its marks, an emoji with its tone, keycap or selector, a
/// flag, a joined sequence), also where the treatment changed nothing, so a match never
/// begins or ends inside one; without one it is what one "treat as" item takes, a pair or a
/// unit. A "treat as" item over several characters ("(c)" as the copyright sign) makes them
/// one character on either kind: a match covers the whole source of every treated character
/// it includes. The match begins at the character holding its first unit and ends after the
/// one holding its last.
void FuzzyTextSpan(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated,
                   int64_t treatedStart, int64_t treatedLength, int64_t* start, int64_t* length);

/// FuzzyTextSpan over the matches of one walk of the searched form of [first, last), whose
/// starts never go back (they may overlap): each match is mapped from the start of the one
/// before, a character start whose place in the searched form is known, so mapping every
/// match of a line walks it about once; the results are those of mapping from first.
class CFuzzySpanWalk {
public:
    CFuzzySpanWalk(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated)
        : m_core(core), m_first(first), m_last(last), m_treated(treated)
    {
    }
    /// The match [at, at + units) of the searched form (at no earlier than the last match's
    /// start) as whole characters: *start and *length in units from first. Returns where its
    /// last character ends in the searched form.
    int64_t Map(int64_t at, int64_t units, int64_t* start, int64_t* length);

    /// A walk whose last match began at the character start own, at work in the searched
    /// form (a place FuzzyAnchorsAt takes: treated lengths from there add up).
    CFuzzySpanWalk(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated, int64_t own,
                   int64_t work)
        : m_core(core), m_first(first), m_last(last), m_treated(treated), m_own(own), m_work(work)
    {
    }
    int64_t Own() const { return m_own; }
    int64_t Work() const { return m_work; }

private:
    const CFuzzyCore& m_core;
    const char16_t* m_first;
    const char16_t* m_last;
    bool m_treated;
    int64_t m_own = 0;   ///< the last match's first character, from first
    int64_t m_work = 0;  ///< the same place in the searched form
};

/// FuzzyTextSpan and the character starts of the text for matches taken in any order (a
/// backward walk's): character starts at most a few dozen units apart, each with its place
/// in the searched form, are found once walking forward from first as far as the queries
/// reach, and each query walks from the nearest one before it. The results are those of
/// mapping from first (FuzzyTextSpan, FuzzyCharacterHolding and the treated length from first).
class CFuzzyBackMap {
public:
    /// total: the length of the searched form (the treated text when treated, else the text's).
    CFuzzyBackMap(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated, int64_t total);
    /// FuzzyTextSpan(first, last, treated, at, units): *start and *length in units from first.
    void Map(int64_t at, int64_t units, int64_t* start, int64_t* length);
    /// The start of the character holding the unit x of the text (FuzzyCharacterHolding), with
    /// *work its place in the searched form.
    int64_t Holding(int64_t x, int64_t* work);
    /// The first character start at or after the unit x of the text (FuzzyCharacterStart), with
    /// *work its place in the searched form and *anchor, *anchorWork a character start at or
    /// before it that a walk may begin at (FuzzyAnchorsAt) with its place.
    int64_t Start(int64_t x, int64_t* work, int64_t* anchor, int64_t* anchorWork);
    /// Tells a character start of the text that a walk may begin at (FuzzyAnchorsAt) with its
    /// place in the searched form: a later Start at or after it walks from there.
    void Near(int64_t own, int64_t work);

private:
    struct CPoint {
        int64_t own;
        int64_t work;
    };
    /// Walks on until a character start past x (or the text's end) is known.
    void ReachOwn(int64_t x);
    /// Walks on until a character start whose searched place is past at (or the end) is known.
    void ReachWork(int64_t at);
    bool Step();
    const CPoint& Before(bool byOwn, int64_t value) const;

    const CFuzzyCore& m_core;
    const char16_t* m_first;
    const char16_t* m_last;
    bool m_treated;
    bool m_local;  ///< every query is local already (no walk from first needed)
    int64_t m_total;
    int64_t m_own = 0;  ///< how far the forward walk has gone: a character start
    std::vector<CPoint> m_points;  ///< character starts a walk may begin at, ascending
    CPoint m_near{-1, -1};  ///< the place Near told last (own -1: none)
};

/// FuzzyFindInSpan over one span [low, end) from many starts: the pattern's quick test and the
/// slice windows of the span are found once, so a walk that searches again and again from
/// earlier starts reads the span about once.
class CFuzzySpanBack {
public:
    CFuzzySpanBack(const CFuzzyFind& find, const char16_t* low, const char16_t* end);
    ~CFuzzySpanBack();
    CFuzzySpanBack(const CFuzzySpanBack&) = delete;
    CFuzzySpanBack& operator=(const CFuzzySpanBack&) = delete;
    /// FuzzyFindInSpan(start, low, end, ...), trying no start before floor (when given): the
    /// best of a run of starts is then the best at or after floor, word starts still told
    /// from low.
    const char16_t* Find(const char16_t* start, int* length, uint64_t flags, const char16_t* floor = nullptr) const;
    /// False when the pattern's quick test rules the whole span out.
    bool Possible() const { return m_bPossible; }

private:
    const CFuzzyFind& m_find;
    const char16_t* m_low;
    const char16_t* m_end;
    bool m_bPossible = false;
    bool m_bBounded = false;
    /// The windows: the thread's shared list while no other search of the thread holds it
    /// (no allocation a line), else m_own.
    std::vector<std::pair<int64_t, int64_t>>* m_pWindows = nullptr;
    bool m_bShared = false;
    std::vector<std::pair<int64_t, int64_t>> m_own;
};

/// The searched form of a line a prepared search keeps for its later searches: [begin, end) is
/// the text itself (searched as it is), or a lower-cased copy or the treated text (mapped, its
/// offsets mapped back to the text), lower-cased unless matching case, held by work.
struct CFuzzySearchedForm {
    std::u16string work;
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    bool mapped = false;
    /// Takes over other, the searched form of the text at text (held by its work unless it is
    /// the text itself): its place in a moved string is taken anew.
    void Adopt(const char16_t* text, CFuzzySearchedForm&& other);
};

/// The backward search of one line, prepared once for many searches from different places
/// (a Find Previous that passes over matches the caller refuses): the searched form, the
/// pattern's quick test and slice windows (CFuzzySpanBack), and the mapping back
/// (CFuzzyBackMap), so such a walk reads the line about once. The first search prepares only
/// the searched form (a line searched once pays no more); the rest comes with the second.
class CFuzzyLineBack {
public:
    CFuzzyLineBack(const CFuzzyCore& core, const char16_t* lineStart, const char16_t* lineEnd,
                   const CFuzzyFind& find, uint64_t flags);
    CFuzzyLineBack(const CFuzzyLineBack&) = delete;
    CFuzzyLineBack& operator=(const CFuzzyLineBack&) = delete;
    /// FuzzyFindInLine from start over the line (textWords) or FuzzyFindInLineBare (not).
    const char16_t* Find(const char16_t* start, int* length, bool textWords);
    /// Matches begin at or after floor, a place of the line (a selection's start on it): the
    /// backward walk stops there, so a run of matching starts crossing it gives the best one
    /// at or after it, while the whole line is still treated and read for word starts.
    void SetFloor(const char16_t* floor) { m_floor = floor; }
    /// Takes the line's searched form a single search made: the next Find searches as after a
    /// first one.
    void TakeSearchedForm(CFuzzySearchedForm&& form);

private:
    const CFuzzyCore& m_core;
    const char16_t* m_lineStart;
    const char16_t* m_lineEnd;
    const CFuzzyFind& m_find;
    uint64_t m_flags;
    CFuzzySearchedForm m_form;
    /// The first search of the line as a single search makes it (no windows or map kept),
    /// its searched form kept for the later ones, and the length of its match.
    const char16_t* FirstFind(const char16_t* start, int* length);
    bool m_searched = false;
    int64_t m_firstUnits = 0;
    const char16_t* m_floor = nullptr;  ///< no match begins before it (null: the line's start)
    int64_t m_floorWork = -1;           ///< its place in the searched form (-1: not found yet)
    std::optional<CFuzzySpanBack> m_span;
    std::optional<CFuzzyBackMap> m_map;
};

/// The first line break (or the searched form's end) at or after from in a searched form,
/// as a forward walk keeps it: it holds for every start in [from, end).
struct CFuzzyLineEnd {
    const char16_t* from = nullptr;
    const char16_t* end = nullptr;
};

/// The forward search of one line, prepared once for many searches from later places (a Find
/// Next that passes over matches the caller refuses): the searched form, where its line end
/// lies, and the character starts of the text (CFuzzyBackMap), so such a walk reads the line
/// about once.
class CFuzzyLineForward {
public:
    CFuzzyLineForward(const CFuzzyCore& core, const char16_t* text, const char16_t* end, const CFuzzyFind& find,
                      uint64_t flags);
    CFuzzyLineForward(const CFuzzyLineForward&) = delete;
    CFuzzyLineForward& operator=(const CFuzzyLineForward&) = delete;
    /// FuzzyFindInStringBare(from, text, end, ...), from any place in any order.
    const char16_t* Find(const char16_t* from, int* length);

private:
    const CFuzzyCore& m_core;
    const char16_t* m_text;
    const char16_t* m_textEnd;
    const CFuzzyFind& m_find;
    uint64_t m_flags;
    bool m_prepared = false;
    CFuzzySearchedForm m_form;
    CFuzzyLineEnd m_lineEnd;  ///< the line end found from an earlier place
    std::optional<CFuzzyBackMap> m_map;
};

/// Whether a walk over [first, last) may take the character start at as if the text began
/// there: treated lengths from there add up to those from first. Not so where a "treat as"
/// item that gives nothing or a mark begins while marks are removed (what follows it joins
/// the treated text before it, or stands first).
bool FuzzyAnchorsAt(const CFuzzyCore& core, const char16_t* first, const char16_t* last, const char16_t* at);

/// The first character start (as FuzzyTextSpan counts characters) at or after at in
/// [first, last): a search begun inside a character begins after it, so its match never
/// begins before the search's start.
const char16_t* FuzzyCharacterStart(const CFuzzyCore& core, const char16_t* first, const char16_t* last,
                                    const char16_t* at);

/// The start of the character (as FuzzyTextSpan counts characters) that holds at in
/// [first, last): a backward search begun inside a character begins at its start, so it
/// never returns the match after it again.
const char16_t* FuzzyCharacterHolding(const CFuzzyCore& core, const char16_t* first, const char16_t* last,
                                      const char16_t* at);

/// The characters this thread's mapping of matches (FuzzyTextSpan) has walked, for tests
/// that the mapping of every match of a line stays linear in the line.
int64_t& FuzzyCharactersWalked();

/// Whether the core's treatment may make a text longer than it went in: an enabled "treat
/// as" item whose treated form is longer than what it takes ("\u00DF" as "ss"), the
/// decomposition of marks ignored (a Hangul syllable becomes its two or three letters) or
/// the width fold (a voiced katakana becomes its letter and the mark). Else a text is never
/// treated longer: the kana folds keep the length, leaving marks, selectors or emoji tails
/// out and items treated no longer shorten it.
bool FuzzyTreatMayLengthen(const CFuzzyCore& core);

/// The units of text this thread's treatment (CFuzzyCore::TreatStr and the item walk of the
/// treated lengths) has read, for tests that a walk over many matches of a line stays linear.
int64_t& FuzzyUnitsTreated();

/// Find flags the fuzzy matchers read.
inline constexpr uint64_t FuzzyFlagMatchCase = 0x2;
inline constexpr uint64_t FuzzyFlagWholeWord = 0x40;

/// The best fuzzy match of the prepared pattern that starts exactly at pos, with avail
/// units of text from there: its length, 0 for none. The pattern's common start is
/// compared first, then a quick count of units foreign to the pattern rejects hopeless
/// positions, and only then the distance row runs over at most the pattern length plus
/// the budget (plus one unit for whole words). *distance (may be null) receives the edits
/// used, only when a match was found. The result depends only on the prepared pattern;
/// safe on several threads at once.
int FuzzyFindAtPos(const CFuzzyCore* core, const char16_t* pos, int avail, CFuzzyFind* find, bool wholeWord,
                   int* distance);

/// The edit-distance walk of a fuzzy match: text [text, end) read forward against the
/// pattern rest [rest, restEnd) with one banded row of distances (the row starts 0, 1, 2
/// ...). The end of the text read that gives the smallest distance within *budget, the
/// earliest among equal ones, lowering *budget by it; null when none. The word form takes
/// only word ends (the end of the text, or a position where the unit after it or the one
/// before it is not a word unit); both take only ends after CR or LF when the pattern ends
/// with one.
const char16_t* FuzzyEditDistanceWord(const char16_t* text, const char16_t* end, const CFuzzyFind& find,
                                      const char16_t* rest, const char16_t* restEnd, int* budget);
const char16_t* FuzzyEditDistancePlain(const char16_t* text, const char16_t* end, const CFuzzyFind& find,
                                       const char16_t* rest, const char16_t* restEnd, int* budget);

/// FuzzyFindAtPos over a longer text, as the searches call it: the length of the fuzzy
/// match that starts exactly at text within avail units, 0 for none; *edits (may be
/// null) receives the edits it used.
int FuzzyMatchAt(const CFuzzyCore& core, const char16_t* text, int64_t avail, const CFuzzyFind& find,
                 bool wholeWord, int* edits);

/// The first fuzzy match in [text, end) that begins at or after from, as a pointer
/// into the given text, or null; *length (may be null) receives its length in units of
/// the given text. Flags: 0x2 match case, 0x40 whole word. A match never spans a line
/// break (unless the pattern holds one), and a break ends the run of matching starts as
/// any miss does, so each line is searched as if on its own, as the line search does.
/// Under whole words a match must also be a whole word of the text itself
/// (FuzzyWholeWordIn over [text, end)): one that is not is passed over and the search
/// begins again after its first character, as find in files does.
const char16_t* FuzzyFindInString(const CFuzzyCore& core, const char16_t* from, const char16_t* text,
                                  const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags);

/// FuzzyFindInString without the whole-word test on the text itself: under whole words only
/// the searched form's boundaries decide. For a caller that tests the text's words itself
/// with more text around it (the document's find, which also sees the text before a window).
const char16_t* FuzzyFindInStringBare(const CFuzzyCore& core, const char16_t* from, const char16_t* text,
                                      const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags);

/// The fuzzy match in [lineStart, lineEnd) that begins closest at or before start, or null;
/// *length (may be null) receives its length in units of the given text. A search begun
/// inside a character begins at its start; a match never begins after start in the text
/// itself (from a character whose treated form is empty the treated text before it is
/// searched). Under whole words (0x40) a match must also be a whole word of the text itself
/// (FuzzyWholeWordIn over [lineStart, lineEnd)): one that is not is passed over and the search
/// begins again from the character before it.
const char16_t* FuzzyFindInLine(const CFuzzyCore& core, const char16_t* start, const char16_t* lineStart,
                                const char16_t* lineEnd, const CFuzzyFind& find, int* length, uint64_t flags);

/// FuzzyFindInLine without the whole-word test on the text itself: under whole words only the
/// searched form's boundaries decide. For a caller that tests the text's words itself with more
/// text around it (the document's find).
const char16_t* FuzzyFindInLineBare(const CFuzzyCore& core, const char16_t* start, const char16_t* lineStart,
                                    const char16_t* lineEnd, const CFuzzyFind& find, int* length, uint64_t flags);

/// The first fuzzy match in [first, end) of text already treated and case-folded as the
/// pattern is, or null; *length (may be null) receives its length. A whole-word match
/// (flag 0x40) needs a delimiter before it or as its first unit unless it starts at
/// lineStart. Of the first run of matching starts the one with the fewest edits wins (a
/// start with none at once); every start that does not match ends the run, also one the
/// pattern's potential test passes over, so the choice never depends on how far before the
/// run the search began. *lineEnd (may be null), when set, is the first line break at or
/// after an earlier first of the same walk over [.., end) (or end) and receives the last one
/// found: a walk over many matches of one long line looks for its end once.
const char16_t* FuzzyCheckLine(const CFuzzyCore& core, const char16_t* first, const char16_t* lineStart,
                               const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags,
                               const char16_t** lineEnd = nullptr);

/// Whether [begin, end) of the text [first, last) stands on word boundaries of the text
/// itself (by word type, as the find loops test: no boundary lies between two letters or
/// digits); nothing counts before first or after last.
bool FuzzyWholeWordIn(const char16_t* first, const char16_t* last, const char16_t* begin, const char16_t* end);

/// Calls callback(data, begin, end) for every fuzzy match of the prepared pattern in
/// [first, last), in order, until it returns false: the one rule of find in files, the
/// filter, its colouring and the find highlight. Each match is the line search's
/// (FuzzyCheckLine) over the searched form of the text, as whole characters of the text
/// (FuzzyTextSpan), and the next search begins after its last character; under whole words
/// a match whose characters are no whole word of the text itself (FuzzyWholeWordIn) is
/// passed over and the search begins again after its first character. lower (may be
/// null) is the text lower-cased with the same offsets, searched when case is ignored and
/// the treatment changes nothing. Flags: 0x2 match case, 0x40 whole word.
void FuzzyForEachMatch(const CFuzzyCore& core, const CFuzzyFind& find, const char16_t* first, const char16_t* last,
                       const char16_t* lower, uint64_t flags,
                       bool (*callback)(void* data, const char16_t* first, const char16_t* last), void* data);

/// The backward partner of FuzzyCheckLine on the same treated text: walking back from
/// start (a start at or past end tries nothing there; one on the second unit of a pair
/// begins at the pair) down to low, the best match of the first run of matching starts,
/// or null; every start is matched against the text up to end, and among equal edits the
/// leftmost start with the pattern's full length wins. low is also where a whole-word
/// match (flag 0x40) needs no delimiter before it.
const char16_t* FuzzyFindInSpan(const CFuzzyCore& core, const char16_t* start, const char16_t* low,
                                const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags);
