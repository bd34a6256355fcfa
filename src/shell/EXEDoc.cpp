#include "shell/EXEDoc.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/module/InstCustom.h"
#include "core/module/PresetServices.h"
#include "core/module/Schematic.h"
#include "settings/AppPaths.h"
#include "settings/AppSettings.h"
#include "engine/AudioHosts.h"
#include "devices/DefaultAudioStart.h"
#include "shell/EXEApp.h"
#include "engine/EngineNeighbours.h"
#include "settings/ProductFlags.h"
#include "files/SchematicArchive.h"
#include "shell/SchematicTrust.h"
#include "core/graph/FormatVersions.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Locks.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/controls/Menu.h"

namespace {

// What a new default device selects at once: its first item (MIDI), a
// driver of the ASIO list (SelectDefaultAsioDriver), or nothing yet (the
// Direct Sound Out, started once everything is linked, StartDefaultAudio).
enum class FirstSelection { kFirstItem, kAsioDriver, kNone };

// The grid positions of the default device components in the root module.
struct DefaultPlace {
    short typeId;
    int gridX;
    int gridY;
    FirstSelection selection;
};
constexpr DefaultPlace kDefaultPlaces[] = {
    {kAsioInTypeId, 2, 2, FirstSelection::kAsioDriver},
    {kMidiInTypeId, 2, 12, FirstSelection::kFirstItem},
    {kAsioOutTypeId, 100, 2, FirstSelection::kAsioDriver},
    {kDirectSoundOutTypeId, 100, 12, FirstSelection::kNone},
    {kMidiOutTypeId, 100, 22, FirstSelection::kFirstItem},
};

const DefaultPlace& PlaceOf(short typeId)
{
    for (const DefaultPlace& place : kDefaultPlaces)
        if (place.typeId == typeId)
            return place;
    return kDefaultPlaces[0];
}

template <class Role>
CInstBase* InstOf(Role* role)
{
    return role ? dynamic_cast<CInstBase*>(role) : nullptr;
}

template <class Any>
CSelectorItemsBase* SelectorOf(Any* inst)
{
    return inst ? dynamic_cast<CSelectorItemsBase*>(inst) : nullptr;
}

int SelectedIndexOf(CInstBase* inst)
{
    auto* device = inst ? dynamic_cast<CAudioDeviceBase*>(inst) : nullptr;
    return device ? device->GetSelectedIndex() : -1;
}

// Appends the component's items (at most kMaxDeviceMenuItems) with ids from
// `base`; answers how many.
int AppendItems(CMenu* popup, const CSelectorItemsBase* items, UINT base)
{
    const int count = std::min(items->GetItemCount(), kMaxDeviceMenuItems);
    for (int i = 0; i < count; ++i)
        popup->AppendMenu(MF_STRING, base + UINT(i), items->GetItemText(i).GetString());
    return std::max(count, 0);
}

void ClearPopup(CMenu* popup)
{
    while (popup->GetMenuItemCount() > 0)
        popup->DeleteMenu(0, MF_BYPOSITION);
}

// A MIDI popup's items, in place of what it held; answers how many.
int FillSinglePopup(CMenu* popup, CInstBase* component, UINT base)
{
    const CSelectorItemsBase* items = SelectorOf(component);
    if (!items)
        return 0;
    ClearPopup(popup);
    return AppendItems(popup, items, base);
}

// The placeholder-and-items step of the two MIDI popups.
void BuildSinglePopup(CMenu* mainMenu, int position, CInstBase* component, UINT base)
{
    if (!mainMenu)
        return;
    CMenu* popup = mainMenu->GetSubMenu(position);
    if (!popup)
        return;
    if (FillSinglePopup(popup, component, base) == 0)
        mainMenu->DeleteMenu(UINT(position), MF_BYPOSITION);
}

// Whether a link joins the connector to the device.
bool LinkedFrom(const CInConnector& input, const CInstBase* device)
{
    return std::any_of(input.GetLinks().begin(), input.GetLinks().end(),
        [&](const CLink* link) { return link->GetStart() && link->GetStart()->GetOwner() == device; });
}

bool LinkedTo(const COutConnector& output, const CInstBase* device)
{
    return std::any_of(output.GetLinks().begin(), output.GetLinks().end(),
        [&](const CLink* link) { return link->GetEnd() && link->GetEnd()->GetOwner() == device; });
}

// A link of the root module into a device, announced to the device as a
// link drawn in the editor is (without the trigger a new link may send): an
// audio output then asks the stream sources upstream for its type, so that
// they take it, and are drawn in its colour, from the load on rather than
// from the next edit.
void LinkAnnounced(CInstCustom& root, CInstBase* start, int output, CInstBase* end, int input)
{
    if (CLink* link = root.CreateLink(start, end, output, input))
        link->GetEnd()->OnLinksChangedWithoutTrigger();
}

// The command base of a device popup's items, 0 for any other popup.
UINT DeviceBaseOf(const CMenu* popup)
{
    constexpr UINT kBases[] = {kDirectSoundMenuBase, kAsioMenuBase, kMidiInMenuBase, kMidiOutMenuBase};
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(i);
        for (UINT base : kBases)
            if (id >= base && id < base + UINT(kMaxDeviceMenuItems))
                return base;
    }
    return 0;
}

