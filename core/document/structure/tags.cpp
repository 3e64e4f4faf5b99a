// HTML and XML tags inside one line: the tag at a position, and the forward, backward and
// nearest-boundary scans that the document-level searches run line by line. Every look
// behind is bounded by the line's start.

#include "core/document/doc_core.h"

#include "core/document/structure/detail/tag_scan.h"

#include <algorithm>
#include <memory>

using namespace ov::tag_detail;

namespace {

/// The attributes of every unit of a line (a NUL entry after the last); its number is not
/// known here.
std::unique_ptr<uint8_t[]> AttrsOf(const CDocCore* doc, const CStrLine* line)
{
    return std::unique_ptr<uint8_t[]>(line->GetAttrArray(doc, 0, -1, CStrLine::UnknownLine));
}

}  // namespace

int CDocCore::GetCurrTag(CPointU& pt, char16_t* name, uint8_t& kind)
{
    name[0] = 0;
    kind = 0;
    CStrLine* rec = GetStrLine(pt.y);
    if (!rec || !rec->GetText())
        return 0;
    const char16_t* text = rec->GetText();
    const int64_t len = rec->GetLength();
    int64_t x = pt.x;
    if (x < 0 || x > len)
        return 0;
    if (text[x] == u'<')
        ++x;
    if (text[x] == u'/')
        ++x;
    if (text[x] == u'>') {
        if (x == 0)
            return 0;
        --x;
    }
    if (text[x] == u'/' && text[x + 1] == u'>') {
        kind = 1;
        return 2;
    }
    int64_t d = x + NameLength(text, x, len, MaxScanName - 1);
    if (d == 0)
        return 0;
    int64_t s = d;
    for (;;) {
        s = d;
        while (s > 0 && IsNameUnit(text[s - 1]))
            --s;
        if (s == 0)
            return 0;
        const char16_t ch = text[s - 1];
        if ((ch == u'<' || ch == u'/') && s < d && IsNameStart(text[s]))
            break;
        if (ch == u'>' || s <= 1)
            return 0;
        d = s - 1;
    }
    const int64_t n = d - s;
    if (n < 1 || n > MaxCurrTagName)
        return 0;
    if (text[s - 1] == u'/') {
        // "/" at column 0 or 1 has no "<" two units before the name inside the line.
        if (s < 2 || text[s - 2] != u'<')
            return 0;
        pt.x = s - 2;
        std::copy(text + s, text + d, name);
        name[n] = 0;
        return 2;
    }
    pt.x = d;
    kind = 1;
    std::copy(text + s, text + d, name);
    name[n] = 0;
    return 1;
}

bool CDocCore::SearchTagForward(CStrLine* line, const char16_t*& p, std::vector<std::u16string>& stack,
                                uint8_t& inTag, bool& close, std::u16string& name, const char16_t*& closePos,
                                bool stopWhenEmpty, const char16_t*& firstOpen, bool& inCData)
{
    const char16_t* text = line ? line->GetText() : nullptr;
    if (!text)
        return false;
    const int64_t len = line->GetLength();
    const auto attrs = AttrsOf(this, line);
    int64_t i = std::max<int64_t>(p - text, 0);
    while (i < len && text[i]) {
        if (attrs[size_t(i)] & SkippedAttrs) {
            ++i;
            continue;
        }
        const char16_t c = text[i];
        if (inCData) {
            if (HasAt(text, len, i, u"]]>")) {
                inCData = false;
                i += 3;
            } else {
                ++i;
            }
            continue;
        }
        if (c == u'>' && inTag) {
            p = text + i;
            if (close) {
                if (stack.empty())
                    return true;
                auto it = std::find(stack.rbegin(), stack.rend(), name);
                if (it == stack.rend())
                    return true;
                stack.erase(std::prev(it.base()), stack.end());
                if (stack.empty() && stopWhenEmpty)
                    return true;
            } else if (i > 0 && text[i - 1] == u'/') {
                if (stack.empty() && (name.empty() || stopWhenEmpty)) {
                    closePos = text + i - 1;
                    return true;
                }
            } else {
                if (!name.empty())
                    stack.push_back(name);
                if (!firstOpen)
                    firstOpen = text + i;
            }
            name.clear();
            inTag = 0;
            ++i;
            continue;
        }
        if (c == u'<' && inTag != 1) {
            if (text[i + 1] == u'!') {
                if (HasAt(text, len, i, u"<![CDATA["))
                    inCData = true;
                close = false;
                i += 2;
                continue;
            }
            close = text[i + 1] == u'/';
            const int64_t j = close ? i + 2 : i + 1;
            if (j < len && IsNameStart(text[j])) {
                const int n = NameLength(text, j, len, MaxScanName);
                if (n <= MaxScanName) {
                    name.assign(text + j, size_t(n));
                    inTag = 1;
                    if (close)
                        closePos = text + i;
                }
                i = j + n;
            } else {
                i = j + 1;
            }
            continue;
        }
        ++i;
    }
    p = text + std::min<int64_t>(i, len);
    return false;
}

