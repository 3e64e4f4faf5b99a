#pragma once
// Test support: writes the Windows edition's settings files from values (typed-section
// streams, association and marker blobs, structure texts) and records where each count
// and length field lies, so a test can set any of them to any value.

#include "core/settings/import/win_blobs.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

/// One count or length field of a built blob.
struct CBlobField {
    std::string name;       ///< what it counts, for the case name ("strings", "string3", ...)
    size_t offset = 0;      ///< its first byte
    int width = 4;          ///< 2 or 4 bytes
    uint64_t entrySize = 1; ///< least bytes one counted entry takes (1 for a byte length)
};

/// Little-endian writer that notes its count and length fields.
class CBlobWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Units(std::u16string_view text)
    {
        for (char16_t c : text)
            U16(c);
    }
    void Raw(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    /// A count or length field of `width` bytes.
    void Field(std::string name, uint64_t value, int width, uint64_t entrySize)
    {
        m_fields.push_back({std::move(name), m_bytes.size(), width, entrySize});
        width == 2 ? U16(static_cast<uint16_t>(value)) : U32(static_cast<uint32_t>(value));
    }

    std::vector<uint8_t> m_bytes;
    std::vector<CBlobField> m_fields;
};

/// `text` as UTF-8; a lone surrogate becomes U+FFFD.
inline std::string EncodeUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000u + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// The values of one typed-section stream, section by section.
struct CStreamBuilder {
    uint32_t tag = 0;
    EWindowsStringForm form = EWindowsStringForm::Utf16;
    std::vector<int64_t> int64;
    std::vector<int32_t> int32;
    std::vector<uint16_t> int16;
    std::vector<uint8_t> bytes;
    std::vector<std::u16string> strings;
    /// UTF-8 form only: when not empty, written as the strings section instead of
    /// `strings` (bytes as given, so ill-formed text can be tried).
    std::vector<std::string> rawUtf8;
    std::vector<std::string> blobs;
    size_t fixedRecords = 0;
    std::vector<int32_t> int32Ext;
    std::vector<bool> flags;
    std::vector<std::pair<uint16_t, std::u16string>> keyed;
    size_t sixByteRecords = 0;
    uint32_t terminator = 0;
    std::string trailing;  ///< bytes after the terminator

    CBlobWriter Write() const
    {
        CBlobWriter w;
        w.U32(tag);
        const uint64_t stringSize = form == EWindowsStringForm::Utf8 ? 2 : 4;
        w.Field("int64", int64.size(), 4, 8);
        for (int64_t v : int64)
            w.U64(static_cast<uint64_t>(v));
        w.Field("int32", int32.size(), 4, 4);
        for (int32_t v : int32)
            w.U32(static_cast<uint32_t>(v));
        w.Field("int16", int16.size(), 4, 2);
        for (uint16_t v : int16)
            w.U16(v);
        w.Field("bytes", bytes.size(), 4, 1);
        for (uint8_t v : bytes)
            w.U8(v);
        if (form == EWindowsStringForm::Utf8 && !rawUtf8.empty()) {
            w.Field("strings", rawUtf8.size(), 4, stringSize);
            for (size_t i = 0; i < rawUtf8.size(); ++i)
                WriteUtf8(w, "string" + std::to_string(i), rawUtf8[i]);
        } else {
            w.Field("strings", strings.size(), 4, stringSize);
            for (size_t i = 0; i < strings.size(); ++i)
                WriteString(w, "string" + std::to_string(i), strings[i]);
        }
        w.Field("blobs", blobs.size(), 4, 4);
        for (size_t i = 0; i < blobs.size(); ++i) {
            w.Field("blob" + std::to_string(i), blobs[i].size(), 4, 1);
            w.Raw(blobs[i]);
        }
        w.Field("fixed", fixedRecords, 4, WindowsStreamFixedRecordBytes);
        w.m_bytes.resize(w.m_bytes.size() + fixedRecords * WindowsStreamFixedRecordBytes, 0x5A);
        w.Field("int32ext", int32Ext.size(), 4, 4);
        for (int32_t v : int32Ext)
            w.U32(static_cast<uint32_t>(v));
        w.Field("flags", flags.size(), 4, 1);  // "one past" for flags: eight more than fit
        std::vector<uint8_t> packed((flags.size() + 7) / 8, 0);
        for (size_t i = 0; i < flags.size(); ++i)
            packed[i / 8] |= flags[i] ? uint8_t(1u << (i % 8)) : uint8_t(0);
        for (uint8_t b : packed)
            w.U8(b);
        w.Field("keyed", keyed.size(), 4, 2 + stringSize);
        for (size_t i = 0; i < keyed.size(); ++i) {
            w.U16(keyed[i].first);
            WriteString(w, "keyed" + std::to_string(i), keyed[i].second);
        }
        w.Field("six", sixByteRecords, 4, 6);
        w.m_bytes.resize(w.m_bytes.size() + sixByteRecords * 6, 0x66);
        w.U32(terminator);
        w.Raw(trailing);
        return w;
    }

    std::vector<uint8_t> Build() const { return Write().m_bytes; }

private:
    void WriteString(CBlobWriter& w, const std::string& name, std::u16string_view text) const
    {
        if (form == EWindowsStringForm::Utf8) {
            WriteUtf8(w, name, EncodeUtf8(text));
            return;
        }
        w.Field(name, text.size(), 4, 2);
        w.Units(text);
    }
    static void WriteUtf8(CBlobWriter& w, const std::string& name, const std::string& bytes)
    {
        w.Field(name, bytes.size(), 2, 1);
        w.Raw(bytes);
    }
};

