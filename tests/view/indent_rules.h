#pragma once
// The typing aids of a pane test's document: auto-indent by one of its three rules with
// C-like block characters and patterns, an indent width of 4.

#include "tests/view/pane_fixture.h"

#include <string>

namespace ov::test {

inline void SetIndentPattern(char16_t* field, const std::u16string& pattern)
{
    std::char_traits<char16_t>::copy(field, pattern.c_str(), pattern.size() + 1);
}

/// Auto-indent by the given rule (0: by the block characters, 1: by the patterns, also on
/// a typed character, 2: by the patterns, re-indenting a block end on Enter), with the
/// C-like block characters "{", "}" and ";" and their patterns, an indent width of 4, tabs
/// kept as tabs, no automatic pairs.
inline void IndentRules(CPaneDoc& doc, int mode)
{
    CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
    info.m_bAutoIndent = 1;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    info.m_nIndentSpace = 4;
    info.m_bRegexIndent = uint8_t(mode);
    info.m_chIndentBegin = u'{';
    info.m_chIndentEnd = u'}';
    info.m_chEndOfStatement = u';';
    SetIndentPattern(info.m_szRegexIndentEnd, mode == 2 ? u"^\\s*\\}$" : u"^.*\\{?[^\\{]*\\}[;\\s]*$");
    SetIndentPattern(info.m_szRegexIndentBegin, u"^.*\\{[^}\\\"']*$");
    SetIndentPattern(info.m_szRegexIndentStatement, u"^.*;[\\s]*$");
    SetIndentPattern(info.m_szRegexIgnoreIndent, u"");
}

/// Brackets "(", "[", "{" and both quotes closed as they are typed.
inline void ClosePairs(CPaneDoc& doc)
{
    doc.Config().m_CustomizeInfo.m_bAutoCompleteParen = 1;
    doc.Config().m_CustomizeInfo.m_bQuoteType = 3;
    doc.m_config.m_sParenOpen = u"([{";
    doc.m_config.m_sParenClose = u")]}";
}

}  // namespace ov::test
