/*
 * Compiles the chain above a private set of stream inputs into two executable buffers and runs it
 * frame by frame on a data block of its own. Links made with Connect decide what Build compiles;
 * Build lays out the offsets, creates the process and runs the init code, and Run then advances
 * the per-sample code. The getters read the lanes from the same block. A changed chain needs
 * another Build, which also restarts the frame position.
 */
#include "components/dsp/streams/OfflineSection.h"

#include <algorithm>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/module/InstCustom.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/win32/Locks.h"

namespace pf {
namespace {

using MutexLock = std::lock_guard<RankedRecursiveMutex>;

// The section's owner in the graph: stream inputs only, inside the engine's
// root module (so that it has the engine as its root) but not in its
// content.
class CSectionTap : public CInstBase {
public:
    CSectionTap(CSynth& engine, int inputCount, int inputType)
        : CInstBase(&engine, engine.GetRootInstCustom(), nullptr, 0, 0)
    {
        for (int i = 0; i < inputCount; ++i) {
            auto* input = new CInConnector(this, 0, 2 * i + 1);
            input->SetType(inputType);
            input->m_index = BYTE(i);
            m_inputs.push_back(input);
        }
    }
};

} // namespace

OfflineSection::OfflineSection(CSynth& engine, int inputCount, int inputType)
    : m_engine(engine),
      m_tap(std::make_unique<CSectionTap>(engine, inputCount, inputType)),
      m_code(kBufferSize, true),
      m_init(kBufferSize, true)
{ }

OfflineSection::~OfflineSection()
{
    // Deleting the tap changes the graph, so the graph mutex is held while it goes.
    MutexLock graph(GraphMutex());
    m_tap.reset();
    m_process.reset();
}

CInConnector* OfflineSection::Input(int index) const
{
    return m_tap->GetInput(index);
}

CLink* OfflineSection::Connect(CInstBase* from, int output, int index)
{
    return m_engine.GetRootInstCustom()->CreateLink(from, m_tap.get(), output, index);
}

bool OfflineSection::Build()
{
    {
        // The graph mutex is taken before the engine mutex; code that needs both must keep this
        // order or risk a deadlock.
        MutexLock graph(GraphMutex());
        MutexLock engine(EngineMutex());
        // Cleared first, so that a return halfway leaves Run doing nothing.
        m_built = false;
        m_position = 0;
        const int stamp = m_engine.NextCallId();
        // Offsets start behind the header and each input's chain moves size on; the final value is
        // the block size the process is created with.
        int size = CSoundProcess::kHeaderSize;
        for (CInConnector* input : m_tap->m_inputs)
            input->AllocateOffsets(stamp, size);
        m_process.reset();
        m_process.reset(CSoundProcess::CSoundProcessSized(&m_engine, size));
        m_dataSize = size;
        BYTE* block = m_process->GetDataBlock();
        if (!block || !m_code || !m_init)
            return false;

        CComp::Buffer code;
        code.code = m_code.As<BYTE>();
        code.capacity = m_code.Size();
        code.reportLimit = kReportLimit;
        code.message = "OfflineSection::Build> error: code>40000";
        CComp::Buffer init = code;
        init.code = m_init.As<BYTE>();
        init.message = "OfflineSection::Build> error: init code>40000";
        m_result = CComp::CompileAll(stamp, m_tap->m_inputs, init, code, block);

        // The lanes are prepared before the init code runs, because that code works on the block
        // as InitSound leaves it.
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane) {
            StoreDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane, -1);
            for (CInConnector* input : m_tap->m_inputs)
                input->InitSound(stamp, m_process.get(), lane);
        }
        m_built = m_result.code.runs && m_result.init.runs;
        if (m_built)
            CallSection(m_init.Get(), block, 0);
    }
    m_result.ShowMessages();
    return m_built;
}

void OfflineSection::Run(int frames, int blockSize, bool announce)
{
    if (!m_built || blockSize <= 0)
        return;
    MutexLock engine(EngineMutex());
    BYTE* block = m_process->GetDataBlock();
    for (int done = 0; done < frames;) {
        // A run may start inside a block. With position 300, block size 256 and 500 frames, first
        // is 44 and count 212; the next passes run 256 and then 32 frames, both from index 0.
        const int first = int(m_position % blockSize);
        const int count = std::min(frames - done, blockSize - first);
        if (announce)
            StoreDataWord(block, CSoundProcess::kBlockEndOffset, first + count);
        for (int frame = first; frame < first + count; ++frame)
            CallSection(m_code.Get(), block, frame);
        StoreDataWord(block, CSoundProcess::kBlockEndOffset, 0);
        done += count;
        m_position += count;
    }
}

BYTE* OfflineSection::GetDataBlock() const
{
    return m_process ? m_process->GetDataBlock() : nullptr;
}

int OfflineSection::GetOffset(int index) const
{
    CInConnector* input = Input(index);
    return input ? input->GetOffset() : 0;
}

float OfflineSection::GetLane(int index, int lane) const
{
    const BYTE* block = GetDataBlock();
    return block ? LoadDataFloat(block, GetOffset(index) + 4 * lane) : 0.0f;
}

uint32_t OfflineSection::GetLaneBits(int index, int lane) const
{
    const BYTE* block = GetDataBlock();
    return block ? uint32_t(LoadDataWord(block, GetOffset(index) + 4 * lane)) : 0;
}

} // namespace pf
