/*
 * Answers value pulls for two components. The settings selector turns the selected row into an
 * application or engine value at the moment of the pull; both of its numeric pulls go through
 * SelectedValue, and the row index is all that ties the item texts to the cases there. The font
 * component works from a cached list instead: ReadFamilies fills m_names, and the pulls hand it
 * out as an array, a count or one joined text.
 */
#include "components/data/system/SystemInfo.h"

#include <algorithm>
#include <vector>

#include "core/graph/OutConnector.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Font.h"

namespace {

// The order is a contract with SelectedValue, which knows a row only by its index: "Sample Rate"
// is row 1 and is answered by case 1. A row moved or inserted here needs the same change there.
const char* const kSettingsItems[] = {"Default Zoom Level", "Sample Rate", "ASIO Frames Prefered Size",
    "ASIO Frames Min Size", "ASIO Frames Max Size", "ASIO Frames Granularity"};

constexpr Gdiplus::ARGB kSettingsOutline = 0xFF80C080;
constexpr Gdiplus::ARGB kSettingsSelected = 0xFF004000;

} // namespace

// ===========================================================================
// CInstSettings
// ===========================================================================

CInstSettings::CInstSettings(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable<CInstSelectorBase>(root, parent, symbol, gridX, gridY)
{
    SetLook(true, false, true, kSettingsOutline, kSettingsSelected);
    // A virtual call from a constructor runs this class's own version, so a further override in a
    // derived class would not take part here.
    RefreshItems();
}

void CInstSettings::RefreshItems()
{
    CStringArray items;
    for (const char* item : kSettingsItems)
        items.push_back(item);
    SetItems(items);
}

int CInstSettings::SelectItem(int index)
{
    const int selected = CInstSelectorBase::SelectItem(index);
    // The base's selection comes first, so a receiver that pulls in answer to the trigger gets the
    // new row's value.
    if (!m_outputs.empty())
        m_outputs[0]->SendTrigger(NextCallId());
    return selected;
}

int CInstSettings::GetGridHeight()
{
    // Two grid units for each output plus three, so one output asks for 5; the base's height wins
    // when it is larger.
    return std::max(CInstSelectorBase::GetGridHeight(), 2 * int(m_outputs.size()) + 3);
}

float CInstSettings::R2L_GetFloat(int /*stamp*/, short index)
{
    return index == 0 ? SelectedValue() : 0.0f;
}

int CInstSettings::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 0 ? int(SelectedValue()) : 0;
}

// The value travels as a float also for the integer pull, which holds whole numbers exactly up to
// 16777216.
float CInstSettings::SelectedValue()
{
    const int selected = GetSelectedIndex();
    // Row 0 is an application setting and is answered before the root is examined, so it works
    // without an engine.
    if (selected == 0)
        return GetAppSettings().m_defaultZoom;
    const auto* synth = dynamic_cast<const CSynth*>(GetRoot());
    if (!synth)
        return 0.0f;
    switch (selected) {
    case 1:
        return synth->GetSampleRate();
    case 2:
        return float(synth->GetAsioBufferSize());
    case 3:
        return float(synth->GetAsioMinBufferSize());
    case 4:
        return float(synth->GetAsioMaxBufferSize());
    case 5:
        return float(synth->GetAsioBufferGranularity());
    default:
        return 0.0f;
    }
}

// ===========================================================================
// CInstSystemFonts
// ===========================================================================

CInstSystemFonts::CInstSystemFonts(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable<CInstBase>(root, parent, symbol, gridX, gridY)
{
    ReadFamilies();
}

void CInstSystemFonts::ReadFamilies()
{
    // Emptied before anything can fail: an early return leaves no stale names, and the empty list
    // makes the next text pull on pin 1 try again.
    m_names.clear();
    const Gdiplus::InstalledFontCollection installed;
    const INT count = installed.GetFamilyCount();
    // A negative count is taken as 0, because cast to size_t it would ask for an enormous vector.
    std::vector<Gdiplus::FontFamily> families(size_t(count > 0 ? count : 0));
    INT found = 0;
    if (families.empty() || installed.GetFamilies(count, families.data(), &found) != Gdiplus::Ok)
        return;
    // The bound is the number of families actually delivered, which may be below the count asked
    // for.
    for (INT i = 0; i < found; ++i) {
        char name[Gdiplus::LF_FACESIZE];
        families[size_t(i)].GetFamilyName(name, Gdiplus::LANG_NEUTRAL);
        m_names.push_back(name);
    }
}

void CInstSystemFonts::L2R_TriggerId(int stamp, short /*index*/)
{
    // Read before the triggers go out, so that receivers pulling in response see the new list.
    ReadFamilies();
    for (size_t out = 0; out < 3 && out < m_outputs.size(); ++out)
        m_outputs[out]->SendTrigger(stamp);
}

CStringArray* CInstSystemFonts::R2L_GetStringArray(int /*stamp*/, short /*index*/)
{
    // This is the member itself, not a copy: a later ReadFamilies changes what the holder of the
    // pointer sees.
    return &m_names;
}

int CInstSystemFonts::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    // Unlike the text pull, this does not read an empty list again, so it can report 0 until
    // something else refills it.
    return int(m_names.size());
}

CString CInstSystemFonts::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    if (index != 1)
        return CString();
    if (m_names.empty())
        ReadFamilies();
    CString text;
    for (const CString& name : m_names)
        text += name + "\r\n";
    return text;
}
