/*
 * Puts a control module to work for its owner and carries the layout of its property panel across
 * detaching, loading and saving. SetModule swaps the module's boundary components for property
 * connectors; from then on a pull on the link enters the module at output 0, and a pull that
 * reaches a CInstPropIn inside it is answered by the owner, while a trigger reaching a
 * CInstPropOut becomes the owner's OnEditChange. The two layout lists hold the state while no
 * module is attached, and are matched to the module's panel components purely by position.
 */
#include "core/draw/PropertiesLink.h"

#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "core/wireless/Wireless.h"
#include "platform/mfc/Archive.h"

namespace {

constexpr short kTriggerButtonId = 17;
constexpr short kWirelessOutputId = 401;
const char* const kPanelName = "Properties";

// The versions at which the stored layout changed: the panel items; their
// view sizes; the panel inputs' order numbers; the stored counts of both.
constexpr WORD kPanelItemsVersion = 54;
constexpr WORD kItemViewSizeVersion = 55;
constexpr WORD kPanelOrdersVersion = 58;
constexpr WORD kStoredCountsVersion = 61;

// Before version 61 the counts are not stored: a Trigger Button has one
// panel item and one panel input, every other owner two.
DWORD ImpliedCount(const CInstBase* owner)
{
    // A null owner counts as one of the others and gives 2.
    return owner && owner->GetTypeId() == kTriggerButtonId ? 1 : 2;
}

// From version 61 the stored number replaces the implied one. Either way it passes through the
// archive's CheckCount with the bytes one item takes in the file, so itemBytes must equal what the
// caller's loop reads for each item.
DWORD ReadCount(CArchive& archive, WORD fileVersion, const CInstBase* owner, size_t itemBytes)
{
    DWORD count = ImpliedCount(owner);
    if (fileVersion >= kStoredCountsVersion)
        archive >> count;
    return DWORD(archive.CheckCount(count, itemBytes));
}

} // namespace

// ===========================================================================
// CPropertiesLink
// ===========================================================================

CPropertiesLink::CPropertiesLink(CInstBase* owner, CInstCustom* module, BYTE triggerIndex)
    : m_pOwner(owner), m_triggerIndex(triggerIndex)
{
    if (module)
        SetModule(module);
}

CPropertiesLink::~CPropertiesLink()
{
    // The property connectors in the module hold a pointer to this link, so the module goes while
    // the link still exists. The layout is not captured here.
    delete m_pModule;
}

void CPropertiesLink::SetModule(CInstCustom* module)
{
    if (!module) {
        if (!m_pModule)
            return;
        // Capture comes before the pointer is cleared: with m_pModule null, CaptureLayout would
        // only empty both lists.
        CaptureLayout();
        m_pModule = nullptr;
        return;
    }
    if (module == m_pModule)
        return;
    if (m_pModule) {
        // A second control module replaces the first, which the link owns.
        CInstCustom* previous = m_pModule;
        // Detaching captures the old module's layout, which the new module then receives below. It
        // only forgets the module, so the delete is still needed after it.
        SetModule(nullptr);
        delete previous;
    }
    // The pointer is set first because the connector and layout steps below all work on m_pModule.
    m_pModule = module;
    BuildPropertyConnectors();
    // One filled list is enough to count as a saved layout. A version 54 file gives panel items
    // but no orders; ApplyLayout then sets the items and leaves the inputs' own order numbers
    // alone.
    if (!m_panelItems.empty() || !m_panelOrders.empty())
        ApplyLayout();
    else
        CaptureLayout();
}

