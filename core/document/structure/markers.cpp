// Markers: the colour runs of the automatic marker and of the marker list in one line, the
// query whether markers need whole lines, and the count of every marker's matches.

#include "core/document/doc_core.h"

#include "core/document/colour/regex_for_each_match.h"
#include "core/document/structure/marker_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/regex.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <thread>

namespace {

// Finds marker matches in one line and adds them as colour runs, and counts matches for the whole
// marker list. CalcAutoMarker and CalcMarkers both read their words from g_HostSettings and
// compare them with the text position by position. CalcMarkers then runs the regular-expression
// markers, whose compiled patterns MarkerRegex keeps in the marker records. That shared cache is
// why it asserts the colouring thread. The scans read the unit just after a match, so lower must
// be NUL-terminated.
constexpr uint8_t AutoMarkerColor = 47;
constexpr uint32_t AutoWholeWord = 0x04;
constexpr uint32_t AutoMatchCase = 0x08;
constexpr int64_t PlainLookBack = 10000;
constexpr int64_t CountLineLimit = 5242880;

// A default-constructed id stands for no thread, which is the value IsColouringThread expects when
// it tries to claim the role.
std::atomic<std::thread::id> g_colouringThread{};

uint8_t WordType(char16_t c)
{
    return g_abBasicWordType[c];
}

char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
}

bool IsPlain(const ov::CMarkerCore* m)
{
    return m && (m->m_nFlags & ov::MarkerEnabled) && !(m->m_nFlags & ov::MarkerRegex);
}

bool IsRegex(const ov::CMarkerCore* m)
{
    return m && (m->m_nFlags & ov::MarkerEnabled) && (m->m_nFlags & ov::MarkerRegex);
}

/// A plain marker at i: its length, or 0 when it does not match there.
int64_t PlainMatchAt(const ov::CMarkerCore& m, const char16_t* lower, const char16_t* text, int64_t len, int64_t i,
                     bool wordStart)
{
    // The word must not be empty: w[0] is read below, and a returned length of 0 means no match.
    // CalcMarkers skips empty words before calling.
    const std::u16string& w = m.m_strWord;
    const int64_t c = int64_t(w.size());
    if (m.m_nFlags & ov::MarkerMatchCase) {
        if (i >= len || i + c > len || std::memcmp(text + i, w.data(), size_t(c) * sizeof(char16_t)) != 0)
            return 0;
    } else {
        // Two ASCII units whose folds differ cannot be equal under upper-case mapping.
        const char16_t a = lower[i], b = w[0];
        if (a < 0x80 && b < 0x80 && AsciiUpper(a) != AsciiUpper(b))
            return 0;
        // Stops at the terminator, so the comparison below never runs past the end of the line.
        // With "ab" as the line, i = 1 and a word of three units, k = 1 meets the NUL and the
        // marker is refused.
        for (int64_t k = 0; k < c; ++k)
            if (lower[i + k] == 0)
                return 0;
        if (!ov::EqualOrdinalIgnoreCase(lower + i, int(c), w.data(), int(c)))
            return 0;
    }
    // The end of the match fails only when its last unit and the unit after it both have word type
    // 0. The caller's wordStart applies the same test to the front edge.
    if ((m.m_nFlags & ov::MarkerWholeWord) &&
        !(wordStart && (WordType(lower[i + c]) != 0 || WordType(lower[i + c - 1]) != 0)))
        return 0;
    return c;
}

// Context passed through the regex enumeration to AddMatchRun; text is the start of the line, from
// which match pointers become column offsets.
struct CRunSink {
    CColorArrayInfo* colors;
    const char16_t* text;
    uint8_t color;
};

bool AddMatchRun(void* context, const char16_t* begin, const char16_t* end)
{
    auto* sink = static_cast<CRunSink*>(context);
    // An empty match colours nothing; the loop steps past it and the rest of the line is
    // still searched.
    if (end != begin)
        sink->colors->InsertColorPos(int(begin - sink->text), int(end - sink->text), sink->color, false, false);
    return true;
}

/// The marker's cached pattern, compiled on first need; a pattern that does not compile
/// is noted and not tried again until the host rebuilds the list.
CRegex* MarkerRegex(ov::CMarkerCore& m)
{
    if (m.m_pRegex || m.m_bRegexFailed)
        return m.m_pRegex;
    // The pattern is built from the word and flags as they are at this moment. Once it is cached,
    // changing either in the same record has no effect on it.
    uint64_t flags = ovExFindBOL | ovExFindEOL;
    if (m.m_nFlags & ov::MarkerWholeWord)
        flags |= ovFindReplaceOnlyWord;
    if (m.m_nFlags & ov::MarkerMatchCase)
        flags |= ovFindReplaceCase;
    m.m_pRegex = NewMarkerRegexHost(flags, m.m_strWord.c_str());
    m.m_bRegexFailed = m.m_pRegex == nullptr;
    return m.m_pRegex;
}

}  // namespace

namespace ov {

void SetColouringThread()
{
    g_colouringThread.store(std::this_thread::get_id());
}

bool IsColouringThread()
{
    std::thread::id expected{};
    const std::thread::id self = std::this_thread::get_id();
    // The first caller becomes the colouring thread when the host noted none.
    if (g_colouringThread.compare_exchange_strong(expected, self))
        return true;
    return expected == self;
}

}  // namespace ov

