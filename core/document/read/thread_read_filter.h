#pragma once
// The table of instances of the filtering readers of byte-encoded files and of the
// hexadecimal view: group (check, single-byte) x text store x record size.

#include "core/document/doc_core.h"

/// Text stores 1 and 2 fill small records only; store 0 both sizes.
#define OV_FILTER_BYTES_ROWS(X, CHECK, SINGLE) \
    X(CHECK, SINGLE, 0, true)                  \
    X(CHECK, SINGLE, 0, false)                 \
    X(CHECK, SINGLE, 1, true)                  \
    X(CHECK, SINGLE, 2, true)

#define OV_FILTER_BYTES_EXTERN(CHECK, SINGLE, STORE, SMALL)                                                        \
    extern template ov::HRESULT CDocCore::ThreadReadFilterBytesT<CHECK, SINGLE, STORE, SMALL>(CThreadReadData*, \
                                                                                              CStrLineArray*,   \
                                                                                              CMyFile*);
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_EXTERN, true, true)
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_EXTERN, true, false)
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_EXTERN, false, true)
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_EXTERN, false, false)
#undef OV_FILTER_BYTES_EXTERN

#define OV_FILTER_HEX_ROWS(X) \
    X(0, true)                \
    X(0, false)               \
    X(1, true)                \
    X(2, true)

#define OV_FILTER_HEX_EXTERN(STORE, SMALL) \
    extern template ov::HRESULT CDocCore::ThreadReadFilterHexT<STORE, SMALL>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_FILTER_HEX_ROWS(OV_FILTER_HEX_EXTERN)
#undef OV_FILTER_HEX_EXTERN
