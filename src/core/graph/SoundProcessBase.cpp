#include "core/graph/SoundProcessBase.h"

#include "core/graph/OutConnector.h"
#include "platform/mfc/Collections.h"

CSoundProcessBase::~CSoundProcessBase()
{
    UnbindConnectors();
}

void CSoundProcessBase::AddConnector(COutConnector* output)
{
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    m_connectors.push_back(output);
}

void CSoundProcessBase::RemoveConnector(COutConnector* output)
{
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    pf::RemoveEvery(m_connectors, output);
}

void CSoundProcessBase::UnbindConnectors()
{
    // The outputs take the engine mutex and their own lock while they
    // unbind; the list is taken out first so that no lock of this process
    // is held around theirs.
    std::vector<COutConnector*> connectors;
    {
        std::lock_guard<std::mutex> lock(m_connectorsMutex);
        connectors.swap(m_connectors);
    }
    for (COutConnector* output : connectors)
        output->UnbindSoundProcess(this);
}

std::vector<COutConnector*> CSoundProcessBase::GetConnectors() const
{
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return m_connectors;
}
