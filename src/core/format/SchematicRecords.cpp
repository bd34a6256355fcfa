// The stored form of a module's content: CSchematic::Load and Save.
//
// The content is the component count (a byte), one entry per component (its
// i16 type id and record; -1 for an empty entry), the link count (a byte
// before version 78, an i16 from 78 on) and the link records. Links name
// their components by stored position, empty entries included.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

#include "core/format/LoadProgress.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

namespace {

using namespace pf::fmt;

constexpr int16_t kEmptyEntry = -1;
// What the stored counts can hold: a byte of components, and an i16 of
// links that the reader refuses when negative.
constexpr size_t kMaxStoredInsts = 0xFF;
constexpr size_t kMaxStoredLinks = 0x7FFF;
// The smallest entry (a type id) and the smallest link record (no bend
// points, no order bytes).
constexpr size_t kMinEntryBytes = 2;
constexpr size_t kMinLinkBytes = 7;

bool IsLeftOutOfExport(CInstBase* inst, bool exporting)
{
    if (!exporting || !inst || !inst->IsModule())
        return false;
    auto* module = dynamic_cast<CInstModuleBase*>(inst);
    return module && (module->GetModuleFlags() & 0x02);
}

CString CaptionOf(const CInstModuleBase* module)
{
    return module ? module->m_caption : CString();
}

// Links of version 62 on join their connectors in record order, carrying
// their stored order; each connector they reach puts its list in that order
// once they are all in. A list whose links came in order is left as it is,
// so each connector is sorted at most once, however many links it holds.
void SortByStoredOrder(const std::vector<CLink*>& links)
{
    for (CLink* link : links) {
        link->GetStart()->SortLinksByStoredOrder();
        link->GetEnd()->SortLinksByStoredOrder();
    }
}

} // namespace

// ===========================================================================
// Writing
// ===========================================================================

void CSchematic::Save(CArchive& archive)
{
    CSynthBase* root = m_pOwner ? m_pOwner->GetRoot() : nullptr;
    const bool exporting = root && root->m_bExporting;
    std::vector<CLink*> links;
    for (CLink* link : m_links) {
        const bool attached = link->GetStart() && link->GetEnd();
        if (attached && !(exporting && link->TouchesUnsavedModule()))
            links.push_back(link);
    }
    // A count that does not fit would leave a stream no reader can follow.
    if (m_insts.size() > kMaxStoredInsts || links.size() > kMaxStoredLinks) {
        ReportMessage("Module %s holds %d components and %d links; a module can store at most %d "
                      "components and %d links",
                      CaptionOf(m_pOwner).GetString(), int(m_insts.size()), int(links.size()),
                      int(kMaxStoredInsts), int(kMaxStoredLinks));
        throw CArchiveException(CArchiveException::badIndex, CString());
    }

    archive << BYTE(m_insts.size());
    for (CInstBase* inst : m_insts) {
        if (!inst || IsLeftOutOfExport(inst, exporting))
            archive << kEmptyEntry;
        else
            inst->SaveBin(archive);
        if (pf::IsPassCancelled(root))
            return;
    }
    archive << int16_t(links.size());
    for (CLink* link : links)
        link->SaveBin(archive);
}

// ===========================================================================
// Reading
// ===========================================================================

void CSchematic::Load(CArchive& archive, WORD fileVersion)
{
    assert(m_insts.empty() && m_links.empty());
    CSynthBase* root = m_pOwner ? m_pOwner->GetRoot() : nullptr;
    const size_t count = archive.CheckCount(archive.ReadByte(), kMinEntryBytes);
    m_insts.assign(count, nullptr);
    try {
        for (size_t i = 0; i < count; ++i) {
            int16_t typeId = kEmptyEntry;
            archive >> typeId;
            if (typeId != kEmptyEntry)
                LoadEntry(archive, fileVersion, typeId, int(i));
            if (pf::IsPassCancelled(root)) {
                m_insts.resize(i + 1);
                RemoveEmptyEntries();
                return;
            }
        }
        int linkCount = 0;
        if (fileVersion < kWideLinkCount) {
            linkCount = archive.ReadByte();
        } else {
            int16_t stored = 0;
            archive >> stored;
            if (stored < 0)
                throw CArchiveException(CArchiveException::badIndex, CString());
            linkCount = stored;
        }
        archive.CheckCount(ULONGLONG(linkCount), kMinLinkBytes);
        m_links.reserve(size_t(linkCount));
        const bool keepPoints = CLink::KeepsLoadedBendPoints(m_pOwner);
        // A record that names no two connectors is dropped and the next
        // takes its place; the user hears of the dropped ones once, after
        // the last record (a load that fails says only why it failed).
        CLinkLoadFailures failures;
        for (int k = 0; k < linkCount; ++k) {
            std::unique_ptr<CLink> link(new CLink(m_pOwner));
            link->LoadBin(archive, fileVersion, keepPoints, failures);
            if (link->GetStart() && link->GetEnd()) {
                link->m_slotInContent = int32_t(m_links.size());
                m_links.push_back(link.release());
            }
        }
        if (fileVersion >= kLinkOrder)
            SortByStoredOrder(m_links);
        failures.Report();
    } catch (...) {
        RemoveEmptyEntries();
        throw;
    }
    RemoveEmptyEntries();
}

void CSchematic::LoadEntry(CArchive& archive, WORD fileVersion, short typeId, int position)
{
    CInstBase* inst = m_pOwner ? m_pOwner->CreateChildInst(typeId, 0, 0) : nullptr;
    if (inst) {
        inst->m_indexInParent = short(position);
        m_insts[size_t(position)] = inst;
        inst->LoadBin(archive, fileVersion);
        return;
    }
    // A second component of a kind the engine holds once: it reads its
    // record outside the engine, so the stream stays aligned, and goes.
    CSynthBase* root = m_pOwner ? m_pOwner->GetRoot() : nullptr;
    if (CInstBase* holder = root ? root->GetOnePerEngineHolder(typeId) : nullptr) {
        std::unique_ptr<CInstBase> stray(CreateInst(nullptr, nullptr, typeId, 0, 0));
        if (stray) {
            stray->LoadBin(archive, fileVersion);
            ReportMessage("A schematic holds one %s; the second one, in module %s, was left out",
                          holder->GetTypeName().GetString(), CaptionOf(m_pOwner).GetString());
            return;
        }
    }
    // Component records carry no length: nothing after an unknown type can
    // be read.
    AfxMessageBox("Schematic Load: Type not found", MB_OK);
    throw CArchiveException(CArchiveException::badClass, CString());
}

void CSchematic::RemoveEmptyEntries()
{
    m_insts.erase(std::remove(m_insts.begin(), m_insts.end(), nullptr), m_insts.end());
    Renumber();
}
