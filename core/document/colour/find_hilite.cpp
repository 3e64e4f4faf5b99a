// The find highlight of a document: its state (a history of find strings, or the strings of
// one multi-string find with the plain-string lists of a batch), the operations that set
// it, and the colouring step that lays its matches over a line as the last colouring pass.

#include "core/document/colour/find_hilite_refusal.h"

#include "core/document/colour/find_matchers.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/doc_core.h"
#include "core/document/find/regex_line_refusal.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_regex.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr uint64_t MatchCase = 0x2;
/// Added to a highlighted regular expression: "^" and "$" at the line's ends, and for a
/// document in a separated-values mode the factory's separated-values bit.
constexpr uint64_t RegexLineEnds = (uint64_t(1) << 57) | (uint64_t(1) << 58);
constexpr uint64_t RegexSeparatedValues = uint64_t(1) << 59;

int32_t MaxFindHilite(const CDocCore* doc)
{
    if (doc->m_pConfig)
        return doc->m_pConfig->m_CustomizeInfo.m_nMaxFindHilite;
    static const int32_t defaults = [] {
        CCustomizeInfo info{};
        ov::MakeDefaultCustomizeInfo(-1, info);
        return info.m_nMaxFindHilite;
    }();
    return defaults;
}

/// Keeps only the flags a highlighted string uses, and lower-cases a plain string that
/// ignores case once here rather than on every line.
void Reduce(std::u16string& text, uint64_t& flags)
{
    flags &= ov::FindHiliteKeptFlags;
    if (!(flags & ov::FindHiliteKeepsCase) && !text.empty())
        MakeLowerFast(text.data(), text.data(), long(text.size()));
}

/// The flags a highlighted regular expression is compiled with.
uint64_t HiliteCompileFlags(const CDocCore& doc, uint64_t flags)
{
    uint64_t compileFlags = flags | RegexLineEnds;
    if (doc.m_nCsvMode != 0)
        compileFlags |= RegexSeparatedValues;
    return compileFlags;
}

/// The colouring's choice: a fuzzy or number-range entry is not searched as an expression.
bool IsHiliteRegex(uint64_t flags)
{
    return (flags & ov::FindHiliteRegex) && !(flags & (ov::FindHiliteFuzzy | ov::FindHiliteNumberRange));
}

std::atomic<uint64_t> g_lineWalks{0};

/// Whether one of the highlight's regular expressions, compiled as the colouring compiles
/// them, has no bound on its matches within window units (one that does not compile is
/// passed over: the colouring ends such a highlight).
bool HiliteHasUnboundedRegex(const CDocCore& doc, int64_t window)
{
    for (const CFindHilite& entry : doc.m_aFindHilite) {
        if (!IsHiliteRegex(entry.m_nFlags))
            continue;
        const std::unique_ptr<CRegex, CRegexDeleter> regex(
            NewHiliteRegexHost(HiliteCompileFlags(doc, entry.m_nFlags), entry.m_strFind.c_str()));
        if (ov::RegexRefusesLinesPast(regex.get(), window))
            return true;
    }
    return false;
}

}  // namespace

ov::HRESULT ov::RefuseFindHiliteLinesTooLong(CDocCore& doc)
{
    if (!doc.m_bFindHiliteOn || doc.IsReading())
        return 0;
    const int64_t window = RegexWindowUnits();
    if (!HiliteHasUnboundedRegex(doc, window))
        return 0;
    return ov::LongestLineUnits(doc, 0, INT64_MAX, window) > window ? E_REGEX_LINE_TOO_LONG : 0;
}

