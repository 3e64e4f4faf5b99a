#pragma once
// Test support: writes a configuration of the Windows edition from values. The structure's
// layout is derived here, independently of the importer: the record's members are walked
// in declaration order with their widths and the unnamed gaps between them. The extension
// stream is written with the stream builder.

#include "core/runtime/config/customize_info.h"
#include "core/runtime/config/outline_prop.h"
#include "tests/support/winblob/win_blob_builder.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::test {

/// What a structure member holds.
enum class EStructKind : uint8_t { Switch, Number, Text, Fonts, Bytes, Point };

/// One member of the structure as the walk places it.
struct CStructField {
    std::string name;
    size_t offset = 0;
    size_t bytes = 0;
    EStructKind kind = EStructKind::Number;
};

/// Unnamed bytes that follow a member in the edition's structure.
inline size_t GapAfter(std::string_view member)
{
    static const std::pair<std::string_view, size_t> Gaps[] = {
        {"m_nWrapMode", 3}, {"m_bCheckFileDeleted", 6}, {"m_nCrLfNew", 3}, {"m_bEnsureFinalNL", 1},
        {"m_bHilite", 2},   {"m_bQuoteType", 1},        {"m_szHeader", 8}, {"m_szFooter", 8},
    };
    for (const auto& [name, bytes] : Gaps)
        if (name == member)
            return bytes;
    return 0;
}

