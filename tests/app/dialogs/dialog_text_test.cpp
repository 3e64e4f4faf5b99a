// Display texts of the dialog resources and the encoding of list files.

#include "app/dialogs/model/dialog_text.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace {

struct CTextCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(DialogText, ShowsTemplateTextsWithoutAccessKeysAndLinkTags)
{
    // The order of the steps decides several cases. In "&(&X)&" the key in parentheses goes first,
    // and the two marks left over form a pair that shows one "&". In "<&a>x" the mark goes before
    // tags are looked for, so "<a>" is seen as a tag.
    const CTextCase cases[] = {
        {"single mark", "Find &Next", "Find Next"},
        {"doubled mark", "Save && Close", "Save & Close"},
        {"triple mark", "&&&Open", "&Open"},
        {"key in parentheses with its space", "Options (&O)...", "Options..."},
        {"empty parentheses keep themselves", "(&)", "()"},
        {"link tags", "See <a href='x'>help</a>.", "See help."},
        {"capital tag stays", "<A>x</A>", "<A>x</A>"},
        {"empty", "", ""},
        {"a code point 1 of its own stays", "a\x01&&b\x01", "a\x01&b\x01"},
        {"a mark left after a removed key pairs with the next", "&(&X)&", "&"},
        {"a space before a dropped mark stays", "a &(&X)", "a "},
        {"line break before the key goes", "Open\n(&O)", "Open"},
        {"ideographic space before the key goes", "\xE6\x96\x87\xE3\x80\x80(&F)", "\xE6\x96\x87"},
        {"tag made by removing a mark", "<&a>x", "x"},
        {"tag without its end stays", "<a href", "<a href"},
    };
    for (const CTextCase& c : cases)
        EXPECT_EQ(OVDialogText(c.text), c.shown) << c.name;
}

/// The three steps as written: access keys in parentheses with the shell's own function, then
/// "&&" and "&" by a pair scan, then the tags by a regular expression.
std::string ReferenceDialogText(const std::string& text)
{
    if (text.empty())
        return text;
    std::string result = text;
    if (result.find('&') != std::string::npos) {
        result = OVRemoveAccessKeyInParentheses(result);
        std::string plain;
        // A pair gives one "&" and the increment skips its second mark; a single mark gives
        // nothing. "&&&Open" thus becomes "&Open".
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i] != '&')
                plain += result[i];
            else if (i + 1 < result.size() && result[i + 1] == '&')
                plain += result[i++];
        }
        result = plain;
    }
    if (result.find('<') != std::string::npos)
        result = std::regex_replace(result, std::regex("</?a[^>]*>"), "");
    return result;
}

TEST(DialogText, AgreesWithTheStepsAsWrittenOnRandomTexts)
{
    // Nearly all of these characters mean something to one of the steps, so even short texts often
    // bring the steps into conflict.
    const std::string alphabet[] = {"&", "(", ")", "<", "a", "A", ">", "/", "x", "\r", "\n", "\x01", " "};
    for (uint32_t seed = 1; seed <= 20000; ++seed) {
        // Each text has its own seed, and the generator's numbers are fixed by the standard, so
        // the seed in a failure message is enough to build the same text again.
        std::mt19937 random(seed);
        std::string text;
        const int length = int(random() % 16);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(OVDialogText(text), ReferenceDialogText(text)) << "seed " << seed << " text '" << text << "'";
    }
}

TEST(ListFile, WritesUtf16LittleEndianAfterItsMark)
{
    // The length is given because the bytes contain zeros, where a plain literal would end: 2 for
    // the mark and 2 for each of 3 letters make 8.
    EXPECT_EQ(OVListFileData(u"abc"), std::string("\xFF\xFE" "a\0b\0c\0", 8));
    EXPECT_EQ(OVListFileText(std::string("\xFF\xFE" "a\0b\0c\0", 8)), u"abc");
    // A lone surrogate is written as U+FFFD, and the entries around it stay.
    const std::u16string lone = u"a\xD800" u"b\n\xDC00";
    EXPECT_EQ(OVListFileData(lone), std::string("\xFF\xFE" "a\0\xFD\xFF" "b\0\n\0\xFD\xFF", 12));
    // A complete surrogate pair is kept: U+1F600 is D83D DE00, written low byte first.
    EXPECT_EQ(OVListFileData(u"\U0001F600"), std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6));
}

struct CReadCase {
    const char* name;
    std::string bytes;
    // Empty when the bytes do not decode, which differs from an empty text: a file with no bytes
    // or only a mark is valid.
    std::optional<std::u16string> text;
};

TEST(ListFile, ReadsEveryEncodingAndRefusesWhatDoesNotDecode)
{
    // The mark chooses the encoding, and without one the bytes must be UTF-8. After a UTF-16 mark
    // an odd count leaves half a unit, and the whole file is refused instead of being cut short.
    const CReadCase cases[] = {
        {"only the mark", "\xFF\xFE", u""},
        {"big endian", std::string("\xFE\xFF\0a\0b", 6), u"ab"},
        {"UTF-8 without mark", "x\xC3\xA9", u"x\u00E9"},
        {"UTF-8 with mark", "\xEF\xBB\xBFx\xC3\xA9", u"x\u00E9"},
        {"a single byte FF is not UTF-8", "\xFF", std::nullopt},
        {"odd byte count after the little-endian mark", std::string("\xFF\xFE" "a\0b", 5), std::nullopt},
        {"odd byte count after the big-endian mark", std::string("\xFE\xFF\0", 3), std::nullopt},
        {"invalid UTF-8", "ab\xC3", std::nullopt},
        {"empty", "", u""},
    };
    for (const CReadCase& c : cases)
        EXPECT_EQ(OVListFileText(c.bytes), c.text) << c.name;
}

}  // namespace
