// Find-string preparation.

#include "core/search/find_string.h"

#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

bool IsMetaChar(char16_t c)
{
    switch (c) {
    case u'$': case u'(': case u')': case u'*': case u'+': case u'.': case u'?':
    case u'[': case u']': case u'^': case u'{': case u'|': case u'}':
        return true;
    default:
        return false;
    }
}

// Walks the text once, tracking whether an unpaired backslash precedes the current character.
// `a\.b` passes because the dot is escaped, while `a.b`, `\d` and a trailing lone backslash all
// fail.
bool IsPatternLiteral(const char16_t* text)
{
    bool escaped = false;
    for (const char16_t* p = text;; ++p) {
        const char16_t c = *p;
        if (c == 0)
            return !escaped;
        if (c == u'\\') {
            escaped = !escaped;
        } else if (c == u'`') {
            continue;
        } else if (IsMetaChar(c)) {
            if (!escaped)
                return false;
            escaped = false;
        } else if (c == u'a' || c == u'f' || c == u'n' || c == u'r' || c == u't' || c == u'v') {
            // These letters are literal with or without a backslash, so either way the escape ends
            // here.
            escaped = false;
        } else if (escaped) {
            return false;
        }
    }
}

std::u16string Unescape(const std::u16string& text, uint64_t flags)
{
    return UnescapeString(text.c_str(), (flags & (ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF)) != 0);
}

}  // namespace

bool IsRegexLiteral(const char16_t* text, ERegexLiteralMode mode)
{
    if (mode == ERegexLiteralMode::Pattern)
        return IsPatternLiteral(text);
    for (const char16_t* p = text; *p; ++p)
        if (IsMetaChar(*p) || *p == u'\\' || *p == u'`')
            return false;
    return true;
}

char16_t* RemoveChar(char16_t* first, char16_t* last, char16_t c)
{
    // Only moves the kept characters forward; the caller must cut the tail from the returned end.
    return std::remove(first, last, c);
}

bool HoldsNul(const std::u16string& text)
{
    return text.find(u'\0') != std::u16string::npos;
}

// Takes the text and flags by value, so the caller's own copies stay unprepared.
bool PreparedFindHoldsNul(std::u16string find, uint64_t flags)
{
    PrepareFindString(find, flags, nullptr);
    return HoldsNul(find);
}

void PrepareFindString(std::u16string& find, uint64_t& flags, const std::u16string* replace)
{
    if (flags & ovExFindNumberRange) {
        flags &= ~(ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp);
        return;
    }
    // The replace text must be literal too, since something like `$1` only has meaning while the
    // search stays a regular expression.
    if ((flags & ovFindReplaceRegExp) && IsRegexLiteral(find.c_str(), ERegexLiteralMode::Pattern) &&
        (!replace || IsRegexLiteral(replace->c_str(), ERegexLiteralMode::Strict))) {
        // Dropping the escape flag as well keeps the block below from unescaping twice: `\\n`
        // becomes `\n` here and must not then turn into a line feed.
        flags &= ~(ovFindReplaceRegExp | ovFindReplaceEscSeq);
        find = Unescape(find, flags);
        if (!(flags & ovExFindSeparateCRLF))
            find.erase(size_t(RemoveChar(find.data(), find.data() + find.size(), u'\r') - find.data()));
    }
    if ((flags & ovFindReplaceEscSeq) && !(flags & ovFindReplaceRegExp)) {
        find = Unescape(find, flags);
        flags &= ~ovFindReplaceEscSeq;
    }
    // A pattern still flagged as an expression keeps its case, because lower-casing would turn
    // `\D` into `\d`.
    if (flags & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindFuzzy))
        return;
    if (find.empty()) {
        flags |= ovFindReplaceCase;
        return;
    }
    std::u16string lower(find.size(), u'\0'), upper(find.size(), u'\0');
    MakeLowerFast(find.data(), lower.data(), long(find.size()));
    MakeUpperFast(find.data(), upper.data(), long(find.size()));
    // Equal forms mean no cased letters: `12-3` becomes case-sensitive, while `Ab1` is stored as
    // `ab1` and still ignores case.
    if (lower == upper)
        flags |= ovFindReplaceCase;
    else
        find = lower;
}
