/*
 * Runs the back end's colour chooser modally and keeps the choice, cut to the 24 bits of a
 * COLORREF's three channels.
 */
#include "platform/window/dialogs/ColorDialog.h"

#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"
#include "platform/window/Wnd.h"

using namespace pf::ui::detail;

CColorDialog::CColorDialog(COLORREF initial, DWORD /*flags*/, CWnd* parent)
    : m_colour(initial & 0xFFFFFF), m_pParent(parent)
{ }

INT_PTR CColorDialog::DoModal()
{
    PF_ASSERT_GUI();
    CWnd* owner = m_pParent ? m_pParent->GetTopLevelParent() : AfxGetMainWnd();
    WindowRecord* ownerTop = owner ? TopLevelOf(WndAccess::RecordOf(owner)) : nullptr;
    // The back end writes here and not to the member, so a cancelled dialog leaves GetColor at its
    // earlier value.
    COLORREF chosen = m_colour;
    bool accepted = false;
    {
        pf::GraphMutexReleaseScope release;
        ++L().modalDepth;
        accepted = TheBackend()->RunColourDialog("Colour", m_colour, ownerTop, chosen);
        --L().modalDepth;
    }
    if (!accepted)
        return IDCANCEL;
    m_colour = chosen & 0xFFFFFF;
    return IDOK;
}
