// CPluginDocument: the schematic of an exported plug-in in an engine of its
// own. The stream is the exporter's: the plug-in header (program and
// parameter counts, identifier, type, zooms, name, vendor, version, date,
// format version), the image pool and the top module, zipped and scrambled
// or plain. The load runs as the stand-alone document's does, less the
// default devices: an exported plug-in plays through its host.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Synth.h"
#include "platform/mfc/String.h"

class CInstCustom;

// The header the plug-in export writes in front of the schematic.
struct CPluginHeader {
    uint16_t programs = 0;
    uint16_t parameters = 0;
    CString pluginId;
    BYTE isSynth = 0;
    float zoom = 1.0f;
    float defaultZoom = 1.0f;
    CString name;
    CString vendor;
    int32_t version = 0;
    BYTE reserved = 0;
    uint16_t day = 0;
    uint16_t month = 0;
    uint16_t year = 0;
    WORD fileVersion = 0;
};

class CPluginDocument {
public:
    CPluginDocument() = default;
    ~CPluginDocument();
    CPluginDocument(const CPluginDocument&) = delete;
    CPluginDocument& operator=(const CPluginDocument&) = delete;

    // Loads the stream; false, with a message saying why, when it cannot be
    // read to its end. Takes the graph mutex. [gui]
    bool Load(const std::vector<BYTE>& stream);

    CSynth& GetSynth() { return m_synth; }
    CInstCustom* GetTopModule() const { return m_pTopModule; }
    const CPluginHeader& GetHeader() const { return m_header; }

private:
    bool LoadFromArchive(CArchive& archive);
    bool ReadBody(CArchive& archive);
    void FinishLoad();

    CSynth m_synth;
    CInstCustom* m_pTopModule = nullptr;
    CPluginHeader m_header;
};

// The identifier text as the host's number: its first four bytes,
// big-endian, the first one highest. [any]
int32_t PluginUniqueId(const CString& id);
