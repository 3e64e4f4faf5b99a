// The built-in file associations and the lookup of a file's configuration.

#include "core/settings/file_association.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/folder_enum.h"
#include "core/runtime/platform/no_memory.h"

#include <string_view>

namespace ov {
namespace {

// The find-flag bit of a regular expression; without the match-case bit
// letters match regardless of case.
constexpr uint64_t RegexFlag = uint64_t(1) << 8;

// One configuration name and the extensions, without "*.", that lead to it. The initializer_list
// does not own its elements; they live long enough because the table in MakeDefaultAssociations is
// static.
struct CDefaultGroup {
    const char16_t* config;
    std::initializer_list<const char16_t*> extensions;
};

char16_t FoldAscii(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

// A name can only match an item that ends in a literal unit when its own last
// unit matches that one; most "*.ext" items fail here without a full match.
// Only ASCII pairs are decided: other units may fold into each other.
bool CannotMatchEnd(std::u16string_view item, std::u16string_view name)
{
    // An empty item has no last unit to compare, so it is left to the full match. The name must
    // not be empty, which both lookups check before they come here.
    if (item.empty())
        return false;
    const char16_t last = item.back();
    const char16_t nameLast = name.back();
    // "*.cpp" against "main.h" compares "p" with "h" and is ruled out. An item ending in "*" or
    // "?" is never ruled out here, since those can stand for other units.
    return last != u'*' && last != u'?' && last < 0x80 && nameLast < 0x80 && FoldAscii(last) != FoldAscii(nameLast);
}

// Tries the items of a semicolon-separated list in turn and stops at the first that matches. For
// "*.c; *.h" and "a.h", the first item fails on its last letter, the search resumes behind the
// semicolon, skips the blank and matches "*.h".
bool MatchesWildcards(std::u16string_view patterns, std::u16string_view name)
{
    size_t at = 0;
    while (at <= patterns.size()) {
        while (at < patterns.size() && patterns[at] == u' ')
            ++at;
        const size_t semicolon = patterns.find(u';', at);
        const size_t end = semicolon == std::u16string_view::npos ? patterns.size() : semicolon;
        const std::u16string_view item = patterns.substr(at, end - at);
        // "*.*" is accepted without a match, so it also takes names that have no dot, such as
        // "makefile".
        if (item == u"*.*" ||
            (!CannotMatchEnd(item, name) &&
             MatchWildcard(name.data(), name.data() + name.size(), item.data(), item.data() + item.size())))
            return true;
        // Without a further semicolon this was the last item.
        if (semicolon == std::u16string_view::npos)
            break;
        at = semicolon + 1;
    }
    return false;
}

// Gives null when the pattern does not compile; callers treat that as an association that matches
// nothing. A non-null result must be released with DeleteRegexHost.
CRegex* CompileAssociation(const std::u16string& pattern)
{
    return NewRegexHost(RegexFlag, pattern.c_str(), nullptr, false);
}

bool MatchesRegex(CRegex& regex, std::u16string_view name)
{
    // The retry limit bounds the work a heavily backtracking pattern can cause on one name.
    const int whole = RegexMatchWhole(regex, name.data(), name.data() + name.size(), AssociationRetryLimit);
    // No memory for the engine is told as memory, never read as a name that does not match
    // (a later association would be taken in its place).
    if (whole < 0)
        RaiseNoMemory();
    return whole == 1;
}

// Compiles, matches and releases for a single lookup; CAssociationFinder keeps the compiled form
// instead.
bool MatchesRegex(const std::u16string& pattern, std::u16string_view name)
{
    CRegex* regex = CompileAssociation(pattern);
    if (!regex)
        return false;
    const bool matched = MatchesRegex(*regex, name);
    DeleteRegexHost(regex);
    return matched;
}

// Disabled associations and those with an empty pattern are passed over by both lookups and are
// not compiled by the finder.
bool IsCandidate(const CFileAssociation& association)
{
    return (association.m_nFlags & AssociationEnabled) && !association.m_sPattern.empty();
}

}  // namespace

std::vector<CFileAssociation> MakeDefaultAssociations()
{
    static const CDefaultGroup Groups[] = {
        {u"x86 Assembler", {u"asm"}},
        {u"Bat", {u"bat", u"cmd"}},
        {u"C++", {u"cpp", u"cxx", u"c", u"h", u"hpp", u"inl", u"rc"}},
        {u"C#", {u"cs"}},
        {u"CSS", {u"css"}},
        {u"Orvane Syntax", {u"osy", u"oac"}},
        {u"HTML", {u"htm", u"html", u"asp", u"aspx", u"shtml", u"shtm"}},
        {u"Ini", {u"ini", u"inf", u"reg"}},
        {u"PHP", {u"php", u"php3"}},
        {u"Java", {u"java", u"jav"}},
        {u"JavaScript", {u"js"}},
        {u"JavaScript for Orvane", {u"jsov"}},
        {u"Perl", {u"pl", u"pm", u"cgi"}},
        {u"Python", {u"py"}},
        {u"Ruby", {u"rb", u"rake"}},
        {u"SQL", {u"sql"}},
        {u"Text", {u"txt"}},
        {u"XML",
         {u"xml", u"xsd", u"xsl", u"manifest", u"hhc", u"hhk", u"ovproj", u"ovsln", u"ovsnip", u"xaml", u"rdf"}},
        {u"VBScript", {u"vbs"}},
        {u"VBScript for Orvane", {u"vbov"}},
        {u"Pascal", {u"pas", u"dpr"}},
        {u"JSP", {u"jsp"}},
        {u"Windows Script", {u"wsf", u"wsc"}},
        {u"TeX", {u"tex", u"sty", u"cls", u"dtx", u"ins", u"ltx"}},
        {u"RHTML", {u"rhtml", u"erb"}},
        {u"Markdown", {u"md", u"markdown", u"mdown", u"mkdn", u"mkd"}},
        {u"ovCompare", {u"ovcompare"}},
        {u"JSON", {u"json"}},
    };
    std::vector<CFileAssociation> list;
    // Room for the whole list: the two Ruby file names below plus the 70 extensions in the table.
    list.reserve(72);
    list.push_back({u"rakefile", u"Ruby", AssociationEnabled});
    list.push_back({u"gemfile", u"Ruby", AssociationEnabled});
    for (const CDefaultGroup& group : Groups) {
        // The regex bit stays unset, so these patterns go through MatchesWildcards: "cpp" becomes
        // "*.cpp" with the configuration "C++".
        for (const char16_t* extension : group.extensions)
            list.push_back({u"*." + std::u16string(extension), group.config, AssociationEnabled});
    }
    return list;
}

// Walks the list in order and returns the configuration of the first match, even when that
// configuration is an empty string. The fallback serves a null or empty file name and a name
// nothing matches; a null fallback gives an empty string. The name is compared as given, with no
// folder removed.
std::u16string FindAssociatedConfig(const std::vector<CFileAssociation>& associations, const char16_t* fileName,
                                    const char16_t* fallback)
{
    if (fileName && *fileName) {
        const std::u16string_view name(fileName);
        for (const CFileAssociation& association : associations) {
            if (!IsCandidate(association))
                continue;
            const bool matched = association.m_nFlags & AssociationRegex
                                     ? MatchesRegex(association.m_sPattern, name)
                                     : MatchesWildcards(association.m_sPattern, name);
            if (matched)
                return association.m_sConfig;
        }
    }
    return fallback ? std::u16string(fallback) : std::u16string();
}

// Compiles the regex associations once for many Find calls. m_regex runs parallel to m_list, with
// null for wildcard patterns, passed-over entries and patterns that do not compile. Its size is
// read from m_list, so m_list has to be declared first in the class: members are initialised in
// declaration order.
CAssociationFinder::CAssociationFinder(std::vector<CFileAssociation> associations)
    : m_list(std::move(associations)), m_regex(m_list.size(), nullptr)
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (IsCandidate(m_list[i]) && (m_list[i].m_nFlags & AssociationRegex))
            m_regex[i] = CompileAssociation(m_list[i].m_sPattern);
    }
}

// The finder owns the expressions its constructor compiled, and Find uses them until this point.
CAssociationFinder::~CAssociationFinder()
{
    for (CRegex* regex : m_regex)
        DeleteRegexHost(regex);
}

// Follows the same order and fallback rules as FindAssociatedConfig, so a change to one belongs in
// the other too.
std::u16string CAssociationFinder::Find(const char16_t* fileName, const char16_t* fallback)
{
    if (fileName && *fileName) {
        const std::u16string_view name(fileName);
        for (size_t i = 0; i < m_list.size(); ++i) {
            const CFileAssociation& association = m_list[i];
            if (!IsCandidate(association))
                continue;
            // The null test comes before the dereference: an expression that did not compile
            // counts as no match, and the search goes on to the next association.
            const bool matched = association.m_nFlags & AssociationRegex
                                     ? m_regex[i] && MatchesRegex(*m_regex[i], name)
                                     : MatchesWildcards(association.m_sPattern, name);
            if (matched)
                return association.m_sConfig;
        }
    }
    return fallback ? std::u16string(fallback) : std::u16string();
}

}  // namespace ov
