// Toolbar icons without the toolkit (see toolbar_icons.h).

#include "app/commands/toolbar/toolbar_icons.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace {

// Row 0 belongs to shade 1. The columns follow COVAccentShade: primary light, primary dark,
// secondary light, secondary dark.
constexpr COVAccentShade Shades[6] = {
    {0xD13438, 0xFF6B6B, 0xD13438, 0xFF6B6B}, {0x107C10, 0x6CCB5F, 0x107C10, 0x6CCB5F},
    {0x0F6CBD, 0x60CDFF, 0x4BA0E8, 0x60CDFF}, {0xEAA300, 0xFFC83D, 0xFFC83D, 0xFFC83D},
    {0xDA3B01, 0xFF8C52, 0xDA3B01, 0xFF8C52}, {0x8764B8, 0xB4A0FF, 0x8764B8, 0xB4A0FF},
};

// Indexed by icon number less 199, so the ten entries must match the range 199 to 208; icon 201
// takes entry 2.
constexpr uint32_t ColourIcons[10] = {0xFF8080, 0xFFCC80, 0xE6FF80, 0x99FF80, 0x80FFB3,
                                      0x80FFFF, 0x80B3FF, 0x9980FF, 0xE680FF, 0xD880FF};

struct CIconName {
    int64_t number;
    const char* name;
};
#define OV_TOOLBAR_ICON(number, name) {number, name},
// The rows must stand in increasing number order, because OVToolbarIconName searches them by
// halves and OVToolbarNamedIcons returns them as they come.
constexpr CIconName IconNames[] = {
#include "app/commands/toolbar/toolbar_icons.inc"
};
#undef OV_TOOLBAR_ICON

unsigned Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

}  // namespace

std::optional<COVToolbarIconPlace> OVToolbarIconPlace(int64_t number)
{
    if (number < 0)
        return std::nullopt;
    // Numbers from 1000 move down by 781 to continue the main icons, so 1019 becomes 238.
    const int64_t v = number < OVToolbarFirstModernIcon ? number : number - (OVToolbarFirstModernIcon - OVToolbarMainIcons);
    COVToolbarIconPlace place;
    // The test on the number itself is needed: a shifted modern icon also has v of 219 or more and
    // would otherwise pass for a plug-in icon.
    if (number < OVToolbarFirstModernIcon && v >= OVToolbarMainIcons) {
        place.plugins = true;
        place.position = v - OVToolbarMainIcons;
    } else {
        place.position = v;
    }
    if (v >= OVToolbarFirstColourIcon && v <= OVToolbarLastColourIcon) {
        place.colour = true;
        place.rgb = ColourIcons[v - OVToolbarFirstColourIcon];
    }
    return place;
}

const char* OVToolbarIconName(int64_t number)
{
    // The search stops at the first row not below the number, which may be a later number or the
    // end, so both are checked before the name is used.
    const auto at = std::lower_bound(std::begin(IconNames), std::end(IconNames), number,
                                     [](const CIconName& row, int64_t n) { return row.number < n; });
    return at != std::end(IconNames) && at->number == number ? at->name : nullptr;
}

std::vector<int64_t> OVToolbarNamedIcons()
{
    std::vector<int64_t> numbers;
    for (const CIconName& row : IconNames)
        numbers.push_back(row.number);
    return numbers;
}

int64_t OVToolbarMarkerIconNumber(int64_t index)
{
    if (index < 0)
        return OVToolbarMarkerIcon;
    return index <= 8 ? OVToolbarFirstColourIcon + index : OVToolbarLastColourIcon;
}

std::optional<uint32_t> OVToolbarColourIconRGB(int64_t number)
{
    if (number < OVToolbarFirstColourIcon || number > OVToolbarLastColourIcon)
        return std::nullopt;
    return ColourIcons[number - OVToolbarFirstColourIcon];
}

int64_t OVToolbarGridIconNumber(int64_t position)
{
    if (position < 0 || position >= OVToolbarGridIcons)
        return -1;
    // The jump at 198 leaves the main icons 198 to 218, the marker icons among them, out of the
    // grid.
    return position < 198 ? position : OVToolbarFirstModernIcon + (position - 198);
}

bool OVIsAccentPixel(uint8_t r, uint8_t g, uint8_t a)
{
    // Green carries the shade: (8 + 8) / 16 is 1 and (103 + 8) / 16 is 6, while 104 would already
    // give 7, which has no row in Shades.
    return a > 0 && r != 0 && g >= 8 && g <= 103;
}

const COVAccentShade& OVAccentShade(int shade)
{
    return Shades[std::clamp(shade, 1, 6) - 1];
}

