/*
 * Builds the default properties of the thirty built-in configurations. A table holds what differs
 * from kind to kind, such as delimiters, extension, encoding and template, and small setters copy
 * a row into the record. Rules shared by several kinds are written as kind lists in those setters
 * and not as table columns. The record is initialised first, since several steps keep or adjust
 * single bits of its initial values. A kind outside the table therefore ends up with the initial
 * values alone.
 */
#include "core/runtime/config/customize_info.h"

#include "core/runtime/host/doc_hooks.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int KindCount = 30;
// The enumerators index the table below, so a new kind needs its name here and its row there at
// the same position, and KindCount raised by one.
enum Kind {
    Asm = 0, Bat, Cpp, CSharp, Css, OvSyntax, Html, Ini, Php, Java, JavaScript, JavaScriptOv, Perl, Python, Ruby,
    Script, Sql, Text, Xml, VBScript, VBScriptOv, Pascal, Jsp, PerlScript, WindowsScript, TeX, Rhtml, Markdown,
    OvCompare, Json,
};

// The rows are filled by position, so a field inserted in the middle shifts every value after it.
// Only templateFile may be null; the char16_t texts are turned into string views, which must not
// be built from a null pointer.
struct CKindDefaults {
    const char16_t* name;
    const char16_t* defExt;
    const char* templateFile;
    char16_t tagLeft, tagRight, escape, indentBegin, indentEnd, endOfStatement;
    const char16_t* multiBegin;
    const char16_t* multiEnd;
    const char16_t* comment1;
    const char16_t* comment2;
    const char16_t* scriptBegin;
    const char16_t* scriptEnd;
    const char16_t* prefixList;
    uint8_t specialSyntax, quoteType;
    bool detectCharset, saveAsEntity, saveAsNameEntity, keepAsBits78;
    uint32_t encodingNew;
    bool signatureNew;
    // With the top bit set the value depends on the host: the bit is cleared when the host reports
    // no language server support.
    uint8_t lsp;  // 0: none
};

