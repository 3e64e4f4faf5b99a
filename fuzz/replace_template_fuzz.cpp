// Fuzzes replacement templates: the input's bytes are read as a template over the
// language's own alphabet and a subject; the template is expanded against a match of a
// fixed expression in the subject and against the subject as a plain match. An expansion
// either fails and leaves its output alone, or gives an output within the limit asked,
// with no lone surrogate unless the template or the subject held one; the script
// expression of the same text never reads past its groups.

#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/replace_template.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

const char16_t HighSurrogate[] = {0xD83D, 0};
const char16_t LowSurrogate[] = {0xDE00, 0};

// Pieces of the template language, so that short inputs reach its forms.
const char16_t* const Pieces[] = {
    u"\\",   u"$",    u"(",    u")",    u"?",    u":",    u"{",    u"}",    u"<",    u">",   u"0",
    u"1",    u"2",    u"9",    u"a",    u"Z",    u"\\x",  u"\\X",  u"D800", u"1F600", u"\\U", u"\\L",
    u"\\u",  u"\\d",  u"\\E",  u"\\F",  u"\\H",  u"\\N",  u"c",    u"K",    u"\\D",  u"\\T", u"yyyy",
    u"\\k<", u"w",    u"(?1",  u"(?{",  u"$(Path)", u"$(Dir)", u"$(Ext)", u"$(Lines)", u"$(CsvColumns)",
    u"\\r",  u"\\n",  u"\\J",  HighSurrogate, LowSurrogate, u"\u00E9", u"\uFB01", u" ",  u".",   u"/",
};

bool HasLoneSurrogate(const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    std::u16string templ;
    std::u16string subject;
    bool inSubject = false;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF) {
            inSubject = true;
            continue;
        }
        std::u16string& to = inSubject ? subject : templ;
        to += Pieces[data[i] % std::size(Pieces)];
    }
    const ov::CLocalTime time{2026, 12, 5, 18, 9, 5, 7, 0};
    CReplaceContext context;
    context.m_sPath = u"/dir/name.ext";
    context.m_nLines = 42;
    context.m_nCsvColumns = (options & 1) ? 3 : -1;
    context.m_pLocalTime = (options & 2) ? &time : nullptr;
    context.m_nMaxLength = (options & 4) ? 64 : 1u << 20;
    const bool allowCR = (options & 8) != 0;
    const bool loneIn = HasLoneSurrogate(templ) || HasLoneSurrogate(subject);

    std::unique_ptr<CRegex, CRegexDeleter> regex(
        NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, u"(\\w+)?(?<w>[a-z])(.)?", nullptr, false));
    OV_FUZZ_CHECK(regex != nullptr);
    const char16_t* first = subject.data();
    const bool matched = ov::RegexSearch(*regex, first, first + subject.size(), first, false) != nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        const CRegex* r = pass == 0 && matched ? regex.get() : nullptr;
        std::u16string out = u"sentinel";
        if (ExpandReplaceString(out, r, templ.c_str(), allowCR, subject.c_str(), &context)) {
            OV_FUZZ_CHECK(out.size() <= context.m_nMaxLength);
            OV_FUZZ_CHECK(loneIn || !HasLoneSurrogate(out));
        } else {
            OV_FUZZ_CHECK(out == u"sentinel");
        }
        std::u16string expression;
        ParseReplaceString(expression, r, templ.c_str(), subject.c_str());
        OV_FUZZ_CHECK(expression.size() <= templ.size() + 2 * 3 * (subject.size() + 1) * (templ.size() / 2 + 1));
    }
    return 0;
}
