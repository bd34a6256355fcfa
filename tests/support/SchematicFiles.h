#pragma once
// A schematic file made by a test: the top module of an engine written as
// the exporter and the editor's save write it.
#include <string>

#include "core/module/InstCustom.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "support/TestEnv.h"

namespace pf_test {

// Writes the schematic stream of `top` at the zoom to `path`. [gui]
inline void WriteSchematicFile(const std::string& path, CSynth& engine, CInstCustom& top, float zoom = 8.0f)
{
    CDocumentHeader header;
    header.m_headerZoom = zoom;
    header.m_defaultZoom = zoom;
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    engine.m_bitmapPool.BeginSave();
    WriteSchematicStream(archive, header, engine.m_bitmapPool, top);
    engine.m_bitmapPool.EndSave();
    archive.Close();
    WriteFileBytes(path, file.GetData(), size_t(file.GetLength()));
}

} // namespace pf_test
