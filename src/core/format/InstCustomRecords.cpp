// CInstCustom: the module record (the bodies of slots 19, 20 and 131), the
// blocks of the generated sub-graphs in it, and the record in bytes and in
// files (ModuleRecords.h).
#include "core/format/ModuleRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/format/LoadProgress.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/ModuleSubGraphs.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Paths.h"

namespace {

using namespace pf::fmt;

// The panel mode of a module record.
enum PanelMode : BYTE {
    kNoPanel = 0,
    kPropertiesPanel = 1,
    kFrontPanel = 2,
    kPropertiesBesideFrontPanel = 3,
};

// Stored box sizes are taken at most this large, so that the box arithmetic
// of the module stays exact in floats and far from overflow.
constexpr int32_t kMaxBoxSize = 0xFFFF;

int32_t ClampBoxSize(int32_t size)
{
    return std::clamp(size, -kMaxBoxSize, kMaxBoxSize);
}

// The panel rectangle flags of versions 12 to 54: bits 0 to 3 all set mean
// no rectangle follows; bit 4 then places the panel's view at (-1, 0).
constexpr BYTE kNoPanelRect = 0x0F;
constexpr BYTE kPanelRectAtCorner = 0x10;


// Lowers the engine's redraw suspension again however the copy ends.
class RedrawSuspension {
public:
    explicit RedrawSuspension(CSynthBase* root) : m_pRoot(root)
    {
        if (m_pRoot)
            m_pRoot->RaiseRedrawSuspension();
    }
    ~RedrawSuspension()
    {
        if (m_pRoot)
            m_pRoot->LowerRedrawSuspension();
    }
    RedrawSuspension(const RedrawSuspension&) = delete;
    RedrawSuspension& operator=(const RedrawSuspension&) = delete;

private:
    CSynthBase* m_pRoot;
};

// The block of a sub-graph the reader has restored. Only the sub-graph's
// GUI knows the length of its data: without one (the factory makes no GUI
// of that kind) the rest of the record cannot be read.
void LoadSubGraphBlock(CInstCustom& module, CModuleSubGraph* graph, const char* name,
                       CArchive& archive, WORD fileVersion)
{
    if (!graph->GetGui()) {
        ReportMessage("Module %s holds a generated %s, which this program cannot read",
                      module.m_caption.GetString(), name);
        throw CArchiveException(CArchiveException::badClass, CString());
    }
    graph->LoadBlock(archive, fileVersion);
}

// The presence byte, then the block of a switched-on sub-graph.
void SaveSubGraphBlock(CModuleSubGraph* graph, CArchive& archive)
{
    const bool stored = graph && graph->IsOn();
    archive << stored;
    if (stored)
        graph->SaveBlock(archive);
}

// The panel rectangle of versions 12 to 54: the shown panel's view.
void LoadPanelRect(CInstCustom& module, CArchive& archive)
{
    const BYTE flags = archive.ReadByte();
    CPanelGuiBase* panel = module.GetShownPanel();
    if ((flags & kNoPanelRect) == kNoPanelRect) {
        if ((flags & kPanelRectAtCorner) && panel) {
            const Gdiplus::RectF view = panel->GetViewRect();
            panel->SetViewRect(-1.0f, 0.0f, view.Width, view.Height, true);
        }
        return;
    }
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    archive >> x >> y >> width >> height;
    if (panel)
        panel->SetViewRect(x, y, width, height, true);
}

// Shows the panel that the stored panel mode names; the front panel recorded
// beside a properties panel is cleared first.
void ApplyPanelMode(CInstCustom& module, BYTE panelMode)
{
    module.m_pFrontPanel = nullptr;
    switch (panelMode) {
    case kNoPanel:
        module.m_pShownPanel = nullptr;
        break;
    case kPropertiesPanel:
    case kPropertiesBesideFrontPanel:
        module.m_pShownPanel = module.FindPropertiesGui();
        module.CreateBuiltInModules();
        if (panelMode == kPropertiesBesideFrontPanel)
            module.m_pFrontPanel = module.FindFrontPanelGui();
        break;
    default:
        module.m_pShownPanel = module.FindFrontPanelGui();
        module.m_pFrontPanel = module.m_pShownPanel;
        break;
    }
}

BYTE StoredPanelMode(const CInstCustom& module)
{
    if (!module.GetShownPanel())
        return kNoPanel;
    if (module.IsShowingPropertiesGui())
        return module.m_pFrontPanel ? kPropertiesBesideFrontPanel : kPropertiesPanel;
    return kFrontPanel;
}

// The nesting level of `module` (ModuleRecords.h): the modules from it up
// to, not counting, the engine's root module. The walk stops past the bound.
int NestingLevel(CInstModuleBase* module)
{
    CSynthBase* root = module ? module->GetRoot() : nullptr;
    const CInstModuleBase* rootModule = root ? root->GetRootModule() : nullptr;
    int level = 0;
    for (; module && module != rootModule && level <= pf::kMaxModuleNesting;
         module = module->GetParent())
        ++level;
    return level;
}

// How many module levels `module`'s record holds (itself 1), counted up to
// `limit` + 1 at most, so that the walk stays as shallow as the bound.
int RecordDepth(CInstModuleBase& module, int limit)
{
    if (limit <= 0)
        return 1;
    int deepest = 0;
    for (int i = 0; i < module.GetContentSize() && deepest < limit; ++i) {
        CInstBase* inst = module.GetContentInst(i);
        auto* inner = inst && inst->IsModule() ? dynamic_cast<CInstModuleBase*>(inst) : nullptr;
        if (inner)
            deepest = std::max(deepest, RecordDepth(*inner, limit - 1));
    }
    return deepest + 1;
}

// The nesting of the record being written: the module records open around
// the current one. Saving runs on the GUI thread only.
int g_savingNesting = 0;

class SavingLevel {
public:
    SavingLevel() { ++g_savingNesting; }
    ~SavingLevel() { --g_savingNesting; }
    SavingLevel(const SavingLevel&) = delete;
    SavingLevel& operator=(const SavingLevel&) = delete;
};

bool ReadBool(CArchive& archive)
{
    bool value = false;
    archive >> value;
    return value;
}

} // namespace