// Swaps each plain boundary component for a property connector at the same index and grid
// position, inputs first and then outputs. Components that already are property connectors are
// skipped, so a module attached a second time is not converted twice.
void CPropertiesLink::BuildPropertyConnectors()
{
    CInstCustom* module = m_pModule;
    CSchematic* content = module->GetContent();

    for (int k = 0; k < module->GetInnerInputCount(); ++k) {
        CInstAllIn* old = module->GetInnerInput(k);
        if (!old || old->IsPropertyConnector())
            continue;
        auto* prop = new CInstPropIn(module->GetRoot(), module, old->GetSymbol(), old->m_gridX,
                                     old->m_gridY, this);
        module->ReplaceInnerInput(k, prop);
        content->AddInst(prop);
        prop->m_pDetachedConnector = old->m_pDetachedConnector;
        // The index has to move along: CInstPropIn::R2L_GetString chooses its answer by it, so a
        // replacement for input 1 still gives the owner's caption.
        prop->m_inIndex = old->m_inIndex;
        COutConnector* from = old->GetOutput(0);
        COutConnector* to = prop->GetOutput(0);
        if (from && to) {
            to->SetType(from->GetType());
            // The links are copied to a list of their own, since moving a link to the new output
            // may alter the old output's list during the loop.
            const std::vector<CLink*> links = from->GetLinks();
            for (CLink* link : links)
                link->SetStart(to);
        }
        // The old component is detached and deleted only after its links hang on the replacement,
        // so that none is left pointing at a deleted connector.
        content->DetachInst(old);
        delete old;
    }

    for (int k = 0; k < module->GetInnerOutputCount(); ++k) {
        CInstAllOut* old = module->GetInnerOutput(k);
        if (!old || old->IsPropertyConnector())
            continue;
        auto* prop = new CInstPropOut(module->GetRoot(), module, old->GetSymbol(), old->m_gridX,
                                      old->m_gridY, this);
        module->ReplaceInnerOutput(k, prop);
        content->AddInst(prop);
        prop->m_pDetachedConnector = old->m_pDetachedConnector;
        prop->m_outIndex = old->m_outIndex;
        CInConnector* from = old->GetInput(0);
        CInConnector* to = prop->GetInput(0);
        if (from && to) {
            to->SetType(from->GetType());
            // The output side mirrors the loop above: here the links arrive at the component, so
            // their end is moved instead of their start.
            const std::vector<CLink*> links = from->GetLinks();
            for (CLink* link : links)
                link->SetEnd(to);
        }
        content->DetachInst(old);
        delete old;
    }
    // Runs once, when both sides have their final components.
    module->ArrangeConnectors();
}

// ----- Panel layout --------------------------------------------------------------------

std::vector<CInstWirelessInput*> CPropertiesLink::FindPanelInputs()
{
    std::vector<CInstWirelessInput*> inputs;
    if (!m_pModule)
        return inputs;
    // A View wireless output "Properties" outside every module, offered what
    // the control module holds.
    CInstWirelessOutput probe(nullptr, nullptr, GetSymbol(kWirelessOutputId), 0, 0);
    // Type and caption are set before the search, as they are what makes the probe a View output
    // named "Properties".
    probe.SetInType(0, pf::conn::View);
    probe.m_caption = kPanelName;
    m_pModule->LinkWirelessInputs(&probe);
    const auto& partners = probe.GetPartners();
    // The partners are copied out first, because the reference leads into the probe's own list.
    // Detaching them then keeps the inputs from staying tied to a local object that ends with this
    // method.
    inputs.assign(partners.begin(), partners.end());
    probe.DetachPartners();
    return inputs;
}

std::vector<CPanelGuiBase*> CPropertiesLink::FindPanelGuis()
{
    std::vector<CPanelGuiBase*> guis;
    const std::vector<CInstWirelessInput*> inputs = FindPanelInputs();
    if (inputs.empty())
        return guis;
    CInstPtrArray found;
    // One stamp and one array serve all the inputs, which makes their searches a single pass.
    const int stamp = m_pModule->NextCallId();
    for (CInstWirelessInput* input : inputs)
        if (COutConnector* output = input->GetOutput(0))
            output->GetGuiInsts(stamp, &found);
    // Components that are not panel GUIs are dropped here. The position in the resulting list is
    // what pairs a component with its entry in m_panelItems.
    for (CInstBase* inst : found)
        if (auto* gui = dynamic_cast<CPanelGuiBase*>(inst))
            guis.push_back(gui);
    return guis;
}

// Rebuilds both lists from the attached module. They are cleared before the module is checked, so
// a call without one loses the saved layout; SetModule and Save therefore call it only with a
// module attached.
void CPropertiesLink::CaptureLayout()
{
    m_panelItems.clear();
    m_panelOrders.clear();
    if (!m_pModule)
        return;
    for (CPanelGuiBase* gui : FindPanelGuis()) {
        const CPanelItemFields fields = gui->GetPanelItemFields();
        // Only the size of the view rectangle is kept, not its position.
        m_panelItems.push_back({fields.m_x, fields.m_y, fields.m_panelWidth, fields.m_panelHeight,
                                fields.m_viewRect.Width, fields.m_viewRect.Height});
    }
    for (CInstWirelessInput* input : FindPanelInputs())
        m_panelOrders.push_back(input->m_order);
}

