#pragma once
// The UTF-16 reader worker: one algorithm over byte order x text store x record size x NUL
// handling x data access. The `extern template` rows below are the table of its 32
// instances; the instance units are split by byte order and text store.

#include "core/document/doc_core.h"

#define OV_UTF16_ROWS_BY_ACCESS(X, BE, STORE, SMALL, NUL) \
    X(BE, STORE, SMALL, NUL, false)                       \
    X(BE, STORE, SMALL, NUL, true)

#define OV_UTF16_ROWS_BY_NUL(X, BE, STORE, SMALL)     \
    OV_UTF16_ROWS_BY_ACCESS(X, BE, STORE, SMALL, false) \
    OV_UTF16_ROWS_BY_ACCESS(X, BE, STORE, SMALL, true)

/// Text stores 1 and 2 fill small records only; store 0 both sizes.
#define OV_UTF16_ROWS(X, BE, STORE)                   \
    OV_UTF16_ROWS_BY_NUL(X, BE, STORE, true)          \
    OV_UTF16_ROWS_HEAP_FULL_##STORE(X, BE)
#define OV_UTF16_ROWS_HEAP_FULL_0(X, BE) OV_UTF16_ROWS_BY_NUL(X, BE, 0, false)
#define OV_UTF16_ROWS_HEAP_FULL_1(X, BE)
#define OV_UTF16_ROWS_HEAP_FULL_2(X, BE)

#define OV_UTF16_EXTERN(BE, STORE, SMALL, NUL, STREAMED)                                                      \
    extern template ov::HRESULT CDocCore::ThreadReadUtf16T<BE, STORE, SMALL, NUL, STREAMED>(CThreadReadData*, \
                                                                                            CStrLineArray*,   \
                                                                                            CMyFile*);
OV_UTF16_ROWS(OV_UTF16_EXTERN, true, 0)
OV_UTF16_ROWS(OV_UTF16_EXTERN, true, 1)
OV_UTF16_ROWS(OV_UTF16_EXTERN, true, 2)
OV_UTF16_ROWS(OV_UTF16_EXTERN, false, 0)
OV_UTF16_ROWS(OV_UTF16_EXTERN, false, 1)
OV_UTF16_ROWS(OV_UTF16_EXTERN, false, 2)
#undef OV_UTF16_EXTERN

/// The filtering instances: byte order x text store x record size (text store 0 only) x
/// data access; NUL is always looked for.
#define OV_UTF16_FILTER_ROWS_BY_ACCESS(X, BE, STORE, SMALL) \
    X(BE, STORE, SMALL, false)                              \
    X(BE, STORE, SMALL, true)
#define OV_UTF16_FILTER_ROWS(X, BE)                     \
    OV_UTF16_FILTER_ROWS_BY_ACCESS(X, BE, 0, true)      \
    OV_UTF16_FILTER_ROWS_BY_ACCESS(X, BE, 0, false)     \
    OV_UTF16_FILTER_ROWS_BY_ACCESS(X, BE, 1, true)      \
    OV_UTF16_FILTER_ROWS_BY_ACCESS(X, BE, 2, true)

#define OV_UTF16_FILTER_EXTERN(BE, STORE, SMALL, STREAMED)                                                  \
    extern template ov::HRESULT CDocCore::ThreadReadFilterUtf16T<BE, STORE, SMALL, STREAMED>(CThreadReadData*, \
                                                                                          CStrLineArray*,   \
                                                                                          CMyFile*);
OV_UTF16_FILTER_ROWS(OV_UTF16_FILTER_EXTERN, true)
OV_UTF16_FILTER_ROWS(OV_UTF16_FILTER_EXTERN, false)
#undef OV_UTF16_FILTER_EXTERN