// ===========================================================================
// Reading
// ===========================================================================

// Where the module was last looked at; a damaged file's zoom or origin would
// have the editor draw its grid line by line from no number, or from so far
// away that a step no longer moves the line.
float CInstCustom::StoredZoom(float zoom)
{
    return std::isfinite(zoom) ? std::min(zoom, kMaxZoom) : 1.0f;
}

float CInstCustom::StoredViewOrigin(float origin)
{
    return std::fabs(origin) <= kMaxViewOrigin ? origin : 0.0f;
}

void CInstCustom::LoadRecord(CArchive& archive, WORD fileVersion)
{
    // Refused before anything is read: the reader reports the record as
    // damaged and the caller deletes the partial module.
    if (NestingLevel(this) > pf::kMaxModuleNesting)
        throw CArchiveException(CArchiveException::badIndex, CString());
    if (pf::StepOrCancelled(GetRoot()))
        return;
    if (fileVersion == kRevisionOnly) {
        archive >> m_moduleRevision;
    } else {
        float zoom = 0.0f, originX = 0.0f, originY = 0.0f;
        archive >> zoom >> originX >> originY;
        SetZoom(StoredZoom(zoom));
        SetViewOrigin(StoredViewOrigin(originX), StoredViewOrigin(originY));
    }
    archive >> m_caption >> m_gridX >> m_gridY;
    GetContent()->Load(archive, fileVersion);
    if (pf::IsPassCancelled(GetRoot()))
        return;

    int32_t width = 0, height = 0;
    archive >> width >> height;
    m_gridWidth = ClampBoxSize(width);
    m_gridHeight = ClampBoxSize(height);
    // Before version 53 a module with a panel stored the panel's size.
    CPanelGuiBase* panel = GetShownPanel();
    if (fileVersion < kOwnSizeBesidePanel && panel) {
        panel->SetBoxSize(m_gridWidth, m_gridHeight);
        m_gridWidth = 6;
        m_gridHeight = std::max(3, 2 * int(std::max(m_inputs.size(), m_outputs.size())) + 2);
    }
    if (fileVersion >= kSharedFlag && (archive.ReadByte() & 0x01))
        SetSharedId(archive.ReadWord());
    if (fileVersion >= kPanelRectFirst && fileVersion < kPanelRectEnd)
        LoadPanelRect(*this, archive);

    BYTE panelMode = kNoPanel;
    if (fileVersion >= kPanelMode)
        panelMode = archive.ReadByte();
    if (fileVersion >= kFrontPanelGraph && ReadBool(archive))
        LoadSubGraphBlock(*this, RestoreFrontPanelGraph(), "front panel", archive, fileVersion);
    if (fileVersion >= kPropertiesGraph && ReadBool(archive))
        LoadSubGraphBlock(*this, RestorePropertiesGraph(), "properties panel", archive,
                          fileVersion);
    if (fileVersion >= kPanelMode)
        ApplyPanelMode(*this, panelMode);
    if (fileVersion >= kModuleFlags)
        archive >> m_flags;
    if (fileVersion >= kPanelShift && IsShowingPropertiesGui())
        archive >> m_panelShiftX >> m_panelShiftY;

    ArrangeConnectors();
    RefreshInputTypes();
    RefreshOutputTypes();
    SetWidth(float(GetGridWidth()) + 2.0f, float(GetGridHeight()));
}

// ===========================================================================
// Writing
// ===========================================================================

