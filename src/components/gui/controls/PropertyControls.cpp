/*
 * Runs a selector whose options arrive as comma-separated text and a button that sends triggers,
 * each of which can be mirrored by a control module held in a CPropertiesLink. In the selector,
 * RefreshItems rebuilds the options and settles the selection; a choice made on the symbol enters
 * through SelectItem and one made in the control through OnEditChange, and both end in
 * SendSelection. Changes travel to the control through RefreshControl. The link has to exist
 * before it can load a layout or take a module, so those paths call CreatePropertiesLink first.
 */
#include "components/gui/controls/PropertyControls.h"

#include <algorithm>
#include <cstring>

#include "core/draw/PropertiesLink.h"
#include "core/format/ModuleResources.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SynthBase.h"
#include "core/graph/ValueRecords.h"
#include "core/module/InstCustom.h"
#include "components/shared/CommaList.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Archive.h"

namespace {

using Gdiplus::ARGB;

constexpr ARGB kOutlineColour = 0xFF80C080;
constexpr ARGB kSelectedColour = 0xFF004000;
constexpr float kTextIndent = 0.5f;

// The property badge: a grey disc in the selector's bottom-right corner with
// a shadow and a bar joining it to the body, and a pale P drawn in it.
constexpr ARGB kBadgeShadow = 0x80808080;
constexpr ARGB kBadgeColour = 0xFF606060;
constexpr ARGB kGlyphColour = 0xFFE6E6E6;
constexpr float kBadgeWidth = 2.8f;
constexpr float kBadgeHeight = 2.5f;

// The property data of a Trigger Button is stored from this version on.
constexpr WORD kTriggerPropertyVersion = 59;
// The selector's own data (and the property bytes behind it) from this one.
constexpr WORD kSelectorDataVersion = CInstSelectorBase::kStoredSelectionVersion;

void DrawPropertyBadge(Gdiplus::Graphics& graphics, float x, float y, float width, float height, float zoom)
{
    // Position and zoom give pixels, while width and height are in grid squares. The disc ends
    // flush with the right edge and is centred on the bottom edge: width 10, height 7 and zoom 10
    // put it at x + 72, y + 57.5, 28 by 25 pixels.
    const Gdiplus::RectF disc(x + (width - kBadgeWidth) * zoom, y + (height - 1.25f) * zoom,
                              kBadgeWidth * zoom, kBadgeHeight * zoom);
    const Gdiplus::SolidBrush shadow{Gdiplus::Color(kBadgeShadow)};
    graphics.FillEllipse(&shadow, disc.X + 0.4f * zoom, disc.Y + 0.4f * zoom, disc.Width, disc.Height);
    const Gdiplus::SolidBrush body{Gdiplus::Color(kBadgeColour)};
    graphics.FillEllipse(&body, disc);
    graphics.FillRectangle(&body, disc.X, disc.Y + 0.625f * zoom, kBadgeWidth * zoom, 0.625f * zoom);

    const float left = disc.X + 0.45f * disc.Width;
    const float top = disc.Y + 0.55f * disc.Height;
    const float bar = 0.15f * disc.Width;
    const float stroke = 0.3f * disc.Height;
    Gdiplus::GraphicsPath glyph;
    // The P is one continuous path: up the stem, along the top, round a half circle and back to
    // the stem at half its height. The arc's box is centred on left + 0.75 bar, which is why both
    // horizontal lines end there.
    glyph.AddLine(left, top + stroke, left, top);
    glyph.AddLine(left, top, left + 0.75f * bar, top);
    glyph.AddArc(left + 0.5f * bar, top, 0.5f * bar, 0.5f * stroke, -90.0f, 180.0f);
    glyph.AddLine(left + 0.75f * bar, top + 0.5f * stroke, left, top + 0.5f * stroke);
    const Gdiplus::Pen pen(Gdiplus::Color(kGlyphColour), 0.18f * zoom);
    graphics.DrawPath(&pen, &glyph);
}

bool ByteWiseLess(const CString& a, const CString& b)
{
    // Compares bytes, so case counts and digits are not read as numbers: "Zebra" comes before
    // "apple" and "10" before "9".
    return std::strcmp(a.GetString(), b.GetString()) < 0;
}

} // namespace

// ===========================================================================
// CInstIndexSelector
// ===========================================================================

CInstIndexSelector::CInstIndexSelector(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                       BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
    SetLook(true, true, false, kOutlineColour, kSelectedColour);
    m_textIndent = kTextIndent;
    RefreshItems();
}

CInstIndexSelector::~CInstIndexSelector()
{
    delete m_pPropertiesLink;
}

void CInstIndexSelector::CreatePropertiesLink()
{
    if (!m_pPropertiesLink)
        m_pPropertiesLink = new CPropertiesLink(this, nullptr, 0);
}