constexpr char16_t Bs = u'\\';
// An empty but non-null text for the columns a kind does not use.
constexpr const char16_t* E = u"";
constexpr CKindDefaults Kinds[KindCount] = {
    {u"x86 Assembler", u"asm", nullptr, 0, 0, Bs, 0, 0, 0, E, E, u";", E, E, E, E, 0, 3, 0, 0, 0, false, 65536, 1, 0},
    {u"Bat", u"bat", nullptr, 0, 0, 0, 0, 0, 0, E, E, E, E, E, E, E, 0, 0, 0, 0, 0, false, 65536, 1, 0},
    {u"C++", u"cpp", "template.cpp", 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, E, E, E, 0, 3, 0, 0, 0, true, 65536, 1, 228},
    {u"C#", u"cs", nullptr, 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, E, E, E, 0, 3, 0, 0, 0, true, 65537, 1, 0},
    {u"CSS", u"css", "template.css", 0, 0, Bs, 0, 0, 0, u"/*", u"*/", E, E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 0, 225},
    {u"Orvane Syntax", u"osy", nullptr, 0, 0, u'^', 0, 0, 0, E, E, u";", E, E, E, E, 0, 0, 0, 0, 0, false, 65537, 1, 0},
    {u"HTML", u"htm", "template.htm", u'<', u'>', 0, 0, 0, 0, u"<!--", u"-->", E, E, E, E, E, 1, 7, 1, 1, 1, true, 65001, 0, 224},
    {u"Ini", u"ini", nullptr, 0, 0, 0, 0, 0, 0, E, E, u";", E, E, E, E, 0, 0, 0, 0, 0, false, 65536, 1, 0},
    {u"PHP", u"php", "template.php", 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", u"#", u"<?", u"?>", E, 2, 7, 1, 1, 1, true, 65001, 0, 0},
    {u"Java", u"java", "template.java", 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 0, 0},
    {u"JavaScript", u"js", "template.js", 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 0, 226},
    {u"JavaScript for Orvane", u"jsov", nullptr, 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 1, 226},
    {u"Perl", u"pl", "template.pl", 0, 0, Bs, u'{', u'}', 0, E, E, u"#", E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 0, 227},
    {u"Python", u"py", "template.py", 0, 0, Bs, u':', 0, 0, u"\"\"\"", u"\"\"\"", u"#", E, E, E, E, 0, 3, 1, 0, 0, false, 65001, 0, 229},
    {u"Ruby", u"rb", "template.rb", 0, 0, Bs, 0, 0, 0, u"=begin", u"=end", u"#", E, E, E, E, 0, 3, 1, 0, 0, true, 65001, 0, 0},
    {u"Script", u"scr", nullptr, 0, 0, 0, 0, 0, 0, E, E, E, E, E, E, E, 0, 0, 0, 0, 0, true, 65001, 0, 0},
    {u"SQL", u"sql", nullptr, 0, 0, Bs, 0, 0, 0, u"/*", u"*/", u"--", E, E, E, E, 0, 5, 0, 0, 0, false, 65536, 1, 0},
    {u"Text", u"txt", nullptr, 0, 0, 0, 0, 0, 0, E, E, E, E, E, E, u">|", 0, 0, 0, 0, 0, true, 65001, 0, 0},
    {u"XML", u"xml", "template.xml", u'<', u'>', 0, 0, 0, 0, u"<!--", u"-->", E, E, E, E, E, 1, 7, 1, 1, 0, true, 65001, 0, 0},
    {u"VBScript", u"vbs", "template.vbs", 0, 0, 0, 0, 0, 0, E, E, u"'", E, E, E, E, 0, 2, 0, 0, 0, true, 65536, 1, 0},
    {u"VBScript for Orvane", u"vbov", nullptr, 0, 0, 0, 0, 0, 0, E, E, u"'", E, E, E, E, 0, 2, 0, 0, 0, true, 65001, 1, 0},
    {u"Pascal", u"pas", nullptr, 0, 0, 0, 0, 0, 0, u"{", u"}", u"//", E, E, E, E, 0, 1, 0, 0, 0, true, 65536, 1, 0},
    {u"JSP", u"jsp", "template.jsp", 0, 0, Bs, u'{', u'}', u';', u"/*", u"*/", u"//", E, u"<%", u"%>", E, 2, 3, 1, 1, 1, true, 65001, 1, 0},
    {u"PerlScript", u"pl", nullptr, 0, 0, Bs, 0, 0, 0, E, E, u"#", E, E, E, E, 0, 3, 0, 0, 0, true, 65001, 0, 0},
    {u"Windows Script", u"wsf", "template.wsf", u'<', u'>', 0, 0, 0, 0, u"<COMMENT>", u"</COMMENT>", E, E, E, E, E, 2, 3, 1, 1, 0, true, 65536, 1, 0},
    {u"TeX", u"tex", "template.tex", u'{', u'}', 0, 0, 0, 0, u"\\begin{comment}", u"\\end{comment}", u"%", E, E, E, E, 0, 0, 0, 0, 0, false, 65536, 1, 0},
    {u"RHTML", u"rhtml", nullptr, 0, 0, Bs, 0, 0, 0, u"=begin", u"=end", u"#", E, u"<%", u"%>", E, 2, 3, 1, 1, 1, true, 65001, 0, 0},
    {u"Markdown", u"md", nullptr, 0, 0, 0, 0, 0, 0, E, E, E, E, E, E, E, 3, 0, 0, 0, 0, true, 65001, 0, 0},
    {u"ovCompare", u"ovCompare", nullptr, 0, 0, 0, 0, 0, 0, E, E, E, E, E, E, E, 0, 0, 0, 0, 0, false, 65537, 1, 0},
    {u"JSON", u"json", "template.json", 0, 0, Bs, u'{', u'}', 0, E, E, E, E, E, E, E, 0, 2, 0, 0, 0, true, 65001, 0, 230},
};

// Cuts the text to fit and always terminates it. An array of 16 holds 15 units, which is exactly
// the length of TeX's \begin{comment}; a 16th unit would be dropped. Elements after the terminator
// keep their old contents.
template <size_t N>
void SetText(char16_t (&dest)[N], std::u16string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, dest);
    dest[n] = 0;
}

