#include "core/runtime/config/customize_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CCustomizeInfo Defaults(int kind)
{
    CCustomizeInfo info{};
    ov::MakeDefaultCustomizeInfo(kind, info);
    return info;
}

std::u16string Text(const char16_t* text)
{
    return text;
}

TEST(CustomizeDefaultsTest, KindsOutsideTheTableKeepTheInitialRecord)
{
    CCustomizeInfo initial{};
    initial.Initialize();
    EXPECT_TRUE(Defaults(30) == initial);
    EXPECT_TRUE(Defaults(-1) == initial);
    EXPECT_EQ(ov::GetDefaultTemplateFile(30), nullptr);
    EXPECT_EQ(ov::GetDefaultTemplateFile(-1), nullptr);
    EXPECT_EQ(ov::GetDefaultTemplateFile(0), nullptr);
    EXPECT_STREQ(ov::GetDefaultTemplateFile(29), "template.json");
}

TEST(CustomizeDefaultsTest, PerKindValues)
{
    struct CCase {
        int kind; std::u16string name, ext, templ, multiBegin, comment1, comment2, scriptBegin, prefixList;
        char16_t escape, tagLeft; int special, quote, regexIndent, tab, validator, lsp, encodingNew;
        bool newTemplate, preferUtf8;
    };
    const CCase cases[] = {
        {2, u"C++", u"cpp", u"template.cpp", u"/*", u"//", u"", u"", u"", u'\\', 0, 0, 3, 1, 4, 82, 100, 65536, true, true},
        {6, u"HTML", u"htm", u"template.htm", u"<!--", u"", u"", u"", u"", 0, u'<', 1, 7, 0, 4, 6, 96, 65001, true, true},
        {8, u"PHP", u"php", u"template.php", u"/*", u"//", u"#", u"<?", u"", u'\\', 0, 2, 7, 0, 4, 0, 0, 65001, true, true},
        {13, u"Python", u"py", u"template.py", u"\"\"\"", u"#", u"", u"", u"", u'\\', 0, 0, 3, 0, 4, 82, 101, 65001, true, true},
        {14, u"Ruby", u"rb", u"template.rb", u"=begin", u"#", u"", u"", u"", u'\\', 0, 0, 3, 2, 4, 0, 0, 65001, true, true},
        {17, u"Text", u"txt", u"", u"", u"", u"", u"", u">|", 0, 0, 0, 0, 0, 8, 54, 0, 65001, false, true},
        {25, u"TeX", u"tex", u"template.tex", u"\\begin{comment}", u"%", u"", u"", u"", 0, u'{', 0, 0, 0, 4, 0, 0, 65536, true, true},
        {28, u"ovCompare", u"ovCompare", u"", u"", u"", u"", u"", u"", 0, 0, 0, 0, 0, 4, 0, 0, 65537, false, true},
        {29, u"JSON", u"json", u"template.json", u"", u"", u"", u"", u"", u'\\', 0, 0, 2, 0, 4, 38, 102, 65001, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const CCustomizeInfo info = Defaults(c.kind);
        EXPECT_EQ(Text(info.m_szConfigCopiedFrom), c.name);
        EXPECT_EQ(Text(info.m_szDefExt), c.ext);
        EXPECT_EQ(Text(info.m_szTemplateFile), c.templ);
        EXPECT_EQ(Text(info.m_szMultiCommentBegin), c.multiBegin);
        EXPECT_EQ(Text(info.m_szNewLineComment1), c.comment1);
        EXPECT_EQ(Text(info.m_szNewLineComment2), c.comment2);
        EXPECT_EQ(Text(info.m_szScriptBegin), c.scriptBegin);
        EXPECT_EQ(Text(info.m_szPrefixList), c.prefixList);
        EXPECT_EQ(info.m_chEscape, c.escape);
        EXPECT_EQ(info.m_chTagLeft, c.tagLeft);
        EXPECT_EQ(info.m_nSpecialSyntax, c.special);
        EXPECT_EQ(info.m_bQuoteType, c.quote);
        EXPECT_EQ(info.m_bRegexIndent, c.regexIndent);
        EXPECT_EQ(info.m_nTabSpace, c.tab);
        EXPECT_EQ(info.m_byteValidator, c.validator);
        EXPECT_EQ(info.m_byteLsp, c.lsp);  // bit 7 cleared: no language-server support here
        EXPECT_EQ(info.m_nEncodingNew, static_cast<uint32_t>(c.encodingNew));
        EXPECT_EQ(info.m_bNewTemplate, c.newTemplate);
        EXPECT_EQ(info.m_bPreferUtf8, c.preferUtf8);
    }
}

TEST(CustomizeDefaultsTest, IndentExpressionsAndBits)
{
    const CCustomizeInfo cpp = Defaults(2);
    EXPECT_EQ(Text(cpp.m_szRegexIndentBegin), u"^.*\\{[^}\\\"']*$");
    EXPECT_EQ(Text(cpp.m_szRegexIgnoreIndent), u"^\\s*(#.*|.*:)\\s*$");
    EXPECT_EQ(cpp.m_nAS, 0x1E7u);
    const CCustomizeInfo html = Defaults(6);
    EXPECT_EQ(Text(html.m_szRegexIndentBegin), u"");
    EXPECT_EQ(html.m_wParenPairBits, 0x7FF);
    EXPECT_EQ(html.m_nAS, 0x7E7u);
    EXPECT_EQ(html.m_byteAiAssistFlags, 1);
    EXPECT_EQ(Defaults(0).m_nAS, 0x067u);  // bits 7 and 8 cleared
    EXPECT_EQ(Defaults(0).m_byteAiAssistFlags, 0);
    const CCustomizeInfo ruby = Defaults(14);
    EXPECT_EQ(Text(ruby.m_szRegexIndentEnd), u"^\\s*([}\\]]\\s*|(end|rescue|ensure|else|elsif|when)\\b.*)");
    EXPECT_EQ(ruby.m_szRegexIndentBegin[0], u'^');
    const CCustomizeInfo text = Defaults(17);
    EXPECT_FALSE(text.m_bAutoIndent);
    EXPECT_EQ(text.m_byteDetectSV, 1);
    EXPECT_EQ(Defaults(28).m_byteDetectSV, 8);
    EXPECT_EQ(Defaults(3).m_byteDetectSV, 0);
    EXPECT_TRUE(Defaults(3).m_bHiliteCorresParen);
    EXPECT_EQ(Defaults(24).m_chTagRight, u'>');
    EXPECT_EQ(Text(Defaults(24).m_szMultiCommentEnd), u"</COMMENT>");
}

} // namespace
