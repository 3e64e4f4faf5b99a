// Hunspell behind the core's spell hook: UTF-16 words converted to the dictionary's encoding.

#include "app/platform/spell/hunspell_speller.h"

#include "core/runtime/host/host_settings.h"

#include <hunspell.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsUtf8Name(std::string_view name)
{
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

}  // namespace

std::unique_ptr<CHunspellSpeller> CHunspellSpeller::Open(const std::string& aff, const std::string& dic)
{
    if (!FileExists(aff) || !FileExists(dic))
        return nullptr;
    std::unique_ptr<CHunspellSpeller> speller(new CHunspellSpeller);
    speller->m_pHandle = Hunspell_create(aff.c_str(), dic.c_str());
    if (!speller->m_pHandle)
        return nullptr;
    const char* encoding = Hunspell_get_dic_encoding(speller->m_pHandle);
    speller->m_sEncoding = encoding ? encoding : "ISO8859-1";
    if (!IsUtf8Name(speller->m_sEncoding)) {
        UErrorCode status = U_ZERO_ERROR;
        speller->m_pConverter = ucnv_open(speller->m_sEncoding.c_str(), &status);
        if (U_FAILURE(status) || !speller->m_pConverter)
            return nullptr;
        // A character the dictionary's encoding lacks stops the conversion.
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(speller->m_pConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return speller;
}

CHunspellSpeller::~CHunspellSpeller()
{
    if (m_pConverter)
        ucnv_close(m_pConverter);
    if (m_pHandle)
        Hunspell_destroy(m_pHandle);
}

int CHunspellSpeller::Check(const char16_t* first, const char16_t* end)
{
    if (!first || end <= first)
        return 0;
    // Dictionaries hold composed letters: a word written with combining accents is composed
    // first (NFC), so "nai" + U+0308 + "ve" is the dictionary's word.
    // A word already composed (every Greek, Cyrillic or CJK word as typed) is asked as it is.
    std::u16string composed;
    UErrorCode nfcStatus = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&nfcStatus);
    const int32_t length = int32_t(std::min<ptrdiff_t>(end - first, 1024));
    UErrorCode quickStatus = nfcStatus;
    if (std::any_of(first, end, [](char16_t c) { return c >= 0x0300; }) && U_SUCCESS(nfcStatus) &&
        unorm2_spanQuickCheckYes(nfc, first, length, &quickStatus) < length) {
        UErrorCode status = U_ZERO_ERROR;
        composed.resize(size_t(length) * 3 + 1);
        const int32_t made = unorm2_normalize(nfc, first, length, composed.data(), int32_t(composed.size()), &status);
        if (U_SUCCESS(status) && made > 0) {
            first = composed.data();
            end = first + made;
        }
    }
    const int32_t n = int32_t(std::min<ptrdiff_t>(end - first, 1024));
    std::vector<char> bytes(size_t(n) * 4 + 1);
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard guard(m_lock);
    int32_t written = 0;
    if (m_pConverter) {
        ucnv_resetFromUnicode(m_pConverter);
        written = ucnv_fromUChars(m_pConverter, bytes.data(), int32_t(bytes.size()), first, n, &status);
    } else {
        u_strToUTF8(bytes.data(), int32_t(bytes.size()), &written, first, n, &status);
    }
    // Not convertible (a lone surrogate, a character outside the encoding): not in the dictionary.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || written <= 0)
        return 1;
    bytes[size_t(written)] = 0;
    return Hunspell_spell(m_pHandle, bytes.data()) ? 0 : 1;
}

int CHunspellSpeller::SpellHook(const char16_t* first, const char16_t* end, void* context)
{
    return static_cast<CHunspellSpeller*>(context)->Check(first, end);
}

void InstallSpeller(CHunspellSpeller* speller)
{
    g_HostSettings.m_pSpellContext = speller;
    g_HostSettings.m_pfnSpell = speller ? &CHunspellSpeller::SpellHook : nullptr;
}

}  // namespace ov