// A null text gives an empty string, which is how a kind without a template arrives here. The cast
// to unsigned char keeps bytes above 127 from being sign-extended into large units.
template <size_t N>
void SetAscii(char16_t (&dest)[N], const char* text)
{
    size_t n = 0;
    for (; text && text[n] && n < N - 1; ++n)
        dest[n] = static_cast<unsigned char>(text[n]);
    dest[n] = 0;
}

bool IsOneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

void SetCharsAndTexts(CCustomizeInfo& info, const CKindDefaults& d)
{
    info.m_chTagLeft = d.tagLeft;
    info.m_chTagRight = d.tagRight;
    info.m_chEscape = d.escape;
    info.m_chIndentBegin = d.indentBegin;
    info.m_chIndentEnd = d.indentEnd;
    info.m_chEndOfStatement = d.endOfStatement;
    SetText(info.m_szMultiCommentBegin, d.multiBegin);
    SetText(info.m_szMultiCommentEnd, d.multiEnd);
    SetText(info.m_szNewLineComment1, d.comment1);
    SetText(info.m_szNewLineComment2, d.comment2);
    SetText(info.m_szScriptBegin, d.scriptBegin);
    SetText(info.m_szScriptEnd, d.scriptEnd);
    SetText(info.m_szPrefixList, d.prefixList);
    SetText(info.m_szDefExt, d.defExt);
    // The kind's name is stored because the built-in highlight words are later looked up by it; a
    // changed name in the table must still match the one known to that lookup.
    SetText(info.m_szConfigCopiedFrom, d.name);
}

// Gives regex indenting to the brace languages listed and to Ruby. The other kinds, PHP and JSON
// among them, keep the initial patterns even where their row has indent characters.
void SetIndentRules(CCustomizeInfo& info, int kind)
{
    if (IsOneOf(kind, {Cpp, CSharp, Java, JavaScript, JavaScriptOv, Pascal, Jsp})) {
        // Matches lines that hold just a # directive or end in a colon, such as "case 1:" or
        // "public:".
        SetText(info.m_szRegexIgnoreIndent, u"^\\s*(#.*|.*:)\\s*$");
        // Needs an opening brace with no closing brace or quote after it: "if (x) {" matches, "{
        // return; }" does not.
        SetText(info.m_szRegexIndentBegin, u"^.*\\{[^}\\\"']*$");
        // The line must end in a closing brace, optionally followed by semicolons or spaces: "};"
        // matches, "} else {" does not.
        SetText(info.m_szRegexIndentEnd, u"^.*\\{?[^\\{]*\\}[;\\s]*$");
        SetText(info.m_szRegexIndentStatement, u"^.*;[\\s]*$");
        info.m_bRegexIndent = 1;
    } else if (kind == Ruby) {
        // There are two alternatives: a line ending in [, { or do with optional block arguments,
        // such as "list.each do |x|", or a line starting with one of the keywords.
        SetText(info.m_szRegexIndentBegin,
                u"^(.*(\\[|(\\{|\\bdo)\\s*(\\|.*\\|)?)\\s*|(\\s*(module|class|def|unless|if|else|elsif|case|when|"
                u"begin|rescue|ensure|for|while|until)\\b.*))$");
        // The words else, elsif, when, rescue and ensure are in both Ruby patterns, so such a line
        // counts as an end and as a beginning.
        SetText(info.m_szRegexIndentEnd, u"^\\s*([}\\]]\\s*|(end|rescue|ensure|else|elsif|when)\\b.*)");
        info.m_bRegexIndent = 2;
    }
}