void CInstCustom::SaveRecord(CArchive& archive)
{
    const SavingLevel level;
    if (g_savingNesting > pf::kMaxModuleNesting) {
        ReportMessage("Module %s lies more than %d modules deep; a saved module can hold at most "
                      "%d levels",
                      m_caption.GetString(), pf::kMaxModuleNesting, pf::kMaxModuleNesting);
        throw CArchiveException(CArchiveException::badIndex, CString());
    }
    if (pf::StepOrCancelled(GetRoot()))
        return;
    archive << int16_t(1);
    float originX = 0.0f, originY = 0.0f;
    GetViewOrigin(originX, originY);
    archive << GetZoom() << originX << originY;
    archive << m_caption << m_gridX << m_gridY;
    GetContent()->Save(archive);
    if (pf::IsPassCancelled(GetRoot()))
        return;

    archive << int32_t(m_gridWidth) << int32_t(m_gridHeight);
    const WORD sharedId = GetSharedId();
    archive << BYTE(sharedId != 0 ? 1 : 0);
    if (sharedId != 0)
        archive << sharedId;
    archive << StoredPanelMode(*this);
    SaveSubGraphBlock(GetFrontPanelGraph(), archive);
    SaveSubGraphBlock(GetPropertiesGraph(), archive);
    archive << m_flags;
    if (IsShowingPropertiesGui())
        archive << m_panelShiftX << m_panelShiftY;
}

// ===========================================================================
// Copying
// ===========================================================================

CInstBase* CInstCustom::DuplicateByRecord(CInstModuleBase* target)
{
    // The copy would hold the whole nesting of this module below the target.
    const int targetLevel = NestingLevel(target);
    if (targetLevel + RecordDepth(*this, pf::kMaxModuleNesting - targetLevel) >
        pf::kMaxModuleNesting) {
        ReportMessage("A copy of module %s would lie more than %d modules deep",
                      m_caption.GetString(), pf::kMaxModuleNesting);
        return nullptr;
    }
    CSynthBase* targetRoot = target ? target->GetRoot() : nullptr;
    RedrawSuspension suspension(targetRoot);
    std::vector<BYTE> bytes;
    if (!pf::WriteModuleRecord(*this, bytes))
        return nullptr;

    std::unique_ptr<CInstCustom> copy(
        target ? new CInstCustom(targetRoot, target, m_pSymbol, m_gridX, m_gridY)
               : new CInstCustom(nullptr, nullptr, nullptr, 0, 0));
    if (!pf::ReadModuleRecord(*copy, bytes.data(), bytes.size(), GetFileVersion()))
        return nullptr;
    copy->m_caption = m_caption;
    CInstCustom* module = copy.release();
    if (target) {
        module->m_indexInParent = short(target->GetContentSize());
        target->AddContentInst(module);
    }
    module->OnAfterLoad();

    const bool showsProperties = IsShowingPropertiesGui();
    if (showsProperties && m_pFrontPanel)
        module->m_pFrontPanel = module->FindFrontPanelGui();
    if (!GetShownPanel())
        module->m_pShownPanel = nullptr;
    else
        module->m_pShownPanel =
            showsProperties ? module->FindPropertiesGui() : module->FindFrontPanelGui();
    return module;
}

// ===========================================================================
// Records in bytes and files
// ===========================================================================

bool pf::ReadModuleRecord(CInstCustom& module, const BYTE* data, size_t size, WORD fileVersion)
{
    try {
        // The archive only reads: the bytes are the caller's.
        CMemFile file(const_cast<BYTE*>(data), UINT(std::min(size, CMemFile::kMaxSize)), 0);
        CArchive archive(&file, CArchive::load, 4096);
        if (archive.ReadWord() != 1) {
            ReportMessage("The data is not a module: it does not start with a module record");
            return false;
        }
        module.LoadBin(archive, fileVersion);
        archive.Close();
    } catch (const CException&) {
        ReportMessage("Module %s is damaged or incomplete",
                      module.m_caption.IsEmpty() ? "a module" : module.m_caption.GetString());
        return false;
    }
    return !pf::IsPassCancelled(module.GetRoot());
}

bool pf::WriteModuleRecord(CInstCustom& module, std::vector<BYTE>& bytes)
{
    bytes.clear();
    CMemFile file(1024);
    try {
        CArchive archive(&file, CArchive::store, 4096);
        module.SaveBin(archive);
        archive.Close();
    } catch (const CException&) {
        return false;
    }
    bytes.assign(file.GetData(), file.GetData() + file.GetLength());
    return !pf::IsPassCancelled(module.GetRoot());
}

bool pf::SaveModuleFile(CInstCustom& module, const CString& path)
{
    std::vector<BYTE> bytes;
    if (!WriteModuleRecord(module, bytes))
        return false;
    const std::string target = ToNativePath(path.std());
    std::string temporary;
    CFile file;
    if (!pf::OpenSaveTemporary(file, target, temporary)) {
        ReportMessage("Could not save %s", path.GetString());
        return false;
    }
    try {
        file.Write(bytes.data(), UINT(bytes.size()));
        file.Close();
        CFile::Rename(temporary.c_str(), target.c_str());
    } catch (const CException&) {
        file.Abort();
        try {
            CFile::Remove(temporary.c_str());
        } catch (const CException&) {
        }
        ReportMessage("Could not save %s", path.GetString());
        return false;
    }
    return true;
}
