/*
 * Turns each UTF-16 unit or surrogate pair into one code point, swaps in a drawable one where
 * needed, and encodes it onto the end of the caller's string, noting byte offsets before each
 * append.
 */
#include "app/pane/pane_text.h"

namespace {

// Checks nothing itself: the caller has already replaced lone surrogates. U+2421 takes three
// bytes, E2 90 A1.
void AppendUtf8(uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void OVRenderText(std::u16string_view text, std::string& out, std::vector<uint32_t>* byteOfUnit)
{
    const size_t base = out.size();
    if (byteOfUnit)
        byteOfUnit->assign(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (byteOfUnit)
            (*byteOfUnit)[i] = uint32_t(out.size() - base);
        const char16_t c = text[i];
        uint32_t cp = c;
        // The bounds test sends a high surrogate in last place to the lone case below. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            if (byteOfUnit)
                (*byteOfUnit)[i + 1] = uint32_t(out.size() - base);
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            cp = 0xFFFD;
        } else if (c == 0x7F) {
            // Must come before the control test, which also accepts 0x7F and would give U+247F.
            cp = 0x2421;
        } else if (OVIsControlPictureUnit(c)) {
            cp = 0x2400 + c;
        }
        AppendUtf8(cp, out);
    }
    if (byteOfUnit)
        (*byteOfUnit)[text.size()] = uint32_t(out.size() - base);
}
