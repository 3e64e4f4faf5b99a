/*
 * Tests how CEditConfig walks from a document's folder up to the root, gathers `.editorconfig`
 * settings and matches section globs. Some tests write real files into a private temporary folder
 * through CConfigTree and compare the finished record with a CExpected in ExpectRecord. Others
 * install CHookedFiles, which answers reads from memory and logs the paths asked for, so the order
 * of the walk and the size limits can be checked without a disk. The rest call MatchGlob directly
 * with a glob and a subject. Glob caching, the read hook and the statics of CHookedFiles belong to
 * the whole process, so a test that changes them has to put them back before it ends.
 */
#include "core/settings/edit_config.h"
#include "tests/support/without_file_powers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

// Copies byte by byte and decodes nothing: a two-byte UTF-8 letter would come out as two units.
// Globs with other letters are therefore written as u"" literals and do not pass through here.
std::u16string Wide(std::string_view text)
{
    // Test paths and names are ASCII.
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// A private folder holding the trees of one test. Its own `.editorconfig` says only
// "root = true", so no walk leaves it whatever lies above the temporary folder; being a
// file that sets nothing, it never shows in `m_aFiles`. The trees go below "t/".
class CConfigTree {
public:
    // A constructor cannot hold ASSERT_ macros, because they return a value-less `return` from the
    // function around them. That is why the check here is an EXPECT_ and the fatal one sits inside
    // Write, a void function.
    CConfigTree()
    {
        // mkdtemp overwrites the six X's in place, so the template must be a writable string, and
        // `pattern` holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "ov-editorconfig-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        Write(m_root / ".editorconfig", "root = true\n");
    }
    ~CConfigTree()
    {
        // The error_code overload reports failure without throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // uses it.
    CConfigTree(const CConfigTree&) = delete;
    CConfigTree& operator=(const CConfigTree&) = delete;

    /// Makes a fresh tree from (path relative to "t/", file text) pairs.
    void Build(const std::vector<std::pair<std::string, std::string>>& files)
    {
        // Removes "t/" and leaves the root file beside it alone, so the barrier written by the
        // constructor outlives each rebuild. On the first call "t/" does not exist yet, which
        // remove_all takes as nothing to do.
        std::error_code ec;
        fs::remove_all(m_root / "t", ec);
        for (const auto& [path, text] : files)
            Write(m_root / "t" / path, text);
    }
    /// The full path of a path relative to "t/".
    std::u16string Path(const std::string& relative) const { return Wide((m_root / "t" / relative).string()); }

    // A failed ASSERT_ leaves this function and marks the test as failed, but the caller runs on.
    static void Write(const fs::path& path, const std::string& text)
    {
        // Makes missing parents, so a path such as "a/.editorconfig/x" yields a folder named
        // ".editorconfig". EntriesThatAreNoFileAreSkipped relies on that.
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given. The cases on CR LF, lone CR, byte order marks and
        // broken UTF-8 depend on it.
        std::ofstream out(path, std::ios::binary);
        out << text;
        // Closing before the check flushes the buffer, so a write that fails late, as on a full
        // disk, still shows in good().
        out.close();
        ASSERT_TRUE(out.good()) << "could not write " << path;
    }

private:
    fs::path m_root;
};

// The record a read should give; files relative to "t/", nearest first.
struct CExpected {
    // Zero, false and an empty list stand for "not set", so `{}` is the record of a read that
    // found nothing. The other codes can be read off the Property rows: style 1 is tab and 2 is
    // space; size 256 is the word "tab", just past the largest accepted number 255; trim and final
    // use 1 for false and 2 for true; maxLength -1 is "off"; eol 1, 2 and 3 are crlf, cr and lf.
    // Designated initialisers must follow the order of these fields, so moving one breaks the
    // tables.
    int32_t style = 0;
    int32_t size = 0;
    int32_t tab = 0;
    uint32_t codePage = 0;
    int32_t trim = 0;
    int32_t final = 0;
    int32_t maxLength = 0;
    bool signature = false;
    uint8_t eol = 0;
    std::vector<std::string> files = {};
};

// `files` pairs a path below "t/" with its text, and `doc` is the document whose settings are
// read. The document is not created on disk: its path alone decides which folders are walked and
// which globs match. `globIgnoreCase` stands last with a default so that rows can leave it out.
struct CReadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string doc;
    CExpected expected;
    bool globIgnoreCase = false;
};

// Uses EXPECT_ throughout, so one run shows each field that differs. `m_bAnnounced` is not
// compared here, since it outlives a read; the test that cares about it checks it separately.
void ExpectRecord(const CEditConfig& config, const CExpected& e, const CConfigTree& tree)
{
    EXPECT_EQ(config.m_nEcIndentStyle, e.style);
    EXPECT_EQ(config.m_nEcIndentSize, e.size);
    EXPECT_EQ(config.m_nEcTabWidth, e.tab);
    EXPECT_EQ(config.m_nCodePage, e.codePage);
    EXPECT_EQ(config.m_nEcTrimTrailing, e.trim);
    EXPECT_EQ(config.m_nEcFinalNewline, e.final);
    EXPECT_EQ(config.m_nEcMaxLineLength, e.maxLength);
    EXPECT_EQ(config.m_bSignature, e.signature);
    EXPECT_EQ(config.m_byEcEndOfLine, e.eol);
    // The expected paths are relative, while the reader reports full ones, so they go through the
    // same tree that built the files. Both lists are narrowed so that a failure prints readable
    // text. Their order counts: nearest file first.
    std::vector<std::string> files = {};
    for (const std::string& f : e.files)
        files.push_back(Narrow(tree.Path(f)));
    std::vector<std::string> got;
    for (const std::u16string& f : config.m_aFiles)
        got.push_back(Narrow(f));
    EXPECT_EQ(got, files);
}

// Property uses this to tell an empty record from a filled one. A field added to CExpected must be
// added here too, or a row that sets just that field would count as empty and expect no file in
// the list.
bool operator!=(const CExpected& a, const CExpected& b)
{
    return a.style != b.style || a.size != b.size || a.tab != b.tab || a.codePage != b.codePage ||
           a.trim != b.trim || a.final != b.final || a.maxLength != b.maxLength || a.signature != b.signature ||
           a.eol != b.eol || a.files != b.files;
}

// One file at the top of the tree setting `line` for every file; the record for "a.txt".
CReadCase Property(const char* name, const std::string& line, CExpected expected)
{
    // A file is listed when it set something, so the list follows from the other fields.
    // "indent_size = 4" expects size 4 and the file; "indent_size = 0" is refused, expects `{}`
    // and so an empty list as well.
    if (expected != CExpected{})
        expected.files = {".editorconfig"};
    // `line` may hold several lines, which then stand in the same section. "charset =
    // utf-16le\ncharset = utf-8" tests in this way what a second charset does to the signature
    // left by the first.
    return {name, {{".editorconfig", "[*]\n" + line + "\n"}}, "a.txt", expected};
}


// One glob section at the top of the tree setting indent_size = 3; `doc` gets it or not.
CReadCase Glob(const char* name, const std::string& glob, const std::string& doc, bool matches)
{
    // Where the glob should not match, the default record stays: no size, and no file in the list
    // either. A matching glob is thus proved by two fields at once.
    CExpected e;
    if (matches)
        e = {.size = 3, .files = {".editorconfig"}};
    // The glob goes between the brackets untouched, so the reader sees its escapes as written:
    // "\\*.c" in C++ becomes the header `[\*.c]`, with one backslash.
    return {name, {{".editorconfig", "[" + glob + "]\nindent_size = 3\n"}}, doc, e};
}

// The file at the top of "t/", one folder below the root file of CConfigTree. A walk that passes
// it still ends inside the private folder.
const std::string Top = ".editorconfig";

// Many walk rows use one trick: the outer file sets tab_width = 3 and the inner one does not
// mention it. If the record has tab 3, the walk went on past the inner file; if tab is 0, `root`
// stopped it. So "root = truex" expects size 4 and tab 3, while "ROOT = TRUE" expects size 4
// alone.
std::vector<CReadCase> ReadCases()
{
    // In "unset_undoes_an_outer_value" the inner file is listed although eol ends at 0, because
    // undoing a value counts as setting something. In the rows named "no header", the line is
    // passed over and the section before it goes on: `[*.txt] # comment` leaves `indent_size = 7`
    // under `[*]`, so "a.c" gets 7 and not 2. Charsets differ in what they do to the signature:
    // after utf-16le, "utf-8" clears it, a host charset such as windows-1251 keeps it, and an
    // unknown name changes nothing.
    return {
        // The walk, root and precedence.
        {"inner_file_overrides_outer",
         {{Top, "[*]\nindent_size = 2\n"}, {"src/.editorconfig", "[*.c]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .files = {"src/.editorconfig", Top}}},
        {"outer_applies_where_inner_does_not_match",
         {{Top, "[*]\nindent_size = 2\n"}, {"src/.editorconfig", "[*.c]\nindent_size = 4\n"}},
         "src/a.txt",
         {.size = 2, .files = {Top}}},
        {"walk_passes_folders_without_a_file",
         {{Top, "[*]\nindent_style = space\n"}},
         "a/b/c/d.txt",
         {.style = 2, .files = {Top}}},
        {"root_stops_the_walk",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "root = true\n[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .files = {"src/.editorconfig"}}},
        {"root_in_capitals",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "ROOT = TRUE\n[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .files = {"src/.editorconfig"}}},
        {"root_with_tabs_around",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "\troot\t=\ttrue  \n[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .files = {"src/.editorconfig"}}},
        {"root_after_a_section_does_not_count",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "[*]\nindent_size = 4\nroot = true\n"}},
         "src/a.c",
         {.size = 4, .tab = 3, .files = {"src/.editorconfig", Top}}},
        {"root_truex_does_not_count",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "root = truex\n[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .tab = 3, .files = {"src/.editorconfig", Top}}},
        {"root_in_an_outer_file_lets_inner_files_apply",
         {{Top, "root = true\n[*]\ntab_width = 3\n"}, {"src/.editorconfig", "[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .tab = 3, .files = {"src/.editorconfig", Top}}},
        {"later_section_overrides_earlier",
         {{Top, "[*]\nindent_size = 2\n[*.c]\nindent_size = 8\n"}},
         "a.c",
         {.size = 8, .files = {Top}}},
        {"earlier_section_loses_to_later_general_one",
         {{Top, "[*.c]\nindent_size = 8\n[*]\nindent_size = 2\n"}},
         "a.c",
         {.size = 2, .files = {Top}}},
        {"unset_undoes_an_outer_value",
         {{Top, "[*]\nend_of_line = crlf\nindent_size = 2\n"}, {"src/.editorconfig", "[*]\nend_of_line = unset\n"}},
         "src/a.c",
         {.size = 2, .files = {"src/.editorconfig", Top}}},
        {"files_setting_nothing_stay_out",
         {{Top, "[*]\ntab_width = 5\n"},
          {"a/.editorconfig", "[*]\nunknown_key = 1\n"},
          {"a/b/.editorconfig", "[*.h]\nindent_size = 3\n"},
          {"a/b/c/.editorconfig", "# only a comment\n"},
          {"a/b/c/d/.editorconfig", "[*]\nindent_style = tab\n"}},
         "a/b/c/d/e.c",
         {.style = 1, .tab = 5, .files = {"a/b/c/d/.editorconfig", Top}}},
        {"values_invalid_everywhere_set_nothing",
         {{Top, "[*]\nindent_size = 0\ntab_width = many\n"}},
         "a.c",
         {}},
        {"comment_lines",
         {{Top, "# comment\n; comment\n[*]\n# indent_size = 3\n;tab_width = 3\n  # indented = 1\nindent_size = 5\n"}},
         "a.c",
         {.size = 5, .files = {Top}}},
        {"cr_lf_and_cr_line_ends",
         {{Top, "root = true\r\n[*]\r\nindent_size = 5\rtab_width = 6\r\n"}},
         "a.c",
         {.size = 5, .tab = 6, .files = {Top}}},
        {"byte_order_mark_at_the_start",
         {{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "\xEF\xBB\xBFroot = true\n[*]\nindent_size = 4\n"}},
         "src/a.c",
         {.size = 4, .files = {"src/.editorconfig"}}},
        {"byte_order_mark_before_a_section",
         {{Top, "\xEF\xBB\xBF[*]\nindent_size = 4\n"}},
         "a.c",
         {.size = 4, .files = {Top}}},
        {"properties_in_the_preamble_are_ignored",
         {{Top, "indent_size = 4\n[*.h]\ntab_width = 2\n"}},
         "a.c",
         {}},
        {"header_with_a_comment_behind_is_no_header",
         {{Top, "[*]\nindent_size = 2\n[*.txt] # comment\nindent_size = 7\n"}},
         "a.c",
         {.size = 7, .files = {Top}}},
        {"empty_brackets_are_no_header",
         {{Top, "[*]\n[]\nindent_size = 3\n"}},
         "a.c",
         {.size = 3, .files = {Top}}},
        {"one_letter_header",
         {{Top, "[*]\nindent_size = 2\n[a]\nindent_size = 3\n"}},
         "a",
         {.size = 3, .files = {Top}}},
        {"keys_and_values_ignore_case",
         {{Top, "[*]\nINDENT_STYLE = Tab\nEnd_Of_Line = LF\nCharset = UTF-8-BOM\n"}},
         "a.c",
         {.style = 1, .codePage = 65001, .signature = true, .eol = 3, .files = {Top}}},
        {"every_property_at_once",
         {{Top,
           "[*]\nindent_style = space\nindent_size = tab\ntab_width = 8\ncharset = utf-16be\n"
           "trim_trailing_whitespace = true\ninsert_final_newline = false\nmax_line_length = off\n"
           "end_of_line = cr\n"}},
         "a.c",
         {.style = 2, .size = 256, .tab = 8, .codePage = 65538, .trim = 2, .final = 1, .maxLength = -1,
          .signature = true, .eol = 2, .files = {Top}}},

        // Every property with valid and invalid values.
        Property("indent_style_tab", "indent_style = tab", {.style = 1}),
        Property("indent_style_space", "indent_style = space", {.style = 2}),
        Property("indent_style_other", "indent_style = spaces", {}),
        Property("indent_style_with_comment", "indent_style = tab # comment", {}),
        Property("indent_style_empty", "indent_style =", {}),
        Property("indent_size_number", "indent_size = 4", {.size = 4}),
        Property("indent_size_tab", "indent_size = tab", {.size = 256}),
        Property("indent_size_with_comment", "indent_size = 4 # comment", {.size = 4}),
        Property("indent_size_plus", "indent_size = +8", {.size = 8}),
        Property("indent_size_zero", "indent_size = 0", {}),
        Property("indent_size_negative", "indent_size = -2", {}),
        Property("indent_size_255", "indent_size = 255", {.size = 255}),
        Property("indent_size_256", "indent_size = 256", {}),
        Property("indent_size_word", "indent_size = four", {}),
        Property("no_blanks_around_equals", "indent_size=6", {.size = 6}),
        Property("tab_width_number", "tab_width = 1", {.tab = 1}),
        Property("tab_width_255", "tab_width = 255", {.tab = 255}),
        Property("tab_width_256", "tab_width = 256", {}),
        Property("tab_width_tab", "tab_width = tab", {}),
        Property("end_of_line_crlf", "end_of_line = crlf", {.eol = 1}),
        Property("end_of_line_cr", "end_of_line = cr", {.eol = 2}),
        Property("end_of_line_lf", "end_of_line = lf", {.eol = 3}),
        Property("end_of_line_other", "end_of_line = nl", {}),
        Property("trim_true", "trim_trailing_whitespace = true", {.trim = 2}),
        Property("trim_false", "trim_trailing_whitespace = false", {.trim = 1}),
        Property("trim_other", "trim_trailing_whitespace = yes", {}),
        Property("final_newline_true", "insert_final_newline = true", {.final = 2}),
        Property("final_newline_false", "insert_final_newline = false", {.final = 1}),
        Property("final_newline_other", "insert_final_newline = 1", {}),
        Property("max_line_length_number", "max_line_length = 80", {.maxLength = 80}),
        Property("max_line_length_off", "max_line_length = off", {.maxLength = -1}),
        Property("max_line_length_largest", "max_line_length = 2147483646", {.maxLength = 2147483646}),
        Property("max_line_length_int_max", "max_line_length = 2147483647", {}),
        Property("max_line_length_saturates", "max_line_length = 99999999999", {}),
        Property("max_line_length_zero", "max_line_length = 0", {}),
        Property("charset_latin1", "charset = latin1", {.codePage = 1252}),
        Property("charset_utf8", "charset = utf-8", {.codePage = 65001}),
        Property("charset_utf8_bom", "charset = utf-8-bom", {.codePage = 65001, .signature = true}),
        Property("charset_utf16le", "charset = utf-16le", {.codePage = 65537, .signature = true}),
        Property("charset_utf16be", "charset = utf-16be", {.codePage = 65538, .signature = true}),
        Property("charset_host_name", "charset = shift_jis", {.codePage = 932}),
        Property("charset_host_name_keeps_signature", "charset = utf-16le\ncharset = windows-1251",
                 {.codePage = 1251, .signature = true}),
        Property("charset_utf8_clears_signature", "charset = utf-16le\ncharset = utf-8", {.codePage = 65001}),
        Property("charset_unknown", "charset = klingon", {}),
        Property("charset_unknown_keeps_earlier", "charset = utf-16le\ncharset = klingon",
                 {.codePage = 65537, .signature = true}),
        Property("charset_80_characters", "charset = " + std::string(80, 'x'), {}),
        Property("unknown_key", "spelling_language = en", {}),
        Property("line_without_equals", "indent_size 4", {}),

        // Globs without a slash match the file name in every folder below.
        Glob("star", "*", "x/y/a.txt", true),
        Glob("star_suffix", "*.c", "deep/er/a.c", true),
        Glob("star_suffix_other", "*.c", "a.cc", false),
        Glob("double_star", "**", "x/a.txt", true),
        Glob("question_mark", "?.c", "a.c", true),
        Glob("question_mark_one_only", "?.c", "ab.c", false),
        Glob("set", "[abc].c", "b.c", true),
        Glob("set_other", "[abc].c", "d.c", false),
        Glob("set_negated", "[!abc].c", "d.c", true),
        Glob("set_negated_other", "[!abc].c", "a.c", false),
        Glob("negated_set_prefix", "[!a]*", "apple", false),
        Glob("negated_set_prefix_other", "[!a]*", "pear", true),
        Glob("caret_is_no_negation", "[^a]", "^", true),
        Glob("caret_set_holds_a", "[^a]", "a", true),
        Glob("caret_set_other", "[^a]", "b", false),
        Glob("set_range", "[a-c].c", "b.c", true),
        Glob("alternatives", "{a,b}.c", "b.c", true),
        Glob("alternatives_other", "{a,b}.c", "c.c", false),
        Glob("suffixes", "*.{c,h}", "a.h", true),
        Glob("suffixes_longer_name", "*.{c,h}", "a.cpp", false),
        Glob("suffix_of_a_suffix", "*.{c,cpp}", "a.cpp", true),
        Glob("number_range", "file{1..3}.txt", "file2.txt", true),
        Glob("number_range_leading_zero", "file{1..3}.txt", "file03.txt", true),
        Glob("number_range_outside", "file{1..3}.txt", "file4.txt", false),
        Glob("signed_range", "{-5..5}", "-3", true),
        Glob("signed_range_outside", "{-5..5}", "6", false),
        Glob("reversed_range", "{5..1}", "3", false),
        Glob("escaped_star", "\\*.c", "*.c", true),
        Glob("escaped_star_literal_only", "\\*.c", "a.c", false),
        Glob("single_alternative_is_literal", "{a}", "{a}", true),
        Glob("single_alternative_not_a", "{a}", "a", false),
        Glob("unpaired_braces_literal", "a}b{", "a}b{", true),
        Glob("dot_is_literal", "a.c", "abc", false),
        Glob("plus_and_parens_literal", "a+(b)", "a+(b)", true),

        // Globs with a slash match the whole path below the file's folder.
        Glob("slash_double_star", "src/**/*.c", "src/a.c", true),
        Glob("slash_double_star_deep", "src/**/*.c", "src/x/y/a.c", true),
        Glob("slash_double_star_other_folder", "src/**/*.c", "lib/a.c", false),
        Glob("slash_double_star_other_suffix", "src/**/*.c", "src/x/a.h", false),
        Glob("slash_star_one_level", "src/*.c", "src/x/a.c", false),
        Glob("slash_star", "src/*.c", "src/a.c", true),
        Glob("leading_slash", "/src/*.c", "src/a.c", true),
        Glob("leading_double_star", "**/a.c", "x/y/a.c", true),
        Glob("leading_double_star_here", "**/a.c", "a.c", true),
        Glob("slash_question_mark", "src/?.c", "src/a.c", true),
        Glob("slash_set", "src/[ab].c", "src/b.c", true),
        Glob("slash_negated_set", "src/[!ab].c", "src/d.c", true),
        Glob("slash_negated_set_other", "src/[!ab].c", "src/a.c", false),
        Glob("slash_signed_range", "v{-5..5}/*.c", "v-3/a.c", true),
        Glob("slash_signed_range_outside", "v{-5..5}/*.c", "v-6/a.c", false),
        Glob("slash_alternatives", "{src,lib}/*.c", "lib/a.c", true),
        Glob("slash_range", "v{1..3}/*.c", "v2/a.c", true),
        Glob("slash_range_outside", "v{1..3}/*.c", "v9/a.c", false),
        Glob("slash_escaped_star", "src/\\*.c", "src/*.c", true),
        Glob("bracket_around_a_slash_is_literal", "[x/y]/a.txt", "[x/y]/a.txt", true),
        {"folder_with_glob_characters",
         {{"we{ir,d}[1]/.editorconfig", "[sub/*.c]\nindent_size = 3\n"}},
         "we{ir,d}[1]/sub/a.c",
         {.size = 3, .files = {"we{ir,d}[1]/.editorconfig"}}},

        // Section globs match case as written unless the reader is told otherwise.
        Glob("glob_case_name", "Makefile", "makefile", false),
        Glob("glob_case_suffix", "*.C", "a.c", false),
        Glob("glob_case_as_written", "*.C", "a.C", true),
        Glob("glob_case_folder", "Src/*.c", "src/a.c", false),
        {"glob_case_ignored_name", {{Top, "[Makefile]\nindent_size = 3\n"}}, "makefile",
         {.size = 3, .files = {Top}}, true},
        {"glob_case_ignored_suffix", {{Top, "[*.C]\nindent_size = 3\n"}}, "a.c", {.size = 3, .files = {Top}}, true},
        {"glob_case_ignored_folder", {{Top, "[SRC/*.c]\nindent_size = 3\n"}}, "Src/A.C",
         {.size = 3, .files = {Top}}, true},
    };
}

// Run with compiled globs kept between reads (they are met again from case to case) and
// without.
TEST(EditConfigRead, Cases)
{
    // One tree serves the whole table. Build empties it for each case, so no file of an earlier
    // row can leak into a later one.
    CConfigTree tree;
    for (const bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cached globs" : "globs compiled anew");
        // The switch is static and so acts on readers created later as well. Both passes must give
        // the same records; a difference between them points to the cache, for instance to an
        // entry that ignores the case setting.
        CEditConfig::CacheGlobs(cache);
        for (const CReadCase& c : ReadCases()) {
            SCOPED_TRACE(c.name);
            tree.Build(c.files);
            // A new object for each row, so that no value left by the row before can hide a
            // missing one.
            CEditConfig config;
            config.Read(tree.Path(c.doc).c_str(), c.globIgnoreCase);
            ExpectRecord(config, c.expected, tree);
        }
    }
    // Leaves caching on for the tests that run after this one in the same process.
    CEditConfig::CacheGlobs(true);
}

// The glob `[*.c]` matches the first document and not the second, so the second read finds nothing
// to set and has to clear what the first one left. The utf-16le charset fills the code page and
// the signature too, which puts those fields to the test as well.
TEST(EditConfigRead, StartsFromAClearedRecordAndKeepsTheAnnouncedFlag)
{
    CConfigTree tree;
    tree.Build({{Top, "[*.c]\nindent_size = 3\ncharset = utf-16le\n"}});
    CEditConfig config;
    config.Read(tree.Path("a.c").c_str());
    // Without this check the test could pass on a record that was empty from the start.
    ASSERT_EQ(config.m_nEcIndentSize, 3);
    config.m_bAnnounced = true;
    config.Read(tree.Path("a.txt").c_str());
    ExpectRecord(config, {}, tree);
    EXPECT_TRUE(config.m_bAnnounced);
    config.Read(tree.Path("a.c").c_str());
    // Clears by hand what the read just above filled in again. The flag set before must survive
    // this path as it survived the read.
    config.ClearSettings();
    ExpectRecord(config, {}, tree);
    EXPECT_TRUE(config.m_bAnnounced);
}

TEST(EditConfigRead, PathsThatReadNothing)
{
    CConfigTree tree;
    tree.Build({{Top, "[*]\nindent_size = 3\n"}});
    // A null pointer, an empty string and a bare name without a folder. The last differs from
    // "rel/c.txt", for which WalksToTheRootFolder expects one file to be asked for.
    const char16_t* paths[] = {nullptr, u"", u"a.c"};
    for (const char16_t* path : paths) {
        // Building a string view from a null pointer is undefined, so null gets a name of its own
        // in the trace.
        SCOPED_TRACE(path ? Narrow(path) : "null");
        CEditConfig config;
        // Fills the record first, so that the empty result below shows the read cleared it even
        // though there was nothing to walk.
        config.Read(tree.Path("a.c").c_str());
        ASSERT_EQ(config.m_nEcIndentSize, 3);
        config.Read(path);
        ExpectRecord(config, {}, tree);
    }
}

// The outer file sets tab_width and the inner one indent_size, so tab 3 with size 0 proves both
// that the inner file was left out and that the walk reached the outer one.
TEST(EditConfigRead, OverLargeFileIsSkippedAndTheWalkGoesOn)
{
    CConfigTree tree;
    tree.Build({{Top, "[*]\ntab_width = 3\n"}, {"src/.editorconfig", "[*]\nindent_size = 4\n"}});
    // The old text stays at the front of the grown file. A reader that took the file in spite of
    // its size would find indent_size = 4 there. The size used is the limit itself, which is
    // already too large; OverLargeTextFromTheHookIsSkipped shows that one byte less is accepted.
    const std::string inner = Narrow(tree.Path("src/.editorconfig"));
    // Sparse: the size alone rules it out, nothing is read.
    fs::resize_file(inner, CEditConfig::MaxFileBytes);
    CEditConfig config;
    config.Read(tree.Path("src/a.c").c_str());
    ExpectRecord(config, {.tab = 3, .files = {Top}}, tree);
    // Shrinking to nothing drops the old text. An empty file sets nothing and does not end the
    // walk either.
    fs::resize_file(inner, 0);
    config.Read(tree.Path("src/a.c").c_str());
    ExpectRecord(config, {.tab = 3, .files = {Top}}, tree);
}

TEST(EditConfigRead, EntriesThatAreNoFileAreSkipped)
{
    CConfigTree tree;
    // The walk from "a/b/" meets a link to nothing, then a folder named ".editorconfig", then the
    // real file at the top. The file "a/b/x" is there just so that the folder for the link exists.
    tree.Build({{Top, "[*]\ntab_width = 3\n"}, {"a/.editorconfig/x", ""}, {"a/b/x", ""}});
    fs::create_symlink("missing", Narrow(tree.Path("a/b/.editorconfig")));
    CEditConfig config;
    config.Read(tree.Path("a/b/c.txt").c_str());
    ExpectRecord(config, {.tab = 3, .files = {Top}}, tree);
}

// Installs a reader over an in-memory file map for one test and records what it was asked.
// With `s_nBigBytes` set, a file "/dN/.editorconfig" comes out as a generated text of that
// size that sets indent_size = N for every file.
class CHookedFiles {
public:
    // From here on reads go to the function below and not to the disk. Two objects alive at once
    // would share the same maps, and the first to end would take the hook away from the other.
    CHookedFiles() { ov::g_pfnReadEditorConfig = &Read; }
    // Taking the hook out lets later tests read real files again, and emptying the statics keeps
    // one test's files, log and size from reaching the next.
    ~CHookedFiles()
    {
        ov::g_pfnReadEditorConfig = nullptr;
        s_files.clear();
        s_asked.clear();
        s_nBigBytes = 0;
    }
    CHookedFiles(const CHookedFiles&) = delete;
    CHookedFiles& operator=(const CHookedFiles&) = delete;

    // Static because Read is called without an object and has no other way to reach them.
    static std::map<std::u16string, std::string> s_files;
    static std::vector<std::u16string> s_asked;
    static size_t s_nBigBytes;

private:
    static bool Read(const char16_t* path, std::string& bytes)
    {
        // Logged before the lookup, so folders without a file show up in the log too.
        // WalksToTheRootFolder needs this to see "/a/.editorconfig", which does not exist.
        s_asked.emplace_back(path);
        // A text from the map goes before a generated one, so a small file can sit above the large
        // ones.
        if (const auto it = s_files.find(path); it != s_files.end()) {
            bytes = it->second;
            return true;
        }
        const std::u16string_view p(path);
        // Finds the folder right above the file. In "/d1/d2/.editorconfig" the last slash is at 6
        // and the one before it at 3, so the folder name starts at 4 and its number, "2", at 5. A
        // slash at 0 means the root folder, which has no name; without that test, `name - 1` would
        // wrap round to the largest value and the search would start at the end again.
        const size_t name = p.rfind(u'/');
        const size_t folder = name == 0 || name == p.npos ? p.npos : p.rfind(u'/', name - 1);
        if (s_nBigBytes == 0 || folder == p.npos || p[folder + 1] != u'd')
            return false;
        // For "/d4/.editorconfig", `folder` is 0 and `name` is 3, so one unit is cut out at index
        // 2 and the text reads "indent_size = 4".
        bytes = "[*]\nindent_size = " + Narrow(p.substr(folder + 2, name - folder - 2)) + "\n";
        // Pads to the exact size with "#". The padding starts on a line of its own, so it is one
        // long comment and sets nothing.
        bytes.resize(s_nBigBytes, '#');
        return true;
    }
};
std::map<std::u16string, std::string> CHookedFiles::s_files;
std::vector<std::u16string> CHookedFiles::s_asked;
size_t CHookedFiles::s_nBigBytes = 0;

TEST(EditConfigHook, WalksToTheRootFolder)
{
    CHookedFiles hook;
    CHookedFiles::s_files[u"/.editorconfig"] = "[*]\ntab_width = 7\n";
    CHookedFiles::s_files[u"/a/b/.editorconfig"] = "[*.txt]\nindent_size = 2\n";
    CEditConfig config;
    config.Read(u"/a/b/c.txt");
    // Nearest folder first and the root last, with the folder that has no file asked as well.
    EXPECT_EQ(CHookedFiles::s_asked,
              (std::vector<std::u16string>{u"/a/b/.editorconfig", u"/a/.editorconfig", u"/.editorconfig"}));
    EXPECT_EQ(config.m_nEcTabWidth, 7);
    EXPECT_EQ(config.m_nEcIndentSize, 2);
    EXPECT_EQ(config.m_aFiles, (std::vector<std::u16string>{u"/a/b/.editorconfig", u"/.editorconfig"}));

    // Drops the paths of the first read so that the log holds the second one alone. A relative
    // path is walked as far as its own first folder and no further.
    CHookedFiles::s_asked.clear();
    config.Read(u"rel/c.txt");
    EXPECT_EQ(CHookedFiles::s_asked, (std::vector<std::u16string>{u"rel/.editorconfig"}));
}

TEST(EditConfigHook, AHookAnsweringFalseReadsNothing)
{
    CConfigTree tree;
    // The file on disk would give size 3. An empty record therefore shows that a "false" from the
    // hook is final and the disk is not tried instead.
    tree.Build({{Top, "[*]\nindent_size = 3\n"}});
    CHookedFiles hook;
    CEditConfig config;
    config.Read(tree.Path("a/b.c").c_str());
    ExpectRecord(config, {}, tree);
    // The tree alone has the folders "a", "t" and its own root. How many lie above depends on
    // where the temporary folder is, so the test sets a lower bound and no exact number.
    EXPECT_GE(CHookedFiles::s_asked.size(), 3u) << "every folder up to the root asked";
}

TEST(EditConfigHook, OverLargeTextFromTheHookIsSkipped)
{
    CHookedFiles hook;
    CHookedFiles::s_files[u"/.editorconfig"] = "[*]\ntab_width = 7\n";
    // The limit itself is refused and, further down, one byte less is read: the same path then
    // gives size 4 from the generated text.
    CHookedFiles::s_nBigBytes = CEditConfig::MaxFileBytes;
    CEditConfig config;
    config.Read(u"/d4/a.txt");
    EXPECT_EQ(config.m_nEcIndentSize, 0);
    EXPECT_EQ(config.m_aFiles, (std::vector<std::u16string>{u"/.editorconfig"}));
    CHookedFiles::s_nBigBytes = CEditConfig::MaxFileBytes - 1;
    config.Read(u"/d4/a.txt");
    EXPECT_EQ(config.m_nEcIndentSize, 4);
}

// Folders 40 deep, each with a 20 MiB file, and a small file at the top: the walk keeps
// files while they stay below 64 MiB in all, skips the rest as over-large, and still reads
// the small one at the top.
TEST(EditConfigHook, WalkKeepsAtMost64MiB)
{
    CHookedFiles hook;
    constexpr int Depth = 40;
    // 20 MiB, so three files make 60 MiB and a fourth would make 80. The two size checks below
    // keep this arithmetic true if the limit of the reader changes.
    CHookedFiles::s_nBigBytes = size_t(20) << 20;
    CHookedFiles::s_files[u"/.editorconfig"] = "[*]\ntab_width = 9\n";
    std::u16string folder;
    // Builds "/d1/d2/…/d40". The hook takes N from the innermost folder of the path it gets, so
    // the file nearest to the document sets 40.
    for (int d = 1; d <= Depth; ++d)
        folder += u"/d" + Wide(std::to_string(d));
    CEditConfig config;
    config.Read((folder + u"/doc.txt").c_str());
    // Forty folders and the root: the walk goes on asking after the files have become too many to
    // keep.
    EXPECT_EQ(CHookedFiles::s_asked.size(), size_t(Depth + 1));
    // Fatal, because the lines below index up to the fourth entry. The three nearest big files are
    // kept, those of d40, d39 and d38, so the small one comes fourth.
    ASSERT_EQ(config.m_aFiles.size(), 4u) << "three big files and the small one";
    EXPECT_LT(3 * CHookedFiles::s_nBigBytes, CEditConfig::MaxWalkBytes);
    EXPECT_GE(4 * CHookedFiles::s_nBigBytes, CEditConfig::MaxWalkBytes);
    EXPECT_EQ(config.m_aFiles[0], folder + u"/.editorconfig");
    EXPECT_EQ(config.m_aFiles[3], u"/.editorconfig");
    // Nearest wins: 40 from the innermost folder, while the tab width can come from the root file
    // alone.
    EXPECT_EQ(config.m_nEcIndentSize, Depth);
    EXPECT_EQ(config.m_nEcTabWidth, 9);
}

// Section globs that make a backtracking matcher run for ages end at the retry limit as no
// match, on subjects of 4,096 units.
TEST(EditConfigHook, HangPatternsEndAsNoMatch)
{
    // Many stars with a literal between them and an end that the subject lacks: a matcher that
    // tries the splits one by one faces a huge number of them before it can say no.
    const std::string patterns[] = {"*a*a*a*a*a*a*a*a*a*a*b", "**/**/**/**/**/**/**/*.c",
                                    "**a**a**a**a**a**a**a**a**b"};
    std::u16string slashes;
    while (slashes.size() < 4096)
        slashes += u"/a";
    const std::u16string letters(4096, u'a');
    // -1 and not 0: the matcher gave up instead of proving that there is no match.
    EXPECT_EQ(CEditConfig::MatchGlob(Wide(patterns[0]).c_str(), letters.c_str(), nullptr), -1)
        << "the limit is what ends it";
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        const std::u16string glob = Wide(pattern);
        // Checked as "not 1" because a pair may end quickly with 0 or run into the limit with -1,
        // and either one means that the section does not apply.
        EXPECT_NE(CEditConfig::MatchGlob(glob.c_str(), letters.c_str(), nullptr), 1);
        EXPECT_NE(CEditConfig::MatchGlob(glob.c_str(), slashes.c_str(), nullptr), 1);
        EXPECT_NE(CEditConfig::MatchGlob((u"/" + glob).c_str(), slashes.c_str(), nullptr), 1);
    }

    // Through the reader, with a path of 4,096 units: the sections do not apply.
    CHookedFiles hook;
    // Folders of 2,048 units, a slash, then a name of 2,047 letters. The name is long enough to
    // strain the globs without a slash, and the whole path those with one.
    std::u16string path;
    while (path.size() < 2048)
        path += u"/a";
    path += u'/';
    path += std::u16string(4096 - path.size(), u'a');
    ASSERT_EQ(path.size(), 4096u);
    // `[*]` stands before the runaway sections, so its tab width is set before they can use up the
    // limit.
    std::string text = "root = true\n[*]\ntab_width = 2\n";
    // Each pattern goes in twice, plain and with a leading "/", which turns it into a glob on the
    // whole path.
    for (const std::string& pattern : patterns)
        text += "[" + pattern + "]\nindent_size = 3\n[/" + pattern + "]\nindent_size = 3\n";
    CHookedFiles::s_files[u"/.editorconfig"] = text;
    CEditConfig config;
    config.Read(path.c_str());
    EXPECT_EQ(config.m_nEcIndentSize, 0);
    EXPECT_EQ(config.m_nEcTabWidth, 2);

    // A few runaway sections cost a limit each; after MaxRunawayMatches of them a read stops
    // matching, so a file of many costs no more than those few.
    const std::string runaway = "[" + patterns[0] + "]\nindent_size = 3\n";
    std::string below = "root = true\n";
    // Starts at 1 and so adds one section fewer than the limit. The `[*]` behind them is still
    // matched and gives 5; with one more runaway section the limit is reached, `[*]` is no longer
    // tried and the size stays 0.
    for (int i = 1; i < CEditConfig::MaxRunawayMatches; ++i)
        below += runaway;
    CHookedFiles::s_files[u"/.editorconfig"] = below + "[*]\nindent_size = 5\n";
    config.Read(path.c_str());
    EXPECT_EQ(config.m_nEcIndentSize, 5);
    CHookedFiles::s_files[u"/.editorconfig"] = below + runaway + "[*]\nindent_size = 5\n";
    config.Read(path.c_str());
    EXPECT_EQ(config.m_nEcIndentSize, 0);
    // The count belongs to one read.
    CHookedFiles::s_files[u"/.editorconfig"] = below + "[*]\nindent_size = 5\n";
    // The same text and object as two reads before give 5 again, right after a read that had used
    // up its limit.
    config.Read(path.c_str());
    EXPECT_EQ(config.m_nEcIndentSize, 5);
}

// `expected` is what MatchGlob returns: 1 for a match, 0 for none, and -1 where the glob does not
// compile or the matcher gave up.
struct CGlobCase {
    const char* name;
    std::u16string_view glob;
    std::u16string_view subject;
    int32_t expected;
};

TEST(EditConfigMatchGlob, Cases)
{
    // A range may split the digits in whatever way makes the whole glob fit. `{1..3}{10..20}`
    // takes "115" as 1 and 15, though 11 would be the longer first number; `*{10..20}` takes
    // "a915" as "a9" and 15. With `{1..3}5{1..3}`, "2153" can split only as 21, 5 and 3, and 21 is
    // outside, so the result is 0. Leading zeros do not change a number: "-0999999999999" is
    // -999999999999, the upper end of its range.
    const CGlobCase cases[] = {
        {"star_stops_at_slash", u"*.c", u"x/a.c", 0},
        {"double_star_crosses_slash", u"**.c", u"x/a.c", 1},
        {"question_mark_not_slash", u"a?b", u"a/b", 0},
        {"set_unclosed_does_not_compile", u"[abc", u"a", -1},
        {"escaped_backslash_at_end", u"a\\", u"a\\", 1},
        {"escaped_letter_is_the_letter", u"\\d", u"d", 1},
        {"escaped_letter_is_no_class", u"\\d", u"5", 0},
        {"escaped_comma_outside_braces", u"a\\,b", u"a,b", 1},
        {"comma_outside_braces", u"a,b", u"a,b", 1},
        {"nested_alternatives", u"{a,{b,c}d}", u"cd", 1},
        {"empty_braces_literal", u"{}", u"{}", 1},
        {"range_with_plus", u"{+1..+3}", u"+2", 1},
        {"range_saturates", u"{1..99999999999}", u"2147483647", 1},
        {"range_in_untaken_alternative", u"{y,x{1..3}}", u"y", 1},
        {"range_in_taken_alternative", u"{y,x{1..3}}", u"x5", 0},
        {"range_in_taken_alternative_inside", u"{y,x{1..3}}", u"x2", 1},
        // A "}" before the first "," makes the outer brace literal.
        {"inner_brace_closes_before_the_comma", u"{x{1..3},y}", u"{x2,y}", 1},
        {"two_ranges", u"{1..3}-{10..20}", u"2-15", 1},
        {"two_ranges_second_outside", u"{1..3}-{10..20}", u"2-25", 0},
        // Any way of reading the digits counts, not only the first one the match tries.
        {"ranges_side_by_side", u"{1..3}{10..20}", u"115", 1},
        {"range_behind_a_star", u"*{10..20}", u"a915", 1},
        {"range_beside_literal_digits", u"{1..3}5{1..3}", u"2153", 0},
        // Numbers compare exactly, also past 32 bits.
        {"range_up_to_int_max_refuses_more", u"{0..2147483647}", u"2147483648", 0},
        {"range_of_10_to_the_12", u"{1..1000000000000}", u"999999999999", 1},
        {"range_of_10_to_the_12_outside", u"{1..1000000000000}", u"1000000000001", 0},
        {"huge_negative_range", u"{-1000000000000..-999999999999}", u"-0999999999999", 1},
        {"huge_subject_outside", u"{-5..5}", u"-99999999999999999999999", 0},
        // Bounds of any length read exactly.
        {"bound_of_19_digits", u"{1..1234567890123456789}", u"5", 1},
        {"bound_of_19_digits_at_the_top", u"{0..9999999999999999999}", u"9999999999999999999", 1},
        {"bound_of_19_digits_one_past", u"{0..9999999999999999999}", u"10000000000000000000", 0},
        {"bounds_of_30_digits", u"{-100000000000000000000000000000..-99999999999999999999999999999}",
         u"-099999999999999999999999999999", 1},
        {"bounds_of_30_digits_outside", u"{-100000000000000000000000000000..-99999999999999999999999999999}",
         u"-99999999999999999999999999998", 0},
        {"many_lengths_between", u"{7..100000000000000000000000000000}", u"123456789012345678901234567", 1},
        {"many_lengths_between_below", u"{7..100000000000000000000000000000}", u"6", 0},
        {"leading_zeros_do_not_count_as_digits", u"{0..0000000000000000000000001}", u"1", 1},
        {"minus_zero_reads_as_zero", u"{0..3}", u"-00", 1},
        {"minus_zero_outside", u"{1..3}", u"-0", 0},
        {"plus_before_negative", u"{-5..-1}", u"+3", 0},
        // Inside a set every character stands for itself.
        {"star_in_a_set", u"[*?]", u"*", 1},
        {"star_in_a_set_is_no_star", u"[*?]", u"a", 0},
        {"braces_in_a_set", u"[{,}]", u",", 1},
        {"no_intersection_in_a_set", u"[a&&b]", u"&", 1},
        {"unclosed_set_after_question_mark", u"a[?", u"a?", -1},
        // A bracket made plain text by a "/" stands for its characters.
        {"plain_bracket_star", u"[*/]", u"[*/]", 1},
        {"plain_bracket_star_is_no_repeat", u"[*/]", u"[[[/]", 0},
        {"plain_bracket_dot_is_no_wildcard", u"[./]", u"[x/]", 0},
        // Its text runs to the first "]" that no backslash escapes.
        {"plain_bracket_runs_past_an_escaped_close", u"[a\\]/*]", u"[a\\]/*]", 1},
        {"plain_bracket_star_past_an_escaped_close", u"[a\\]/*]", u"[a\\]/x]", 0},
        // Only ASCII digits are digits.
        {"arabic_indic_digit_is_no_number", u"{0..9}", u"\u0663", 0},
        {"fullwidth_digit_is_no_number", u"{0..9}", u"\uff13", 0},
        {"dollar_literal", u"a$", u"a$", 1},
        {"pipe_literal", u"a|b", u"a", 0},
        {"non_ascii", u"\u00e9t\u00e9.txt", u"\u00e9t\u00e9.txt", 1},
        {"surrogate_pair_question_mark", u"?.txt", u"\U0001F600.txt", 1},
        {"empty_subject", u"*", u"", 1},
        {"prefix_is_no_match", u"ab", u"abc", 0},
    };
    for (const CGlobCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A view need not end in a NUL, so the glob is copied into a string that does. The subject
        // needs no copy, because its end is passed along.
        const std::u16string glob(c.glob);
        EXPECT_EQ(CEditConfig::MatchGlob(glob.c_str(), c.subject.data(), c.subject.data() + c.subject.size()),
                  c.expected);
    }
    // A null end runs to the NUL.
    EXPECT_EQ(CEditConfig::MatchGlob(u"*.c", u"a.c", nullptr), 1);
}

} // namespace

// Globs whose expression would pass 64 Ki units do not compile, after work bounded by that
// size: many braces (each looking ahead for its "," or "}"), many ranges of 18-digit
// bounds, a line of stars. Through the reader such sections do not apply.
TEST(EditConfigMatchGlob, HugeGlobsDoNotCompile)
{
    // There is no comma inside, so no brace finds the partner that would make it an alternative,
    // and a naive search would run to the far end again for each of a million braces.
    const std::u16string braces = std::u16string(1 << 20, u'{') + u"a" + std::u16string(1 << 20, u'}');
    // Each range is 40 units long, so 1,639 of them pass the 65,536 of the loop. The size of the
    // glob is modest; it is the expression for so many digits that grows.
    std::u16string ranges;
    while (ranges.size() < (1 << 16))
        ranges += u"{123456789012345678..876543210987654321}";
    const std::u16string stars(1 << 20, u'*');
    // Each "[" is plain text reaching to the far "/" past the escaped "]".
    std::u16string brackets;
    // Each round adds three units: "[", a backslash and "]". The closing bracket is escaped and
    // closes nothing, so each "[" has to look on towards the "/" at the very end.
    for (int i = 0; i < 300000; ++i)
        brackets += u"[\\]";
    brackets += u"/";
    // A range whose bounds differ in every one of thousands of digits.
    const std::u16string longBounds =
        u"{" + std::u16string(5000, u'1') + u".." + std::u16string(5000, u'8') + u"}";
    for (const std::u16string& glob : {braces, ranges, stars, brackets, longBounds}) {
        EXPECT_EQ(CEditConfig::MatchGlob(glob.c_str(), u"a", nullptr), -1);
    }
    // Below the bound the same glob is read once, as the text it spells.
    const std::u16string fewBrackets = brackets.substr(brackets.size() - 3001);
    // Three groups and the slash do not match, because the glob stands for all 1,000 groups; its
    // own text, below, does.
    EXPECT_EQ(CEditConfig::MatchGlob(fewBrackets.c_str(), (fewBrackets.substr(0, 9) + u"/").c_str(), nullptr), 0);
    EXPECT_EQ(CEditConfig::MatchGlob(fewBrackets.c_str(), fewBrackets.c_str(), nullptr), 1);
    // Below the bound a long glob still works.
    std::u16string names = u"{";
    for (int i = 0; i < 1000; ++i)
        names += u"name" + Wide(std::to_string(i)) + u",";
    // Each name in the loop ends in a comma, so one more is needed before the closing brace. The
    // names run from name0 to name999: name765 is among them, while name1000 merely begins like
    // name100, and an alternative has to match in full.
    names += u"last}.txt";
    EXPECT_EQ(CEditConfig::MatchGlob(names.c_str(), u"name765.txt", nullptr), 1);
    EXPECT_EQ(CEditConfig::MatchGlob(names.c_str(), u"name1000.txt", nullptr), 0);

    CHookedFiles hook;
    // A line of stars would match "/a" if it compiled. The tab width staying at 2, and not 3 or 4,
    // shows that both huge sections were passed over and that the section before them kept its
    // effect.
    CHookedFiles::s_files[u"/.editorconfig"] =
        "root = true\n[*]\ntab_width = 2\n[" + Narrow(braces) + "]\ntab_width = 3\n[" + Narrow(stars) +
        "]\ntab_width = 4\n";
    CEditConfig config;
    config.Read(u"/a");
    EXPECT_EQ(config.m_nEcTabWidth, 2);
}

// Bytes that are no UTF-8 read as replacement characters and spoil only what holds them.
TEST(EditConfigRead, BadBytesSpoilOnlyWhatHoldsThem)
{
    CConfigTree tree;
    // The string is split after \xC3 because a hex escape takes as many hex digits as follow:
    // "\xC3ace" would be read as one oversized escape. The first header is spoilt by the bytes
    // before it, so the indent_style line has no section, and its value is broken too. In the last
    // section the glob asks for a name ending in the replacement character, which "a.c" does not,
    // so end_of_line stays unset.
    tree.Build({{Top, "[*]\ntab_width = 3\n"},
                {"bytes/.editorconfig", "\xFF\xFE[*]\nindent_style = sp\xC3" "ace\n[\x80*.c]\nindent_size = 2\n"
                                        "[*.c]\nindent_size = 5\xC3\n\xF0\x9F\n[*\xE9]\nend_of_line = lf\n"}});
    CEditConfig config;
    config.Read(tree.Path("bytes/a.c").c_str());
    // The number reads up to the broken byte; the spoilt words and sections set nothing.
    ExpectRecord(config, {.size = 5, .tab = 3, .files = {"bytes/.editorconfig", Top}}, tree);
}


// A file or a folder the user cannot read is skipped and the walk goes on above it.
TEST(EditConfigRead, UnreadableFilesAndFoldersAreSkipped)
{
    CConfigTree tree;
    tree.Build({{Top, "[*]\ntab_width = 3\n"},
                {"closed/.editorconfig", "[*]\nindent_size = 7\n"},
                {"hidden/inner/.editorconfig", "[*]\nindent_size = 8\n"}});
    const fs::path closedFile = Narrow(tree.Path("closed/.editorconfig"));
    const fs::path hiddenFolder = Narrow(tree.Path("hidden/inner"));
    // No permission at all, so the file can be seen in its folder but not opened.
    fs::permissions(closedFile, fs::perms::none);
    // Write permission alone leaves out search permission, so nothing inside the folder can be
    // reached by path, although the file in there has ordinary modes.
    fs::permissions(hiddenFolder, fs::perms::owner_write);
    // Kept in a lambda so that the helper can choose the process it runs in. The tree is built
    // before and stays alive until after the call, which makes the capture by reference valid.
    const auto checks = [&tree] {
        CEditConfig config;
        config.Read(tree.Path("closed/a.c").c_str());
        ExpectRecord(config, {.tab = 3, .files = {Top}}, tree);
        config.Read(tree.Path("hidden/inner/a.c").c_str());
        ExpectRecord(config, {.tab = 3, .files = {Top}}, tree);
    };
    // Root reads every file whatever its modes: its reads run in a child without that power.
    ov::test::RunWhereModesDecide(checks);
    // Must come before the tree is destroyed: remove_all cannot list or enter the hidden folder
    // without these rights, its error would go unnoticed in the destructor, and the folder would
    // stay behind.
    fs::permissions(closedFile, fs::perms::owner_all);
    fs::permissions(hiddenFolder, fs::perms::owner_all);
}
