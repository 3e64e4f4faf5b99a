#pragma once
// The IPv4 key of the typed line sorts: a dotted address at the start of the key text (or
// at its first digit or dot) as an unsigned 32-bit number; no address keys as 0.

#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/psort/address_parse.h"

namespace ov::sortkey {

template <>
struct CKeyRecogniser<LINE_IPV4> {
    static void NoKey(LINE_IPV4& key) { key.key = 0; }
    /// The characters the ignore-prefix rule stops at: only the first one is tried.
    static bool IsCandidate(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.'; }
    /// [p, e) is not empty; the address must start at p with a digit.
    static void Recognise(const char16_t* p, const char16_t* e, LINE_IPV4& key)
    {
        if (*p < u'0' || *p > u'9')
            return;
        uint32_t value = 0;
        if (ParseIPv4Text(&p, e, &value))
            key.key = value;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV4, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV4, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV4, Byte)
