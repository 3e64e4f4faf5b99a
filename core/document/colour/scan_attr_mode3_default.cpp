// The tokenizers of the colouring-attribute modes "Markdown" and "off" (every mode but 1 and
// 2): the plain loop with a tag-open test, and a tag state that ends at the first tag-end
// character. They share the roots' steps and the kind-0 instances; they differ only for
// kinds 1 to 6 outside any state, which Markdown (code blocks) scans with the kind-0
// instances and the default family without the script-begin and tag-open tests.

#include "core/document/colour/scan_attr_loops.h"

namespace ov::scan {
namespace {

/// Kind-0 instances (and Markdown's for every kind):
/// I = (((group * 2 + lc) * 2 + sb) * 2 + esc) * 3 + variant; the group none has no escape test.
struct TaggedInstances {
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        constexpr int group = int(I / 24);
        constexpr bool lc = (I / 12) % 2 != 0;
        constexpr bool sb = (I / 6) % 2 != 0;
        constexpr bool esc = (I / 3) % 2 != 0 && group != 0;
        return PlainText<group, lc, sb, true, esc, int(I % 3)>(doc, p, a, runEnd, lineEnd, config);
    }
};

/// Kinds 1 to 6 of the default family: I = (group * 2 + lc) * 3 + variant.
struct SlotInstances {
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        constexpr int group = int(I / 6);
        return PlainText<group, (I / 3) % 2 != 0, false, false, group != 0, int(I % 3)>(doc, p, a, runEnd, lineEnd,
                                                                                      config);
    }
};

struct CloseTagStep {
    static const char16_t* Step(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                                const char16_t** lineEnd, const CConfigCore* config)
    {
        return config->m_byteCaseClass == 1 ? TagClose<true>(doc, p, a, runEnd, lineEnd, config)
                                            : TagClose<false>(doc, p, a, runEnd, lineEnd, config);
    }
};

constexpr std::array<Fn, 96> Tagged = Table<TaggedInstances, 96>();
constexpr std::array<Fn, 24> Slots = Table<SlotInstances, 24>();
constexpr Fn States[4] = {&StateStep<0, CloseTagStep>, &StateStep<1, CloseTagStep>, &StateStep<2, CloseTagStep>,
                          &StateStep<3, CloseTagStep>};

template <bool TMarkdown>
const char16_t* PlainRoot(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                          const char16_t** lineEnd, const CConfigCore* config)
{
    *runEnd = nullptr;
    if (!config || (a & 7) == 7)
        return nullptr;
    const CConfigCore& c = *config;
    const unsigned kind = a & 7;
    const CHiliteSlot& slot = c.m_aSlots[kind];
    const size_t group = slot.m_byteQuoteType & 3;
    if (a >= 0x10)
        return States[group](doc, p, a, runEnd, lineEnd, config);
    const size_t lc = HasLineComments(slot);
    const size_t variant = size_t(VariantOf(doc, c, kind));
    const char16_t** end = lc ? lineEnd : nullptr;
    if (kind == 0 || TMarkdown) {
        const size_t sb = c.m_szLowerScriptBegin[0] != 0;
        const size_t esc = group != 0 && (kind != 0 || c.m_aSlots[0].m_chLowerEscape != 0);
        return Tagged[(((group * 2 + lc) * 2 + sb) * 2 + esc) * 3 + variant](doc, p, a, runEnd, end, config);
    }
    return Slots[(group * 2 + lc) * 3 + variant](doc, p, a, runEnd, end, config);
}

}  // namespace
}  // namespace ov::scan

namespace ov {

const char16_t* ScanAttrModeDefault(const CDocCore* doc, const char16_t* p, uint8_t& state,
                                    const char16_t** runEnd, const char16_t** lineEnd, const CConfigCore* config)
{
    return scan::PlainRoot<false>(doc, p, state, runEnd, lineEnd, config);
}

const char16_t* ScanAttrMode3(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
{
    return scan::PlainRoot<true>(doc, p, state, runEnd, lineEnd, config);
}

}  // namespace ov