ov::HRESULT ov::RefuseFindHiliteLinesTooLongKept(CDocCore& doc)
{
    if (doc.IsReading())
        return 0;
    CFindHiliteRefusalKnown& known = doc.m_FindHiliteRefusalKnown;
    const uint64_t changes = doc.m_nModifyCount.load(std::memory_order_relaxed);
    const int64_t window = RegexWindowUnits();
    if (known.m_bValid && known.m_nChanges == changes && known.m_bOn == doc.m_bFindHiliteOn &&
        known.m_nCsvMode == doc.m_nCsvMode && known.m_nWindow == window && known.m_aHilite == doc.m_aFindHilite)
        return known.m_nAnswer;
    known.m_bValid = false;  // a throw below leaves no answer kept
    HRESULT answer = 0;
    if (doc.m_bFindHiliteOn && HiliteHasUnboundedRegex(doc, window)) {
        // The longest line is kept for the change count: a new highlight (each key typed in a
        // find box) compiles its expressions but reads no line until the text changes.
        if (!known.m_bLongestValid || known.m_nLongestChanges != changes) {
            g_lineWalks.fetch_add(1, std::memory_order_relaxed);
            known.m_bLongestValid = false;
            // The whole walk: the longest line answers for a later window too.
            known.m_nLongest = ov::LongestLineUnits(doc, 0, INT64_MAX);
            known.m_nLongestChanges = changes;
            known.m_bLongestValid = true;
        }
        answer = known.m_nLongest > window ? E_REGEX_LINE_TOO_LONG : 0;
    }
    known.m_aHilite = doc.m_aFindHilite;
    known.m_nAnswer = answer;
    known.m_nChanges = changes;
    known.m_bOn = doc.m_bFindHiliteOn;
    known.m_nCsvMode = doc.m_nCsvMode;
    known.m_nWindow = window;
    known.m_bValid = true;
    return answer;
}

uint64_t ov::FindHiliteLineWalks()
{
    return g_lineWalks.load(std::memory_order_relaxed);
}

void CRegexDeleter::operator()(CRegex* regex) const
{
    DeleteRegexHost(regex);
}

int64_t CDocCore::CountFindHiliteArray() const
{
    return m_bFindHiliteMulti ? 1 : int64_t(m_aFindHilite.size());
}

void CDocCore::ResizeFindHiliteArray()
{
    if (m_bFindHiliteMulti)
        return;
    const int64_t keep = int64_t(std::max(MaxFindHilite(this), 0)) + 1;
    if (int64_t(m_aFindHilite.size()) > keep)
        m_aFindHilite.resize(size_t(keep));
}

void CDocCore::ClearFindHiliteState()
{
    m_aFindHilite.clear();
    for (auto& list : m_aFindSimple)
        list.clear();
    if (m_FindSimpleHeap.m_hHeap && !m_FindSimpleHeap.m_bBorrowed) {
        ov::DestroyPrivateHeap(m_FindSimpleHeap.m_hHeap);
        g_lHeapCount.fetch_sub(1);
    }
    m_FindSimpleHeap.m_hHeap = nullptr;
    m_FindSimpleHeap.m_bBorrowed = false;
    std::fill(std::begin(m_apFindSimpleBlock), std::end(m_apFindSimpleBlock), nullptr);
    std::fill(std::begin(m_anFindSimpleBlockUnits), std::end(m_anFindSimpleBlockUnits), size_t(0));
    std::fill(std::begin(m_anFindSimpleBlockWritten), std::end(m_anFindSimpleBlockWritten), size_t(0));
    m_nFindSimpleReusedGroups = 0;
    m_FindSimpleIndex.Clear();
    m_bFindHiliteMulti = 0;
    DropFindHiliteRegex();
}

bool CDocCore::SetFindHiliteCore(std::u16string find, uint64_t flags, bool replaceCurrent)
{
    Reduce(find, flags);
    if (m_bFindHiliteMulti)
        ClearFindHiliteState();
    bool changed = true;
    if (replaceCurrent && !m_aFindHilite.empty()) {
        m_aFindHilite.front().m_strFind = std::move(find);
        m_aFindHilite.front().m_nFlags = flags;
    } else if (!m_aFindHilite.empty() && m_aFindHilite.front().m_nFlags == flags &&
               m_aFindHilite.front().m_strFind == find) {
        changed = false;
    } else {
        m_aFindHilite.insert(m_aFindHilite.begin(), CFindHilite{std::move(find), flags});
    }
    if (changed)
        DropFindHiliteRegex();
    ResizeFindHiliteArray();
    return changed;
}

bool CDocCore::SetFindHiliteMultiCore(std::vector<CFindHilite>& items, size_t count, bool replaceCurrent)
{
    count = std::min(count, items.size());
    if (count == 0) {
        items.clear();
        ClearFindHiliteState();
        return true;
    }
    if (count == 1) {
        std::u16string text = std::move(items.front().m_strFind);
        const uint64_t flags = items.front().m_nFlags;
        items.clear();
        return SetFindHiliteCore(std::move(text), flags, replaceCurrent);
    }
    items.resize(count);
    for (CFindHilite& item : items)
        Reduce(item.m_strFind, item.m_nFlags);
    ClearFindHiliteState();
    m_aFindHilite = std::move(items);
    items.clear();
    m_bFindHiliteMulti = 1;
    return true;
}

