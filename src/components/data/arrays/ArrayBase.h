// CInstArrayBase: what the array, memory-buffer and transform components
// share over CInstOperatorBase: pulls of arrays and memory blocks through
// their inputs, triggers out of their outputs, the bound on element counts
// that arrive through inputs, and the stored form of a float array.
//
// Everything here runs on the thread that pulls or pushes, under the graph
// mutex.
#pragma once

#include <optional>
#include <vector>

#include "components/data/arithmetic/OperatorBase.h"
#include "core/graph/ValueRecords.h"

class CArchive;
class CMemBlock;

namespace pf::data {

// The most elements a count taken from an input (an index to set, a size, a
// number of points) may ask for; a larger one changes nothing.
inline constexpr int kMaxArrayElements = 1 << 24;

// True for 0 <= count <= kMaxArrayElements.
constexpr bool IsArrayCount(long long count)
{
    return count >= 0 && count <= kMaxArrayElements;
}

// A 32-bit count and that many 32-bit floats. [gui]
void WriteFloats(CArchive& archive, const std::vector<float>& values);
// Reads that form; a negative count reads as none. A count beyond the bytes
// left refuses the record (the archive throws). [gui]
void ReadFloats(CArchive& archive, std::vector<float>& values);

} // namespace pf::data

class CInstArrayBase : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // An input's value pulled with the stamp; none when the component has no
    // such input or it is unlinked. [any]
    CFloatArray* PullFloatArray(int input, int stamp);
    CIntArray* PullIntArray(int input, int stamp);
    CStringArray* PullStringArray(int input, int stamp);
    CMemBlock* PullMem(int input, int stamp);
    CMemBlockArray* PullMemArray(int input, int stamp);
    // An input's float array copied, for a component that pulls again before
    // it is done with it: the next pull may reach the same source and
    // rewrite what it answered. None as above. [any]
    std::optional<CFloatArray> PullFloatArrayCopy(int input, int stamp);

protected:
    // A trigger out of an output with a new stamp. [any]
    void SendFresh(int output);
};
