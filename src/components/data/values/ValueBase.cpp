/*
 * Implements the part of the value components that does not depend on the value's type: the
 * property flag with its link and control module, the text, the box width and the stamps. A change
 * comes in as text (ApplyText), as an upstream trigger (PassOnTrigger) or from the control module
 * (TakeControlChange, then SendControlChange). On each of these paths the stamp is stored in
 * m_lastSentStamp before output 0 is triggered, since a downstream component may pull with it
 * during the send and PullsInput must then keep the stored value. Loading mirrors saving byte for
 * byte: width, flag, link, and then the value the typed template adds.
 */
#include "components/data/values/ValueBase.h"

#include <algorithm>
#include <cmath>

#include "components/data/values/ValueEdit.h"
#include "core/format/ModuleResources.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/module/ModulePointer.h"
#include "core/symbol/Symbol.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace {

// The box is never narrower than one square; its output pins stand two
// squares right of it in a byte, so it never grows beyond 250.
constexpr float kMinBoxWidth = 1.0f;
constexpr float kMaxBoxWidth = 250.0f;
// The squares the symbol adds to the box: one left of it, three right.
constexpr float kBoxMargin = 4.0f;
// At the maximum width the pin column is 250 + 2 = 252. A maximum of 254 or more would give a
// column that no longer fits a byte.
constexpr float kPinColumnBeyondBox = 2.0f;

// Stored-form versions of the value boxes.
constexpr WORD kBoxWidthVersion = 4;
constexpr WORD kPropertyFlagVersion = 53;
constexpr WORD kValuePropertyLinkVersion = 54;

} // namespace

// ===========================================================================
// CInstValueBoxBase
// ===========================================================================

CInstValueBoxBase::CInstValueBoxBase(CSynthBase* root, CInstModuleBase* parent,
                                     const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable(root, parent, symbol, gridX, gridY)
{
}

CInstValueBoxBase::~CInstValueBoxBase()
{
    delete m_pPropertiesLink;
}

void CInstValueBoxBase::CreatePropertiesLink() {}

// Unlike the override in CInstValueBase, this reads the flag and link bytes whatever the file
// version is.
void CInstValueBoxBase::LoadData(CArchive& archive, WORD fileVersion)
{
    m_bProperty = archive.ReadByte() != 0;
    LoadPropertiesLink(archive, fileVersion);
}

void CInstValueBoxBase::SaveData(CArchive& archive)
{
    archive << BYTE(m_bProperty ? 1 : 0);
    SavePropertiesLink(archive);
}

void CInstValueBoxBase::OnEditDone(CPtrArray* items)
{
    if (items && !items->empty() && m_bProperty && m_pPropertiesLink)
        m_pPropertiesLink->L2R_TriggerId(NextCallId(), 0);
}

bool CInstValueBoxBase::IsSelectorLike()
{
    return true;
}

bool CInstValueBoxBase::GetEditFlag()
{
    return m_bProperty;
}

CPropertiesLink* CInstValueBoxBase::GetEditValue()
{
    return m_pPropertiesLink;
}

void CInstValueBoxBase::CloseEdit()
{
    if (m_bProperty) {
        m_bProperty = false;
        return;
    }
    if (!m_pPropertiesLink)
        CreatePropertiesLink();
    // The link is tested again because CreatePropertiesLink may make none, as in the base class.
    if (m_pPropertiesLink && !m_pPropertiesLink->GetModule())
        CreateBuiltInModule();
    // Goes to the link directly: TriggerControl would do nothing here, as the flag is set only
    // afterwards.
    if (m_pPropertiesLink)
        m_pPropertiesLink->L2R_TriggerId(NextCallId(), 0);
    m_bProperty = true;
}

CObject* CInstValueBoxBase::GetBuiltInModuleValue()
{
    if (m_pPropertiesLink)
        m_pPropertiesLink->L2R_TriggerId(NextCallId(), 0);
    return nullptr;
}

void CInstValueBoxBase::UpdateBuiltInModule()
{
    if (!m_pPropertiesLink || m_pPropertiesLink->m_editorHold)
        return;
    CInstCustom* module = m_pPropertiesLink->GetModule();
    // Detached before the delete, so that the link never points at a destroyed module.
    m_pPropertiesLink->SetModule(nullptr);
    delete module;
}

void CInstValueBoxBase::AttachControlModule(int resourceId)
{
    if (!m_pPropertiesLink || m_pPropertiesLink->GetModule())
        return;
    // The control modules are authored with the front-panel components they
    // hold; until one is registered a property shows no control.
    if (!pf::FindModuleResource(resourceId).data)
        return;
    // If loading gives null, the link stays without a module and the next setting of the flag
    // tries again.
    if (CInstCustom* module = LoadBuiltinModule(resourceId, GetRoot()))
        m_pPropertiesLink->SetModule(module);
}

void CInstValueBoxBase::TriggerControl(int stamp)
{
    if (m_bProperty && m_pPropertiesLink)
        m_pPropertiesLink->L2R_TriggerId(stamp, 0);
}

void CInstValueBoxBase::LoadPropertiesLink(CArchive& archive, WORD fileVersion)
{
    // A zero byte is the whole record: no layout follows, and a link the component already has
    // stays as it is.
    if (archive.ReadByte() == 0)
        return;
    if (!m_pPropertiesLink)
        CreatePropertiesLink();
    if (m_pPropertiesLink) {
        m_pPropertiesLink->Load(archive, fileVersion);
        return;
    }
    // A kind without a link still has to read past the stored layout.
    CPropertiesLink(this, nullptr, 0).Load(archive, fileVersion);
}

void CInstValueBoxBase::SavePropertiesLink(CArchive& archive)
{
    // Follows the link pointer, not the property flag, so a component whose flag was cleared still
    // stores the layout of its link.
    archive << BYTE(m_pPropertiesLink ? 1 : 0);
    if (m_pPropertiesLink)
        m_pPropertiesLink->Save(archive);
}

void pf::data::RepaintWhereShown(CInstBase& inst)
{
    CSynthBase* root = inst.GetRoot();
    CInstModuleBase* parent = inst.GetParent();
    if (!root || !parent || root->GetShownModule() != parent)
        return;
    const auto* module = dynamic_cast<const CInstCustom*>(parent);
    if (!module) {
        // Only a CInstCustom supplies the zoom and origin needed to place the box, so for another
        // kind of module no area is given.
        root->Redraw(nullptr);
        return;
    }
    int x = 0, y = 0, width = 0, height = 0;
    inst.GetExtent(x, y, width, height, module->GetZoom());
    float originX = 0.0f, originY = 0.0f;
    module->GetViewOrigin(originX, originY);
    // Turns module pixels into view pixels, with the origin truncated first: x = 300 and an origin
    // of 120.7 give 300 - 120 = 180.
    const Gdiplus::Rect area(x - int(originX), y - int(originY), width, height);
    root->Redraw(&area);
}

// ===========================================================================
// CInstValueBase
// ===========================================================================

CInstValueBase::CInstValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                               BYTE gridX, BYTE gridY)
    : CInstValueBoxBase(root, parent, symbol, gridX, gridY)
{
}

