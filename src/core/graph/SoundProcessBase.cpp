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
    // unbind, so each is taken off the list first and no lock of this
    // process is held around theirs. The list keeps its storage: a process
    // that retires on an audio thread frees nothing there.
    for (;;) {
        COutConnector* output = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_connectorsMutex);
            if (m_connectors.empty())
                return;
            output = m_connectors.back();
            m_connectors.pop_back();
        }
        output->UnbindSoundProcess(this);
    }
}

std::vector<COutConnector*> CSoundProcessBase::GetConnectors() const
{
    std::lock_guard<std::mutex> lock(m_connectorsMutex);
    return m_connectors;
}
