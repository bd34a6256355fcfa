/*
 * Turns an exported plug-in's bytes into a loaded schematic in the document's own engine. Load
 * picks the zipped or the plain reader, and both hand an archive to LoadFromArchive, which takes
 * the header, then holds back compiling and repainting while ReadBody makes the top module.
 * FinishLoad links, compiles and lifts those blocks; after a failed body LoadFromArchive lifts
 * them itself. A null m_pTopModule means no schematic has been read.
 */
#include "app/plugin/PluginDocument.h"

#include <mutex>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/AppSettings.h"
#include "shell/EXEDoc.h"
#include "files/DocumentHeader.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

constexpr const char* kDamagedPluginMessage = "Plugin> the schematic is damaged or incomplete";

} // namespace

// The engine deletes its root module, and the top module with it.
CPluginDocument::~CPluginDocument() = default;

bool CPluginDocument::Load(const std::vector<BYTE>& stream)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CMemFile file;
    if (!stream.empty())
        file.Write(stream.data(), UINT(stream.size()));
    // Writing leaves the position at the end, so without this the reads below would start past the
    // data.
    file.SeekToBegin();
    try {
        if (CSchematicArchive::IsZipArchive(&file, true)) {
            CSchematicArchive archive(&file, true, true);
            const bool loaded = LoadFromArchive(archive.GetArchive());
            archive.Close();
            return loaded;
        }
        CArchive archive(&file, CArchive::load, 4096);
        const bool loaded = LoadFromArchive(archive);
        archive.Close();
        return loaded;
    } catch (const CException&) {
        // Closing a loading archive reads nothing: the load has told why.
        return m_pTopModule != nullptr;
    }
}

bool CPluginDocument::LoadFromArchive(CArchive& archive)
{
    try {
        archive >> m_header.programs >> m_header.parameters >> m_header.pluginId >> m_header.isSynth
            >> m_header.zoom >> m_header.defaultZoom >> m_header.name >> m_header.vendor >> m_header.version
            >> m_header.reserved >> m_header.day >> m_header.month >> m_header.year >> m_header.fileVersion;
    } catch (const CException&) {
        ReportMessage("%s", kDamagedPluginMessage);
        return false;
    }
    // Modules made from now on take their first zoom from this setting.
    const float userZoom = GetAppSettings().m_defaultZoom;
    // userZoom is taken beforehand because the setting is overwritten just below, while both calls
    // need its old value.
    m_header.zoom = StoredHeaderZoom(m_header.zoom, userZoom);
    m_header.defaultZoom = StoredHeaderZoom(m_header.defaultZoom, userZoom);
    GetAppSettings().m_defaultZoom = m_header.defaultZoom;
    m_synth.GetRootInstCustom()->StoreZoom(m_header.zoom);

    // While the load runs the engine neither repaints nor compiles.
    m_synth.RaiseRedrawSuspension();
    m_synth.m_bCompileBlocked = 1;
    m_synth.m_bLoaded = 0;
    // A failed read must undo all three changes here, since FinishLoad, which undoes them
    // otherwise, is not reached.
    if (!ReadBody(archive)) {
        m_synth.m_bCompileBlocked = 0;
        m_synth.m_bLoaded = 1;
        m_synth.LowerRedrawSuspension();
        ReportMessage("%s", kDamagedPluginMessage);
        return false;
    }
    FinishLoad();
    return true;
}

bool CPluginDocument::ReadBody(CArchive& archive)
{
    m_pTopModule = ReadTopModule(m_synth, archive);
    return m_pTopModule != nullptr;
}

void CPluginDocument::FinishLoad()
{
    m_synth.Relink();
    m_pTopModule->OnAfterLoad();
    m_synth.m_bLoaded = 1;
    m_synth.m_bitmapPool.Purge(true);
    m_synth.Relink();
    m_pTopModule->InitPresetManager();
    // The block ends only once linking and the preset manager are done, right before the explicit
    // compile.
    m_synth.m_bCompileBlocked = 0;
    // No audio output runs in a plug-in: this builds the host-output
    // section.
    m_synth.Compile(true);
    m_synth.TriggerAfterLoad();
    // Balances the raise in LoadFromArchive.
    m_synth.LowerRedrawSuspension();
}

int32_t PluginUniqueId(const CString& id)
{
    uint32_t number = 0;
    // Short identifiers are filled with zero bytes at the low end: "Ab" gives 0x41620000. The
    // uint8_t cast keeps a byte of 0x80 or more from sign-extending over the bytes already shifted
    // in.
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | (i < id.GetLength() ? uint8_t(id[i]) : 0u);
    return int32_t(number);
}