void RefreshItemsOf(CInstBase* component)
{
    if (CSelectorItemsBase* selector = SelectorOf(component))
        selector->RefreshItems();
}

} // namespace

std::string DamagedSchematicText(const CString& fileName)
{
    if (fileName.IsEmpty())
        return "The schematic cannot be opened: it is damaged or incomplete";
    return "\"" + fileName.std() + "\" cannot be opened: the schematic is damaged or incomplete";
}

CEXEDoc::CEXEDoc() = default;

void CEXEDoc::ReportDamage() const
{
    if (!m_bDamageToldByCaller)
        ReportMessage("%s", DamagedSchematicText(m_fileName).c_str());
}

CEXEDoc::~CEXEDoc() = default;

void CEXEDoc::HoldUntilTrusted()
{
    m_synth.SetHeld(true);
}

bool CEXEDoc::OnNewDocument()
{
    if (!g_pSchematicFile)
        return true;
    const bool loaded = LoadSchematicFile(g_pSchematicFile);
    // Said once the locks are free: a box waits for the user.
    if (!m_audioNotice.empty())
        ReportMessage("%s", m_audioNotice.c_str());
    return loaded;
}

bool CEXEDoc::LoadSchematicFile(CFile* file)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    file->SeekToBegin();
    try {
        if (CSchematicArchive::IsZipArchive(file, true)) {
            CSchematicArchive archive(file, true, true);
            const bool loaded = LoadFromArchive(archive.GetArchive());
            archive.Close();
            return loaded;
        }
        CArchive archive(file, CArchive::load, 4096);
        const bool loaded = LoadFromArchive(archive);
        archive.Close();
        return loaded;
    } catch (const CException&) {
        // Closing a loading archive reads nothing; an error there means the
        // file itself failed, which the load has reported already.
        return m_pTopModule != nullptr;
    }
}

bool CEXEDoc::LoadFromArchive(CArchive& archive)
{
    MarkStandaloneProduct();
    try {
        ReadDocumentHeader(archive, m_header);
    } catch (const CException&) {
        ReportDamage();
        return false;
    }
    const float userZoom = GetAppSettings().m_defaultZoom;
    m_header.m_headerZoom = StoredHeaderZoom(m_header.m_headerZoom, userZoom);
    m_header.m_defaultZoom = StoredHeaderZoom(m_header.m_defaultZoom, userZoom);
    ApplyHeader();

    // While the load runs the engine neither repaints nor compiles, and the
    // GUI components hold back what they would pass on.
    const BYTE wasBlocked = m_synth.m_bCompileBlocked;
    const BYTE wasLoaded = m_synth.m_bLoaded;
    m_synth.RaiseRedrawSuspension();
    m_synth.m_bCompileBlocked = 1;
    m_synth.m_bLoaded = 0;
    if (!ReadBody(archive)) {
        m_synth.m_bCompileBlocked = wasBlocked;
        m_synth.m_bLoaded = wasLoaded;
        m_synth.LowerRedrawSuspension();
        ReportDamage();
        return false;
    }
    FinishLoad();
    return true;
}