// ----- Drawing and stored form -------------------------------------------

void CInstIndexSelector::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstSelectorBase::DrawAt(graphics, x, y, zoom);
    if (graphics && zoom > 0.0f && m_bProperty)
        DrawPropertyBadge(*graphics, x, y, m_width, float(GetGridHeight()), zoom);
}

void CInstIndexSelector::LoadData(CArchive& archive, WORD fileVersion)
{
    // Older records hold nothing for this class, so nothing may be read here or the archive would
    // be out of step for whatever follows.
    if (fileVersion < kSelectorDataVersion)
        return;
    // The options come from input 0, whose links are not loaded yet: the
    // stored selection is kept as it stands and checked against the list
    // once it is built (OnAfterLoad), not dropped against an empty list as
    // the base would.
    float width = 0.0f;
    float second = 0.0f;
    int32_t selected = -1;
    archive >> width >> second >> selected;
    SetItemSelected(selected);
    SetWidth(width + 2.0f, second);
    // The flag and the link are stored separately because CloseEdit switches the flag off but
    // keeps the link; a layout can therefore follow even when the flag is 0.
    m_bProperty = archive.ReadByte() != 0;
    if (archive.ReadByte() == 0)
        return;
    CreatePropertiesLink();
    m_pPropertiesLink->Load(archive, fileVersion);
}

void CInstIndexSelector::SaveData(CArchive& archive)
{
    CInstSelectorBase::SaveData(archive);
    // These two bytes and the optional layout must keep the order in which LoadData reads them.
    archive << BYTE(m_bProperty ? 1 : 0) << BYTE(m_pPropertiesLink ? 1 : 0);
    if (m_pPropertiesLink)
        m_pPropertiesLink->Save(archive);
}

void CInstIndexSelector::OnAfterLoad()
{
    RefreshItems();
}

// ----- Values and triggers -------------------------------------------------

int CInstIndexSelector::R2L_GetInt(int /*stamp*/, short index)
{
    // No selection (-1) is reported as 0, so a reader of this output alone cannot tell an empty
    // list from its first option.
    return index == 0 ? std::max(GetSelectedIndex(), 0) : 0;
}

CString CInstIndexSelector::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    if (index == 1)
        return GetItemText(GetSelectedIndex());
    if (index != 3)
        return CString();
    CString joined;
    for (size_t i = 0; i < m_items.size(); ++i)
        joined += (i ? "," : "") + m_items[i];
    return joined;
}

void CInstIndexSelector::L2R_TriggerId(int stamp, short index)
{
    // The rebuild comes first, so that a control asking for the joined options during the refresh
    // below gets the new list.
    RefreshItems();
    if ((index == 1 || index == 2) && IsShown())
        InvalidateSymbol();
    if (m_bProperty && m_pPropertiesLink)
        RefreshControl(stamp, stamp);
}

void CInstIndexSelector::RefreshItems()
{
    m_items.clear();
    CInConnector* list = GetInput(0);
    if (list)
        SplitCommaList(list->GetString(NextCallId(), 0), m_items, ",");
    CInConnector* sort = GetInput(1);
    if (sort && sort->GetBoolean(NextCallId()))
        std::stable_sort(m_items.begin(), m_items.end(), ByteWiseLess);
    // The selection is kept by position, not by text: with index 1 on "b,a,c", switching the sort
    // on gives "a,b,c" and moves the selection from a to b. An index past the end of a shortened
    // list falls back to 0.
    if (m_items.empty())
        SetItemSelected(-1);
    else if (m_selectedIndex < 0 || m_selectedIndex >= GetItemCount())
        SetItemSelected(0);
    // A text on this input is applied again at every rebuild, so it overrides a row the user
    // clicked as soon as another trigger arrives. An unlinked input or an empty text leaves the
    // selection alone.
    CInConnector* set = GetInput(2);
    if (!set || set->GetLinkCount() == 0)
        return;
    const CString text = set->GetString(NextCallId(), 0);
    if (text.IsEmpty())
        return;
    // The match is exact and case-sensitive; the first of several equal options wins, and an
    // unknown text changes nothing.
    const auto match = std::find(m_items.begin(), m_items.end(), text);
    if (match != m_items.end())
        SetItemSelected(int(match - m_items.begin()));
}

int CInstIndexSelector::SelectItem(int index)
{
    // The selection has to be stored before the triggers go out, because receivers read it back
    // through R2L_GetInt and R2L_GetString. The options have not changed, so the control gets only
    // the selection trigger.
    CInstSelectorBase::SelectItem(index);
    const int stamp = NextCallId();
    SendSelection(stamp);
    if (m_bProperty && m_pPropertiesLink)
        m_pPropertiesLink->L2R_TriggerId(stamp, 0);
    return index;
}