std::optional<COVAccentLayers> OVToolbarAccentPass(const uint8_t* pixels, size_t size, size_t stride, int p, int x0,
                                                   bool premultiplied, std::optional<uint32_t> colourIcon)
{
    // The last row needs only x0 + p pixels, not a whole stride. With p 16, x0 16 and stride 128
    // the least size is 128 * 15 + 32 * 4 = 2048 bytes.
    if (!pixels || p <= 0 || x0 < 0 || p > 4096 || stride / 4 < size_t(x0) + size_t(p) ||
        size < stride * size_t(p - 1) + (size_t(x0) + size_t(p)) * 4)
        return std::nullopt;
    COVAccentLayers layers;
    layers.side = p;
    const size_t bytes = size_t(p) * size_t(p) * 4;
    // Zero means transparent in all four layers, so the loop can skip clear pixels and write only
    // the mask for ordinary ones.
    layers.mask.assign(bytes, 0);
    layers.share.assign(bytes, 0);
    layers.light.assign(bytes, 0);
    layers.dark.assign(bytes, 0);
    for (int y = 0; y < p; ++y) {
        const uint8_t* row = pixels + size_t(y) * stride + size_t(x0) * 4;
        for (int x = 0; x < p; ++x) {
            const uint8_t* px = row + size_t(x) * 4;
            const unsigned a = px[3];
            if (a == 0)
                continue;
            unsigned r = px[0], g = px[1], b = px[2];
            if (premultiplied) {
                // Accent codes are defined on straight colours, so the alpha is divided out first,
                // rounded to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The limit of
                // 255 catches a colour byte larger than its alpha.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            const size_t at = (size_t(y) * size_t(p) + size_t(x)) * 4;
            if (!OVIsAccentPixel(uint8_t(r), uint8_t(g), uint8_t(a))) {
                layers.mask[at + 3] = uint8_t(a);
                continue;
            }
            layers.accent = true;
            if (b != 0)
                layers.secondary = true;
            // m is the secondary part and r - m the primary part. The mask loses only m, so
            // without accents the primary part is drawn in the tint and the secondary part stays
            // cut out. For r 200, b 100, alpha 255: m is 100, mask 155, share 165, P 200 and Q
            // 100. With accents the tint keeps 155 * (1 - 165 / 255), about 55, and 55 + P makes
            // up the full 255.
            const unsigned m = std::min(r, b);
            layers.mask[at + 3] = uint8_t(((255 - m) * a + 127) / 255);
            // At m 255 the divisor would be zero; the mask is 0 there too, so a share of 0 changes
            // nothing.
            layers.share[at + 3] = m == 255 ? 0 : uint8_t(((r - m) * 255 + (255 - m) / 2) / (255 - m));
            const unsigned P = (r * a + 127) / 255;
            // D is unsigned, so Q must not exceed P or the subtraction would wrap round.
            const unsigned Q = std::min((m * a + 127) / 255, P);
            const unsigned D = P - Q;
            const COVAccentShade& shade = OVAccentShade(int((g + 8) / 16));
            // A colour icon replaces all four colours, so its light and dark layers come out the
            // same.
            const uint32_t pl = colourIcon ? *colourIcon : shade.primaryLight;
            const uint32_t sl = colourIcon ? *colourIcon : shade.secondaryLight;
            const uint32_t pd = colourIcon ? *colourIcon : shade.primaryDark;
            const uint32_t sd = colourIcon ? *colourIcon : shade.secondaryDark;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                // D + Q equals P, so no channel can exceed P, the alpha written below, and the
                // layer stays validly premultiplied.
                layers.light[at + size_t(c)] = uint8_t((Channel(pl, shift) * D + Channel(sl, shift) * Q + 127) / 255);
                layers.dark[at + size_t(c)] = uint8_t((Channel(pd, shift) * D + Channel(sd, shift) * Q + 127) / 255);
            }
            layers.light[at + 3] = uint8_t(P);
            layers.dark[at + 3] = uint8_t(P);
        }
    }
    return layers;
}

bool OVToolbarFollowsAccentCode(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    // Only the last path component counts; a folder called "x.accent" does not make its pictures
    // follow the code.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view stem = name.substr(0, dot);
    constexpr std::string_view Mark = ".accent";
    // Something must stand before the mark, so ".accent.png" does not count, and ASCII case is
    // ignored, so "save.ACCENT.png" does.
    return stem.size() > Mark.size() &&
           g_ascii_strncasecmp(stem.data() + stem.size() - Mark.size(), Mark.data(), Mark.size()) == 0;
}

std::vector<uint8_t> OVComposeAccentLayers(const COVAccentLayers& layers, uint32_t tint, double alpha, bool accent,
                                           bool dark)
{
    const size_t bytes = size_t(std::max(layers.side, 0)) * size_t(std::max(layers.side, 0)) * 4;
    // The fields are public and may disagree. The loop indexes all four layers by one offset, so
    // each must have exactly side * side * 4 bytes.
    if (bytes == 0 || layers.mask.size() != bytes || layers.share.size() != bytes || layers.light.size() != bytes ||
        layers.dark.size() != bytes)
        return {};
    // NaN would pass through a clamp unchanged, so any alpha that is not finite becomes 0 and the
    // tint vanishes.
    const double a = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    const std::vector<uint8_t>& add = dark ? layers.dark : layers.light;
    std::vector<uint8_t> out(bytes);
    const double tintChannel[3] = {double(Channel(tint, 16)), double(Channel(tint, 8)), double(Channel(tint, 0))};
    for (size_t at = 0; at < bytes; at += 4) {
        // Source-in: the tint takes the icon's shape.
        double coverage = double(layers.mask[at + 3]) / 255 * a;
        // Destination-out: the share's coverage is cut away.
        if (accent)
            coverage *= 1 - double(layers.share[at + 3]) / 255;
        for (int c = 0; c < 3; ++c) {
            double value = tintChannel[c] * coverage;
            if (accent)
                value += add[at + size_t(c)];  // plus-lighter adds the premultiplied layer
            out[at + size_t(c)] = uint8_t(std::lround(std::min(value, 255.0)));
        }
        // Alpha goes through the same cut and addition as the colours, which keeps the result
        // premultiplied.
        double cover = coverage * 255;
        if (accent)
            cover += add[at + 3];
        out[at + 3] = uint8_t(std::lround(std::min(cover, 255.0)));
    }
    return out;
}