void CEXEDoc::NewSchematic()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    MarkStandaloneProduct();
    if (m_pTopModule)
        return;
    // A header as a save of it would write: the user's zoom.
    m_header.m_headerZoom = GetAppSettings().m_defaultZoom;
    m_header.m_defaultZoom = GetAppSettings().m_defaultZoom;
    ApplyHeader();
    m_synth.RaiseRedrawSuspension();
    m_synth.m_bCompileBlocked = 1;
    m_synth.m_bLoaded = 0;
    CInstCustom* root = m_synth.GetRootInstCustom();
    m_pTopModule = new CInstCustom(&m_synth, root, nullptr, 10, 10);
    root->GetContent()->AddInst(m_pTopModule);
    FinishLoad();
}

std::string CEXEDoc::SaveSchematic(const CString& path, bool replaceReadOnly)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!m_pTopModule)
        return "the document holds no schematic";
    if (!replaceReadOnly && pf::IsReadOnlyFile(path))
        return kReadOnlyReason;
    CDocumentHeader header = m_header;
    SetPanelClientSize(header, *m_pTopModule, m_synth.GetRootInstCustom()->GetZoom());
    header.m_fileVersion = GetFileVersion();
    CMemFile stream;
    std::string failure;
    m_synth.m_bitmapPool.BeginSave();
    try {
        CArchive archive(&stream, CArchive::store, 4096);
        WriteSchematicStream(archive, header, m_synth.m_bitmapPool, *m_pTopModule);
        archive.Close();
    } catch (const CException& error) {
        failure = error.what();
    }
    m_synth.m_bitmapPool.EndSave();
    if (!failure.empty())
        return failure;
    const std::string bytes(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    std::string reason;
    if (!pf::ReplaceFileContents(path, bytes, reason))
        return reason;
    return std::string();
}

void CEXEDoc::ApplyHeader()
{
    if (!m_header.m_aboutText.IsEmpty())
        g_aboutText = m_header.m_aboutText;
    if (!m_header.m_appName.IsEmpty())
        g_aboutTitle = CString("About ") + m_header.m_appName;
    g_aboutProduct = AboutProductLines(m_header.m_appName, m_header.m_headerInt, m_header.m_vendorName);
    // Modules made from now on take their first zoom from this setting.
    GetAppSettings().m_defaultZoom = m_header.m_defaultZoom;
    g_exePath = g_modulePath;
    // As read: SetZoom's lower bound is the zoom commands', not the load's.
    m_synth.GetRootInstCustom()->StoreZoom(m_header.m_headerZoom);
}

CInstCustom* ReadTopModule(CSynth& synth, CArchive& archive)
{
    CInstCustom* root = synth.GetRootInstCustom();
    CInstCustom* top = nullptr;
    try {
        synth.m_bitmapPool.Load(archive, CSynth::kFileVersion);
        uint16_t typeId = 0;
        archive >> typeId;
        top = new CInstCustom(&synth, root, nullptr, 10, 10);
        top->LoadBin(archive, CSynth::kFileVersion);
    } catch (const CException&) {
        // The partial module never reached the root's content: it goes with
        // everything it read, and the images no one took go with it.
        delete top;
        synth.m_bitmapPool.Purge(true);
        return nullptr;
    }
    root->GetContent()->AddInst(top);
    return top;
}

bool CEXEDoc::ReadBody(CArchive& archive)
{
    CInstCustom* top = ReadTopModule(m_synth, archive);
    if (!top)
        return false;
    m_pTopModule = top;
    if (m_synth.IsHeld()) {
        m_systemReaching = pf::FindSystemReaching(*top);
        // Nothing in it reaches outside: it runs as any schematic.
        if (m_systemReaching.empty())
            m_synth.SetHeld(false);
    }
    return true;
}

