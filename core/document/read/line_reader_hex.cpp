// Instances of the line readers for the hex kind of source file.

#include "core/document/read/line_reader_impl.h"

#define OV_LINE_READER_INSTANCE(K, L, M) \
    template void ReadLineText<K, L, M>(const CStrLine&, CDocCore*, CStrPtrT<char16_t>&, CLineBuf&, CThreadBuf*);
OV_LINE_READER_ROWS(OV_LINE_READER_INSTANCE, Hex)
