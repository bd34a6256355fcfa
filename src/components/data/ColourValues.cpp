/*
 * Converts colours between a stored ARGB value, four separate ints and the RGB value of the colour
 * dialog. CInstColour keeps one colour, taken from a file, the finished dialog or its properties
 * link, and hands out its address. CInstIntToColour and CInstColourToInt work out their results
 * when asked and merely pass triggers on. All three share the channel order alpha, red, green,
 * blue.
 */
#include "components/data/ColourValues.h"

#include <cstdint>

#include "platform/mfc/Archive.h"

namespace {

constexpr int kColourControlResource = 185;
// The first version whose Colour stores the property mechanism's fields
// before its colour.
constexpr WORD kBoxBaseLayoutVersion = 59;
// From this version the link's data follows the colour; older files hold just the flag and the
// colour.
constexpr WORD kPropertyLinkVersion = 54;
constexpr Gdiplus::ARGB kOpaque = 0xFF000000;

// Bit offsets of the channels A, R, G, B in an ARGB value.
constexpr int kChannelShift[4] = {24, 16, 8, 0};

// The highest channel comes first, so the bytes FF 10 20 30 give 0xFF102030. WriteArgb must keep
// the same order.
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
    // Red and blue change places: 0x00302010 becomes 0xFF102030.
    const uint32_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return kOpaque | (red << 16) | (green << 8) | blue;
}

} // namespace

// ===========================================================================
// CInstColour
// ===========================================================================

void CInstColour::CreatePropertiesLink()
{
    if (!m_pPropertiesLink)
        m_pPropertiesLink = new CPropertiesLink(this, nullptr, 0);
}

void CInstColour::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kBoxBaseLayoutVersion) {
        CInstValueBoxBase::LoadData(archive, fileVersion);
        m_colour = ReadArgb(archive);
        return;
    }
    // A property saved before version 54 has no stored link, so one is created for it below.
    m_bProperty = archive.ReadByte() != 0;
    m_colour = ReadArgb(archive);
    if (fileVersion >= kPropertyLinkVersion)
        LoadPropertiesLink(archive, fileVersion);
    else if (m_bProperty && !m_pPropertiesLink)
        CreatePropertiesLink();
}

void CInstColour::SaveData(CArchive& archive)
{
    // The order must match the first branch of LoadData: base fields, then colour.
    CInstValueBoxBase::SaveData(archive);
    WriteArgb(archive, m_colour);
}

Gdiplus::ARGB* CInstColour::R2L_GetColor(int /*stamp*/, short /*index*/)
{
    return &m_colour;
}

void CInstColour::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    m_colour = OpaqueFromRgb(*static_cast<const uint32_t*>(items->front()));
    CInstValueBoxBase::OnEditDone(items);
}

void CInstColour::OnEditChange(int stamp, int /*index*/)
{
    // The stamp lets one change through once, so a trigger that comes back with the same stamp
    // stops here.
    if (!m_pPropertiesLink || !m_pPropertiesLink->GetModule() || stamp == m_lastStamp)
        return;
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
    Gdiplus::ARGB colour = 0;
    for (size_t i = 0; i < 4; ++i) {
        CInConnector* input = GetInput(int(i));
        // A missing input counts as 0, and the mask below wraps values to eight bits: 256 gives 0,
        // -1 gives 255.
        const int channel = input ? input->GetInt(stamp) : 0;
        colour |= (Gdiplus::ARGB(channel) & 0xFF) << kChannelShift[i];
    }
    m_colour = colour;
    // The next call overwrites the value behind this pointer.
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
    // The range test also keeps index inside kChannelShift, where 0 is alpha and 3 is blue.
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