void CEXEDoc::FinishLoad()
{
    CreateDefaultDevices();
    GetAsioHost().LetGoOfUntakenClient();
    m_synth.Relink();
    m_pTopModule->OnAfterLoad();
    m_synth.m_bLoaded = 1;
    // Held back, it plays nothing: a device that its stored selection
    // started while it loaded stops, and from now on none starts.
    if (m_synth.IsHeld()) {
        m_synth.StopAsio(true);
        m_synth.StopDirectSound(true);
    }
    m_synth.m_bitmapPool.Purge(true);
    m_synth.Relink();
    m_pTopModule->InitPresetManager();
    m_synth.m_bCompileBlocked = 0;
    m_synth.Compile(true);
    // The schematic plays on its ASIO driver: now the DirectSound devices.
    if (m_bDirectSoundWaits) {
        m_bDirectSoundWaits = false;
        CreateDefaultDirectSoundOut();
    }
    m_synth.TriggerAfterLoad();
    m_synth.LowerRedrawSuspension();
    PlaceTopPanel(m_header.m_headerZoom);
}

void CEXEDoc::CreateDefaultDevices()
{
    m_pDirectSoundOut = InstOf(m_synth.m_pDirectSoundOut);
    m_pAsioOut = InstOf(m_synth.m_pAsioOut);
    m_pAsioIn = InstOf(m_synth.m_pAsioIn);
    m_pMidiIn = m_pTopModule ? m_pTopModule->FindInstByType(kMidiInTypeId) : nullptr;
    m_pMidiOut = m_pTopModule ? m_pTopModule->FindInstByType(kMidiOutTypeId) : nullptr;
    // The schematic's own Direct Sound Out renders this engine, as a default
    // one does: without a window that takes the focus (a run without a
    // display) nothing else would make it the driven engine, and its stream
    // would play silence.
    if (m_pDirectSoundOut && !m_synth.IsHeld())
        GetDirectSoundHost().SetDirectSoundSynth(&m_synth);
    if (m_pDirectSoundOut || m_pAsioOut || m_pAsioIn || m_pMidiIn || m_pMidiOut || !m_pTopModule ||
        m_synth.IsHeld())
        return;
    m_bDefaultDevices = true;
    CStringArray asioDrivers;
    GetAsioHost().ListAsioDrivers(asioDrivers);
    m_failedDefaultDriver.clear();
    m_audioNotice = StartDefaultDevices(asioDrivers, LinkDefaultDevices(asioDrivers, true));
}

std::string CEXEDoc::StartDefaultDevices(const CStringArray& asioDrivers, bool monoOutputs)
{
    // Listing the DirectSound devices starts the audio library, which
    // probes every device of every sound system: with an audible ASIO
    // driver playing, that waits until the schematic plays (FinishLoad).
    if (AudibleAsioDriverPlays({m_pAsioIn, m_pAsioOut, nullptr}, asioDrivers)) {
        m_bDirectSoundWaits = monoOutputs;
        return std::string();
    }
    if (monoOutputs)
        CreateDefaultDirectSoundOut();
    return StartDefaultAudio({m_pAsioIn, m_pAsioOut, m_pDirectSoundOut}, asioDrivers, m_failedDefaultDriver);
}

bool CEXEDoc::OnSchematicEdited()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!m_bDefaultDevices || !m_pTopModule || m_synth.IsHeld() || !m_synth.m_bLoaded || !HasUnlinkedTopPin())
        return false;
    const int links = m_synth.GetRootInstCustom()->GetContent()->GetLinkCount();
    const bool hadAudio = m_pAsioIn || m_pAsioOut || m_pDirectSoundOut;
    CStringArray asioDrivers;
    GetAsioHost().ListAsioDrivers(asioDrivers);
    m_failedDefaultDriver.clear();
    const bool monoOutputs = LinkDefaultDevices(asioDrivers, false);
    if (!hadAudio) {
        // The schematic's first audio pin: the devices start as a load
        // starts them. That nothing can be heard is not said here: a box
        // that waits for the user would stop the edit half-way.
        StartDefaultDevices(asioDrivers, monoOutputs);
    }
    m_synth.Compile(true);
    if (m_bDirectSoundWaits) {
        m_bDirectSoundWaits = false;
        CreateDefaultDirectSoundOut();
    }
    return m_synth.GetRootInstCustom()->GetContent()->GetLinkCount() != links;
}

