// The document's colour-array cache: up to 256 arrays in most-recently-used order, each a
// computation 32,768 units wider than the window asked for, so that scrolling along a long
// line reuses one computation.

#include "core/document/doc_core.h"

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/document/filter/filter_generation.h"
#include "core/document/structure/marker_core.h"
#include "core/runtime/config/color_array_info.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr int32_t CacheMargin = 32768;
constexpr uint32_t ResultNoText = 105;
constexpr size_t CopySentinels = 4;
/// The generation of an array computed without its filter colours: never matches.
constexpr uint64_t NoFilterGeneration = ~uint64_t(0);

bool SameArguments(const ov::CColorCacheEntry& e, const char16_t* text, int32_t length, uint8_t attr,
                   uint8_t tabMode, bool noExtras, bool attrOnly, uint32_t defColor, uint8_t charClass,
                   uint64_t filterGeneration)
{
    // The text's address and length guard against a caller whose revision missed an edit.
    return e.m_pText == text && e.m_nLength == length && e.m_byAttr == attr && e.m_byTabMode == tabMode && e.m_bNoExtras == noExtras &&
           e.m_bAttrOnly == attrOnly && e.m_nDefColor == defColor && e.m_byCharClass == charClass &&
           e.m_nFilterGeneration == filterGeneration;
}

}  // namespace

namespace ov {

CColourState::~CColourState()
{
    FreeRegex();
}

void CColourState::ClearCache()
{
    ++m_nEpoch;
    m_aCache.clear();
}

}  // namespace ov

ov::CColorCacheKey CDocCore::ColorCacheKeyOf(int64_t line) const
{
    return {line, m_nModifyCount.load(std::memory_order_relaxed)};
}

CColorArrayInfo* CDocCore::FindColorArrayCacheEntry(const ov::CColorCacheKey& key)
{
    auto& cache = ColourState().m_aCache;
    // The most recent arrays are at the back, where a scrolling view finds them first.
    for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
        if ((*it)->m_info.m_nKey != key.m_nLine)
            continue;
        auto entry = std::move(*it);
        cache.erase(std::next(it).base());
        if (entry->m_nRevision != key.m_nRevision) {
            // The line changed since: what was computed for it is of no use.
            entry = std::make_unique<ov::CColorCacheEntry>();
            entry->m_info.m_nKey = key.m_nLine;
            entry->m_nRevision = key.m_nRevision;
        }
        cache.push_back(std::move(entry));
        return &cache.back()->m_info;
    }
    if (cache.size() >= ov::CColourState::CacheEntries)
        cache.erase(cache.begin());
    auto entry = std::make_unique<ov::CColorCacheEntry>();
    entry->m_info.m_nKey = key.m_nLine;
    entry->m_nRevision = key.m_nRevision;
    cache.push_back(std::move(entry));
    return &cache.back()->m_info;
}

uint32_t CDocCore::CalcColorPosCached(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first,
                                      int32_t end, uint8_t attr, uint8_t tabMode, bool noExtras, bool attrOnly,
                                      uint32_t defColor, int32_t tagPos, int32_t tagLen, uint8_t charClass,
                                      const ov::CColorCacheKey& key)
{
    assert(ov::IsColouringThread());
    if (!text)
        return ResultNoText;
    FindColorArrayCacheEntry(key);
    ov::CColourState& state = ColourState();
    ov::CColorCacheEntry& entry = *state.m_aCache.back();
    CColorArrayInfo& cached = entry.m_info;
    // Read before the computation: a run that ends during it leaves a stale count behind.
    // The lowest bit is the filter switched off, which changes the colours as well.
    const uint64_t filterGeneration = (ov::filter::FilterColoursGeneration() << 1) | uint64_t(m_bFilterOff == 1);
    // Besides the window and the tag, every argument that changes the colours must match:
    // a caller that asks for another form of the same line gets its own computation.
    if (cached.m_adwColor.empty() || first < cached.m_nFrom || cached.m_nTo < end ||
        tagPos != cached.m_nCachedTagPos || tagLen != cached.m_nCachedTagLen ||
        !SameArguments(entry, text, length, attr, tabMode, noExtras, attrOnly, defColor, charClass, filterGeneration)) {
        const int32_t windowFirst = std::max(first - CacheMargin, 0);
        const int64_t windowEnd =
            std::max<int64_t>(std::min<int64_t>(int64_t(end) + CacheMargin, std::max(end, length)), windowFirst);
        cached.m_pDoc = this;
        state.m_bFilterSkipped = false;
        cached.m_nCachedResult = CalcColorPos(&cached, text, length, windowFirst, int32_t(windowEnd), attr, tabMode,
                                              noExtras, attrOnly, defColor, tagPos, tagLen, charClass);
        cached.m_nCachedTagPos = tagPos;
        cached.m_nCachedTagLen = tagLen;
        entry.m_pText = text;
        entry.m_nLength = length;
        entry.m_byAttr = attr;
        entry.m_byTabMode = tabMode;
        entry.m_bNoExtras = noExtras;
        entry.m_bAttrOnly = attrOnly;
        entry.m_nDefColor = defColor;
        entry.m_byCharClass = charClass;
        entry.m_nFilterGeneration = state.m_bFilterSkipped ? NoFilterGeneration : filterGeneration;
        ++state.m_nCacheComputes;
    }
    if (!AllocColorArrayInfoSub(info, first, end))
        return ResultNoText;
    info->m_pDoc = this;
    info->m_pColorInfo = cached.m_pColorInfo;
    info->m_bMarkdown = cached.m_bMarkdown;
    info->m_nKey = key.m_nLine;
    if (cached.m_adwColor.empty())
        return ResultNoText;
    const size_t n = size_t(int64_t(end) - first);
    const size_t from = size_t(first - cached.m_nFrom);
    std::copy_n(cached.m_adwColor.begin() + std::ptrdiff_t(from), n, info->m_adwColor.begin());
    std::copy_n(cached.m_abFont.begin() + std::ptrdiff_t(from), n, info->m_abFont.begin());
    std::fill_n(info->m_adwColor.begin() + std::ptrdiff_t(n), CopySentinels, 0xFFFFFFFFu);
    std::fill_n(info->m_abFont.begin() + std::ptrdiff_t(n), CopySentinels, uint8_t(0));
    return cached.m_nCachedResult;
}
