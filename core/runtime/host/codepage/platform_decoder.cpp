// ICU stands in for the platform's string encodings when tables are probed.

#include "core/runtime/host/codepage/detail/platform_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace ov::cp {

// Turns bytes of a code page into UTF-16 through an ICU converter, so that a table builder can ask
// what a byte or pair stands for. Open finds the converter name in a fixed list and makes the
// converter stop at input it cannot map. Decode then converts one short sequence and returns the
// unit count or -1. Decode needs a successful Open before it, and the destructor closes the
// converter.
const char* PlatformConverterName(uint32_t codePage)
{
    switch (codePage) {
    case 932: return "windows-932";
    case 936: return "windows-936-2000";
    case 949: return "windows-949-2000";
    case 950: return "windows-950-2000";
    case 1250: return "ibm-5346_P100-1998";
    case 1251: return "ibm-5347_P100-1998";
    case 1252: return "ibm-5348_P100-1997";
    case 1253: return "ibm-5349_P100-1998";
    case 1254: return "ibm-5350_P100-1998";
    case 1255: return "ibm-9447_P100-2002";
    case 1256: return "ibm-9448_X100-2005";
    case 1257: return "ibm-9449_P100-2002";
    case 1258: return "ibm-5354_P100-1998";
    case 28591: return "ISO-8859-1";
    case 28592: return "windows-28592";
    case 28593: return "windows-28593";
    case 28594: return "windows-28594";
    case 28595: return "windows-28595";
    case 28596: return "windows-28596";
    case 28597: return "windows-28597";
    case 28598: return "windows-28598";
    case 28599: return "windows-28599";
    case 28603: return "windows-28603";
    case 28605: return "windows-28605";
    case 10000: return "macos-0_2-10.2";
    case 54936: return "gb18030";
    case 874: return "windows-874-2000";
    case 866: return "ibm-866_P100-1995";
    case 855: return "ibm-855_P100-1995";
    case 20866: return "ibm-878_P100-1996";
    case 21866: return "ibm-1168_P100-2002";
    case 10007: return "macos-7_3-10.2";
    case 20127: return "US-ASCII";
    case 38598: return "windows-28598"; // ISO 8859-8 in logical order: the same bytes
    default: return nullptr; // 10001, 10002, 10003, 10008 come from generated tables
    }
}

CPlatformDecoder::~CPlatformDecoder()
{
    if (m_pConv)
        ucnv_close(m_pConv);
}

bool CPlatformDecoder::Open(uint32_t codePage)
{
    const char* name = PlatformConverterName(codePage);
    if (!name)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    m_pConv = ucnv_open(name, &status);
    if (U_FAILURE(status) || !m_pConv) {
        m_pConv = nullptr;
        return false;
    }
    // ICU's default callback writes a substitute for bad input and reports success. With the stop
    // callback such input sets an error, which Decode turns into -1.
    ucnv_setToUCallBack(m_pConv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status);
}

int CPlatformDecoder::Decode(const uint8_t* bytes, size_t count, char16_t* out, int cap)
{
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_toUChars resets the converter first, so no state carries over between calls. A result
    // that exactly fills cap has no room for a NUL, which is only a warning; a longer one is an
    // error and gives -1.
    const int32_t n = ucnv_toUChars(m_pConv, reinterpret_cast<UChar*>(out), cap,
                                    reinterpret_cast<const char*>(bytes),
                                    static_cast<int32_t>(count), &status);
    if (U_FAILURE(status))
        return -1;
    return n;
}

} // namespace ov::cp