bool CDocCore::SearchTagBackward(CStrLine* line, const char16_t*& p, std::vector<std::u16string>& stack,
                                 uint8_t& state, bool& selfClosing, const char16_t*& tagEnd, bool& inCData)
{
    tagEnd = nullptr;
    const char16_t* text = line ? line->GetText() : nullptr;
    if (!text)
        return false;
    const int64_t len = line->GetLength();
    const auto attrs = AttrsOf(this, line);
    for (int64_t i = std::min<int64_t>(p - text, len - 1); i >= 0; --i) {
        if (attrs[size_t(i)] & SkippedAttrs)
            continue;
        const char16_t c = text[i];
        if (inCData) {
            if (HasAt(text, len, i, u"<![CDATA["))
                inCData = false;
            continue;
        }
        if (state == 0) {
            if (c != u'>')
                continue;
            // "]]>" needs both brackets inside the line.
            if (i >= 2 && text[i - 1] == u']' && text[i - 2] == u']') {
                inCData = true;
                continue;
            }
            state = 1;
            tagEnd = text + i + 1;
            selfClosing = i >= 1 && text[i - 1] == u'/';
            continue;
        }
        if (c != u'<')
            continue;
        const bool closing = text[i + 1] == u'/';
        const int64_t j = closing ? i + 2 : i + 1;
        const int n = j < len && IsNameStart(text[j]) ? NameLength(text, j, len, MaxScanName) : 0;
        state = 0;
        if (n < 1 || n > MaxScanName)
            continue;
        const std::u16string tag(text + j, size_t(n));
        if (closing) {
            stack.push_back(tag);
        } else if (selfClosing) {
            selfClosing = false;
        } else if (stack.empty()) {
            p = text + i;
            return true;
        } else if (stack.back().empty() || stack.back() == tag) {
            stack.pop_back();
            if (stack.empty()) {
                p = text + i;
                return true;
            }
        }
    }
    return false;
}

bool CDocCore::SearchAnyTagBackward(CStrLine* line, const char16_t*& p, uint8_t& state, bool& close,
                                    const char16_t*& closePos, std::u16string& name, const char16_t*& tagStart,
                                    bool& inCData)
{
    const char16_t* text = line ? line->GetText() : nullptr;
    if (state != 2 || !text)
        return false;
    const int64_t len = line->GetLength();
    const auto attrs = AttrsOf(this, line);
    int64_t i = std::min<int64_t>(p - text, len - 1);
    while (i > 0) {
        while (i >= 0 && (attrs[size_t(i)] & SkippedAttrs))
            --i;
        int64_t k = i;
        while (k >= 0 && text[k] != u'<' && text[k] != u'>')
            --k;
        if (k < 0)
            return false;
        if (inCData) {
            if (HasAt(text, len, k, u"<![CDATA["))
                inCData = false;
            i = k - 1;
            continue;
        }
        if (HasAt(text, len, k, u"<![CDATA[")) {
            i = k - 1;
            continue;
        }
        if (text[k] == u'>') {
            state = 0;
            if (k >= 2 && text[k - 1] == u']' && text[k - 2] == u']') {
                inCData = true;
                i = k - 3;
                continue;
            }
            p = text + k;
            return k >= 1;
        }
        state = 1;
        tagStart = text + k;
        int64_t j = k + 1;
        if (text[j] == u'/') {
            close = true;
            closePos = text + k;
            ++j;
        }
        const int n = NameLength(text, j, len, int(len));
        name.assign(text + j, size_t(n));
        const int64_t last = n > 0 ? j + n - 1 : j - 1;
        p = text + last;
        return last > 0;
    }
    return false;
}
