#include "services/ffi/bridge.h"

extern "C" int32_t ov_api_version()
{
    return 4;
}