bool CEXEDoc::LinkDefaultDevices(const CStringArray& asioDrivers, bool streamsToMono)
{
    const bool haveAsio = !asioDrivers.empty();
    CInstCustom* root = m_synth.GetRootInstCustom();
    CInstCustom* top = m_pTopModule;
    for (int j = 0; j < top->GetInputCount(); ++j) {
        int type = top->GetInput(j)->GetType();
        if (type == pf::conn::Stream && streamsToMono) {
            top->SetInType(short(j), pf::conn::Mono);
            type = pf::conn::Mono;
        }
        CInstBase* device = nullptr;
        if (type == pf::conn::Mono && haveAsio) {
            if (!m_pAsioIn)
                m_pAsioIn = CreateDevice(kAsioInTypeId, asioDrivers);
            device = m_pAsioIn;
        } else if (type == pf::conn::Midi) {
            if (!m_pMidiIn)
                m_pMidiIn = CreateDevice(kMidiInTypeId, asioDrivers);
            device = m_pMidiIn;
        }
        if (device && !LinkedFrom(*top->GetInput(j), device))
            root->CreateLink(device, top, 0, j);
    }
    bool monoOutputs = false;
    for (int j = 0; j < top->GetOutputCount(); ++j) {
        int type = top->GetOutput(j)->GetType();
        if (type == pf::conn::Stream && streamsToMono) {
            top->SetOutType(short(j), pf::conn::Mono);
            type = pf::conn::Mono;
        }
        if (type == pf::conn::Mono) {
            monoOutputs = true;
            if (haveAsio && !m_pAsioOut)
                m_pAsioOut = CreateDevice(kAsioOutTypeId, asioDrivers);
            LinkToFreeInput(j, m_pAsioOut);
            LinkToFreeInput(j, m_pDirectSoundOut);
        } else if (type == pf::conn::Midi) {
            if (!m_pMidiOut)
                m_pMidiOut = CreateDevice(kMidiOutTypeId, asioDrivers);
            if (m_pMidiOut && !LinkedTo(*top->GetOutput(j), m_pMidiOut))
                LinkAnnounced(*root, top, j, m_pMidiOut, 0);
        }
    }
    return monoOutputs;
}

void CEXEDoc::LinkToFreeInput(int output, CInstBase* device)
{
    if (!device || LinkedTo(*m_pTopModule->GetOutput(output), device))
        return;
    for (int i = 0; i < device->GetInputCount(); ++i)
        if (device->GetInput(i)->GetLinkCount() == 0) {
            LinkAnnounced(*m_synth.GetRootInstCustom(), m_pTopModule, output, device, i);
            return;
        }
}

bool CEXEDoc::HasUnlinkedTopPin() const
{
    for (int j = 0; j < m_pTopModule->GetInputCount(); ++j) {
        const CInConnector& input = *m_pTopModule->GetInput(j);
        if ((input.GetType() == pf::conn::Mono || input.GetType() == pf::conn::Midi) && input.GetLinkCount() == 0)
            return true;
    }
    for (int j = 0; j < m_pTopModule->GetOutputCount(); ++j) {
        const COutConnector& output = *m_pTopModule->GetOutput(j);
        const int type = output.GetType();
        if (type == pf::conn::Midi && output.GetLinkCount() == 0)
            return true;
        if (type == pf::conn::Mono && ((m_pAsioOut && !LinkedTo(output, m_pAsioOut)) ||
                                          (m_pDirectSoundOut && !LinkedTo(output, m_pDirectSoundOut)) ||
                                          output.GetLinkCount() == 0))
            return true;
    }
    return false;
}

void CEXEDoc::CreateDefaultDirectSoundOut()
{
    CStringArray names;
    GetDirectSoundHost().ListDirectSoundOutputs(names);
    if (names.empty())
        return;
    for (int j = 0; j < m_pTopModule->GetOutputCount(); ++j) {
        if (m_pTopModule->GetOutput(j)->GetType() != pf::conn::Mono)
            continue;
        if (!m_pDirectSoundOut)
            m_pDirectSoundOut = CreateDevice(kDirectSoundOutTypeId, CStringArray());
        LinkToFreeInput(j, m_pDirectSoundOut);
    }
}

