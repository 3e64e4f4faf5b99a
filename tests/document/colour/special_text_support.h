#pragma once
// Helpers of the special-text, link and spelling tests: a document whose recognisable-text
// slots draw their text colour, and the positions of one slot as a mask.

#include "core/runtime/config/color_info.h"
#include "core/runtime/host/host_settings.h"
#include "tests/document/colour/color_pos_support.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace colourtest {

/// The C-like configuration with every slot the special-text, link and spelling passes write
/// made visible (text colour only), and link flags flags.
inline std::unique_ptr<CConfigCore> SpecialConfig(uint32_t flags)
{
    auto c = CLike();
    for (unsigned slot : {3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 24u, 35u, 36u, 45u, 46u, 75u, 76u, 77u, 83u, 84u, 85u,
                          86u, 87u, 88u, 101u})
        SetSlot(*c, slot, 0x0000FF, ColorInherit, 0);
    for (unsigned slot = 14; slot <= 23; ++slot)
        SetSlot(*c, slot, 0x0000FF, ColorInherit, 0);
    c->m_CustomizeInfo.m_nAS = flags;
    c->m_CustomizeInfo.m_bRememberVisitedLinks = true;
    // The default URL-character table.
    CCustomizeInfo defaults;
    defaults.Initialize();
    std::copy(std::begin(defaults.m_abUrlChar), std::end(defaults.m_abUrlChar), c->m_CustomizeInfo.m_abUrlChar);
    return c;
}

/// '^' where byte 0 (the text item) of a position is slot, '.' elsewhere.
inline std::string Mask(const CRuns& r, unsigned slot)
{
    std::string s;
    for (uint32_t w : r.words)
        s += (w & 0xFF) == slot ? '^' : '.';
    return s;
}

/// '^' for every position whose text item is any of the slots.
inline std::string MaskAny(const CRuns& r, std::initializer_list<unsigned> slots)
{
    std::string s;
    for (uint32_t w : r.words) {
        bool hit = false;
        for (unsigned slot : slots)
            hit = hit || (w & 0xFF) == slot;
        s += hit ? '^' : '.';
    }
    return s;
}

/// Installs hook as the host's speller (no context) for the lifetime of the object and puts
/// the one before it back.
class CSpellHook {
public:
    explicit CSpellHook(PFN_SPELL hook) : m_savedFn(g_HostSettings.m_pfnSpell), m_savedContext(g_HostSettings.m_pSpellContext)
    {
        g_HostSettings.m_pfnSpell = hook;
        g_HostSettings.m_pSpellContext = nullptr;
    }
    ~CSpellHook()
    {
        g_HostSettings.m_pfnSpell = m_savedFn;
        g_HostSettings.m_pSpellContext = m_savedContext;
    }
    CSpellHook(const CSpellHook&) = delete;
    CSpellHook& operator=(const CSpellHook&) = delete;

private:
    PFN_SPELL m_savedFn;
    void* m_savedContext;
};

/// A stub speller over a word list: misspelt are the words in the list; every word asked is
/// recorded. Installed for the lifetime of the object.
class CStubSpeller {
public:
    explicit CStubSpeller(std::set<std::u16string> misspelt) : m_misspelt(std::move(misspelt))
    {
        m_savedFn = g_HostSettings.m_pfnSpell;
        m_savedContext = g_HostSettings.m_pSpellContext;
        g_HostSettings.m_pfnSpell = &Hook;
        g_HostSettings.m_pSpellContext = this;
    }
    ~CStubSpeller()
    {
        g_HostSettings.m_pfnSpell = m_savedFn;
        g_HostSettings.m_pSpellContext = m_savedContext;
    }
    CStubSpeller(const CStubSpeller&) = delete;
    CStubSpeller& operator=(const CStubSpeller&) = delete;

    std::set<std::u16string> m_asked;

private:
    static int Hook(const char16_t* first, const char16_t* end, void* context)
    {
        auto* self = static_cast<CStubSpeller*>(context);
        std::u16string word(first, end);
        self->m_asked.insert(word);
        return self->m_misspelt.count(word) ? 1 : 0;
    }
    std::set<std::u16string> m_misspelt;
    PFN_SPELL m_savedFn = nullptr;
    void* m_savedContext = nullptr;
};

}  // namespace colourtest