// Writes the saved lists back to the module by position, as far as both sides reach. With two
// saved items and three GUI components, the third component keeps its own values.
void CPropertiesLink::ApplyLayout()
{
    if (!m_pModule)
        return;
    const std::vector<CPanelGuiBase*> guis = FindPanelGuis();
    for (size_t i = 0; i < guis.size() && i < m_panelItems.size(); ++i) {
        CPanelGuiBase* gui = guis[i];
        const PanelItem& item = m_panelItems[i];
        // The current fields are read first and four of them overwritten, so the remaining fields
        // go back as they were.
        CPanelItemFields fields = gui->GetPanelItemFields();
        fields.m_x = item.x;
        fields.m_y = item.y;
        fields.m_panelWidth = item.panelWidth;
        fields.m_panelHeight = item.panelHeight;
        gui->SetPanelItemFields(fields);
        const Gdiplus::RectF view = gui->GetViewRect();
        // An item without a stored view size (version 54) keeps its own.
        const float width = item.viewWidth > 0.0f ? item.viewWidth : view.Width;
        const float height = item.viewHeight > 0.0f ? item.viewHeight : view.Height;
        // The view keeps its position and takes only its size from the saved item.
        gui->SetViewRect(view.X, view.Y, width, height, true);
        // The module holding the component is laid out again once the new sizes are in place. A
        // component whose parent is not a CInstCustom is passed over.
        if (auto* inst = dynamic_cast<CInstBase*>(gui))
            if (auto* module = dynamic_cast<CInstCustom*>(inst->GetParent()))
                module->UpdateLayout();
    }
    const std::vector<CInstWirelessInput*> inputs = FindPanelInputs();
    for (size_t j = 0; j < inputs.size() && j < m_panelOrders.size(); ++j)
        inputs[j]->m_order = m_panelOrders[j];
}

// ----- Stored layout --------------------------------------------------------------------

void CPropertiesLink::Load(CArchive& archive, WORD fileVersion)
{
    m_panelItems.clear();
    m_panelOrders.clear();
    if (fileVersion >= kPanelItemsVersion) {
        // Six values of 4 bytes make 24; without the two view sizes four remain, 16 bytes. A
        // version 54 file of a Float owner thus holds two items, 32 bytes, and no count.
        const size_t itemBytes = fileVersion >= kItemViewSizeVersion ? 24 : 16;
        const DWORD count = ReadCount(archive, fileVersion, m_pOwner, itemBytes);
        for (DWORD i = 0; i < count; ++i) {
            // The view sizes start at 0 and stay so for version 54, which ApplyLayout takes as no
            // stored size.
            PanelItem item;
            archive >> item.x >> item.y >> item.panelWidth >> item.panelHeight;
            if (fileVersion >= kItemViewSizeVersion)
                archive >> item.viewWidth >> item.viewHeight;
            m_panelItems.push_back(item);
        }
    }
    if (fileVersion >= kPanelOrdersVersion) {
        // Versions 58 to 60 use the implied count here too: one order for a Trigger Button, two
        // for other owners.
        const DWORD count = ReadCount(archive, fileVersion, m_pOwner, sizeof(short));
        for (DWORD j = 0; j < count; ++j) {
            short order = 0;
            archive >> order;
            m_panelOrders.push_back(order);
        }
    }
    // Without a module the lists simply wait; SetModule applies them when one is attached.
    if (m_pModule)
        ApplyLayout();
}

// Writes the layout that Load reads from version 61 on, so the order and width of the values must
// stay in step with it. Without a module the lists go out as last loaded or captured.
void CPropertiesLink::Save(CArchive& archive)
{
    if (m_pModule)
        CaptureLayout();
    archive << int32_t(m_panelItems.size());
    for (const PanelItem& item : m_panelItems)
        archive << item.x << item.y << item.panelWidth << item.panelHeight << item.viewWidth
                << item.viewHeight;
    archive << int32_t(m_panelOrders.size());
    for (short order : m_panelOrders)
        archive << order;
}

// ----- The owner's reads and triggers ------------------------------------------------------

