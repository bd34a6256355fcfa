/*
 * Opens a plug-in library, calls its "main" with a callbacks record and drives the returned object
 * from the graph's triggers, the frame calls and the mouse. LoadPlugin installs an object and
 * ReleaseObject ends it; both the next load and the destructor go through the latter. m_bLoaded
 * gates the frame handlers, whereas triggers, the browse area and the double-click test look at
 * m_pObject. What the object declares about its pins is bounded or replaced before a pin is made
 * from it.
 */
#include "components/io/plugins/BuiltPlugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "components/io/AppendPin.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "settings/AppPaths.h"
#include "devices/PluginFolder.h"
#include "devices/PluginHostRecords.h"
#include "devices/VstDialogs.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

namespace {

constexpr Gdiplus::ARGB kPluginBodyColour = 0xFF606060;
constexpr Gdiplus::ARGB kBrowseColour = 0x80FFFFFF;
constexpr Gdiplus::ARGB kBrowseTextColour = 0x80FF0000;
// Byte offset in the frame block of four 32-bit masks, one per lane: lane 2's lies at 4160 + 8 =
// 4168.
constexpr int kActiveMaskOffset = 4160;

// Where the tool's plug-ins live; the selection dialog lists it too, not the
// VST folder, so that what the user picks can be loaded.
CString BuiltPluginFolder()
{
    return GetInstallFolder() + "/PFPlugins";
}

// Bounds a count that comes from the library: -3 gives no pins, 50 gives 32.
int PinCount(int declared)
{
    return std::clamp(declared, 0, CInstBuiltPlugin::kMaxPins);
}

// A code the connector table does not know stands for Template.
int PinType(int declared)
{
    return pf::IsPinConnectorType(declared) ? declared : pf::conn::Template;
}

// A null name becomes an empty string.
CString PinName(const char* declared)
{
    return declared ? CString(declared) : CString();
}

} // namespace

CInstBuiltPlugin::~CInstBuiltPlugin()
{
    // Frame calls from code compiled before the delete find no component
    // from here, before any part of this object goes.
    StopFrameCalls();
    {
        MutexLock engine(pf::EngineMutex());
        m_bLoaded = false; // the audio thread's handlers do nothing from here
    }
    // Must run in this body: the release function is code inside a library, and m_libraries and
    // m_pCallbacks are destroyed only after the body ends.
    ReleaseObject();
}

CString CInstBuiltPlugin::GetTypeName()
{
    return "Patchforge plugin";
}

// ===========================================================================
// Loading
// ===========================================================================

bool CInstBuiltPlugin::LoadPlugin(const CString& name)
{
    const CString path = pf::ResolvePluginPath(BuiltPluginFolder(), name);
    auto library = std::make_unique<pf::vst::Library>();
    // A failure here or at the entry lookup returns before any member changes, so a plug-in loaded
    // earlier keeps running. With no resolved path the message shows the name as it was passed.
    if (path.IsEmpty() || !library->Open(path)) {
        CString message;
        message.Format("error loading %s", path.IsEmpty() ? name.GetString() : path.GetString());
        AfxMessageBox(message);
        return false;
    }
    auto entry = reinterpret_cast<pf::BuiltPluginEntryProc>(library->FindSymbol("main"));
    if (!entry) {
        library.reset();
        AfxMessageBox("error trying to find plugin's main");
        return false;
    }
    auto callbacks = std::make_unique<pf::vst::CBuiltPluginCallbacks>();
    callbacks->owner = static_cast<CInstDynBase2*>(this);
    callbacks->outputOffset = BuiltPluginGetOutputOffset;
    callbacks->inputOffset = BuiltPluginGetInputOffset;
    // Runs before the engine mutex is taken, so the plug-in's own start-up does not hold up the
    // audio thread. A null object is no early exit: the block below still releases the former
    // object, and the function returns false without a message.
    pf::BuiltPluginObject* object = entry(callbacks.get());
    auto release = reinterpret_cast<pf::BuiltPluginReleaseProc>(library->FindSymbol("release"));
    {
        MutexLock engine(pf::EngineMutex());
        // Stays false until the new pins exist; a frame handler entered meanwhile through the
        // recursive mutex returns at once.
        m_bLoaded = false;
        // Has to come before the three assignments below: it needs the former m_pObject with its
        // own m_release, and the former object was given the address of the record that
        // m_pCallbacks still owns.
        ReleaseObject();
        m_pObject = object;
        m_release = release;
        m_pCallbacks = std::move(callbacks);
        m_libraries.push_back(std::move(library));
        if (object)
            AddPins();
        m_bLoaded = object != nullptr;
    }
    if (CSynthBase* root = GetRoot())
        root->Redraw(nullptr);
    return m_bLoaded;
}

