// Instances of the scan loops for plain strings and regular expressions over lines of
// byte-encoding files, read in place or kept in the temporary line file.

#include "core/document/find/scan_frame_impl.h"

#define OV_FIND_SCAN_INSTANCE(S, M, D, F, R, E)                                                    \
    template ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D, \
                                                         EFindFilter::F, EFindRange::R, EFindEol::E>( \
        const CFindScanArgs&);
OV_FIND_PLAIN_BYTE_ROWS(OV_FIND_SCAN_INSTANCE)
OV_FIND_REGEX_BYTE_ROWS(OV_FIND_SCAN_INSTANCE)
#undef OV_FIND_SCAN_INSTANCE
