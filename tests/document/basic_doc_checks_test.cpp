/*
 * Tables of short texts pin down where an emoji sequence and its cluster end, and which character
 * a document's check reports first. The emoji rows go through EndOf, which turns the returned
 * pointer into an offset. The document rows go through Check, which builds a fresh configuration
 * and document per row and turns the result into one string. Offsets and columns count UTF-16
 * units, so a surrogate pair takes two.
 */
#include "core/document/basic_doc.h"

#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/document/basic_doc_doubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CEmojiCase {
    const char* name;
    std::u16string text;
    int sequenceEnd;  // EmojiSequenceEnd from the start, -1 none
    int clusterEnd;   // NextEmojiClusterEnd from the start, -1 none
};

// Takes the function as a pointer so that both end finders run on the same text. The end of the
// text is passed too, and a null result becomes -1.
int EndOf(const char16_t* (*fn)(const char16_t*, const char16_t*), const std::u16string& s)
{
    const char16_t* e = fn(s.data(), s.data() + s.size());
    return e ? int(e - s.data()) : -1;
}

std::u16string Tags(const char* ascii)
{
    std::u16string s;
    for (const char* p = ascii; *p; ++p) {
        s += char16_t(0xDB40);
        // Together with 0xDB40 this writes U+E0000 plus the ASCII code: g (0x67) becomes DB40
        // DC67, which is U+E0067. The cast keeps a signed char from going negative.
        s += char16_t(0xDC00 + uint8_t(*p));
    }
    return s;
}

const std::u16string BlackFlag = u"\xD83C\xDFF4";  // U+1F3F4
const std::u16string CancelTag = u"\xDB40\xDC7F";  // U+E007F

}  // namespace

TEST(EmojiSequences, Table)
{
    // The tag run ends at 14: 2 units of flag, 5 tags of 2 units and 2 for the cancel tag. Without
    // the cancel tag the tags don't join and the end falls back to 2. One regional indicator is a
    // sequence by itself, so only the cluster end covers the pair.
    const CEmojiCase cases[] = {
        {"heart_with_presentation_selector", u"\x2764\xFE0F" u"x", 2, 2},
        {"keycap", u"1\xFE0F\x20E3", 3, 3},
        {"hash_keycap", u"#\xFE0F\x20E3", 3, 3},
        {"digit_alone", u"7x", 1, 1},
        {"skin_tone", u"\xD83D\xDC4D\xD83C\xDFFD", 4, 4},
        {"tag_run_with_cancel", BlackFlag + Tags("gbsct") + CancelTag + u"x", 14, 14},
        {"tag_run_without_cancel", BlackFlag + Tags("gbsct") + u"x", 2, 2},
        {"flag_pair", u"\xD83C\xDDEF\xD83C\xDDF5", 2, 4},
        {"joined_sequence", u"\xD83D\xDC68\x200D\xD83D\xDC69", 2, 5},
        {"trailing_joiner_belongs", u"\xD83D\xDC68\x200D" u"a", 2, 3},
        {"letter", u"A", -1, -1},
        {"lone_high_surrogate", u"\xD83D" u"a", -1, -1},
        {"bmp_emoji_below_table", u"\x00A9", 1, 1},
        {"not_emoji_in_table_gap", u"\x2200", -1, -1},
    };
    for (const CEmojiCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndOf(EmojiSequenceEnd, c.text), c.sequenceEnd);
        EXPECT_EQ(EndOf(NextEmojiClusterEnd, c.text), c.clusterEnd);
    }
}

// The generated tables keep their documented first rows and bounds.
TEST(EmojiSequences, BorderTables)
{
    EXPECT_EQ(anEmojiBorders1[0], 0x203C);
    EXPECT_EQ(anEmojiBorders1[169], 0x329A);
    EXPECT_EQ(anEmojiBorders2[0], 0x1F004u);
    EXPECT_EQ(anEmojiBorders2[121], 0x1FAF9u);
    EXPECT_TRUE(std::is_sorted(std::begin(anEmojiBorders1), std::end(anEmojiBorders1)));
    EXPECT_TRUE(std::is_sorted(std::begin(anEmojiBorders2), std::end(anEmojiBorders2)));
}

