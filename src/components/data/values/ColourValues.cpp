/*
 * Stores and edits a colour, builds one from four ints and splits one into four. When the stored
 * colour changes through the dialog or the control module, it is written to m_colour before the
 * trigger leaves on output 0, so a receiver that pulls in response gets the new value. The two
 * converters pass triggers on and do their work only when pulled. Archive bytes and channel
 * indices share the order A, R, G, B through kChannelShift, while the dialog and the undo records
 * use RGB with red lowest and are converted at that border.
 */
#include "components/data/values/ColourValues.h"

#include <cstdint>

#include "core/graph/SchematicViewBase.h"
#include "core/graph/SynthBase.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/mfc/Archive.h"
#include "platform/window/dialogs/ColorDialog.h"
#include "platform/window/Wnd.h"

namespace {

constexpr int kColourControlResource = 185;
// The first version whose Colour stores the property mechanism's fields
// before its colour.
constexpr WORD kBoxBaseLayoutVersion = 59;
constexpr WORD kPropertyLinkVersion = 54;
constexpr Gdiplus::ARGB kOpaque = 0xFF000000;

// Bit offsets of the channels A, R, G, B in an ARGB value.
constexpr int kChannelShift[4] = {24, 16, 8, 0};

// Must take the bytes in the order WriteArgb puts them: 0x80, 0xFF, 0, 0 gives 0x80FF0000.
// Shifting single bytes keeps the stored form independent of the machine's byte order.
Gdiplus::ARGB ReadArgb(CArchive& archive)
{
    Gdiplus::ARGB colour = 0;
    for (int shift : kChannelShift)
        colour |= Gdiplus::ARGB(archive.ReadByte()) << shift;
    return colour;
}

void WriteArgb(CArchive& archive, Gdiplus::ARGB colour)
{
    for (int shift : kChannelShift)
        archive << BYTE(colour >> shift);
}

// An RGB value of the colour dialog (red in the low byte) made opaque ARGB.
Gdiplus::ARGB OpaqueFromRgb(uint32_t rgb)
{
    // Red and blue change places and green keeps its bits: 0x00C08040 becomes 0xFF4080C0.
    const uint32_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return kOpaque | (red << 16) | (green << 8) | blue;
}

// The red, green and blue of an ARGB colour as an RGB value of the dialog.
uint32_t RgbOf(Gdiplus::ARGB colour)
{
    // The reverse of OpaqueFromRgb except that alpha is dropped: 0xFF4080C0 gives 0x00C08040.
    return ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
}

// The swatch, in grid squares from the component's origin.
constexpr float kSwatchX = 1.25f;
constexpr float kSwatchY = 2.0f;
constexpr float kSwatchWidth = 2.5f;
constexpr float kSwatchHeight = 2.0f;
constexpr float kSwatchCorner = 1.0f;
// The flag the window's colour change records carry.
constexpr BYTE kUserColourChange = 1;

} // namespace

// ===========================================================================
// CInstColour
// ===========================================================================

void CInstColour::CreatePropertiesLink()
{
    // An existing link is kept; replacing it would lose the pointer to the old one.
    if (!m_pPropertiesLink)
        m_pPropertiesLink = new CPropertiesLink(this, nullptr, 0);
}

void CInstColour::LoadData(CArchive& archive, WORD fileVersion)
{
    // The branches follow the byte order of their file versions, so no read may be moved. From
    // version 59 the base reads its fields first, which is also the layout SaveData writes.
    if (fileVersion >= kBoxBaseLayoutVersion) {
        CInstValueBoxBase::LoadData(archive, fileVersion);
        m_colour = ReadArgb(archive);
        return;
    }
    m_bProperty = archive.ReadByte() != 0;
    m_colour = ReadArgb(archive);
    // Versions 54 to 58 hold the link after the colour. Earlier files hold none, so a property
    // among them gets a new link here.
    if (fileVersion >= kPropertyLinkVersion)
        LoadPropertiesLink(archive, fileVersion);
    else if (m_bProperty && !m_pPropertiesLink)
        CreatePropertiesLink();
}

void CInstColour::SaveData(CArchive& archive)
{
    // The base fields go first, matching the first branch of LoadData; a change to either needs
    // the same change in the other.
    CInstValueBoxBase::SaveData(archive);
    WriteArgb(archive, m_colour);
}

void CInstColour::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                       const Gdiplus::RectF* clip)
{
    CInstValueBoxBase::Draw(graphics, zoom, place, clip);
    // The grid position times zoom gives pixels: at column 4 and zoom 10 the origin is 40, and the
    // swatch starts at 40 + 12.5 = 52.5. DrawAt receives its origin in pixels already. In both the
    // swatch follows the base drawing, so that it lies on top.
    if (graphics && m_pSymbol)
        DrawSwatch(graphics, zoom * float(m_gridX), zoom * float(m_gridY), zoom);
}

