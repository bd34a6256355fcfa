/*
 * Starts the program on a schematic file or a new document for a test, and takes it down again.
 * The constructor goes through mode, window factories, editor frame, file, document and windows in
 * that order; a failing file or document step returns early and leaves m_opened false. Once
 * opened, the document belongs to the windows, and the accessors reach it through them. The
 * destructor also resets the process-wide mode and flags, so one host does not leave them set for
 * the next.
 */
#include "support/EditorHost.h"

#include <mutex>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "app/SchematicFile.h"
#include "shell/CommandLine.h"
#include "editor/tools/TextWindows.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"

namespace pf_test {

bool EditorHost::EnterMode(bool edit)
{
    SetEditMode(edit);
    return edit;
}

// Members are initialised in the order the class declares them, so m_edit must stay declared
// before m_app for EnterMode to run ahead of CEXEApp's constructor.
EditorHost::EditorHost(const std::string& path, bool edit, bool ownPackage) : m_edit(EnterMode(edit))
{
    InstallSchematicWindowFactory(MakeFrontPanelSchematicWnd);
    // As the program: the code components' editors are the windows.
    SetCodeEditFactory(MakeCodeEditWindow);
    // As the program: the editor's frame is made before the document loads.
    m_windows.PrepareEditor(path.c_str());
    // CEXEApp's constructor marked the product as the mode says; now the
    // file, as the program reads it.
    if (!path.empty()) {
        pf::SchematicFile schematic;
        std::string reason;
        if (pf::ReadSchematicFile(path, schematic, reason) != pf::kExitDone ||
            !m_app.UseSchematicFile(schematic.file.release()))
            return;
    }
    m_doc = std::make_unique<CEXEDoc>();
    if (!m_doc->OnNewDocument())
        return;
    m_windows.SetRunsOwnPackage(ownPackage);
    // Hands the document over, so from here Doc() finds it through the windows.
    m_opened = m_windows.Open(std::move(m_doc), path.c_str());
}

EditorHost::~EditorHost()
{
    // The windows go first because they hold the opened document; m_doc still owns one only if it
    // was never handed over.
    m_windows.Close();
    m_doc.reset();
    m_app.ExitInstance();
    SetCodeEditFactory(nullptr);
    SetEditMode(false);
    g_bExportedProduct = 0;
    g_bStandaloneApp = 0;
}

CSchematicWnd* EditorHost::Schematic() const
{
    CEditorFrame* frame = m_windows.EditorFrame();
    return frame ? frame->GetSchematicWnd() : nullptr;
}

CEXEDoc& EditorHost::Doc()
{
    // Needs a document in one of the two places; after a failed file read there is none in m_doc.
    return m_windows.Doc() ? *m_windows.Doc() : *m_doc;
}

std::string EditorHost::GraphSummary()
{
    // Held for the whole walk, so the counts and the names describe the same state of the graph.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    auto* shown = dynamic_cast<CInstCustom*>(Doc().GetSynth().GetShownModule());
    if (!shown)
        return "no module shown";
    CSchematic* content = shown->GetContent();
    // A top module with two components and one link starts "top: 2 components, 1 links"; a
    // different shown module starts with "root".
    std::string summary = std::string(shown == Doc().GetTopModule() ? "top" : "root") + ": " +
                          std::to_string(content->GetInstCount()) + " components, " +
                          std::to_string(content->GetLinkCount()) + " links\n";
    for (int i = 0; i < shown->GetContentSize(); ++i)
        summary += std::string(shown->GetContentInst(i)->GetTypeName().GetString()) + "\n";
    return summary;
}

std::unique_ptr<Gdiplus::Bitmap> EditorHost::Picture() const
{
    return pf::ui::test::Screenshot(m_windows.Frame());
}

} // namespace pf_test
