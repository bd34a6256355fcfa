/*
 * Keeps one text and lends it to an in-place box whose window exists only during an edit.
 * OpenControl pulls the area, font and colours, creates the box and fills it; the box then calls
 * back into OnEditChange for changes and OnEndEdit at the close. Output 1 is answered from m_text,
 * which follows the box even while m_bQuiet holds the triggers back, so a pull during an edit sees
 * what is typed so far.
 */
#include "components/gui/controls/EditControl.h"

#include "components/gui/controls/ControlText.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

namespace {

constexpr int kBackColourInput = 4;
constexpr int kSetTextInput = 5;
constexpr int kOnlyOnFinishInput = 6;
constexpr int kTextOutput = 1;
constexpr int kEditingOutput = 2;
constexpr int kEditCursor = 1;

// The box inside the answered window area: a pixel and a half in from the
// top-left corner, half a pixel in from the bottom-right one.
CRect EditBoxRect(float x, float y, float width, float height)
{
    // An area at (10, 20) of 100 by 16 gives (11, 21) to (109, 35): the casts drop the fractions
    // of 11.5, 21.5, 109.5 and 35.5.
    return CRect(int(x + 1.5f), int(y + 1.5f), int(x + width + 0.5f - 1.0f), int(y + height + 0.5f - 1.0f));
}

} // namespace

CInstEditControl::CInstEditControl(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstTextControl(root, parent, symbol, gridX, gridY)
{ }

CInstEditControl::~CInstEditControl()
{
    // The box must lose its owner pointer while this object is still whole; otherwise its closing
    // would call OnEndEdit on a component being destroyed.
    if (m_editBox.GetSafeHwnd())
        m_editBox.Abandon();
}

// ----- Stored data --------------------------------------------------------------------------

void CInstEditControl::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    archive >> m_text;
}

void CInstEditControl::SaveData(CArchive& archive)
{
    archive << m_text;
}

// ----- Pulls and triggers -------------------------------------------------------------------

CString CInstEditControl::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == kTextOutput ? m_text : CString();
}

bool CInstEditControl::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == kEditingOutput && m_editBox.IsEditing();
}

void CInstEditControl::L2R_TriggerId(int stamp, short index)
{
    if (index != kSetTextInput || stamp == m_lastStamp)
        return;
    // Noted before the pull, so a trigger that comes round again with the same stamp stops at the
    // check above.
    m_lastStamp = stamp;
    m_text = pf::gui::PullString(*this, kSetTextInput, stamp);
}

void CInstEditControl::SetEditText(const CString& text)
{
    m_text = text;
    SignalTextChange();
}

void CInstEditControl::SignalTextChange()
{
    if (!m_bQuiet)
        pf::gui::TriggerOutputs(*this, {kTextOutput});
}

// ----- The view chain -----------------------------------------------------------------------

int CInstEditControl::L2R_GetMouseCursor(int stamp, short index, float x, float y)
{
    const int below = CInstGuiBase::L2R_GetMouseCursor(stamp, index, x, y);
    if (below != -1)
        return below;
    return pf::gui::ControlAreaContains(*this, stamp, x, y) ? kEditCursor : -1;
}

// ----- The box ------------------------------------------------------------------------------

void CInstEditControl::OpenControl()
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    if (!engine || m_editBox.GetSafeHwnd())
        return;
    const std::optional<Gdiplus::RectF> area = pf::gui::PullControlArea(*this, NextCallId());
    CInConnector* view = GetInput(0);
    if (!area || !view)
        return;
    // GetWndArea rewrites these four in place, from the control's area to the window's pixels.
    float x = area->X, y = area->Y, width = area->Width, height = area->Height;
    if (!view->GetWndArea(NextCallId(), x, y, width, height))
        return;
    CWnd* parent = engine->GetEditBoxParent();
    if (!parent
        || !m_editBox.Create(
            WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, EditBoxRect(x, y, width, height), parent, kEditBoxId))
        return;
    const pf::gui::ControlFace face = pf::gui::PullControlFace(*this, pf::gui::kControlFontInput);
    m_editBox.SetTextFont(face.face, face.style);
    m_editBox.SetTextColour(pf::gui::PullControlRgb(*this, pf::gui::kControlTextColourInput, RGB(0, 0, 0)));
    m_editBox.SetBackColour(pf::gui::PullControlRgb(*this, kBackColourInput, RGB(255, 255, 255)));
    // Filling the box may report a change like typing does; quiet keeps that from triggering
    // output 1. The flag then takes input 6's value, so with input 6 true it stays set until
    // OnEndEdit clears it.
    m_bQuiet = 1;
    m_editBox.SetWindowText(m_text);
    m_editBox.SetFocus();
    m_editBox.SetSel(0, -1);
    m_bOnlyOnFinish = m_bQuiet = pf::gui::PullBoolean(*this, kOnlyOnFinishInput, NextCallId()) ? 1 : 0;
    pf::gui::TriggerOutputs(*this, {kEditingOutput});
}

void CInstEditControl::OnEditChange()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CString text;
    m_editBox.GetWindowText(text);
    // Stored before the signal, because components behind output 1 may pull the text while the
    // trigger runs.
    m_text = text;
    SignalTextChange();
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    if (engine && !engine->m_pAltParentWnd && engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->RefreshNavigator(false);
}

void CInstEditControl::OnEndEdit(
    const CString& /*oldText*/, const CString& /*newText*/, bool /*tab*/, bool /*clickedOutside*/)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (m_bOnlyOnFinish) {
        // Cleared first, or SignalTextChange would send nothing. When input 6 was false the
        // changes were already signalled one by one, so no closing trigger is added.
        m_bQuiet = 0;
        SignalTextChange();
    }
    pf::gui::TriggerOutputs(*this, {kEditingOutput});
    if (CSynthBase* root = GetRoot())
        root->Redraw(nullptr);
}