/// The members from `m_alfScreen` up to `m_szMultiCommentEnd`, each after the previous
/// one and its gap; fonts are 92-byte records.
inline std::vector<CStructField> DeriveStructLayout()
{
    std::vector<CStructField> fields;
    size_t at = 0;
    auto add = [&](std::string name, size_t bytes, EStructKind kind) {
        fields.push_back({name, at, bytes, kind});
        at += bytes + GapAfter(name);
    };
    add("m_alfScreen", 92 * CCustomizeInfo::FontSlots, EStructKind::Fonts);
    add("m_alfPrint", 92 * CCustomizeInfo::FontSlots, EStructKind::Fonts);
    add("m_ptShowScrollBar", 8, EStructKind::Point);
#define OV_WALK_INT(type, name, rule, initial) \
    add(#name, sizeof(type), std::string_view(#rule) == "Bool" ? EStructKind::Switch : EStructKind::Number);
    OV_CUSTOMIZE_INTS_1(OV_WALK_INT)
    add("m_abUrlChar", 128, EStructKind::Bytes);
    OV_CUSTOMIZE_INTS_2(OV_WALK_INT)
#undef OV_WALK_INT
    bool done = false;
#define OV_WALK_TEXT(name, capacity) \
    if (!done) {                     \
        add(#name, 2 * (capacity), EStructKind::Text); \
        done = std::string_view(#name) == "m_szMultiCommentEnd"; \
    }
    OV_CUSTOMIZE_TEXTS(OV_WALK_TEXT)
#undef OV_WALK_TEXT
    return fields;
}

/// A 6,660-byte configuration structure, zero at first; members are set by name.
class CStructBuilder {
public:
    CStructBuilder() : m_bytes(Size(), 0), m_fields(DeriveStructLayout()) {}

    static size_t Size()
    {
        const std::vector<CStructField> fields = DeriveStructLayout();
        return fields.back().offset + fields.back().bytes;
    }
    const std::vector<CStructField>& Fields() const { return m_fields; }
    const CStructField& Field(std::string_view name) const
    {
        for (const CStructField& f : m_fields)
            if (f.name == name)
                return f;
        throw std::invalid_argument("no structure member " + std::string(name));
    }

    /// A number or switch member, its low bytes little-endian in the member's width.
    CStructBuilder& Set(std::string_view name, uint64_t value)
    {
        const CStructField& f = Field(name);
        Put(f.offset, value, f.bytes);
        return *this;
    }
    /// A text member: the units as given, no terminator added; the rest is zero.
    CStructBuilder& SetText(std::string_view name, std::u16string_view units)
    {
        const CStructField& f = Field(name);
        if (units.size() * 2 > f.bytes)
            throw std::invalid_argument("text longer than " + f.name);
        for (size_t i = 0; i < f.bytes / 2; ++i)
            Put(f.offset + 2 * i, i < units.size() ? units[i] : 0, 2);
        return *this;
    }
    /// Font `index` of the screen or the print fonts.
    CStructBuilder& SetFont(bool print, int index, const CLogFont& font)
    {
        size_t at = Field(print ? "m_alfPrint" : "m_alfScreen").offset + 92 * static_cast<size_t>(index);
        for (int32_t v : {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight}) {
            Put(at, static_cast<uint32_t>(v), 4);
            at += 4;
        }
        for (uint8_t v : {font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision,
                          font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily})
            m_bytes[at++] = v;
        for (char16_t c : font.lfFaceName) {
            Put(at, c, 2);
            at += 2;
        }
        return *this;
    }
    /// Sets every byte no member covers.
    CStructBuilder& FillGaps(uint8_t value)
    {
        std::vector<bool> covered(m_bytes.size(), false);
        for (const CStructField& f : m_fields)
            std::fill(covered.begin() + static_cast<ptrdiff_t>(f.offset),
                      covered.begin() + static_cast<ptrdiff_t>(f.offset + f.bytes), true);
        for (size_t i = 0; i < m_bytes.size(); ++i)
            if (!covered[i])
                m_bytes[i] = value;
        return *this;
    }

    std::vector<uint8_t> m_bytes;

private:
    void Put(size_t offset, uint64_t value, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::vector<CStructField> m_fields;
};

/// The values of an extension stream ("PropEx.bin"), list by list.
struct CConfigStreamValues {
    int32_t version = 3;
    int32_t guideMaxLevel = 20, barMaxLevel = 5, guideInit = 2, barInit = 1;
    std::vector<COutlineRule> rules;
    std::vector<int32_t> guides;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::vector<std::u16string> rangeProps;  ///< one per range
    uint32_t aiDelay = 7;
    uint8_t guide = 1, indentType = 2, comments = 0, hideMatched = 1, bar = 3;
    std::u16string regexIgnoreIndent = u"^\\s*//", regexIndentBegin = u"\\{$", regexIndentEnd = u"^\\}",
                   regexIndentStatement = u";$", comment1 = u"//", comment2 = u"#", initialFolder = u"C:\\work";
    std::u16string copiedFrom = u"C++", templateFile = u"tpl.cpp";
    std::u16string aiExtra = u"be brief", aiDontShow = u"!";

    /// Index in the 32-bit list of the rule count, the guide count and the range count.
    static constexpr size_t RuleCountAt = 5;
    static constexpr size_t GuideCountAt = 6;
    size_t RangeCountAt() const { return GuideCountAt + 1 + guides.size(); }

    CStreamBuilder Builder() const
    {
        CStreamBuilder b;
        b.tag = 0xff2600;
        b.form = EWindowsStringForm::Utf16;
        b.int32 = {version, guideMaxLevel, barMaxLevel, guideInit, barInit, static_cast<int32_t>(rules.size()),
                   static_cast<int32_t>(guides.size())};
        b.int32.insert(b.int32.end(), guides.begin(), guides.end());
        const bool hasRanges = version == 2 || version == 3;
        const bool hasAi = version == 1 || version == 3;
        if (hasRanges) {
            b.int32.push_back(static_cast<int32_t>(ranges.size()));
            for (const auto& [lo, hi] : ranges) {
                b.int32.push_back(lo);
                b.int32.push_back(hi);
            }
        }
        if (hasAi)
            b.int32.push_back(static_cast<int32_t>(aiDelay));
        b.bytes = {guide, indentType, comments, hideMatched, bar};
        for (const COutlineRule& r : rules)
            b.bytes.push_back(r.m_bRegex);
        b.strings = {regexIgnoreIndent, regexIndentBegin, regexIndentEnd, regexIndentStatement,
                     comment1,          comment2,         initialFolder};
        for (const COutlineRule& r : rules) {
            b.strings.push_back(r.m_sMatch);
            b.strings.push_back(r.m_sReplace);
        }
        b.strings.push_back(copiedFrom);
        b.strings.push_back(templateFile);
        if (hasRanges)
            b.strings.insert(b.strings.end(), rangeProps.begin(), rangeProps.end());
        if (hasAi) {
            b.strings.push_back(aiExtra);
            b.strings.push_back(aiDontShow);
        }
        return b;
    }
    std::vector<uint8_t> Build() const { return Builder().Build(); }
};

}  // namespace ov::test
