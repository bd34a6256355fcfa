/*
 * Stores and restores float lists as a count followed by the elements, and fetches arrays and
 * memory blocks from input connectors as pointers. PullFloatArrayCopy builds on PullFloatArray to
 * give a list that the caller owns.
 */
#include "components/data/arrays/ArrayBase.h"

#include <cstdint>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"

namespace pf::data {

void WriteFloats(CArchive& archive, const std::vector<float>& values)
{
    archive << int32_t(values.size());
    for (float value : values)
        archive << value;
}

void ReadFloats(CArchive& archive, std::vector<float>& values)
{
    int32_t count = 0;
    archive >> count;
    // CheckCount sees the count before the vector is sized, so a damaged one is refused before
    // memory is taken for it.
    values.assign(count > 0 ? archive.CheckCount(ULONGLONG(count), sizeof(float)) : 0, 0.0f);
    for (float& value : values)
        archive >> value;
}

} // namespace pf::data

CFloatArray* CInstArrayBase::PullFloatArray(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetFloatArray(stamp) : nullptr;
}

std::optional<CFloatArray> CInstArrayBase::PullFloatArrayCopy(int input, int stamp)
{
    // An empty array still gives a value, a list of no elements; nullopt means that there was no
    // array.
    if (const CFloatArray* array = PullFloatArray(input, stamp))
        return *array;
    return std::nullopt;
}

CIntArray* CInstArrayBase::PullIntArray(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetIntArray(stamp) : nullptr;
}

CStringArray* CInstArrayBase::PullStringArray(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetStringArray(stamp) : nullptr;
}

CMemBlock* CInstArrayBase::PullMem(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetMem(stamp) : nullptr;
}

CMemBlockArray* CInstArrayBase::PullMemArray(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetMemArray(stamp) : nullptr;
}

void CInstArrayBase::SendFresh(int output)
{
    // Each call draws its own id, so two sends from one event are not merged by a receiver that
    // ignores repeated stamps.
    if (COutConnector* out = GetOutput(output))
        out->SendTrigger(NextCallId());
}
