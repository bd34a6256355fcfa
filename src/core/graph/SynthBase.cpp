/*
 * Keeps the engine root's component lists and a process-wide list of living roots. Constructors
 * enter a root there under the graph mutex and the destructor takes it out, so NotifyInstDestroyed
 * can make each living root drop its pointers to a dying component.
 */
#include "core/graph/SynthBase.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/graph/InstModuleBase.h"
#include "platform/win32/Locks.h"

namespace pf {

int NextProcessCallId()
{
    // Unsigned, so the count wraps to 0 after 4294967295; a count of 2147483648 is returned as
    // -2147483648.
    static Relaxed<uint32_t> s_counter{0};
    return int(s_counter.FetchAdd(1));
}

} // namespace pf

namespace {

// Every engine root from the end of its base's construction to the start of
// its base's destruction. (graph lock held)
std::vector<CSynthBase*>& LivingRoots()
{
    // Never deleted, so a root destroyed during static destruction still finds the list.
    static auto* roots = new std::vector<CSynthBase*>;
    return *roots;
}

void AddLivingRoot(CSynthBase* root)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    LivingRoots().push_back(root);
}

} // namespace

CSynthBase::CSynthBase()
{
    AddLivingRoot(this);
}

CSynthBase::CSynthBase(const pf::EngineServices& services) : m_services(services)
{
    AddLivingRoot(this);
}

CSynthBase::~CSynthBase()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    pf::RemoveEvery(LivingRoots(), this);
}

void CSynthBase::OnInstDestroyed(CInstBase* inst)
{
    // Only the address is compared, since inst is already being destroyed.
    if (m_pMouseOwnerModule && static_cast<CInstBase*>(m_pMouseOwnerModule) == inst)
        m_pMouseOwnerModule = nullptr;
}

void CSynthBase::NotifyInstDestroyed(CInstBase* inst)
{
    // Takes no lock: the caller must hold the graph mutex to keep the list unchanged during the
    // loop.
    for (CSynthBase* root : LivingRoots())
        root->OnInstDestroyed(inst);
}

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
    // One call removes a component registered twice; true is returned even if it was not listed.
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