std::string OVToolbarIconFile(std::string_view reference, int64_t& index)
{
    index = -1;
    const size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos)
        return std::string(reference);
    const std::string_view digits = reference.substr(colon + 1);
    // "icons/set.png:12" gives index 12, while "a:b.png" and "a:" stay whole. Six digits at most
    // keep the value within 999999.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(reference);
    int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    index = value;
    return std::string(reference.substr(0, colon));
}

std::string OVKeptToolbarIconName(std::string_view reference)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(reference.data()), gssize(reference.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    // The length goes in as the buffer's size and comes back as the bytes written; the digest must
    // be copied out before the checksum is freed.
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 8; ++i) {
        name += Hex[digest[i] >> 4];
        name += Hex[digest[i] & 15];
    }
    return name + ".png";
}

COVRect OVNormalizedIconRect(double width, double height)
{
    // The negated comparisons also catch NaN, which an ordinary "<= 0" test would let through.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return {};
    if (std::abs(width - height) < 0.5)
        return {0, 0, 16, 16};
    // The longer side becomes 16, enlarging small images too: 32 × 16 gives c 0.5 and the
    // rectangle 0, 4, 16, 8.
    const double c = 16 / std::max(width, height);
    return {(16 - width * c) / 2, (16 - height * c) / 2, width * c, height * c};
}

void COVToolbarIconGrid::SetIconCount(int64_t count)
{
    // A negative count becomes 0, which IconCount reads as the built-in set. The selection is
    // dropped because its index belonged to the former icons.
    m_count = std::max<int64_t>(count, 0);
    m_selected = -1;
    FitHeight(m_height);
}

void COVToolbarIconGrid::FitHeight(double height)
{
    m_height = std::isfinite(height) ? std::max(height, 0.0) : Cell;
}

int64_t COVToolbarIconGrid::RowsPerColumn() const
{
    // At least one row, even at height 0, since the other methods divide by this number.
    return std::max<int64_t>(int64_t(std::floor(m_height / Cell)), 1);
}

int64_t COVToolbarIconGrid::Columns() const
{
    const int64_t r = RowsPerColumn();
    // Rounds up so a part-filled last column counts: 218 icons at height 220 make 10 rows and (218
    // + 9) / 10 = 22 columns.
    return std::max<int64_t>((IconCount() + r - 1) / r, 1);
}

COVRect COVToolbarIconGrid::RectOfIcon(int64_t index) const
{
    if (index < 0 || index >= IconCount())
        return {};
    const int64_t r = RowsPerColumn();
    return {double(index / r) * Cell, double(index % r) * Cell, Cell, Cell};
}

int64_t COVToolbarIconGrid::IconAt(double x, double y) const
{
    const int64_t r = RowsPerColumn();
    // The strip below the last full row holds no icons. At height 230 there are 10 rows, and y 225
    // would otherwise count as row 10, the top of the next column.
    if (!(x >= 0) || !(y >= 0) || y >= double(r) * Cell || x >= Width())  // past the icons, or NaN or infinite
        return -1;
    const int64_t index = int64_t(std::floor(y / Cell)) + r * int64_t(std::floor(x / Cell));
    return index < IconCount() ? index : -1;
}

bool COVToolbarIconGrid::Choose(int64_t index)
{
    // Click and Arrow both come through here, so the -1 of IconAt and steps past the last icon are
    // refused in one place and leave the selection alone.
    if (index < 0 || !m_enabled || index >= IconCount())
        return false;
    m_selected = index;
    return true;
}

bool COVToolbarIconGrid::Click(double x, double y)
{
    return m_enabled && Choose(IconAt(x, y));
}

bool COVToolbarIconGrid::Arrow(int direction)
{
    // With nothing selected the keys start from icon 0: down chooses 1 and right the top of the
    // second column, while up and left do nothing.
    const int64_t s = m_selected >= 0 ? m_selected : 0;
    const int64_t r = RowsPerColumn();
    switch (direction) {
    case 0:
        return m_selected > 0 && Choose(s - 1);
    case 1:
        return Choose(s + 1);
    case 2:
        return s - r >= 0 && Choose(s - r);
    case 3:
        return Choose(s + r);
    default:
        return false;
    }
}