void CInstIndexSelector::DeselectItem(int /*index*/) {}

int CInstIndexSelector::GetGridHeight()
{
    // Three inputs need 2 x 3 + 3 = 9 squares; a list 12 squares high would win over that.
    return std::max(2 * int(m_inputs.size()) + 3, GetListGridHeight());
}

void CInstIndexSelector::SendSelection(int stamp)
{
    for (short output = 0; output < 2; ++output)
        if (COutConnector* connector = GetOutput(output))
            connector->SendTrigger(stamp);
}

bool CInstIndexSelector::IsShown()
{
    CSynthBase* root = GetRoot();
    return root && root->GetShownModule() == GetParent();
}

// ----- The properties panel --------------------------------------------------

void CInstIndexSelector::RefreshControl(int itemsStamp, int selectionStamp)
{
    // The link is not tested here, so callers must make sure it exists. Items go first so that the
    // selection is applied to the current options.
    m_pPropertiesLink->L2R_TriggerId(itemsStamp, 3);
    m_pPropertiesLink->L2R_TriggerId(selectionStamp, 0);
}

void CInstIndexSelector::OnEditDone(CPtrArray* items)
{
    if (items && !items->empty() && m_bProperty && m_pPropertiesLink)
        RefreshControl(NextCallId(), NextCallId());
}

void CInstIndexSelector::OnEditChange(int stamp, int /*index*/)
{
    if (!m_pPropertiesLink || !m_pPropertiesLink->GetModule())
        return;
    // The index is pulled from the control; the parameter is not used. SetItemSelected is called
    // instead of SelectItem because the latter would trigger the control that has just reported
    // the change.
    const int chosen = m_pPropertiesLink->R2L_GetInt(stamp);
    if (chosen < 0 || chosen >= GetItemCount())
        return;
    SetItemSelected(chosen);
    SendSelection(stamp);
    if (IsShown())
        InvalidateSymbol();
}

void CInstIndexSelector::CloseEdit()
{
    if (m_bProperty) {
        m_bProperty = false;
        return;
    }
    // The link and its module must be in place before the refresh, whose triggers are meant for
    // that module. One kept from an earlier switch-on is used again.
    CreatePropertiesLink();
    if (!m_pPropertiesLink->GetModule())
        CreateBuiltInModule();
    m_bProperty = true;
    RefreshControl(NextCallId(), NextCallId());
}

void CInstIndexSelector::CreateBuiltInModule()
{
    if (!m_pPropertiesLink || m_pPropertiesLink->GetModule())
        return;
    // If loading yields no module the link simply stays without one, and a later switch-on tries
    // again.
    if (CInstCustom* module = LoadBuiltinModule(kControlResource, GetRoot()))
        m_pPropertiesLink->SetModule(module);
}

CObject* CInstIndexSelector::GetBuiltInModuleValue()
{
    if (m_bProperty && m_pPropertiesLink && GetRoot())
        RefreshControl(NextCallId(), NextCallId());
    return nullptr;
}

void CInstIndexSelector::UpdateBuiltInModule()
{
    if (!m_pPropertiesLink || m_pPropertiesLink->m_editorHold)
        return;
    // The pointer is taken before detaching, and the module is deleted only afterwards, so the
    // link never refers to a deleted module. Without a module the delete does nothing.
    CInstCustom* module = m_pPropertiesLink->GetModule();
    m_pPropertiesLink->SetModule(nullptr);
    delete module;
}

// ===========================================================================
// CInstTriggerButton
// ===========================================================================

void CInstTriggerButton::CreatePropertiesLink()
{
    // Repeated calls keep the existing link and the module and layout it holds.
    if (!m_pPropertiesLink)
        m_pPropertiesLink = new CPropertiesLink(this, nullptr, 0);
}

void CInstTriggerButton::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->kind != 0)
        return;
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(NextCallId());
}

bool CInstTriggerButton::OnLButtonDblClk(float x, float y)
{
    return x >= 1.0f && x <= 3.0f && y >= 2.0f && y <= 4.0f;
}

void CInstTriggerButton::LoadData(CArchive& archive, WORD fileVersion)
{
    // Records before version 59 carry no property data, so the archive is left where it is.
    if (fileVersion >= kTriggerPropertyVersion)
        CInstValueBoxBase::LoadData(archive, fileVersion);
}

void CInstTriggerButton::OnEditChange(int stamp, int /*index*/)
{
    if (!m_pPropertiesLink)
        return;
    // The control's own stamp is passed on, whereas a press on the symbol draws a new one.
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}

void CInstTriggerButton::CreateBuiltInModule()
{
    AttachControlModule(kControlResource);
}
