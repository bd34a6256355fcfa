// Fuzz entry of the Format String component's formatting
// (components/data/text/SafeFormat.h), and its libFuzzer target.
#include "FuzzTargets.h"

#include <cstring>
#include <string>

#include "components/data/text/SafeFormat.h"

namespace pf_fuzz {

bool FuzzFormatString(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 5;
    if (size < kHeader)
        return true;
    const bool sourceIsFloat = (data[0] & 1) != 0;
    float value;
    std::memcpy(&value, data + 1, sizeof value);
    const std::string format(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

    const CString text = pf::data::FormatOneValue(CString(format), value, sourceIsFloat);
    // One conversion of at most 512 columns and 512 decimals.
    if (size_t(text.GetLength()) > format.size() + 1100)
        return false;
    // The format as printf reads it ends at its first NUL.
    const char* asRead = format.c_str();
    if ((std::strstr(asRead, "%s") || std::strstr(asRead, "%n")) && !text.IsEmpty())
        return false;
    return true;
}

} // namespace pf_fuzz

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzFormatString)
#endif
