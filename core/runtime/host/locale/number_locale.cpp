// The basic number locale and the small locale and text hooks.
#include "core/runtime/host/locale/number_locale.h"

#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <mutex>
#include <vector>

namespace {

// The mutex guards all the other fields. The name and flag record what was asked for, not what it
// resolved to, because the next request is compared with them.
struct CBasicNumberLocaleState {
    std::mutex mutex;
    bool valid = false;
    std::u16string name;
    bool grouping = false;
    CNumberLocale current;
};

CBasicNumberLocaleState& State()
{
    static CBasicNumberLocaleState state;
    return state;
}

// Callers may still hold a replaced locale object: it stays allocated for
// the life of the process, reachable from here.
void KeepForever(ov::ov_number_locale* locale)
{
    // The list is allocated and never destroyed, so its entries stay reachable even during process
    // exit. It has no lock of its own; the caller holds the state's mutex.
    static auto* const kept = new std::vector<ov::ov_number_locale*>;
    if (locale)
        kept->push_back(locale);
}

// One character and its terminator, or 0.
char16_t SingleCharItem(const char16_t* localeName, unsigned item)
{
    char16_t buffer[8];
    // A separator of more than one unit counts as none, since `CNumberLocale` has room for a
    // single unit.
    return ov::GetLocaleString(localeName, item, buffer, 8) == 2 ? buffer[0] : 0;
}

CNumberLocale MakeNumberLocale(const std::u16string& name, bool grouping)
{
    char16_t localeName[96];
    if (!name.empty()) {
        // 95 units and the terminator fill the array; a longer name is cut.
        size_t n = std::min<size_t>(name.size(), 95);
        name.copy(localeName, n);
        localeName[n] = 0;
    } else if (!ov::GetUserLocaleName(localeName, 96)) {
        // The 6 units are the five of the name and its terminator.
        std::char_traits<char16_t>::copy(localeName, u"en-US", 6);
    }
    CNumberLocale locale;
    locale.m_locale = ov::CreateNumberLocale(localeName);
    // Without a usable sign the default '.' of `CNumberLocale` stays. This lookup does not depend
    // on m_locale, which may be null.
    if (char16_t dec = SingleCharItem(localeName, ov::LocaleDecimalSeparator))
        locale.m_wchDec = dec;
    if (grouping) {
        char16_t thousand = SingleCharItem(localeName, ov::LocaleGroupingSeparator);
        // A thousands separator equal to the decimal sign would make numbers ambiguous, so
        // grouping is dropped in that case.
        locale.m_wchThousand = thousand == locale.m_wchDec ? 0 : thousand;
    }
    return locale;
}

}  // namespace

void SetBasicNumberLocale(const std::u16string& localeName, bool digitGrouping)
{
    CBasicNumberLocaleState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An equal request returns early and so adds nothing to the kept list. The empty name is
    // compared as such: a later change of the user's locale is not noticed by repeating it.
    if (s.valid && s.name == localeName && s.grouping == digitGrouping)
        return;
    // This must come before the assignment, which overwrites the state's pointer while copies
    // handed out by `BasicNumberLocale` may still be in use.
    KeepForever(s.current.m_locale);
    s.current = MakeNumberLocale(localeName, digitGrouping);
    s.name = localeName;
    s.grouping = digitGrouping;
    s.valid = true;
}

CNumberLocale BasicNumberLocale()
{
    CBasicNumberLocaleState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The name and flag keep their initial empty and false, which match this locale, so a later
    // `SetBasicNumberLocale` with those values changes nothing.
    if (!s.valid) {
        s.current = MakeNumberLocale(std::u16string(), false);
        s.valid = true;
    }
    // The copy is made under the lock, but its m_locale is shared: callers must not free it.
    return s.current;
}

void GetCurrentLocaleName(char16_t* buffer, int size)
{
    if (size < 1)
        return;
    if (ov::GetUserLocaleName(buffer, size))
        return;
    static const char16_t Fallback[] = u"en-US";
    int n = std::min(size - 1, 5);
    std::char_traits<char16_t>::copy(buffer, Fallback, size_t(n));
    buffer[n] = 0;
}

void FormatDocNumber(char16_t* buffer, int size, unsigned /*flags*/, int64_t value)
{
    if (size == 0)
        return;
    std::string digits = std::to_string(value);
    int n = std::min(int(digits.size()), size - 1);
    for (int i = 0; i < n; ++i)
        buffer[i] = char16_t(digits[size_t(i)]);
    buffer[n] = 0;
}

int GetScriptIdScalar(unsigned codePoint)
{
    return ov::UnicodeScriptId(codePoint);
}

void FormatTimeSpan(char16_t* buffer, int size, int64_t /*span*/, int /*flags*/)
{
    // The terminator is written so that the caller finds a valid empty string and not old
    // contents.
    if (size != 0)
        buffer[0] = 0;
}

void ShowTimeStatus(int64_t /*elapsed*/, int /*flags*/, const char16_t* /*text*/) {}

void ShowTimeStatus(int64_t /*elapsed*/, int /*flags*/, unsigned /*stringId*/) {}