CInstBase* CEXEDoc::CreateDevice(short typeId, const CStringArray& asioDrivers)
{
    CInstCustom* root = m_synth.GetRootInstCustom();
    const DefaultPlace& place = PlaceOf(typeId);
    CInstBase* inst = CreateInst(&m_synth, root, typeId, place.gridX, place.gridY);
    if (!inst)
        return nullptr;
    CSelectorItemsBase* selector = SelectorOf(inst);
    if (selector && place.selection == FirstSelection::kFirstItem)
        selector->ToggleItem(0);
    else if (place.selection == FirstSelection::kAsioDriver) {
        const std::string failed = SelectDefaultAsioDriver(inst, asioDrivers);
        if (m_failedDefaultDriver.empty())
            m_failedDefaultDriver = failed;
    }
    root->GetContent()->AddInst(inst);
    if (typeId == kAsioInTypeId || typeId == kAsioOutTypeId)
        GetAsioHost().SetAsioSynth(&m_synth);
    else if (typeId == kDirectSoundOutTypeId)
        GetDirectSoundHost().SetDirectSoundSynth(&m_synth);
    return inst;
}

bool CEXEDoc::HasNoFrontPanel() const
{
    return !m_pTopModule || m_pTopModule->CountFrontPanelGuis() == 0;
}

void CEXEDoc::SetZoomFactor(float factor)
{
    CInstCustom* root = m_synth.GetRootInstCustom();
    const float scale = factor * m_header.m_headerZoom;
    root->SetZoom(scale);
    PlaceTopPanel(scale);
}

void CEXEDoc::PlaceTopPanel(float scale)
{
    if (!m_pTopModule)
        return;
    m_synth.GetRootInstCustom()->SetViewOrigin(
        (m_pTopModule->GetPanelX() + float(m_pTopModule->m_gridX)) * scale,
        (m_pTopModule->GetPanelY() + float(m_pTopModule->m_gridY)) * scale);
}

void CEXEDoc::InitTitle(CWnd* frame)
{
    // The header stays as it was read: a save writes back the name it had.
    m_title = m_header.m_appName.IsEmpty() ? CString(kDefaultAppName) : m_header.m_appName;
    if (auto* frameWnd = dynamic_cast<CFrameWnd*>(frame))
        frameWnd->SetTitle(m_title.GetString());
}

CInstBase* CEXEDoc::AsioMenuComponent() const
{
    return m_pAsioIn ? m_pAsioIn : m_pAsioOut;
}

void CEXEDoc::BuildAudioMenu(CMenu* mainMenu)
{
    if (!mainMenu)
        return;
    CMenu* popup = mainMenu->GetSubMenu(kAudioPopup);
    if (!popup)
        return;
    if (FillAudioPopup(popup) == 0)
        mainMenu->DeleteMenu(UINT(kAudioPopup), MF_BYPOSITION);
}

int CEXEDoc::FillAudioPopup(CMenu* popup)
{
    const CSelectorItemsBase* directSound = SelectorOf(m_pDirectSoundOut);
    const CSelectorItemsBase* asio = SelectorOf(AsioMenuComponent());
    if (!directSound && !asio)
        return 0;
    ClearPopup(popup);
    const int directSoundItems = directSound ? AppendItems(popup, directSound, kDirectSoundMenuBase) : 0;
    if (directSoundItems > 0 && asio && asio->GetItemCount() > 0)
        popup->AppendMenu(MF_SEPARATOR);
    return directSoundItems + (asio ? AppendItems(popup, asio, kAsioMenuBase) : 0);
}

void CEXEDoc::RefreshDeviceLists()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    GetAsioHost().RefreshAsioDrivers();
    GetDirectSoundHost().RefreshDirectSoundOutputs();
    for (CInstBase* component : {m_pDirectSoundOut, m_pAsioIn, m_pAsioOut, m_pMidiIn, m_pMidiOut})
        RefreshItemsOf(component);
}

void CEXEDoc::RefreshDevicePopup(CMenu* popup)
{
    const UINT base = popup ? DeviceBaseOf(popup) : 0;
    if (base == 0)
        return;
    RefreshDeviceLists();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (base == kMidiInMenuBase)
        FillSinglePopup(popup, m_pMidiIn, kMidiInMenuBase);
    else if (base == kMidiOutMenuBase)
        FillSinglePopup(popup, m_pMidiOut, kMidiOutMenuBase);
    else
        FillAudioPopup(popup);
}

