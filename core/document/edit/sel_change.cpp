// The per-line step of the selection conversions: converts the selected part of one line
// with the kernel of the conversion id and rebuilds the line when the text changed.

#include "core/document/str_line.h"

#include "core/document/doc_core.h"
#include "core/runtime/config/capitalize.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

constexpr ov::HRESULT E_INVALIDARG = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_CONVERT = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_BUILT = ov::HRESULT(0x80004001u);

/// The conversion ids of the table (width, trimming, unindenting, references, escapes,
/// percent-encoding and sorting among them).
bool IsKnownConversion(uint32_t id)
{
    return id <= 15 || (id >= 0x10000 && id <= 0x10008) || id == 0x1000D;
}

// The part converted into out; false when the conversion failed (errno tells why).
bool Normalize(int form, const char16_t* part, int32_t g, std::u16string& out)
{
    out.resize(size_t(2 * g + 32));
    int n = ov::Normalize(form, part, g, out.data(), int(out.size()));
    if (n == 0 && g > 0 && errno == ERANGE) {
        const int needed = ov::Normalize(form, part, g, nullptr, 0);
        if (needed > 0) {
            out.resize(size_t(needed) + 64);
            n = ov::Normalize(form, part, g, out.data(), int(out.size()));
        }
    }
    if (n == 0 && g > 0)
        return false;
    out.resize(size_t(n));
    return true;
}

bool MapCaseLocale(const char16_t* locale, uint32_t flags, const char16_t* part, int32_t g, std::u16string& out)
{
    const int needed = g > 0 ? ov::MapCase(locale, flags, part, g, nullptr, 0) : 0;
    if (g > 0 && needed == 0)
        return false;
    out.resize(size_t(needed));
    return g == 0 || ov::MapCase(locale, flags, part, g, out.data(), needed) == needed;
}

}  // namespace

ov::HRESULT CStrLine::DoSelChange(CDocCore* doc, int32_t start, int32_t& end, uint32_t flags,
                                  const CFullHalfCore* widths, uint32_t codePage, const char16_t* sortSeps,
                                  uint32_t sortOptions, const char16_t* locale, const char16_t* sortText,
                                  const CNumRange* range)
{
    (void)widths, (void)codePage, (void)sortOptions, (void)sortText, (void)range;
    const int32_t v = GetLength();
    if (end > v)
        end = v;
    const int32_t s = std::clamp(start, 0, v);
    if (s >= end)
        return 1;
    const uint32_t id = flags & 0xF000F;
    const int32_t g = end - s;
    const std::u16string part(GetText() + s, size_t(g));
    std::u16string out;
    switch (id) {
    case 0:
    case 1:
    case 4:
        out.resize(size_t(g));
        (id == 0 ? MakeLowerFast : id == 1 ? MakeUpperFast : MakeCapitalize)(part.data(), out.data(), long(g));
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        static const int Forms[] = {ov::NormalizationC, ov::NormalizationD, ov::NormalizationKC,
                                    ov::NormalizationKD};
        const int form = Forms[id - 5];
        if (ov::IsNormalized(form, part.data(), g))
            return 1;
        if (!Normalize(form, part.data(), g, out)) {
            doc->GetPrompt()->ShowErrorCode(int32_t(E_CONVERT), 0, 48);
            return E_CONVERT;
        }
        break;
    }
    case 9:
    case 10:
        if (!MapCaseLocale(locale, id == 9 ? 0x1000100u : 0x1000200u, part.data(), g, out))
            return E_CONVERT;
        break;
    case 11:
        out.resize(size_t(g));
        MakeCapitalizeL(locale, part.data(), out.data(), g);
        break;
    case 14:
        out = doc->IsInsertTabSpace() ? std::u16string(size_t(std::max(doc->GetConfigTabSpace(), 1)), u' ')
                                      : std::u16string(1, u'\t');
        out += part;
        break;
    case 0x1000D:
        if (!sortSeps || !*sortSeps)
            return E_INVALIDARG;
        return E_NOT_BUILT;
    default:
        // A conversion whose kernel this build lacks is refused, never reported as a
        // line that needed no change; ids outside the table change nothing.
        return IsKnownConversion(id) ? E_NOT_BUILT : 1;
    }
    if (id != 14 && out == part)
        return 1;
    std::u16string line(GetText(), size_t(s));
    line += out;
    line.append(GetText() + end, size_t(v - end));
    if (ov::Failed(Replace(doc, 0, v, line.data(), int32_t(line.size()))))
        return ov::HRESULT(0x8007000Eu);
    end += int32_t(out.size()) - g;
    MarkEdited(doc);
    return 0;
}