void CInstColour::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstValueBoxBase::DrawAt(graphics, x, y, zoom);
    if (graphics && m_pSymbol)
        DrawSwatch(graphics, x, y, zoom);
}

void CInstColour::DrawSwatch(Gdiplus::Graphics* graphics, float x, float y, float zoom) const
{
    FillRoundRectangleColor(graphics, m_colour, x + kSwatchX * zoom, y + kSwatchY * zoom,
                            kSwatchWidth * zoom, kSwatchHeight * zoom, kSwatchCorner * zoom);
}

void CInstColour::OnLButtonDown(CMouseEvent* event)
{
    if (event && event->kind == 0)
        ChooseColour();
}

bool CInstColour::OnLButtonDblClk(float x, float y)
{
    // Uses the constants DrawSwatch paints with, so the hit area moves with the drawing. It is the
    // full rectangle, rounded corners included.
    return kSwatchX <= x && x < kSwatchX + kSwatchWidth && kSwatchY <= y && y < kSwatchY + kSwatchHeight;
}

void CInstColour::ChooseColour()
{
    CSynthBase* root = GetRoot();
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    // Taken before the dialog opens, because m_colour is overwritten below and the change record
    // needs both values.
    const uint32_t oldRgb = RgbOf(m_colour);
    // Without a root or a view the cast yields null, and the dialog is opened with no parent
    // window.
    CColorDialog dialog(oldRgb, CC_FULLOPEN | CC_RGBINIT, dynamic_cast<CWnd*>(view));
    if (dialog.DoModal() != IDOK)
        return;
    const uint32_t newRgb = dialog.GetColor() & 0xFFFFFF;
    // The colour is stored before the trigger goes out, since receivers pull it through
    // R2L_GetColor.
    m_colour = OpaqueFromRgb(newRgb);
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(NextCallId());
    if (view)
        view->DoColourChange(this, oldRgb, newRgb, kUserColourChange);
    if (root && root->GetShownModule() == GetParent())
        root->Redraw(nullptr);
}

Gdiplus::ARGB* CInstColour::R2L_GetColor(int /*stamp*/, short /*index*/)
{
    return &m_colour;
}

void CInstColour::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    // The first item must point to a 32-bit RGB value, which is copied here. The colour is set
    // before the base runs, so whatever the base does already meets the new one.
    m_colour = OpaqueFromRgb(*static_cast<const uint32_t*>(items->front()));
    CInstValueBoxBase::OnEditDone(items);
}

void CInstColour::OnEditChange(int stamp, int /*index*/)
{
    if (!m_pPropertiesLink || !m_pPropertiesLink->GetModule() || stamp == m_lastStamp)
        return;
    // Noted before the pull and the trigger, so a call that comes back with the same stamp during
    // either ends at the check above.
    m_lastStamp = stamp;
    // A control that answers no colour leaves the colour as it was.
    if (const Gdiplus::ARGB* colour = m_pPropertiesLink->R2L_GetColor(stamp))
        m_colour = *colour;
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
    RepaintWhereShown();
}

void CInstColour::CreateBuiltInModule()
{
    AttachControlModule(kColourControlResource);
}

// ===========================================================================
// CInstIntToColour
// ===========================================================================

Gdiplus::ARGB* CInstIntToColour::R2L_GetColor(int stamp, short /*index*/)
{
    // Each int is cut to its low 8 bits, not limited: 300 gives 44 and -1 gives 255. An absent
    // input counts as 0. The answer is the address of m_colour, so the next pull overwrites what
    // an earlier caller still points to.
    Gdiplus::ARGB colour = 0;
    for (size_t i = 0; i < 4; ++i) {
        CInConnector* input = GetInput(int(i));
        const int channel = input ? input->GetInt(stamp) : 0;
        colour |= (Gdiplus::ARGB(channel) & 0xFF) << kChannelShift[i];
    }
    m_colour = colour;
    return &m_colour;
}

void CInstIntToColour::L2R_TriggerId(int stamp, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}


// ===========================================================================
// CInstColourToInt
// ===========================================================================

int CInstColourToInt::R2L_GetInt(int stamp, short index)
{
    // The index selects an entry of the four in kChannelShift, so it is checked before use. For
    // 0x80FF0000, index 1 shifts by 16 and gives 255.
    if (index < 0 || index > 3)
        return 0;
    CInConnector* input = GetInput(0);
    const Gdiplus::ARGB* colour = input ? input->GetColor(stamp) : nullptr;
    return colour ? int((*colour >> kChannelShift[index]) & 0xFF) : 0;
}

void CInstColourToInt::L2R_TriggerId(int stamp, short /*index*/)
{
    for (COutConnector* output : m_outputs)
        output->SendTrigger(stamp);
}
