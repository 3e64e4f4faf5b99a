/*
 * Answers small questions the core asks of its host. Some answers are constants, some are read
 * from `g_HostSettings` or another global at the time of the call, and some are short rules, such
 * as how tab and indent widths are chosen. Settings are not cached here, so a changed host setting
 * shows at the next call.
 */
#include "core/runtime/host/doc_hooks.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Negative as an `int`, so it lies in the range that `SpellHost` passes on as failures.
constexpr int StatusFail = static_cast<int>(0x80004005u);

// Negative sizes count as numeric too; `ClampTabSpace` then makes them 1.
bool IsNumericIndent(int indentSize)
{
    return indentSize != 0 && indentSize != 256;
}

} // namespace

bool IsTempFileLock()
{
    return g_bTempFileLock;
}

bool IsFileMappingSave()
{
    return true;
}

bool RandomAccessOK(const char16_t*)
{
    return true;
}

bool AsciiSafeForAdjustSepPos(unsigned codePage)
{
    return codePage == 65000 || codePage == 65001 || codePage == 932 || (codePage >= 1250 && codePage <= 1258) ||
           (codePage >= 28591 && codePage <= 28599);
}

void* TextHandleAlloc(void** out, uint64_t count)
{
    void* block = nullptr;
    // The limit keeps the doubling to bytes below 2^63. A count of 0 still asks for one unit, so a
    // null result means failure and not an empty block.
    if (count < (uint64_t(1) << 62))
        block = std::malloc(static_cast<size_t>(count ? count : 1) * sizeof(char16_t));
    if (out)
        *out = block;
    return block;
}

void TextHandleUnlock(void*)
{
}

bool IsSpellAvailableHost()
{
    return g_HostSettings.m_pfnSpell != nullptr;
}

int SpellHost(const char16_t* first, const char16_t* end)
{
    // Copied once so that the pointer tested is also the pointer called.
    const PFN_SPELL spell = g_HostSettings.m_pfnSpell;
    if (!first || first >= end || !spell)
        return StatusFail;
    // The speller is the host's code called from drawing: nothing it throws goes further, and
    // an answer other than the two it may give counts as a failure.
    try {
        const int answer = spell(first, end, g_HostSettings.m_pSpellContext);
        // An answer of 2 becomes `StatusFail`, while any negative answer is passed on unchanged.
        return answer == 0 || answer == 1 || answer < 0 ? answer : StatusFail;
    } catch (...) {
        return StatusFail;
    }
}

bool IsTagRegexpHost()
{
    return g_HostSettings.m_bTagRegexp;
}

std::u16string FilterLinkFilePathHost(const char16_t* path)
{
    return path ? std::u16string(path) : std::u16string();
}

namespace ov {

int ClampTabSpace(int width)
{
    return width < 2 ? 1 : std::min(width, MaxTabSpace);
}

int ConfigTabSpace(bool useEditorconfig, int ecIndentSize, int ecTabWidth, int configTabSpace)
{
    // With an indent size of 4 and a tab width of 8 this gives 8, while `ConfigIndentSpace` gives
    // 4. With no tab width and an indent size of 256, neither test holds and the configured width
    // is used.
    if (useEditorconfig && ecTabWidth != 0)
        return ClampTabSpace(ecTabWidth);
    if (useEditorconfig && IsNumericIndent(ecIndentSize))
        return ClampTabSpace(ecIndentSize);
    return ClampTabSpace(configTabSpace);
}

int ConfigIndentSpace(bool useEditorconfig, int ecIndentSize, int ecTabWidth, int configTabSpace)
{
    if (useEditorconfig && IsNumericIndent(ecIndentSize))
        return ClampTabSpace(ecIndentSize);
    if (useEditorconfig && ecTabWidth != 0)
        return ClampTabSpace(ecTabWidth);
    return ClampTabSpace(configTabSpace);
}

unsigned GetUiLanguageHost()
{
    return ov::GetUiLanguageId();
}

int CharsetIndexFromCodePageHost(unsigned)
{
    return 0;
}

void GetDefaultCustomizeStringHost(int number, char16_t* buffer, int size)
{
    static const std::u16string_view Texts[] = {u"&f", u"Page &p/&a", u"!?%)]},.:;", u"([{", u">|"};
    if (!buffer || size < 1)
        return;
    // Numbers outside 0 to 3, negative ones included, take the last entry.
    const std::u16string_view text = Texts[number >= 0 && number <= 3 ? number : 4];
    // One unit is kept for the terminator: with `size` 4, text 1 is cut to "Pag".
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
}

bool IsDarkThemeHost()
{
    return g_HostSettings.m_bDarkTheme;
}

bool IsLspAvailableHost()
{
    return false;
}

} // namespace ov
