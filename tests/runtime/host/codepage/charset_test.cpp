// Charset names, declared encodings, guessing, and the code-page name hooks.

#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

// Lookup ignores case and blanks around the name, and 0 means no match. The two directions are not
// inverse: latin1 and ISO-8859-1 both give 1252, which reads back as windows-1252.
TEST(CharsetNames, NameToCodePageAndBack)
{
    EXPECT_EQ(ov::CodePageOfCharsetName(" SHIFT_jis\t"), 932u);
    EXPECT_EQ(ov::CodePageOfCharsetName("latin1"), 1252u);
    EXPECT_EQ(ov::CodePageOfCharsetName("ISO-8859-1"), 1252u);
    EXPECT_EQ(ov::CodePageOfCharsetName("utf-16"), 1200u);
    EXPECT_EQ(ov::CodePageOfCharsetName("us-ascii"), 20127u);
    EXPECT_EQ(ov::CodePageOfCharsetName("no-such-charset"), 0u);
    EXPECT_EQ(ov::CodePageOfCharsetName("  "), 0u);
    EXPECT_EQ(ov::CodePageOfCharsetName("utf-8\n"), 0u); // only spaces and tabs are trimmed
    EXPECT_STREQ(ov::CharsetNameOfCodePage(932), "shift_jis");
    EXPECT_STREQ(ov::CharsetNameOfCodePage(1252), "windows-1252");
    // A page without a name gives null, so the result needs a check before it is used as a string.
    EXPECT_EQ(ov::CharsetNameOfCodePage(28591), nullptr);
}