// Needs a non-null m_pObject; LoadPlugin calls it with the engine mutex held and the new object
// already in place.
void CInstBuiltPlugin::AddPins()
{
    const int inputs = PinCount(m_pObject->GetInputCount());
    const int outputs = PinCount(m_pObject->GetOutputCount());
    for (int i = 0; i < inputs; ++i) {
        const int type = PinType(m_pObject->GetInputType(i));
        // The position follows from the pins already in the list: the first pin gets 3, the second
        // 5, and after a load that left two inputs the next load starts at 7.
        CInConnector* input = pf::io::AppendPin(this, m_inputs, 0, 2 * int(m_inputs.size()) + 3, type);
        input->m_name = PinName(m_pObject->GetInputName(i));
    }
    for (int j = 0; j < outputs; ++j) {
        const int type = PinType(m_pObject->GetOutputType(j));
        COutConnector* output = pf::io::AppendPin(this, m_outputs, 8, 2 * int(m_outputs.size()) + 3, type);
        output->m_name = PinName(m_pObject->GetOutputName(j));
    }
}

// Without a release function the object is just forgotten. Both pointers are cleared either way,
// so a second call does nothing and one library's release is not applied to another's object.
void CInstBuiltPlugin::ReleaseObject()
{
    if (m_pObject && m_release)
        m_release(m_pObject);
    m_pObject = nullptr;
    m_release = nullptr;
}

// ===========================================================================
// Triggers and frames
// ===========================================================================

void CInstBuiltPlugin::L2R_TriggerId(int stamp, short index)
{
    if (m_pObject)
        m_pObject->OnTrigger(stamp, index);
}

void CInstBuiltPlugin::OnFrame(BYTE* block) noexcept
{
    // m_bLoaded also vouches for m_pObject: LoadPlugin sets it from the object being non-null, and
    // it is cleared before a release, so one test covers both.
    if (!m_bLoaded || !block)
        return;
    for (int lane = 0; lane < 4; ++lane) {
        uint32_t mask = 0;
        // Copied instead of read through a cast pointer, which would bring in alignment and
        // aliasing rules. One non-zero bit is enough to make the lane active.
        std::memcpy(&mask, block + kActiveMaskOffset + 4 * lane, sizeof mask);
        if (mask != 0)
            m_pObject->ProcessFrame(block, pf::kFrameLength, lane);
    }
}

void CInstBuiltPlugin::AllocateExtra(int& position)
{
    if (!m_bLoaded)
        return;
    const int after = m_pObject->AllocateExtra(position);
    // The answer is an end position, not a size. From 96, an answer of 130 reserves up to (130 +
    // 15) & ~15 = 144, while 90, or one more than 1,048,576 bytes ahead, leaves position at 96.
    if (after < position || after - position > kMaxExtraBytes)
        return;
    position = (after + 15) & ~15; // slots stay 16-byte aligned
}

void CInstBuiltPlugin::InitFrameLane(BYTE* block, int lane)
{
    if (m_bLoaded)
        m_pObject->InitLane(block, lane);
}

// ===========================================================================
// The box and the mouse
// ===========================================================================

void CInstBuiltPlugin::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    const size_t pins = std::max(m_inputs.size(), m_outputs.size());
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    width = int((m_imageWidth + 4.0f) * zoom);
    // With the initial 6 by 6 image and zoom 10 the box is 100 wide, and 80 high for up to three
    // pins on the fuller side (2 * 3 + 2 = 8); five pins make it 120.
    height = int(std::max(m_imageHeight + 2.0f, float(2 * pins + 2)) * zoom);
}

void CInstBuiltPlugin::Draw(
    Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/, const Gdiplus::RectF* /*clip*/)
{
    // Written as a negated comparison so that a NaN zoom is turned away along with zero and
    // negative ones.
    if (!graphics || !(zoom > 0.0f))
        return;
    int x = 0, y = 0, width = 0, height = 0;
    GetExtent(x, y, width, height, zoom);
    const Gdiplus::SolidBrush body{Gdiplus::Color(kPluginBodyColour)};
    graphics->FillRectangle(&body, float(x), float(y), float(width), float(height));
    if (!m_pObject) {
        const Gdiplus::RectF area((float(m_gridX) + 1.0f) * zoom, (float(m_gridY) + 1.0f) * zoom,
            m_imageWidth * zoom, m_imageHeight * zoom);
        const Gdiplus::SolidBrush browse{Gdiplus::Color(kBrowseColour)};
        graphics->FillRectangle(&browse, area);
        const Gdiplus::Font font("Arial Black", zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        const Gdiplus::SolidBrush red{Gdiplus::Color(kBrowseTextColour)};
        graphics->DrawString("<browse>", -1, &font, area, &format, &red);
    }
    DrawConnectors(graphics, zoom);
}

bool CInstBuiltPlugin::OnLButtonDblClk(float x, float y)
{
    // x and y count in unzoomed units from the component's grid position. The initial image covers
    // 1 to 7 both ways, edges included, which is the square Draw fills for "<browse>"; change the
    // two together.
    return !m_pObject && x >= 1.0f && x <= m_imageWidth + 1.0f && y >= 1.0f && y <= m_imageHeight + 1.0f;
}

void CInstBuiltPlugin::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->kind != 0)
        return;
    CDlgVstSelect select(nullptr, BuiltPluginFolder());
    // The result is not needed: LoadPlugin shows its own message when the library or its "main"
    // cannot be found.
    if (select.DoModal() == IDOK && !select.m_strSelected.IsEmpty())
        LoadPlugin(select.m_strSelected);
}
