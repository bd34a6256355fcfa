// CSoundProcessBase: what the component graph needs of a sound process (the
// application shell's `CSoundProcess` derives from it): the process's data
// block, in which value outputs bind their 16-byte slots, and the list of
// output connectors bound into it.
//
// A data slot is 16 bytes at a byte offset of the block, lane n (0 to 3) at
// offset + 4n. A process that goes away, or is detached from its users,
// releases every binding into its block (UnbindConnectors); the destructor
// does it in any case, so no output keeps a slot in a freed block.
#pragma once

#include <mutex>
#include <vector>

#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

class COutConnector;

class CSoundProcessBase : public CObject {
public:
    ~CSoundProcessBase() override;
    CSoundProcessBase(const CSoundProcessBase&) = delete;
    CSoundProcessBase& operator=(const CSoundProcessBase&) = delete;

    // The aligned start of the data block; null while there is none. [any]
    BYTE* GetDataBlock() const { return m_pDataBlock; }

    // Appends an output bound into the block, without a test for
    // duplicates. [any]
    void AddConnector(COutConnector* output);
    // Removes every occurrence of an output (it is going away). [any]
    void RemoveConnector(COutConnector* output);
    // Every listed output removes its bindings of this process
    // (COutConnector::UnbindSoundProcess); the list is emptied. Frees no
    // memory. [any]
    void UnbindConnectors();
    // A copy of the list. [any]
    std::vector<COutConnector*> GetConnectors() const;

protected:
    CSoundProcessBase() = default;
    // The derived process owns the block; it names it here, and unbinds its
    // connectors before it frees a block they are bound into.
    void SetDataBlock(BYTE* dataBlock) { m_pDataBlock = dataBlock; }

private:
    BYTE* m_pDataBlock = nullptr;
    mutable std::mutex m_connectorsMutex; // held only to copy or edit the list
    std::vector<COutConnector*> m_connectors;
};
