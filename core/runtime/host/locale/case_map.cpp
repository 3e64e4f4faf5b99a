// Case mapping, normalization and ordinal comparison without case.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/icu_locale.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <vector>

namespace ov {

using namespace locale_detail;

namespace {

// The simple one-to-one mapping of one unit alone (a surrogate stays as it is).
char16_t SimpleUpper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    char16_t out = c;
    ov::scalar::MakeUpperFast(&c, &out, 1);
    return out;
}

// ICU does not write in place: points `source` at a copy when the buffers meet.
void DetachOverlap(const char16_t*& source, int length, const char16_t* destination, int capacity,
                   std::vector<char16_t>& copy)
{
    if (capacity > 0 && destination < source + length && source < destination + capacity) {
        copy.assign(source, source + length);
        source = copy.data();
    }
}

// The length an ICU call reports, or 0 with ERANGE (result too long) or EINVAL (other failure).
// A capacity of 0 only measures, so the overflow ICU reports then is the answer.
int IcuResultLength(int32_t n, UErrorCode err, int capacity)
{
    if (capacity == 0)
        return n;
    if (err == U_BUFFER_OVERFLOW_ERROR || n > capacity) {
        errno = ERANGE;
        return 0;
    }
    if (U_FAILURE(err)) {
        errno = EINVAL;
        return 0;
    }
    return n;
}

int MapWithLocaleRules(const char16_t* localeName, bool upper, const char16_t* source, int length,
                      char16_t* destination, int capacity)
{
    std::string id = IcuLocaleId(localeName);
    std::vector<char16_t> copy;
    DetachOverlap(source, length, destination, capacity, copy);
    UErrorCode err = U_ZERO_ERROR;
    char16_t* out = capacity > 0 ? destination : nullptr;
    int32_t n = upper ? u_strToUpper(out, capacity, source, length, id.c_str(), &err)
                      : u_strToLower(out, capacity, source, length, id.c_str(), &err);
    return IcuResultLength(n, err, capacity);
}

/// ASCII text under Turkish, Azerbaijani or Lithuanian rules: the simple mapping but the
/// dotted capital I (U+0130) of i and the dotless small i (U+0131) of I in Turkish and
/// Azerbaijani; no ASCII letter has another rule in the three languages. Answers false for
/// text that is not all ASCII, which goes to the full mapping.
bool MapAsciiWithLocaleRules(const char16_t* localeName, bool upper, const char16_t* source, int length,
                             char16_t* destination, int capacity, int& mapped)
{
    // Every unit is looked at (no early end), which lets the test run eight units at a time.
    char16_t any = 0;
    for (int i = 0; i < length; ++i)
        any |= source[i];
    if (any >= 0x80)
        return false;
    mapped = length;
    if (capacity == 0)
        return true;
    if (capacity < length) {
        errno = ERANGE;
        mapped = 0;
        return true;
    }
    // One loop per direction, the letter with its own form given as a unit that never
    // occurs in ASCII text when the language has none.
    const bool dotted = !IsLanguage(localeName, 'l', 't');
    if (upper) {
        const char16_t dottedI = dotted ? u'i' : char16_t(0xFFFF);
        for (int i = 0; i < length; ++i) {
            const char16_t c = source[i];
            const char16_t mapped1 = char16_t(c - u'a') < 26 ? char16_t(c - 32) : c;
            destination[i] = c == dottedI ? char16_t(0x130) : mapped1;
        }
    } else {
        const char16_t dotlessI = dotted ? u'I' : char16_t(0xFFFF);
        for (int i = 0; i < length; ++i) {
            const char16_t c = source[i];
            const char16_t mapped1 = char16_t(c - u'A') < 26 ? char16_t(c + 32) : c;
            destination[i] = c == dotlessI ? char16_t(0x131) : mapped1;
        }
    }
    return true;
}

const UNormalizer2* NormalizerOf(int form)
{
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* norm = nullptr;
    switch (form) {
    case NormalizationC: norm = unorm2_getNFCInstance(&err); break;
    case NormalizationD: norm = unorm2_getNFDInstance(&err); break;
    case NormalizationKC: norm = unorm2_getNFKCInstance(&err); break;
    case NormalizationKD: norm = unorm2_getNFKDInstance(&err); break;
    default: return nullptr;
    }
    return U_SUCCESS(err) ? norm : nullptr;
}

}  // namespace

bool HasOwnCaseRules(const char16_t* localeName)
{
    return IsLanguage(localeName, 't', 'r') || IsLanguage(localeName, 'a', 'z') ||
           IsLanguage(localeName, 'l', 't');
}

int MapCase(const char16_t* localeName, uint32_t flags, const char16_t* source, int length,
            char16_t* destination, int capacity)
{
    if (length < 0 || capacity < 0) {
        errno = EINVAL;
        return 0;
    }
    bool upper = (flags & MapCaseUpper) != 0;
    if ((flags & MapCaseLinguistic) && HasOwnCaseRules(localeName)) {
        int mapped = 0;
        if (MapAsciiWithLocaleRules(localeName, upper, source, length, destination, capacity, mapped))
            return mapped;
        return MapWithLocaleRules(localeName, upper, source, length, destination, capacity);
    }
    if (capacity == 0)
        return length;
    if (capacity < length) {
        errno = ERANGE;
        return 0;
    }
    if (upper)
        ov::scalar::MakeUpperFast(source, destination, length);
    else
        ov::scalar::MakeLowerFast(source, destination, length);
    return length;
}

int Normalize(int form, const char16_t* source, int length, char16_t* destination, int capacity)
{
    const UNormalizer2* norm = NormalizerOf(form);
    if (!norm || length < 0 || capacity < 0) {
        errno = EINVAL;
        return 0;
    }
    std::vector<char16_t> copy;
    DetachOverlap(source, length, destination, capacity, copy);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = unorm2_normalize(norm, source, length, capacity > 0 ? destination : nullptr, capacity, &err);
    return IcuResultLength(n, err, capacity);
}

bool IsNormalized(int form, const char16_t* text, int length)
{
    if (length < 0 || !NormalizerOf(form))
        return false;
    std::vector<char16_t> buffer(size_t(length) * 4 + 1);
    int n = Normalize(form, text, length, buffer.data(), int(buffer.size()));
    if (n != length)
        return false;
    return std::char_traits<char16_t>::compare(buffer.data(), text, size_t(length)) == 0;
}

bool EqualOrdinalIgnoreCase(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    if (length1 != length2)
        return false;
    for (int i = 0; i < length1; ++i)
        if (text1[i] != text2[i] && SimpleUpper(text1[i]) != SimpleUpper(text2[i]))
            return false;
    return true;
}

int CompareOrdinalIgnoreCase(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    int common = length1 < length2 ? length1 : length2;
    for (int i = 0; i < common; ++i) {
        if (text1[i] == text2[i])
            continue;
        char16_t a = SimpleUpper(text1[i]), b = SimpleUpper(text2[i]);
        if (a != b)
            return int(a) - int(b);
    }
    return length1 - length2;
}

}  // namespace ov
