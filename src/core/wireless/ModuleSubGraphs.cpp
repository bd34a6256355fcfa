/*
 * Builds the small component chains a module generates for its front panel and its properties
 * panel, and stores the front panel's extra data. Each constructor makes the components, hands
 * them to the base class through Adopt, links them in signal order and sets the wireless
 * connectors to View. Loading and saving run the base class's part first, then the order number,
 * so both must keep that sequence.
 */
#include "core/wireless/ModuleSubGraphs.h"

#include "core/graph/FormatVersions.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "core/wireless/WirelessTypes.h"
#include "platform/mfc/Archive.h"

using pf::wireless::kModulePropertiesGuiId;

namespace {

constexpr short kModuleGuiId = 16;
constexpr short kWirelessOutputId = 401;
constexpr short kWirelessInputId = 402;

} // namespace

// ===========================================================================
// CFrontPanelGraph
// ===========================================================================

CFrontPanelGraph::CFrontPanelGraph(CInstCustom* module) : CModuleSubGraph(module)
{
    m_pGui = MakeInst(kModuleGuiId);
    Adopt(m_pGui);
    TurnMouseOn();
    m_pWirelessIn = MakeAs<CInstWirelessInput>(kWirelessInputId);
    Adopt(m_pWirelessIn);
    m_pWirelessOut = MakeAs<CInstWirelessOutput>(kWirelessOutputId);
    Adopt(m_pWirelessOut);
    AddLink(m_pWirelessIn, m_pGui);
    AddLink(m_pGui, m_pWirelessOut);
    // Partners must have the same connector type, so both ends are set to View explicitly.
    if (m_pWirelessOut)
        m_pWirelessOut->SetInType(0, pf::conn::View);
    if (m_pWirelessIn)
        m_pWirelessIn->SetOutType(0, pf::conn::View);
}

void CFrontPanelGraph::LoadBlock(CArchive& archive, WORD fileVersion)
{
    CModuleSubGraph::LoadBlock(archive, fileVersion);
    // Older files hold no order number here; reading one would consume the data that follows. The
    // input then keeps the order it had.
    if (fileVersion < pf::fmt::kFrontPanelWirelessOrder)
        return;
    short order = 0;
    // Read even when there is no wireless input, so that the archive stays at the right position.
    archive >> order;
    if (m_pWirelessIn)
        m_pWirelessIn->m_order = order;
}

void CFrontPanelGraph::SaveBlock(CArchive& archive)
{
    CModuleSubGraph::SaveBlock(archive);
    // Writes -1 when there is no input, so the block has the same length either way.
    archive << short(m_pWirelessIn ? m_pWirelessIn->m_order : -1);
}

// ===========================================================================
// CPropertiesGraph
// ===========================================================================

CPropertiesGraph::CPropertiesGraph(CInstCustom* module) : CModuleSubGraph(module)
{
    m_pGui = MakeInst(kModulePropertiesGuiId);
    Adopt(m_pGui);
    TurnMouseOn();
    m_pWirelessOut = MakeAs<CInstWirelessOutput>(kWirelessOutputId);
    Adopt(m_pWirelessOut);
    AddLink(m_pGui, m_pWirelessOut);
    if (m_pWirelessOut) {
        m_pWirelessOut->SetInType(0, pf::conn::View);
        // Wireless links match on the exact caption, so only inputs captioned "Properties" can
        // become partners.
        m_pWirelessOut->m_caption = "Properties";
    }
}