/// One record of an associations blob.
struct CAssocRecord {
    uint32_t flags = 1;
    std::u16string word;
    std::u16string config;
};

inline CBlobWriter WriteAssociations(const std::vector<CAssocRecord>& records, uint32_t tag = 0xff0501)
{
    CBlobWriter w;
    w.U32(tag);
    w.Field("count", records.size(), 4, 12);
    for (size_t i = 0; i < records.size(); ++i) {
        w.U32(records[i].flags);
        w.Field("word" + std::to_string(i), records[i].word.size(), 4, 2);
        w.Units(records[i].word);
        w.Field("config" + std::to_string(i), records[i].config.size(), 4, 2);
        w.Units(records[i].config);
    }
    return w;
}

/// One record of a markers blob.
struct CMarkerRecord {
    uint8_t colour = '0';
    uint8_t flags = 0;
    std::u16string word;
    std::u16string title;
};

inline CBlobWriter WriteMarkers(const std::vector<CMarkerRecord>& records, uint32_t tag = 0xff0f01)
{
    CBlobWriter w;
    w.U32(tag);
    w.Field("count", records.size(), 4, 6);
    for (size_t i = 0; i < records.size(); ++i) {
        w.U8(records[i].colour);
        w.U8(records[i].flags);
        w.Field("word" + std::to_string(i), records[i].word.size(), 2, 2);
        w.Units(records[i].word);
        w.Field("title" + std::to_string(i), records[i].title.size(), 2, 2);
        w.Units(records[i].title);
    }
    return w;
}

/// One record of a highlight-words blob ("HW.bin").
struct CHiliteWordRecord {
    uint32_t color = 1;
    uint8_t flagsA = 0;  ///< bit 0 whole word, bit 1 regular expression
    uint8_t flagsB = 0;  ///< bit 0 "rightall", bit 1 "rightall2"
    uint8_t matchCase = 0;
    uint8_t insideTag = 0;
    std::u16string word;
};

inline CBlobWriter WriteHiliteWords(const std::vector<CHiliteWordRecord>& records, uint32_t tag = 0xff0100)
{
    CBlobWriter w;
    w.U32(tag);
    w.Field("count", records.size(), 4, 12);
    for (size_t i = 0; i < records.size(); ++i) {
        const CHiliteWordRecord& r = records[i];
        w.U32(r.color);
        w.U8(r.flagsA);
        w.U8(r.flagsB);
        w.U8(r.matchCase);
        w.U8(r.insideTag);
        w.Field("word" + std::to_string(i), r.word.size(), 4, 2);
        w.Units(r.word);
    }
    return w;
}

/// One colour item: text colour, background colour, attribute, line colour.
struct CColorItem {
    uint32_t text = 0, back = 0, attr = 0, line = 0;
};

/// A colours blob: the tag, a value not read, then the four arrays of the items.
inline std::vector<uint8_t> WriteColors(const std::vector<CColorItem>& items, uint32_t tag = 0xff1301)
{
    CBlobWriter w;
    w.U32(tag);
    w.U32(0xDEADBEEF);
    for (uint32_t CColorItem::*array : {&CColorItem::text, &CColorItem::back, &CColorItem::attr, &CColorItem::line})
        for (const CColorItem& item : items)
            w.U32(item.*array);
    return w.m_bytes;
}

/// One theme of a themes blob.
struct CThemeRecord {
    std::u16string name;
    int32_t value = 0;
    std::vector<CColorItem> items;
};

inline CBlobWriter WriteThemes(const std::vector<CThemeRecord>& themes, uint32_t tag = 0xff0d01)
{
    CBlobWriter w;
    w.U32(tag);
    w.Field("themes", themes.size(), 4, 12);
    for (size_t i = 0; i < themes.size(); ++i) {
        const CThemeRecord& t = themes[i];
        w.Field("name" + std::to_string(i), t.name.size(), 4, 2);
        w.Units(t.name);
        w.U32(static_cast<uint32_t>(t.value));
        w.Field("colors" + std::to_string(i), t.items.size(), 4, 16);
        for (const CColorItem& item : t.items) {
            w.U32(item.text);
            w.U32(item.back);
            w.U32(item.attr);
            w.U32(item.line);
        }
    }
    return w;
}

/// `bytes` with `field` set to `value` (its low 16 or 32 bits).
inline std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, const CBlobField& field, int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < field.width; ++i)
        bytes[field.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return bytes;
}

/// The smallest value of `field` whose entries cannot fit in the bytes after it.
inline int64_t OnePastField(const std::vector<uint8_t>& bytes, const CBlobField& field)
{
    const uint64_t left = bytes.size() - field.offset - static_cast<size_t>(field.width);
    const uint64_t entries = field.name == "flags" ? left * 8 : left / field.entrySize;
    return static_cast<int64_t>(entries + (field.name == "flags" ? 8 : 1));
}

/// The structure text of `bytes`: upper-case digit pairs and the checksum pair.
inline std::u16string EncodeIniStruct(const std::vector<uint8_t>& bytes)
{
    static const char16_t Digits[] = u"0123456789ABCDEF";
    std::u16string text;
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        text += Digits[b >> 4];
        text += Digits[b & 15];
    };
    for (uint8_t b : bytes) {
        put(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    put(sum);
    return text;
}

}  // namespace ov::test
