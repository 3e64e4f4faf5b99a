/*
 * Keeps one shared extra size for a panel with several contents and turns it into a size for each.
 * Read and Text carry that growth to and from storage, and Register supplies the base sizes that
 * SizeOf, LimitsOf and Resized look up.
 */
#include "app/dialogs/model/panel_growth.h"

#include "app/dialogs/model/dialog_model.h"

#include <algorithm>
#include <limits>

void COVPanelGrowth::Read(std::optional<std::string_view> text)
{
    // Reset first, so text that can't be parsed leaves no growth.
    m_growth = {};
    if (!text || text->empty())
        return;
    if (const std::optional<COVSize> size = OVParseSizeText(*text))
        m_growth = {std::max(size->width, 0.0), std::max(size->height, 0.0)};
}

std::string COVPanelGrowth::Text() const
{
    return OVSizeText(m_growth);
}

void COVPanelGrowth::Register(const void* content, COVSize base, bool vertical)
{
    // The pointer serves only as a key; registering again replaces the base but leaves the growth.
    m_bases[content] = {base, vertical};
}

void COVPanelGrowth::Forget(const void* content)
{
    m_bases.erase(content);
}

std::optional<COVSize> COVPanelGrowth::SizeOf(const void* content, std::optional<COVSize> workArea) const
{
    auto it = m_bases.find(content);
    if (it == m_bases.end())
        return std::nullopt;
    const CBase& base = it->second;
    COVSize size {base.size.width + m_growth.width, base.size.height + (base.vertical ? m_growth.height : 0)};
    if (workArea && workArea->width > 0 && workArea->height > 0) {
        // The outer max lets the base win: base 400 plus growth 300 gives 600 in a 600 work area,
        // but 400 in a 350 one.
        size.width = std::max(base.size.width, std::min(size.width, workArea->width));
        size.height = std::max(base.size.height, std::min(size.height, workArea->height));
    }
    return size;
}

std::optional<COVPanelGrowth::CLimits> COVPanelGrowth::LimitsOf(const void* content) const
{
    auto it = m_bases.find(content);
    if (it == m_bases.end())
        return std::nullopt;
    const CBase& base = it->second;
    constexpr double Unbounded = std::numeric_limits<double>::infinity();
    return CLimits {base.size, {Unbounded, base.vertical ? Unbounded : base.size.height}};
}

bool COVPanelGrowth::Resized(const void* content, COVSize size)
{
    auto it = m_bases.find(content);
    if (it == m_bases.end())
        return false;
    const CBase& base = it->second;
    // Measured from the base, so repeated calls don't accumulate.
    m_growth.width = std::max(size.width - base.size.width, 0.0);
    if (base.vertical)
        m_growth.height = std::max(size.height - base.size.height, 0.0);
    return true;
}