void SetSyntaxAndSaving(CCustomizeInfo& info, const CKindDefaults& d, int kind)
{
    info.m_nSpecialSyntax = d.specialSyntax;
    info.m_bQuoteType = d.quoteType;
    info.m_bDetectCharset = d.detectCharset;
    info.m_bSaveAsEntity = d.saveAsEntity;
    info.m_bSaveAsNameEntity = d.saveAsNameEntity;
    info.m_nEncodingNew = d.encodingNew;
    info.m_bSignatureNew = d.signatureNew;
    // Clears bits 7 and 8 of the initial value and leaves the others; rows with the flag set keep
    // both as initialised.
    if (!d.keepAsBits78)
        info.m_nAS &= ~0x180u;
    // The nine kinds listed are exactly the rows whose encodingNew is 65536, so changing that
    // column for a kind means checking this list too. They keep the initial setting.
    if (!IsOneOf(kind, {Asm, Bat, Cpp, Ini, Sql, VBScript, Pascal, WindowsScript, TeX}))
        info.m_bPreferUtf8 = true;
    info.m_bNewTemplate = d.templateFile != nullptr;
    info.m_byteScrollFlags = 15;
    info.m_bTrackChanges = true;
    info.m_byteMinimapZoomPercent = 40;
    info.m_byteMinimapAspectPercent = 100;
    // Sets bits 9 and 10, which do not overlap the two bits cleared above.
    if (kind == Css || kind == Html)
        info.m_nAS |= 0x600u;
}

// Kinds without a case of their own get back the value passed in, so the initial validator
// survives.
uint8_t ValidatorOf(int kind, uint8_t initial)
{
    switch (kind) {
    case Css: return 22;
    case Html: return 6;
    case Xml: return 70;
    case Json: return 38;
    case Cpp: case JavaScript: case JavaScriptOv: case Perl: case Python: return 82;
    case Text: return 54;
    default: return initial;
    }
}

void SetEditing(CCustomizeInfo& info, int kind)
{
    // Plain text keeps the initial values of all five settings; every other kind gets four-column
    // tabs and indents, automatic indenting and bracket highlighting.
    if (kind != Text) {
        info.m_bAutoIndent = true;
        info.m_nTabSpace = 4;
        info.m_nIndentSpace = 4;
        info.m_bHiliteCorresParen = true;
        info.m_byteDetectSV = kind == OvCompare ? 8 : 0;
    }
    info.m_byteValidator = ValidatorOf(kind, info.m_byteValidator);
}

} // namespace

namespace ov {

void MakeDefaultCustomizeInfo(int kind, CCustomizeInfo& info)
{
    // Must run first: the setters below change single bits of m_nAS and leave some fields
    // untouched, so they rely on initialised values.
    info.Initialize();
    if (kind < 0 || kind >= KindCount)
        return;
    const CKindDefaults& d = Kinds[kind];
    SetCharsAndTexts(info, d);
    SetIndentRules(info, kind);
    // Turns on the low eleven bits for the three kinds; other kinds keep the initial pairs.
    if (kind == Html || kind == Xml || kind == WindowsScript)
        info.m_wParenPairBits = 0x7FF;
    SetSyntaxAndSaving(info, d, kind);
    SetEditing(info, kind);
    SetAscii(info.m_szTemplateFile, d.templateFile);
    // With the top bit cleared, C++'s 228 becomes 100 and HTML's 224 becomes 96. Rows with 0 skip
    // this and keep the initial value.
    if (d.lsp != 0)
        info.m_byteLsp = IsLspAvailableHost() ? d.lsp : static_cast<uint8_t>(d.lsp & 0x7F);
    // The comparisons bind tighter than the conditional, so any of the three kinds gives 1 and the
    // rest give 0.
    info.m_byteAiAssistFlags = kind == Html || kind == Text || kind == Markdown ? 1 : 0;
}

// Null has two causes, a number outside 0..29 or a kind without a template. The text belongs to
// the constant table, so the caller must not free it.
const char* GetDefaultTemplateFile(int kind)
{
    return kind >= 0 && kind < KindCount ? Kinds[kind].templateFile : nullptr;
}

} // namespace ov