CInstValueBase::~CInstValueBase()
{
    if (CPFEdit* editor = m_pEditWnd) {
        // Cleared first, so that code reached from Abandon finds no open editor. The editor is not
        // deleted here because it owns itself.
        m_pEditWnd = nullptr;
        editor->Abandon();
    }
}

void CInstValueBase::ApplyText()
{
    // The typed override has already parsed the text by now, so silence drops the announcement but
    // not the new value.
    if (m_bSilent)
        return;
    m_lastSentStamp = NextCallId();
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(m_lastSentStamp);
}

void CInstValueBase::CreatePropertiesLink()
{
    if (!m_pPropertiesLink)
        m_pPropertiesLink = new CPropertiesLink(this, nullptr, 0);
}

void CInstValueBase::ApplyEditedText(const CString& text)
{
    if (IsSeenThroughReference()) {
        if (CGuiItemBase* item = ReferenceItem())
            item->SetName(text);
    } else {
        m_valueText = text;
    }
    // Also runs when the text went into the Ref's item: the component's own value stays the same,
    // but the trigger lets downstream components pull the new text.
    ApplyText();
}

void CInstValueBase::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    if (!m_pSymbol)
        return;
    x = int((m_gridX + m_pSymbol->GetExtentX()) * zoom);
    y = int((m_gridY + m_pSymbol->GetExtentY()) * zoom);
    // A box of 10 squares at zoom 8 gives (10 + 4) * 8 = 112 pixels.
    width = int((m_boxWidth + kBoxMargin) * zoom);
    height = int(m_pSymbol->GetExtentHeight() * zoom);
}

void CInstValueBase::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kBoxWidthVersion) {
        float width = 0.0f;
        archive >> width;
        // SetWidth takes the full width and subtracts the margin, so a stored 10 goes in as 14 and
        // comes out as 10. Going through it also limits a stored width that is out of range and
        // moves the output pins.
        SetWidth(width + kBoxMargin, 0.0f);
    }
    if (fileVersion >= kPropertyFlagVersion)
        m_bProperty = archive.ReadByte() != 0;
    if (fileVersion >= kValuePropertyLinkVersion)
        LoadPropertiesLink(archive, fileVersion);
    else if (fileVersion >= kPropertyFlagVersion && m_bProperty && !m_pPropertiesLink)
        CreatePropertiesLink(); // version 53 stores the flag without the link

}

void CInstValueBase::SaveData(CArchive& archive)
{
    archive << m_boxWidth << BYTE(m_bProperty ? 1 : 0);
    SavePropertiesLink(archive);
}