namespace {

struct CCheckCase {
    const char* name;
    std::vector<std::u16string> lines;
    // Bits that turn on the checks: 0x02 invisible, 0x04 control, 0x08 outside the BMP, 0x10
    // inside a range, 0x20 outside all ranges. The kind reported is the bit of the check that hit.
    uint8_t flags;
    std::vector<CCharRange> ranges;
    int64_t first;
    std::string expected;  // "x,y kind" or "none"
};

std::string Check(const CCheckCase& c)
{
    // Declared before the document, which holds a pointer to it, so that it is destroyed after it.
    CConfigCore config;
    config.m_CustomizeInfo.m_byteCharCheck = c.flags;
    config.m_aCharRanges = c.ranges;
    CEditDoubleDoc doc;
    doc.m_pConfig = &config;
    std::vector<CDoubleLine> lines;
    for (const auto& text : c.lines)
        lines.push_back({text, 2});
    doc.SetLines(lines);
    // No row expects -7, so a hit that leaves the position unset shows up in the string.
    CPointU pos{-7, -7};
    uint8_t kind = 0;
    if (doc.FindCheckedChar(pos, kind, c.first) == 0)
        return "none";
    return std::to_string(pos.x) + "," + std::to_string(pos.y) + " " + std::to_string(kind);
}

const std::u16string Smile = u"\xD83D\xDE00";  // U+1F600

}  // namespace

TEST(FindCheckedChar, Table)
{
    const CCharRange upper(0x41, 0x5A, nullptr), lower(0x61, 0x7A, nullptr), smileys(0x1F600, 0x1F64F, nullptr);
    // Checks run one after another over a line, so the leftmost bad character need not win: with
    // 0x06 the invisible one at 1 is reported before the control character at 0. With both range
    // bits set, A at 0 is outside the range, yet c at 2 is reported as inside.
    const CCheckCase cases[] = {
        {"zero_width_space_at_1", {u"A\x200B" u"B"}, 0x02, {}, 0, "1,0 2"},
        {"no_checks", {u"A\x200B" u"B"}, 0x40, {}, 0, "none"},
        {"joiner_inside_emoji_sequence", {u"\xD83D\xDC68\x200D\xD83D\xDC69"}, 0x02, {}, 0, "none"},
        {"joiner_after_emoji_then_letter", {u"\xD83D\xDC68\x200D" u"a\x200B"}, 0x02, {}, 0, "4,0 2"},
        {"soft_hyphen", {u"ab\x00AD"}, 0x02, {}, 0, "2,0 2"},
        {"invisible_with_combining_mark", {u"x\x200B\x0301" u"y"}, 0x02, {}, 0, "1,0 2"},
        {"tab_lf_cr_nul_not_control", {std::u16string(u"a\tb\r\n", 5) + char16_t(0) + u"c"}, 0x04, {}, 0, "none"},
        {"control_char", {u"ab\x0001"}, 0x04, {}, 0, "2,0 4"},
        {"c1_control", {u"ab\x0090"}, 0x04, {}, 0, "2,0 4"},
        {"invisible_check_runs_first", {u"\x0001\x200B"}, 0x06, {}, 0, "1,0 2"},
        {"outside_bmp", {u"a" + Smile}, 0x08, {}, 0, "1,0 8"},
        {"inside_range", {u"abC"}, 0x10, {upper}, 0, "2,0 16"},
        {"outside_ranges", {u"abC"}, 0x20, {lower}, 0, "2,0 32"},
        {"both_range_checks_report_inside_only", {u"ABc"}, 0x30, {lower}, 0, "2,0 16"},
        {"outside_with_no_ranges", {u"abC"}, 0x20, {}, 0, "none"},
        {"wide_range_decodes_pairs", {u"a" + Smile}, 0x10, {smileys}, 0, "1,0 16"},
        {"empty_line_skipped", {u"", u"ok\x0001"}, 0x04, {}, 0, "2,1 4"},
        {"first_line_skips_earlier", {u"\x0001", u"ok"}, 0x04, {}, 1, "none"},
        {"negative_first_is_0", {u"\x0001"}, 0x04, {}, -5, "0,0 4"},
        {"first_past_end", {u"\x0001"}, 0x04, {}, 3, "none"},
    };
    for (const CCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c), c.expected);
    }
}
