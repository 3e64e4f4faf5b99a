#pragma once
// The IPv6 key of the typed line sorts: the address token at the start of the key text
// (or at its first hexadecimal digit or colon) as an unsigned 128-bit number; no address
// keys as 0.

#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/psort/address_parse.h"

namespace ov::sortkey {

template <>
struct CKeyRecogniser<LINE_IPV6> {
    static void NoKey(LINE_IPV6& key) { key.low = key.high = 0; }
    /// The characters the ignore-prefix rule stops at: only the first one is tried.
    static bool IsCandidate(char16_t c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':';
    }
    /// [p, e) is not empty; the address must start at p.
    static void Recognise(const char16_t* p, const char16_t* e, LINE_IPV6& key)
    {
        if (IsCandidate(*p))
            RecogniseIPv6Key(p, e, key.high, key.low);
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV6, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV6, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_IPV6, Byte)