void CEXEDoc::InsertDevicePopups(CMenu& menu, CCmdTarget* target)
{
    RefreshDeviceLists();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const struct {
        const char* text;
        CInstBase* component;
        UINT base;
    } popups[] = {{"MIDI &In", m_pMidiIn, kMidiInMenuBase},
                  {"MIDI &Out", m_pMidiOut, kMidiOutMenuBase},
                  {"&Audio", nullptr, 0}};
    UINT position = 0;
    for (const auto& entry : popups) {
        CMenu popup;
        if (!popup.CreatePopupMenu())
            continue;
        const int items = entry.base != 0 ? FillSinglePopup(&popup, entry.component, entry.base) : FillAudioPopup(&popup);
        if (items == 0)
            continue;
        if (target)
            CCmdUI::UpdateMenuItems(&popup, target, FALSE);
        const HMENU handle = popup.m_hMenu;
        if (menu.InsertMenu(position, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(handle), entry.text))
            ++position;
    }
    if (position > 0)
        menu.InsertMenu(position, MF_BYPOSITION | MF_SEPARATOR);
}

void CEXEDoc::BuildMidiOutMenu(CMenu* mainMenu)
{
    BuildSinglePopup(mainMenu, kMidiOutPopup, m_pMidiOut, kMidiOutMenuBase);
}

void CEXEDoc::BuildMidiInMenu(CMenu* mainMenu)
{
    BuildSinglePopup(mainMenu, kMidiInPopup, m_pMidiIn, kMidiInMenuBase);
}

BOOL CEXEDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI) &&
        RouteCommand(nID, nCode, pExtra))
        return TRUE;
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool CEXEDoc::RouteCommand(UINT nID, int nCode, void* pExtra)
{
    constexpr UINT kBases[] = {kDirectSoundMenuBase, kAsioMenuBase, kMidiInMenuBase,
                               kMidiOutMenuBase};
    for (UINT base : kBases) {
        if (nID < base || nID >= base + UINT(kMaxDeviceMenuItems))
            continue;
        const int item = int(nID - base);
        CInstBase* target = base == kDirectSoundMenuBase ? m_pDirectSoundOut
                            : base == kAsioMenuBase      ? AsioMenuComponent()
                            : base == kMidiInMenuBase    ? m_pMidiIn
                                                         : m_pMidiOut;
        if (nCode == CN_COMMAND) {
            ChooseDeviceItem(target, item, base == kDirectSoundMenuBase || base == kAsioMenuBase);
            return true;
        }
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (!ui)
            return true;
        // A driver whose device has gone keeps its place in the list, which
        // is what stored choices and these commands count by, but is not
        // offered.
        ui->Enable(base != kAsioMenuBase || GetAsioHost().IsAsioDriverAvailable(item));
        if (base == kDirectSoundMenuBase || base == kAsioMenuBase) {
            if (target)
                ui->SetCheck(SelectedIndexOf(target) == item ? 1 : 0);
            return true;
        }
        // The MIDI items ask the component that holds the device.
        CSelectorItemsBase* holder = nullptr;
        if (base == kMidiInMenuBase)
            holder = item == 0 ? SelectorOf(m_synth.m_pPcKeyboardMidiIn)
                               : SelectorOf(m_synth.m_midiInUsers[size_t(item - 1)]);
        else
            holder = SelectorOf(m_synth.m_midiOutUsers[size_t(item)]);
        ui->SetCheck(holder && holder->IsItemSelected(item) ? 1 : 0);
        return true;
    }
    return false;
}

void CEXEDoc::ChooseDeviceItem(CInstBase* target, int item, bool audio)
{
    std::string notice;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        if (audio)
            notice = SwitchAudioDevice({m_pAsioIn, m_pAsioOut, m_pDirectSoundOut}, target, item);
        else if (CSelectorItemsBase* selector = SelectorOf(target))
            selector->ToggleItem(item);
    }
    // Shown once the lock is free: a box waits for the user.
    if (!notice.empty())
        AfxMessageBox(notice.c_str());
}