float CPropertiesLink::R2L_GetFloat(int stamp)
{
    return m_pModule ? m_pModule->R2L_GetFloat(stamp, 0) : 0.0f;
}

int CPropertiesLink::R2L_GetInt(int stamp)
{
    return m_pModule ? m_pModule->R2L_GetInt(stamp, 0) : 0;
}

bool CPropertiesLink::R2L_GetBoolean(int stamp)
{
    return m_pModule ? m_pModule->R2L_GetBoolean(stamp, 0) : false;
}

Gdiplus::ARGB* CPropertiesLink::R2L_GetColor(int stamp)
{
    return m_pModule ? m_pModule->R2L_GetColor(stamp, 0) : nullptr;
}

CString CPropertiesLink::R2L_GetString(int stamp)
{
    return m_pModule ? m_pModule->R2L_GetString(stamp, 0, 0) : CString();
}

void CPropertiesLink::L2R_TriggerId(int stamp, short inputIndex)
{
    if (m_pModule)
        m_pModule->L2R_TriggerId(stamp, inputIndex);
}

// ===========================================================================
// CInstPropIn
// ===========================================================================

CInstPropIn::CInstPropIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                         BYTE gridX, BYTE gridY, CPropertiesLink* link)
    : CInstAllIn(root, parent, symbol, gridX, gridY), m_pLink(link)
{
}

bool CInstPropIn::IsPropertyConnector()
{
    return true;
}

CInstBase* CInstPropIn::GetPropertyOwner()
{
    return m_pLink ? m_pLink->GetOwner() : nullptr;
}

// Finds the output that the float, int, boolean and colour pulls share, or null when the link, its
// owner or that output is missing. The link's value output index starts at 0 and has no setter.
COutConnector* CInstPropIn::OwnerValueOutput() const
{
    CInstBase* owner = m_pLink ? m_pLink->GetOwner() : nullptr;
    return owner && m_pLink ? owner->GetOutput(m_pLink->GetValueOutputIndex()) : nullptr;
}

float CInstPropIn::R2L_GetFloat(int stamp, short /*index*/)
{
    COutConnector* output = OwnerValueOutput();
    return output ? output->GetFloat(stamp) : 0.0f;
}

int CInstPropIn::R2L_GetInt(int stamp, short /*index*/)
{
    COutConnector* output = OwnerValueOutput();
    return output ? output->GetInt(stamp) : 0;
}

bool CInstPropIn::R2L_GetBoolean(int stamp, short /*index*/)
{
    COutConnector* output = OwnerValueOutput();
    return output ? output->GetBoolean(stamp) : false;
}

Gdiplus::ARGB* CInstPropIn::R2L_GetColor(int stamp, short /*index*/)
{
    COutConnector* output = OwnerValueOutput();
    return output ? output->GetColor(stamp) : nullptr;
}

// The answer depends on m_inIndex, the connector's place among the module's inputs, and not on the
// index of the pull. Unlike the other pulls it does not use OwnerValueOutput.
CString CInstPropIn::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    CInstBase* owner = m_pLink ? m_pLink->GetOwner() : nullptr;
    // A negative index means no input place to answer for, and gives an empty text.
    if (!owner || m_inIndex < 0)
        return CString();
    switch (m_inIndex) {
    case 0: {
        COutConnector* output = owner->GetOutput(0);
        return output ? output->GetString(stamp, 0) : CString();
    }
    case 1:
        return owner->m_caption;
    case 2:
        return CString();
    default:
        // The connector's place is passed on as the text index, so input 3 asks the owner for its
        // text 3.
        return owner->R2L_GetString(stamp, short(m_inIndex), 0);
    }
}

// ===========================================================================
// CInstPropOut
// ===========================================================================

CInstPropOut::CInstPropOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE gridX, BYTE gridY, CPropertiesLink* link)
    : CInstAllOut(root, parent, symbol, gridX, gridY), m_pLink(link)
{
}

bool CInstPropOut::IsPropertyConnector()
{
    return true;
}

void CInstPropOut::L2R_TriggerId(int stamp, short /*index*/)
{
    CInstBase* owner = m_pLink ? m_pLink->GetOwner() : nullptr;
    // An owner can only come from a link, so m_pLink is not null here. The stamp is handed on
    // unchanged.
    if (owner)
        owner->OnEditChange(stamp, m_pLink->GetTriggerIndex());
}
