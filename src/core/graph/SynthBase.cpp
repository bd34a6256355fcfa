#include "core/graph/SynthBase.h"

namespace pf {

int NextProcessCallId()
{
    static Relaxed<uint32_t> s_counter{0};
    return int(s_counter.FetchAdd(1));
}

} // namespace pf

CSynthBase::CSynthBase() = default;

CSynthBase::CSynthBase(const pf::EngineServices& services) : m_services(services) {}

CSynthBase::~CSynthBase() = default;

CInstBase* CSynthBase::GetOnePerEngineHolder(short typeId) const
{
    switch (typeId) {
    case 6:
        return m_pXMidiIn;
    case 9:
        return m_pXLeftOut;
    case 10:
        return m_pXRightOut;
    default:
        return nullptr;
    }
}

void CSynthBase::LowerFanOutDepth()
{
    if (m_fanOutDepth > 0)
        m_fanOutDepth.FetchAdd(-1);
}

bool CSynthBase::RegisterInst(CInstBase* inst)
{
    if (!inst)
        return false;
    m_registeredInsts.push_back(inst);
    return true;
}

bool CSynthBase::UnregisterInst(CInstBase* inst)
{
    if (!inst)
        return false;
    pf::RemoveEvery(m_registeredInsts, inst);
    return true;
}

void CSynthBase::AddWirelessOutput(CInstBase* output)
{
    m_wirelessOutputs.push_back(output);
}

void CSynthBase::RemoveWirelessOutput(CInstBase* output)
{
    pf::RemoveEvery(m_wirelessOutputs, output);
}
