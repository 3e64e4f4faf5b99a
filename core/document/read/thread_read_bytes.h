#pragma once
// The byte reader worker: one algorithm over line-store step (hexadecimal rows, byte
// table, converter) x check for bytes that do not convert x text store x record size x
// data access. The `extern template` rows below are the table of its 40 instances; the
// instance units are split by text store.

#include "core/document/doc_core.h"

/// Record sizes of one text store: stores 1 and 2 fill small records only.
#define OV_BYTES_ROWS_BY_ACCESS(X, STEP, CHECK, STORE, SMALL) \
    X(STEP, CHECK, STORE, SMALL, false)                       \
    X(STEP, CHECK, STORE, SMALL, true)
#define OV_BYTES_ROWS_STORE_0(X, STEP, CHECK)                 \
    OV_BYTES_ROWS_BY_ACCESS(X, STEP, CHECK, 0, true)          \
    OV_BYTES_ROWS_BY_ACCESS(X, STEP, CHECK, 0, false)
#define OV_BYTES_ROWS_STORE_1(X, STEP, CHECK) OV_BYTES_ROWS_BY_ACCESS(X, STEP, CHECK, 1, true)
#define OV_BYTES_ROWS_STORE_2(X, STEP, CHECK) OV_BYTES_ROWS_BY_ACCESS(X, STEP, CHECK, 2, true)

/// The rows of one text store: hexadecimal rows (never checked), and the byte table and
/// the converter, each with and without the check.
#define OV_BYTES_ROWS(X, STORE)                                   \
    OV_BYTES_ROWS_STORE_##STORE(X, EByteStep::Hex, false)         \
    OV_BYTES_ROWS_STORE_##STORE(X, EByteStep::Table, false)       \
    OV_BYTES_ROWS_STORE_##STORE(X, EByteStep::Table, true)        \
    OV_BYTES_ROWS_STORE_##STORE(X, EByteStep::Converted, false)   \
    OV_BYTES_ROWS_STORE_##STORE(X, EByteStep::Converted, true)

#define OV_BYTES_EXTERN(STEP, CHECK, STORE, SMALL, STREAMED)                                                     \
    extern template ov::HRESULT CDocCore::ThreadReadBytesT<STEP, CHECK, STORE, SMALL, STREAMED>(CThreadReadData*, \
                                                                                               CStrLineArray*,   \
                                                                                               CMyFile*);
OV_BYTES_ROWS(OV_BYTES_EXTERN, 0)
OV_BYTES_ROWS(OV_BYTES_EXTERN, 1)
OV_BYTES_ROWS(OV_BYTES_EXTERN, 2)
#undef OV_BYTES_EXTERN