// A coding comment goes before HTML. An unusable name lets the search go on, so upper-case UTF-8
// followed by a meta tag gives the tag's 51932, but a lower-case utf-16 ends it with 0 although
// the same tag follows. An XML declaration that names no encoding counts as UTF-8.
TEST(FindDeclaredCodePage, Declarations)
{
    const struct {
        const char* name;
        std::string text;
        uint32_t nExpected;
    } cases[] = {
        {"coding_comment", "# coding: utf-8\nprint()\n", 65001},
        {"coding_comment_second_line", "#!/usr/bin/env python\r\n# -*- coding=euc-jp -*-\n", 51932},
        {"coding_without_line_break", "# coding: utf-8", 0},
        {"coding_upper_case_name", "# coding: UTF-8\n<?xml version='1.0'?>", 0},
        {"coding_upper_then_html", "# coding: UTF-8\n<head><meta charset=\"euc-jp\"></head>", 51932},
        {"coding_utf16_is_zero", "# coding: utf-16\n<head><meta charset=euc-jp></head>", 0},
        {"coding_needs_hash", "  coding: utf-8   \n\n", 0},
        {"xml_without_encoding", "<?xml version=\"1.0\"?><a/>", 65001},
        {"xml_shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", 932},
        {"xml_utf16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0},
        {"html_meta", "<html><head><meta charset=\"euc-jp\"></head>", 51932},
        {"html_head_with_attributes", "<html><head lang=en><meta charset=euc-jp></head>", 0},
        {"html_http_equiv", "<HEAD><meta content='text/html; charset=windows-1251'></HEAD>", 1251},
        {"html_value_with_slash", "<head><meta charset=utf-8 /></head>", 0},
        {"too_short", "#coding:", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::FindDeclaredCodePage(c.text.data(), c.text.size()), c.nExpected);
    }
}

TEST(FindDeclaredCodePage, OnlyTheFirstTenThousandBytes)
{
    // The 12 bytes of tags and 10000 spaces put the meta tag at offset 10012, past the part that
    // is scanned.
    std::string text = "<html><head>" + std::string(10000, ' ') + "<meta charset=euc-jp></head>";
    EXPECT_EQ(ov::FindDeclaredCodePage(text.data(), text.size()), 0u);
}

// The scanner's edges: where "coding" may stand and what may follow it, how long a name may
// be, where a region ends, and what lies at the window's end.
TEST(FindDeclaredCodePage, EdgesOfTheScan)
{
    const std::string window(10000, ' ');
    // The last html cases count bytes up to 10000. With 9986 spaces, 6 + 9986 + 8 puts the value
    // at 10000, so none of it is seen. With 9982 it starts at 9996 and only koi8 is left, which is
    // itself a known name and gives 20866. With 9980 it starts at 9994 and all six bytes of koi8-u
    // fit, giving 21866.
    const struct {
        const char* name;
        std::string text;
        uint32_t nExpected;
    } cases[] = {
        {"coding_inside_a_longer_word", "# -*- encoding: latin1 -*-\n", 1252},
        {"only_the_first_coding_is_tried", "# coding is utf-8, coding: utf-8\n", 0},
        {"coding_at_the_line_end", "# text coding\nmore\n", 0},
        {"coding_line_needs_six_bytes", "#codi\ncoding:utf-8 #\n", 65001},
        {"name_run_ends_at_upper_case", "# coding: utf-8Z\n", 65001},
        // A run of 80 bytes or more is no name; a shorter one is looked up, and no known name
        // is that long, so both give none: the length rule has no effect a caller can see.
        {"name_run_of_79_bytes", "# coding: " + std::string(79, 'a') + "\n", 0},
        {"name_run_of_80_bytes", "# coding: " + std::string(80, 'a') + "\n", 0},
        {"second_line_after_cr_lf", "#!x\r\n#coding=utf-8\r\n", 65001},
        {"third_line_not_tested", "a\nb\n# coding: utf-8\n", 0},
        {"first_line_break_outside_the_window", "#" + window + "\n# coding: utf-8\n", 0},
        {"second_line_break_outside_the_window", "#!x\n# coding: utf-8" + window + "\n", 0},
        {"xml_region_without_end", "<?xml version='1.0' encoding='euc-jp'", 51932},
        {"xml_encoding_after_the_declaration", "<?xml version='1.0'?><a encoding='euc-jp'/>", 65001},
        {"xml_case_insensitive", "<?XML VERSION='1.0' ENCODING='KOI8-R'?>", 20866},
        {"xml_needs_its_start", " <?xml version='1.0' encoding='euc-jp'?>", 0},
        {"xml_empty_value", "<?xml version='1.0' encoding=''?>", 0},
        {"html_after_xml_without_declaration", "<?php ?><head><meta charset=koi8-r></head>", 20866},
        {"html_charset_after_head_end", "<head></head><meta charset=koi8-r>", 0},
        {"html_value_at_the_window_end", "<head>" + std::string(9986, ' ') + "charset=koi8-r", 0},
        {"html_value_cut_by_the_window", "<head>" + std::string(9982, ' ') + "charset=koi8-u", 20866},
        {"html_value_ending_at_the_window", "<head>" + std::string(9980, ' ') + "charset=koi8-u", 21866},
        {"html_declared_utf16", "<head><meta charset=utf-16le></head>", 0},
        {"eight_bytes", "#coding:", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::FindDeclaredCodePage(c.text.data(), c.text.size()), c.nExpected);
    }
}

TEST(GuessCharset, NamesWhatTheDetectorSees)
{
    // Seven three-byte characters, 40 times over, give the detector 840 bytes to judge.
    std::string utf8;
    for (int i = 0; i < 40; ++i)
        utf8 += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82";
    // Compares code pages, so the spelling of the guessed name does not matter.
    EXPECT_EQ(ov::CodePageOfCharsetName(ov::GuessCharset(utf8.data(), utf8.size())), 65001u);
    EXPECT_EQ(ov::GuessCharset("", 0), "");
}

// Unlike CodePageOfCharsetName, this hook gives iso-8859-1 its own page 28591 and not 1252, so the
// two are not interchangeable.
TEST(CodePageNameHooks, CharsetToCodePage)
{
    EXPECT_EQ(CharsetToCodePageHost(u"Shift_JIS"), 932u);
    EXPECT_EQ(CharsetToCodePageHost(u"SHIFT-JIS"), 932u);
    EXPECT_EQ(CharsetToCodePageHost(u"Windows-1252"), 1252u);
    EXPECT_EQ(CharsetToCodePageHost(u"iso-8859-1"), 28591u);
    // The number in the name is not simply taken over: 1259 gives 0, while 874 below is accepted.
    EXPECT_EQ(CharsetToCodePageHost(u"windows-1259"), 0u);
    EXPECT_EQ(CharsetToCodePageHost(u"windows-874"), 874u);
    EXPECT_EQ(CharsetToCodePageHost(u"caf\u00E9"), 0u);
}

TEST(CodePageNameHooks, Names)
{
    EXPECT_EQ(GetCodePageNameHost(1201), u"UTF-16BE");
    EXPECT_EQ(GetCodePageNameHost(932), u"shift_jis");
    EXPECT_EQ(GetCodePageNameHost(12345), u"cp12345");
    char16_t buf[8] = {u'#', u'#', u'#', u'#'};
    // The capacity includes the terminating NUL: 3 leaves room for two digits, and 8 cuts the nine
    // units of shift_jis to seven.
    GetEncodingWebNameHost(12345, buf, 3);
    EXPECT_EQ(std::u16string(buf), u"12");
    GetEncodingWebNameHost(932, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"shift_j");
    // The marker is put back to tell a write from none: capacity 1 holds just the NUL, capacity 0
    // leaves the buffer untouched.
    buf[0] = u'#';
    GetEncodingWebNameHost(932, buf, 1);
    EXPECT_EQ(buf[0], 0);
    buf[0] = u'#';
    GetEncodingWebNameHost(932, buf, 0);
    EXPECT_EQ(buf[0], u'#');
}

// A source of 2^31 units or more is refused instead of becoming a negative
// ("up to the NUL") 32-bit count.
TEST(CodePageNameHooks, HugeSourceLengthIsRefused)
{
    const char bytes[] = "abc";
    char16_t out[8];
    errno = 0;
    EXPECT_EQ(BytesToWideHost(65001, bytes, int64_t(1) << 31, out, 8), 0);
    EXPECT_EQ(errno, ERANGE);
    // Cleared again, or the ERANGE of the call before would satisfy the next check.
    errno = 0;
    // Narrowed to 32 bits this length would be a plausible 3, so looking for a negative count
    // after narrowing would not catch it.
    EXPECT_EQ(WideToMultiByteHost(65001, u"abc", (int64_t(1) << 32) + 3, nullptr, 0), 0);
    EXPECT_EQ(errno, ERANGE);
    // A huge capacity, unlike a huge source length, is accepted.
    EXPECT_EQ(BytesToWideHost(65001, bytes, 3, out, int64_t(1) << 40), 3);
    // A length of -1 still means up to the NUL and counts it: two bytes for the character plus
    // one.
    EXPECT_EQ(WideToMultiByteHost(932, u"\u4E9C", -1, nullptr, 0), 3);
}

} // namespace