bool CDocCore::FindHiliteNeedsLength() const
{
    if (!m_bFindHiliteOn)
        return false;
    for (const auto& list : m_aFindSimple) {
        if (!list.empty())
            return false;
    }
    return std::any_of(m_aFindHilite.begin(), m_aFindHilite.end(),
                       [](const CFindHilite& h) { return (h.m_nFlags & ov::FindHiliteRegex) != 0; });
}

void CDocCore::CalcFindHilite(CColorArrayInfo* info, const char16_t* lower, const char16_t* lower2,
                              const char16_t* lowerVisEnd, const char16_t* text, int32_t length)
{
    const bool lists = std::any_of(std::begin(m_aFindSimple), std::end(m_aFindSimple),
                                   [](const std::vector<CFindSimple>& list) { return !list.empty(); });
    if (!lists && m_aFindHilite.empty())
        return;
    if (lists) {
        if (!m_FindSimpleIndex.IsFor(m_aFindSimple))
            m_FindSimpleIndex.Build(m_aFindSimple);
        CalcFindSimpleArray(info, lower, lower2, lowerVisEnd, text, m_aFindSimple, ov::ColourFind,
                            &m_FindSimpleIndex);
    }
    if (m_aFindHilite.empty())
        return;
    if (m_aFindHiliteRegex.size() != m_aFindHilite.size())
        m_aFindHiliteRegex.resize(m_aFindHilite.size());

    // Oldest first, so that the newest string's colour lies on top where matches overlap.
    int64_t value = CountFindHiliteArray() + 103;
    for (size_t i = m_aFindHilite.size(); i-- > 0;) {
        const uint8_t colour = value == 104 ? ov::ColourFind : uint8_t(std::min<int64_t>(value, 255));
        if (!m_bFindHiliteMulti)
            --value;
        const CFindHilite& entry = m_aFindHilite[i];
        const uint64_t flags = entry.m_nFlags;
        if (flags & ov::FindHiliteFuzzy) {
            CFindHilite copy = entry;
            if (ov::FuzzyIsExact(g_HostFuzzy, copy.m_strFind.size()))
                copy.m_nFlags &= ~ov::FindHiliteFuzzy;
            if (!(copy.m_nFlags & (ov::FindHiliteFuzzy | MatchCase)) && !copy.m_strFind.empty())
                MakeLowerFast(copy.m_strFind.data(), copy.m_strFind.data(), long(copy.m_strFind.size()));
            CalcFindSub(info, lower, lower2, lowerVisEnd, text, length, copy, colour);
        } else if (flags & ov::FindHiliteNumberRange) {
            // A range entry colours numbers only, as a number-range find and the filter do.
            CNumRange range;
            const CNumberLocale locale = FrameNumberLocale();
            if (range.ParseStringChars(entry.m_strFind.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) != 0 &&
                lowerVisEnd >= lower)
                CalcFindNumRange(info, range, text, length, int32_t(lowerVisEnd - lower), colour);
        } else if (flags & ov::FindHiliteRegex) {
            // A line past the engine's window shows no match of an expression without a
            // bound (the loop refuses it); the command that set the highlight tells the
            // user once (`ov::RefuseFindHiliteLinesTooLong`).
            const uint64_t compileFlags = HiliteCompileFlags(*this, flags);
            CFindHiliteRegex& compiled = m_aFindHiliteRegex[i];
            if (!compiled.m_pRegex || compiled.m_nFlags != compileFlags || compiled.m_strPattern != entry.m_strFind) {
                compiled.m_pRegex.reset(NewHiliteRegexHost(compileFlags, entry.m_strFind.c_str()));
                compiled.m_nFlags = compileFlags;
                compiled.m_strPattern = entry.m_strFind;
            }
            if (!compiled.m_pRegex) {
                // A pattern that does not compile ends the highlight until it is set again;
                // the newer strings are not coloured on this line.
                m_aFindHilite.clear();
                DropFindHiliteRegex();
                m_bFindHiliteOn = 0;
                return;
            }
            const char16_t* subject = (flags & ov::FindHiliteRegexOnLower) ? lower : text;
            CFindInsertColorContext context{info, &entry, subject, colour};
            RegexForEachMatch(compiled.m_pRegex.get(), CalcFindInsertColor, &context, subject, subject + length, 3,
                              subject, subject + length, false);
        } else {
            CalcFindSub(info, lower, lower2, lowerVisEnd, text, length, entry, colour);
        }
    }
}