void CDocCore::CalcAutoMarker(CColorArrayInfo* colors, const char16_t* lower, const char16_t* from,
                              const char16_t* to, const char16_t* text, int len) const
{
    const std::u16string& marker = g_HostSettings.m_sAutoMarker;
    const int64_t c = int64_t(marker.size());
    if (c == 0 || !colors || !lower || !from || !to || !text)
        return;
    const uint32_t flags = g_HostSettings.m_nAutoMarkerFlags;
    // A match may begin at to itself but must fit in the line. A marker longer than the line makes
    // last negative, and the loop does not run.
    const int64_t last = std::min<int64_t>(len - c, to - lower);
    // Steps back c - 1 units so that a match reaching into the range is found: with a marker of 5
    // units and from at column 20, the scan starts at 16, whose match would cover 16 to 20.
    int64_t i = std::max<int64_t>(0, (from - lower) - (c - 1));
    while (i <= last) {
        bool match = true;
        if (flags & AutoMatchCase) {
            match = std::memcmp(text + i, marker.data(), size_t(c) * sizeof(char16_t)) == 0;
        } else {
            // Nothing is folded here: the marker must already be in the same lower-case form as
            // the text in lower.
            for (int64_t k = 0; k < c && match; ++k)
                match = lower[i + k] != 0 && lower[i + k] == marker[size_t(k)];
        }
        // Both edges need a change of word type, and column 0 counts as an edge. For a match that
        // ends the line, lower[i + c] is the terminator.
        if (match && (flags & AutoWholeWord))
            match = (i == 0 || WordType(lower[i - 1]) != WordType(lower[i])) &&
                    WordType(lower[i + c - 1]) != WordType(lower[i + c]);
        if (match) {
            colors->InsertColorPos(int(i), int(i + c), AutoMarkerColor, false, false);
            // Continues after the match, so runs never overlap: "aa" in "aaaaa" colours 0 to 2 and
            // 2 to 4.
            i += c;
        } else {
            ++i;
        }
    }
}

void CDocCore::CalcMarkers(CColorArrayInfo* colors, const char16_t* lower, const char16_t* from, const char16_t* to,
                           const char16_t* text, int len) const
{
    const auto& markers = g_HostSettings.m_apMarker;
    if (markers.empty() || g_HostSettings.m_bMarkersDisabled || !colors || !lower || !from || !to || !text)
        return;
    // The cached patterns and their match regions are shared by all documents.
    assert(ov::IsColouringThread());

    // A match found earlier moves the position where the next one is tried, so the scan begins
    // well before the range: from at column 25000 starts it at 15000.
    const int64_t start = std::max<int64_t>(0, (from - lower) - PlainLookBack);
    const int64_t last = std::min<int64_t>(len - 1, to - lower);
    const bool anyPlain = std::any_of(markers.begin(), markers.end(), IsPlain);
    for (int64_t i = start; anyPlain && i <= last;) {
        const bool wordStart = i == start || WordType(lower[i - 1]) != 0 || WordType(lower[i]) != 0;
        int64_t matched = 0;
        // The first marker in list order that matches takes the position. With "foo" before
        // "foobar", the text "foobar" gets the run 0 to 3 and the scan goes on at 3.
        for (const ov::CMarkerCore* m : markers) {
            // An empty word would match everywhere without moving on.
            if (!IsPlain(m) || m->m_strWord.empty())
                continue;
            matched = PlainMatchAt(*m, lower, text, len, i, wordStart);
            if (matched) {
                colors->InsertColorPos(int(i), int(i + matched), m->m_nColor, false, false);
                break;
            }
        }
        i += matched ? matched : 1;
    }

    // Patterns search the whole line whatever from and to are, and add their runs after those of
    // the plain markers.
    for (ov::CMarkerCore* m : markers) {
        if (!IsRegex(m))
            continue;
        CRegex* regex = MarkerRegex(*m);
        if (!regex)
            continue;
        CRunSink sink{colors, text, m->m_nColor};
        RegexForEachMatch(regex, AddMatchRun, &sink, text, text + len, 3, text, text + len, false);
    }
}

bool CDocCore::MarkersNeedLength() const
{
    const auto& markers = g_HostSettings.m_apMarker;
    return !markers.empty() && !g_HostSettings.m_bMarkersDisabled && std::any_of(markers.begin(), markers.end(), IsRegex);
}

void CDocCore::CountMarkers()
{
    const auto& markers = g_HostSettings.m_apMarker;
    m_anMarkerCounts.clear();
    m_anMarkerCounts.reserve(markers.size());
    // Too many lines leaves the counts empty, which differs from a list of -1 entries.
    if (GetLineCount() >= CountLineLimit || markers.empty())
        return;
    // Disabled markers are counted too, so entry k of the counts belongs to marker k of the list.
    for (const ov::CMarkerCore* m : markers) {
        uint64_t flags = ovFindCount;
        if (m->m_nFlags & ov::MarkerMatchCase)
            flags |= ovFindReplaceCase;
        if (m->m_nFlags & ov::MarkerRegex)
            flags |= ovFindReplaceRegExp;
        if (m->m_nFlags & ov::MarkerWholeWord)
            flags |= ovFindReplaceOnlyWord;
        // Stays -1 if the call does not write a count; a failing status is also recorded as -1.
        int64_t count = -1;
        CPointU out;
        const ov::HRESULT status = InitRegexReplaceString(nullptr, m->m_strWord, std::u16string(), CPointU{0, 0}, out,
                                                          flags, false, nullptr, 1, false, nullptr, &count, nullptr,
                                                          nullptr, -1);
        m_anMarkerCounts.push_back(status < 0 ? -1 : count);
    }
}