void CInstValueBase::SetWidth(float width, float /*height*/)
{
    const float box = width - kBoxMargin;
    // NaN needs its own case because std::clamp would return it unchanged, and the cast to a byte
    // below would then be undefined.
    m_boxWidth = std::isnan(box) ? kMinBoxWidth : std::clamp(box, kMinBoxWidth, kMaxBoxWidth);
    // A width of 14.5 gives a box of 10.5 and, truncated, pin column 12.
    const BYTE pinColumn = BYTE(m_boxWidth + kPinColumnBeyondBox);
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        m_outputs[i]->m_pinX = pinColumn;
        m_outputs[i]->m_index = BYTE(i);
    }
}

bool CInstValueBase::IsResizable()
{
    return true;
}

void CInstValueBase::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    // The cast is unchecked: the first entry must point to a CString, as the one from GetEditItems
    // does.
    m_valueText = *static_cast<const CString*>(items->front());
    ApplyText();
}

CPtrArray CInstValueBase::GetEditItems()
{
    // Points at the live text, not a copy, so a caller that wants the old text must copy it before
    // the next change.
    return CPtrArray{&m_valueText};
}

CInstValueBase::CHeldValue CInstValueBase::HoldValue()
{
    CMemFile file(64);
    {
        CArchive archive(&file, CArchive::store);
        WriteValue(archive);
        // Closing flushes what the archive still buffers; the file's bytes are complete only after
        // this.
        archive.Close();
    }
    return CHeldValue{m_valueText, std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength())};
}

void CInstValueBase::PutBackValue(const CHeldValue& held)
{
    m_valueText = held.text;
    std::vector<BYTE> bytes = held.value;
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive archive(&file, CArchive::load);
    // The value comes from its bytes because the text can be less exact: a pulled float of
    // 0.12345678 has the text "0.123457", and parsing that would lose digits.
    ReadValue(archive);
    RepaintWhereShown();
}

void CInstValueBase::WriteValue(CArchive& /*archive*/) { }

void CInstValueBase::ReadValue(CArchive& /*archive*/) { }

void CInstValueBase::SetEditText(const CString& text)
{
    // Writes the component's own text even for a variable seen through a Ref, unlike
    // ApplyEditedText.
    m_valueText = text;
    ApplyText();
}

bool CInstValueBase::IsValueBox()
{
    return true;
}

bool CInstValueBase::HasFrontPanel()
{
    return m_bVariable;
}

void CInstValueBase::SetShowInParent(std::vector<CObject*>* items)
{
    // The item copies the text, so renaming it later leaves m_valueText alone. The component keeps
    // no pointer to it.
    if (m_bVariable && items)
        items->push_back(new CGuiNamedItem(m_valueText));
}

void CInstValueBase::SetStateValue(int value)
{
    m_variableIndex = value;
}

bool CInstValueBase::PullsInput(int stamp)
{
    if (stamp == m_lastPulledStamp)
        return false;
    // Recorded before the other tests, so a second pull with this stamp gets the stored value even
    // if the first one read nothing.
    m_lastPulledStamp = stamp;
    // For an upstream trigger with stamp 42, L2R_TriggerId has already read the input and stored
    // 42 as sent, so a pull with 42 coming back from downstream does not read it again.
    if (stamp == m_lastSentStamp || !InTriggerFanOut())
        return false;
    CInConnector* input = GetInput(0);
    // Without a link the typed value must stand; reading the input would overwrite it.
    return input && input->GetLinkCount() > 0;
}

void CInstValueBase::PassOnTrigger(int stamp)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
    TriggerControl(stamp);
    RepaintWhereShown();
}

bool CInstValueBase::TakeControlChange(int stamp)
{
    // The link answers the control's value only while a module is attached.
    if (!m_pPropertiesLink || !m_pPropertiesLink->GetModule() || stamp == m_lastSentStamp)
        return false;
    m_lastSentStamp = stamp;
    return true;
}

void CInstValueBase::SendControlChange(int stamp)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
    RepaintWhereShown();
}

void CInstValueBase::TriggerControlWithNewStamp()
{
    // Repeats the tests of TriggerControl so that no new stamp is drawn when there is no control
    // to refresh.
    if (!m_bSilent && m_bProperty && m_pPropertiesLink)
        TriggerControl(NextCallId());
}

bool CInstValueBase::IsSeenThroughReference()
{
    CSynthBase* root = m_bVariable ? GetRoot() : nullptr;
    return root && root->m_pCurrentReference;
}

CGuiItemBase* CInstValueBase::ReferenceItem()
{
    if (!IsSeenThroughReference())
        return nullptr;
    CSynthBase* root = GetRoot();
    auto* reference = dynamic_cast<CInstModuleProxy*>(root->m_pCurrentReference);
    if (!reference)
        return nullptr;
    // With an item base of 5, variable 2 reads item 7. Callers must handle null: ApplyEditedText
    // drops the text, and CInstString answers "null".
    return dynamic_cast<CGuiItemBase*>(reference->GetItem(root->m_itemBase + m_variableIndex));
}
