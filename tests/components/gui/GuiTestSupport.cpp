/*
 * Drives chains of view components, and a real panel window, for tests and records what passes
 * through them. A pass starts at ProbeRoot with a new stamp and goes down output 0; the probes log
 * it, answer or act on it, and hand it to their base class, while requests they start on input 0
 * travel up to the root, which logs and answers them. ValueSource and TriggerProbe do the same for
 * pulled values and for triggers. GuiTest builds such chains in an engine's root module,
 * PanelWorld in a module shown in a window. The default zoom is shared by the whole process, so
 * both fixtures set it in SetUp and put it back in TearDown.
 */
#include "components/gui/GuiTestSupport.h"

#include <algorithm>
#include <cmath>

#include "components/data/DataComponents.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/drawing/ViewUnits.h"
#include "core/SymbolTestSupport.h"
#include "core/graph/InConnector.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/format/ModuleRecords.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/window/SchematicWnd.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Region.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/Ui.h"
#include "symbols/BuiltinSymbols.h"

namespace gui_test {

namespace {

// Process-wide: it outlives a single test, so a test that changes it depends on the fixture's
// TearDown to restore it.
float g_defaultZoom = pf::gui::kDefaultZoom;

pf::GraphSettings TestSettings()
{
    pf::GraphSettings settings;
    settings.defaultZoom = g_defaultZoom;
    return settings;
}

pf::EngineServices TestServices()
{
    pf::EngineServices services;
    // The function is handed over, not a settings value, so a later SetDefaultZoom shows up in the
    // next call that asks for the settings.
    services.settings = &TestSettings;
    return services;
}

} // namespace

// ===========================================================================
// The world
// ===========================================================================

GuiWorld::GuiWorld()
    : m_world((pf_test::UseTestFonts(), pf::BuiltinSymbolBuilders()), TestServices(),
              {&pf::RegisterDataComponents, &pf::RegisterGuiComponents})
{
}

void SetDefaultZoom(float zoom)
{
    g_defaultZoom = zoom;
}

AreaValues Values(const Gdiplus::RectF& area)
{
    return {area.X, area.Y, area.Width, area.Height};
}

// Keeps the order and any repeated points of the call, so a comparison also checks the order of
// drawing.
PointList PointsOf(const Gdiplus::DrawCall& call)
{
    PointList points;
    for (const Gdiplus::PointF& point : call.points)
        points.emplace_back(point.X, point.Y);
    return points;
}

// Stores through an in-memory file and returns its bytes from the start; a component that writes
// nothing gives an empty vector.
std::vector<BYTE> SavedData(CInstBase& inst)
{
    CMemFile file;
    {
        // The archive buffers its writes, so it lives in a scope of its own: its destructor
        // flushes into the file before the length is taken below.
        CArchive out(&file, CArchive::store);
        inst.SaveData(out);
    }
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    // Writing left the file position at the end; without the rewind the read would find nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

bool LoadSavedData(CInstBase& inst, const std::vector<BYTE>& record)
{
    CMemFile file;
    file.Write(record.data(), UINT(record.size()));
    file.SeekToBegin();
    CArchive archive(&file, CArchive::load);
    try {
        inst.LoadData(archive, pf::kSchematicFormatVersion);
        // Only an archive exception counts as a refusal. Another exception type leaves the
        // function and fails the test; bytes left over after LoadData are not looked at.
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

// Works in three steps: the data of inst goes into a second component of the same type inside a
// scratch module, that module is written as a record, and the record is read back whole and then
// at each shorter length. The ASSERT macros leave only this function, so a caller goes on after a
// fatal failure here.
void ExpectEveryRecordCutRefused(CSynth* engine, CInstBase& inst)
{
    const std::vector<BYTE> data = SavedData(inst);
    CInstCustom module(engine, nullptr, ::GetSymbol(1), 0, 0);
    CInstBase* stored = CreateInst(engine, &module, inst.GetTypeId(), 3, 4);
    ASSERT_NE(stored, nullptr);
    module.GetContent()->AddInst(stored);
    ASSERT_TRUE(LoadSavedData(*stored, data));
    std::vector<BYTE> record;
    ASSERT_TRUE(pf::WriteModuleRecord(module, record));

    // The uncut read comes first: it shows that the record is good, so the refusals below can only
    // come from the missing bytes.
    CInstCustom whole(engine, nullptr, ::GetSymbol(1), 0, 0);
    ASSERT_TRUE(pf::ReadModuleRecord(whole, record.data(), record.size(), pf::kSchematicFormatVersion));
    ASSERT_EQ(whole.GetContentSize(), 1);
    EXPECT_EQ(SavedData(*whole.GetContentInst(0)), data);
    // Runs from 0, the empty record, to one byte short of the end; a record of 40 bytes gives cuts
    // 0 to 39.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << record.size());
        // Messages pile up in the service, so they are cleared for each cut; otherwise the count
        // of exactly one would fail from the second cut on.
        pf::MessageService::Instance().ClearRecord();
        // A fresh module for each cut keeps content that an earlier, partly read record may have
        // left from affecting the next read.
        CInstCustom again(engine, nullptr, ::GetSymbol(1), 0, 0);
        EXPECT_FALSE(pf::ReadModuleRecord(again, record.data(), cut, pf::kSchematicFormatVersion));
        const std::vector<std::string> messages = pf::MessageService::Instance().Recorded();
        // Fatal, because the next check reads messages[0], which must exist.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("Module a module is damaged or incomplete"),
                  std::string::npos)
            << messages[0];
    }
}

// ===========================================================================
// ProbeLog
// ===========================================================================

std::vector<const CInstBase*> ProbeLog::PaintOrder() const
{
    std::vector<const CInstBase*> order;
    for (const PaintRecord& paint : paints)
        order.push_back(paint.probe);
    return order;
}

// A probe appears once for each matching record, so two presses reaching the same probe list it
// twice.
std::vector<const CInstBase*> ProbeLog::MouseOrder(int kind) const
{
    std::vector<const CInstBase*> order;
    for (const MouseRecord& mouse : mice)
        if (mouse.kind == kind)
            order.push_back(mouse.probe);
    return order;
}

// ===========================================================================
// ProbeRoot
// ===========================================================================

ProbeRoot::ProbeRoot(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
    : CInstBase(root, parent, symbol, 0, 0)
{
}

// Does nothing when the root has no output 0; the same guard stands in the other passes, which
// then return their neutral answer.
void ProbeRoot::Paint(Gdiplus::Graphics& graphics, float xOffset, float yOffset, float zoom,
                      CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    if (COutConnector* output = GetOutput(0))
        output->DrawView(NextCallId(), &graphics, xOffset, yOffset, zoom, drawOwner, clip);
}

std::unique_ptr<Gdiplus::Bitmap> ProbeRoot::Render(float zoom, Gdiplus::ARGB background)
{
    // Rounding up keeps a partly covered last pixel, and the minimum of 1 keeps the bitmap valid
    // at tiny zooms. The default 16 x 8 view gives 128 x 64 at zoom 8, and 5 x 3 at zoom 0.3 (4.8
    // and 2.4 rounded up).
    const int width = std::max(1, int(std::ceil(m_viewWidth * zoom)));
    const int height = std::max(1, int(std::ceil(m_viewHeight * zoom)));
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    {
        // The drawing surface ends with this scope, before the bitmap is handed to the caller.
        Gdiplus::Graphics graphics(bitmap.get());
        // Cleared before the clip is set, so the background also covers the part of the last
        // pixels that lies beyond the view.
        graphics.Clear(Gdiplus::Color(background));
        const Gdiplus::RectF view(0.0f, 0.0f, m_viewWidth * zoom, m_viewHeight * zoom);
        graphics.SetClip(view);
        Paint(graphics, 0.0f, 0.0f, zoom, nullptr, &view);
    }
    return bitmap;
}

CMouseEvent ProbeRoot::Mouse(int kind, float x, float y, float zoom)
{
    // Truncated toward zero: x 1.3 at zoom 8 is 10.4 and becomes pixel 10.
    Gdiplus::Point pixel(int(x * zoom), int(y * zoom));
    CMouseEvent event;
    // The surface is a member, so the pointer in the returned event stays good as long as this
    // root lives.
    event.m_pGraphics = &m_eventGraphics;
    event.m_x = event.m_x2 = x;
    event.m_y = event.m_y2 = y;
    event.m_zoom = zoom;
    event.m_pPixel = &pixel;
    event.kind = kind;
    event.m_pTarget = this;
    if (COutConnector* output = GetOutput(0))
        output->MouseEvent(NextCallId(), &event);
    // The pixel is a local of this call, so the pointer must not leave with the returned event.
    event.m_pPixel = nullptr;
    return event;
}

bool ProbeRoot::HitTest(float x, float y, int flag)
{
    COutConnector* output = GetOutput(0);
    return output ? output->HitTest(flag, NextCallId(), x, y) : false;
}

// Without an output the answer is -1, the value that PaintProbe also uses for no opinion.
int ProbeRoot::Cursor(float x, float y)
{
    COutConnector* output = GetOutput(0);
    return output ? output->GetMouseCursor(NextCallId(), x, y) : -1;
}

// One list travels down the chain and the nodes append to it, so its order is the order in which
// they were reached.
CInstPtrArray ProbeRoot::GuiInsts()
{
    CInstPtrArray list;
    if (COutConnector* output = GetOutput(0))
        output->GetGuiInsts(NextCallId(), &list);
    return list;
}

CInstPtrArray ProbeRoot::WirelessOuts()
{
    CInstPtrArray list;
    if (COutConnector* output = GetOutput(0))
        output->GetWirelessOuts(NextCallId(), &list);
    return list;
}

void ProbeRoot::ViewAreaChanged()
{
    if (COutConnector* output = GetOutput(0))
        output->ViewAreaChanged(NextCallId());
}

// The memory holds just the latest link, for CaptureLink; m_captures keeps the whole history, with
// releases entered as a null link.
void ProbeRoot::R2L_SetMouseCapture(int stamp, CLink* link, short /*index*/)
{
    m_captureLink.Remember(link);
    m_captures.push_back({stamp, link, true});
}

void ProbeRoot::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    m_captureLink.Forget();
    m_captures.push_back({stamp, nullptr, false});
}

void ProbeRoot::R2L_Invalidate(int stamp, short /*index*/)
{
    m_invalidates.push_back(stamp);
}

void ProbeRoot::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short /*index*/)
{
    // The bounds are copied out because the region belongs to the caller: PaintProbe destroys its
    // own as soon as the call returns. A request without a region is still logged, with empty
    // bounds.
    RegionCall call{stamp, std::nullopt};
    if (region) {
        Gdiplus::RectF bounds;
        region->GetBounds(&bounds, nullptr);
        call.bounds = bounds;
    }
    m_regions.push_back(call);
}

bool ProbeRoot::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                               short /*index*/)
{
    // Logged before the conversion and before the refusal, so the record holds the grid values as
    // asked even when the answer is false.
    m_wndAreas.push_back({stamp, Gdiplus::RectF(x, y, width, height)});
    if (!m_answersWndArea)
        return false;
    // Converts in place. With origin (100, 50) and zoom 8, the area (2, 1, 4, 3) becomes (116, 58,
    // 32, 24); the origin shifts the position but not the size.
    x = m_windowOrigin.X + m_windowZoom * x;
    y = m_windowOrigin.Y + m_windowZoom * y;
    width *= m_windowZoom;
    height *= m_windowZoom;
    return true;
}

Gdiplus::RectF* ProbeRoot::R2L_GetViewArea(int stamp, short /*index*/)
{
    m_viewAreaStamps.push_back(stamp);
    // Rebuilt from the current view size at each question. The pointer refers to a member, so an
    // answer kept by a caller changes with the next question.
    m_viewArea = Gdiplus::RectF(0.0f, 0.0f, m_viewWidth, m_viewHeight);
    return &m_viewArea;
}

// ===========================================================================
// PaintProbe
// ===========================================================================

PaintProbe::PaintProbe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, ProbeLog* log)
    : CInstGuiBase(root, parent, symbol, 0, 0), m_pLog(log)
{
}

void PaintProbe::Invalidate()
{
    if (CInConnector* input = GetInput(0))
        input->Redraw(NextCallId());
}

void PaintProbe::InvalidateRegion(const Gdiplus::RectF& area)
{
    // Owned here and destroyed on return, so a receiver has to copy what it wants to keep.
    auto region = std::make_unique<Gdiplus::Region>(area);
    if (CInConnector* input = GetInput(0))
        input->RedrawArea(NextCallId(), region.get());
}

// Without an input 0 it returns false and leaves the four values as they were.
bool PaintProbe::WndArea(float& x, float& y, float& width, float& height)
{
    CInConnector* input = GetInput(0);
    return input ? input->GetWndArea(NextCallId(), x, y, width, height) : false;
}

Gdiplus::RectF* PaintProbe::ViewArea()
{
    CInConnector* input = GetInput(0);
    return input ? input->GetViewArea(NextCallId()) : nullptr;
}

void PaintProbe::Capture()
{
    if (CInConnector* input = GetInput(0))
        input->CaptureMouse(NextCallId());
}

void PaintProbe::Release()
{
    if (CInConnector* input = GetInput(0))
        input->ReleaseMouse(NextCallId());
}

void PaintProbe::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index)
{
    m_downCalls.push_back({"L2R_GetGuiInsts", stamp});
    // Joins before the call goes on, so this probe stands in the list ahead of those further down.
    if (m_joins && list)
        list->push_back(this);
    CInstGuiBase::L2R_GetGuiInsts(stamp, list, index);
}

// Records first, then fills, then passes on. The record therefore shows the surface as it arrived,
// and nodes below paint over this probe's fill.
void PaintProbe::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                           short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Filled by position, so the order must follow the fields of PaintRecord; the last two are the
    // clips, set below only when there is something to read.
    PaintRecord record{this, stamp, x, y, zoom, index, drawOwner, std::nullopt, std::nullopt};
    if (clip)
        record.clip = *clip;
    if (graphics) {
        Gdiplus::RectF bounds;
        // The surface's own clip may differ from the clip argument, so the two are kept apart.
        graphics->GetClipBounds(&bounds);
        record.surfaceClip = bounds;
    }
    m_paints.push_back(record);
    if (m_pLog)
        m_pLog->paints.push_back(record);
    if (m_fill && graphics) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_fillColour)};
        // m_fill is in grid squares; the frame turns it into device units with the zoom and
        // offsets of this very paint.
        graphics->FillRectangle(&brush, pf::gui::ViewFrame(zoom, x, y).ToDevice(*m_fill));
    }
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

bool PaintProbe::L2R_HitTest(int flag, int stamp, float x, float y, short index)
{
    m_downCalls.push_back({"L2R_HitTest", stamp});
    // A claimed hit ends the query here: the base is not asked, so the nodes below never see it.
    // The call is logged either way.
    return m_claimsHits || CInstGuiBase::L2R_HitTest(flag, stamp, x, y, index);
}

void PaintProbe::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index)
{
    m_downCalls.push_back({"L2R_GetWirelessOuts", stamp});
    if (m_joins && list)
        list->push_back(this);
    CInstGuiBase::L2R_GetWirelessOuts(stamp, list, index);
}

int PaintProbe::L2R_GetMouseCursor(int stamp, short index, float x, float y)
{
    m_downCalls.push_back({"L2R_GetMouseCursor", stamp});
    // A set cursor likewise stops the query at this probe; only -1 lets it go on to the base.
    return m_cursor != -1 ? m_cursor : CInstGuiBase::L2R_GetMouseCursor(stamp, index, x, y);
}

void PaintProbe::L2R_ViewAreaChanged(int stamp, short index)
{
    m_downCalls.push_back({"L2R_ViewAreaChanged", stamp});
    CInstGuiBase::L2R_ViewAreaChanged(stamp, index);
}

// ===========================================================================
// MouseProbe
// ===========================================================================

void MouseProbe::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    // A null event is neither logged nor passed on.
    if (!event)
        return;
    // Takes its values before the flags below change the event, and the same record goes into both
    // logs.
    const MouseRecord record{this, stamp, event->kind, event->m_x, event->m_y, event->m_x2, event->m_y2};
    m_mice.push_back(record);
    if (m_pLog)
        m_pLog->mice.push_back(record);
    if ((event->kind == 0 && m_handlesPress) || (event->kind == 5 && m_handlesRightPress))
        event->m_handled = 1;
    // Marks the event first, then sends the capture up input 0. The engine is involved only on
    // request, and only when the root really is a CSynth.
    if (event->kind == 0 && m_capturesPress) {
        event->m_result2 = 1;
        Capture();
        auto* engine = dynamic_cast<CSynth*>(GetRoot());
        if (m_holdsEngine && engine) {
            engine->m_pMouseCaptureInst = this;
            engine->CaptureMouse();
        }
    }
    if (event->kind == 2 && m_releasesOnKind2) {
        auto* engine = dynamic_cast<CSynth*>(GetRoot());
        // Clears the engine's captured component only if it is this probe, so another holder keeps
        // its capture.
        if (engine && engine->m_pMouseCaptureInst == this)
            engine->m_pMouseCaptureInst = nullptr;
        // Goes up on kind 2 whether or not this probe captured before. As m_releasesOnKind2 starts
        // true, a plain probe also causes a release; clear the flag where that would disturb the
        // test.
        Release();
    }
    // Passed on last, so the capture or release has already gone up when the nodes below see the
    // event.
    CInstGuiBase::L2R_MouseEvent(stamp, event, index);
}

std::vector<int> MouseProbe::Kinds() const
{
    std::vector<int> kinds;
    for (const MouseRecord& mouse : m_mice)
        kinds.push_back(mouse.kind);
    return kinds;
}

// ===========================================================================
// ValueSource, TriggerProbe
// ===========================================================================

float ValueSource::R2L_GetFloat(int stamp, short /*index*/)
{
    // The pulls of all types share one stamp list, which shows their order but not which type was
    // asked for.
    m_pullStamps.push_back(stamp);
    return m_float;
}

int ValueSource::R2L_GetInt(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    // Shares m_float with the float pull and truncates toward zero: 2.7 gives 2, -2.7 gives -2.
    return int(m_float);
}

CString ValueSource::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    m_pullStamps.push_back(stamp);
    return m_string;
}

bool ValueSource::R2L_GetBoolean(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    return m_bool;
}

Gdiplus::ARGB* ValueSource::R2L_GetColor(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    if (!m_colour)
        return nullptr;
    // The answer is a copy held in a member: a caller writing through the pointer does not alter
    // the set value, and the next pull refreshes it.
    m_colourAnswer = *m_colour;
    return &m_colourAnswer;
}

Gdiplus::RectF* ValueSource::R2L_GetArea(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    if (!m_area)
        return nullptr;
    m_areaAnswer = *m_area;
    return &m_areaAnswer;
}

CFloatArray* ValueSource::R2L_GetFloatArray(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    if (!m_floats)
        return nullptr;
    m_floatsAnswer = *m_floats;
    return &m_floatsAnswer;
}

CFloatBuffer* ValueSource::R2L_GetFloatList(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    if (!m_floatList)
        return nullptr;
    // A new buffer replaces the one from the previous pull, so a pointer from an earlier answer is
    // dead from here on. The source also owns this one; callers must not delete it.
    m_floatListAnswer = std::make_unique<CFloatBuffer>(int(m_floatList->size()));
    std::copy(m_floatList->begin(), m_floatList->end(), m_floatListAnswer->m_pData);
    return m_floatListAnswer.get();
}

CPointBuffer* ValueSource::R2L_GetPointArray(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    if (!m_points)
        return nullptr;
    // Replaced at each pull like the float list, with the same limit on how long an answer may be
    // kept.
    m_pointsAnswer = std::make_unique<CPointBuffer>(int(m_points->size()));
    for (size_t i = 0; i < m_points->size(); ++i)
        m_pointsAnswer->m_pData[i] = {(*m_points)[i].first, (*m_points)[i].second};
    return m_pointsAnswer.get();
}

// Sends the stamp as given instead of drawing a new one, so a test can send the same stamp twice.
void ValueSource::Fire(int stamp)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}

TriggerProbe::TriggerProbe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           std::vector<Trigger>* log)
    : CInstBase(root, parent, symbol, 0, 0), m_pLog(log)
{
}

void TriggerProbe::L2R_TriggerId(int stamp, short index)
{
    // Records and stops: the trigger is not handed to the base class. The shared log is optional
    // and, when given, must outlive the probe.
    const Trigger trigger{this, stamp, index};
    m_triggers.push_back(trigger);
    if (m_pLog)
        m_pLog->push_back(trigger);
}

std::vector<int> TriggerProbe::Stamps() const
{
    std::vector<int> stamps;
    for (const Trigger& trigger : m_triggers)
        stamps.push_back(trigger.stamp);
    return stamps;
}

std::vector<short> TriggerProbe::Pins() const
{
    std::vector<short> pins;
    for (const Trigger& trigger : m_triggers)
        pins.push_back(trigger.pin);
    return pins;
}

// ===========================================================================
// GuiTest
// ===========================================================================

void GuiTest::SetUpTestSuite()
{
    s_world = std::make_unique<GuiWorld>();
    ASSERT_TRUE(s_world->AllComponentsRegistered());
}

void GuiTest::TearDownTestSuite()
{
    // The symbols made for the tests go before the world they were made in.
    ClearOwnSymbols();
    s_world.reset();
}

void GuiTest::SetUp()
{
    // The record and the zoom start fresh for each test; echoing is off so that messages a test
    // provokes stay out of its output.
    SetDefaultZoom(pf::gui::kDefaultZoom);
    pf::MessageService::Instance().ClearRecord();
    pf::MessageService::Instance().SetEchoToStderr(false);
    m_head = Add<ProbeRoot>(OwnSymbol({}, {pf::conn::View}));
}

void GuiTest::TearDown()
{
    // Needed here as well as in SetUp: the next test's engine is a member initialised with the
    // fixture object, before its SetUp runs.
    SetDefaultZoom(pf::gui::kDefaultZoom);
    pf::MessageService::Instance().SetEchoToStderr(true);
}

CInstGuiBase* GuiTest::NewGuiBase()
{
    return Add<CInstGuiBase>(OwnSymbol({pf::conn::View}, {pf::conn::View}), BYTE(0), BYTE(0));
}

PaintProbe* GuiTest::NewPaintProbe()
{
    return Add<PaintProbe>(OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
}

MouseProbe* GuiTest::NewMouseProbe()
{
    return Add<MouseProbe>(OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
}

ValueSource* GuiTest::NewSource(int type)
{
    return Add<ValueSource>(OwnSymbol({}, {type}), BYTE(0), BYTE(0));
}

TriggerProbe* GuiTest::NewTriggerProbe(int type, int inputs)
{
    // The parentheses choose the count form of the vector: inputs 3 gives three pins of the type,
    // reported as 0, 1 and 2 by Pins.
    return Add<TriggerProbe>(OwnSymbol(std::vector<int>(size_t(inputs), type), {}), &m_triggerLog);
}

CLink* GuiTest::Link(CInstBase* from, int out, CInstBase* to, int in)
{
    // CreateLink takes both components first and then both pins, unlike this function, which pairs
    // each component with its pin.
    CLink* link = Root()->CreateLink(from, to, out, in);
    EXPECT_NE(link, nullptr);
    if (link) {
        // Both ends are told, the output first. On failure the test is marked as failed and null
        // is returned, so callers that use the link have to check it.
        link->GetStart()->LinksChanged();
        link->GetEnd()->OnLinksChanged();
    }
    return link;
}

void GuiTest::DeleteLink(CLink* link)
{
    link->Disable(false);
    delete link;
}

void GuiTest::ClearChain()
{
    CSchematic* content = Root()->GetContent();
    // Counts down because detaching shortens the list; the indices still to be visited stay valid,
    // and the head is skipped wherever it stands.
    for (int i = content->GetInstCount() - 1; i >= 0; --i) {
        CInstBase* inst = content->GetInst(i);
        if (inst == m_head)
            continue;
        // Detached before deletion so that the module keeps no pointer to it. Records in m_log
        // still hold the addresses of deleted probes: compare them, but do not follow them.
        content->DetachInst(inst);
        delete inst;
    }
}

std::vector<std::string> GuiTest::Messages()
{
    return pf::MessageService::Instance().Recorded();
}

// ===========================================================================
// PanelFrame, PanelWorld
// ===========================================================================

void PanelFrame::OnRButtonDown(UINT flags, CPoint point)
{
    m_rightPresses.push_back(point);
    CWnd::OnRButtonDown(flags, point);
}

BOOL PanelFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (wParam == kSchematicWindowId)
        m_codes.push_back(reinterpret_cast<const SchematicNotify*>(lParam)->code);
    return CWnd::OnNotify(wParam, lParam, result);
}

void PanelWorld::SetUpTestSuite()
{
    s_world = std::make_unique<GuiWorld>();
    ASSERT_TRUE(s_world->AllComponentsRegistered());
}

void PanelWorld::TearDownTestSuite()
{
    ClearOwnSymbols();
    s_world.reset();
}

// The order matters: driver, zoom, host doubles, engine, module, frame, and last the window that
// shows the engine. A fatal failure on the way skips the test body, but TearDown still runs.
void PanelWorld::SetUp()
{
    if (pf::ui::CurrentBackend() != pf::ui::BackendKind::Display)
        m_driver = std::make_unique<pf::ui::test::Driver>();
    // Set before the engine is made, since ClientPoint computes with kZoom and the panel must be
    // shown at that same zoom.
    SetDefaultZoom(kZoom);
    pf::MessageService::Instance().ClearRecord();
    pf::MessageService::Instance().SetEchoToStderr(false);
    m_hosts = std::make_unique<pf_test::InstalledHostDoubles>(&m_calls);
    m_engine = std::make_unique<CSynth>();
    Root()->SetViewOrigin(kOrigin.X, kOrigin.Y);
    m_top = new CInstCustom(m_engine.get(), Root(), ::GetSymbol(1), BYTE(kModuleX), BYTE(kModuleY));
    Root()->AddContentInst(m_top);
    m_gui = dynamic_cast<CInstModuleGui*>(MakeInTop(16));
    ASSERT_NE(m_gui, nullptr);
    // Adding the Module GUI has to make it the panel the module shows; without that the window
    // would have nothing to test.
    ASSERT_EQ(m_top->m_pShownPanel, m_gui);
    m_gui->SetBoxSize(kBoxWidth, kBoxHeight);
    m_gui->SetViewRect(kView.X, kView.Y, kView.Width, kView.Height, true);

    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "panel", WS_OVERLAPPED | WS_CAPTION, 100, 100,
                                 kWindow.Width(), kWindow.Height(), nullptr, nullptr));
    m_window = MakeFrontPanelSchematicWnd();
    // The engine is attached and editing turned off before the window is created, so it never
    // exists on screen without them.
    m_window->AttachSynth(m_engine.get());
    m_window->SetEditable(false);
    ASSERT_TRUE(m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, kWindow, &m_frame,
                                 kSchematicWindowId));
    m_frame.ShowWindow(SW_SHOW);
    if (m_driver)
        m_driver->Focus(&m_frame);
}

void PanelWorld::TearDown()
{
    // Undone in reverse: the window goes before the frame and the engine it uses, the engine
    // before the host doubles, and the driver last. The handle check covers a SetUp that failed
    // before the frame was created.
    m_window.reset();
    if (m_frame.GetSafeHwnd())
        m_frame.DestroyWindow();
    m_engine.reset();
    m_hosts.reset();
    m_driver.reset();
    SetDefaultZoom(pf::gui::kDefaultZoom);
    pf::MessageService::Instance().SetEchoToStderr(true);
}

CSchematicWnd* PanelWorld::Window() const
{
    // Unchecked cast: it relies on MakeFrontPanelSchematicWnd having made a window of this class.
    return static_cast<CSchematicWnd*>(m_window.get());
}

CInstBase* PanelWorld::MakeInTop(short typeId)
{
    return AddToTop(CreateInst(m_engine.get(), m_top, typeId, 2, 2));
}

// Lets null through, as Below does, so a type the factory cannot make reaches the caller of AddGui
// as null instead of crashing here.
CInstBase* PanelWorld::AddToTop(CInstBase* inst)
{
    if (inst)
        m_top->AddContentInst(inst);
    return inst;
}

CInstBase* PanelWorld::Below(CInstBase* after, CInstBase* inst)
{
    if (inst)
        Link(after ? after : m_gui, 0, inst, 0);
    return inst;
}

ValueSource* PanelWorld::AddSource(int type)
{
    return static_cast<ValueSource*>(
        AddToTop(new ValueSource(m_engine.get(), m_top, OwnSymbol({}, {type}), 0, 0)));
}

TriggerProbe* PanelWorld::AddTriggerProbe(int type, int inputs)
{
    return static_cast<TriggerProbe*>(AddToTop(new TriggerProbe(
        m_engine.get(), m_top, OwnSymbol(std::vector<int>(size_t(inputs), type), {}), &m_triggerLog)));
}

CLink* PanelWorld::Link(CInstBase* from, int out, CInstBase* to, int in)
{
    CLink* link = m_top->CreateLink(from, to, out, in);
    EXPECT_NE(link, nullptr);
    if (link) {
        link->GetStart()->LinksChanged();
        link->GetEnd()->OnLinksChanged();
    }
    return link;
}

std::unique_ptr<Gdiplus::Bitmap> PanelWorld::Render(float zoom, Gdiplus::ARGB background)
{
    const Gdiplus::RectF view = m_gui->GetViewRect();
    const int width = std::max(1, int(std::ceil(view.Width * zoom)));
    const int height = std::max(1, int(std::ceil(view.Height * zoom)));
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.Clear(Gdiplus::Color(background));
        // Unlike ProbeRoot::Render, no clip is set or passed; limiting the drawing to the view is
        // left to the Module GUI.
        m_gui->PaintView(0.0f, 0.0f, &graphics, zoom, nullptr, nullptr, false);
    }
    return bitmap;
}

CPoint PanelWorld::ClientPoint(float x, float y) const
{
    // Adds the module and view positions, scales, then takes off the origin. The view's corner (0,
    // 0) gives 8 * (10 + 1) - 16 = 72 and 8 * (5 + 1) - 0 = 48. Built from constants, so it does
    // not follow a view that a test moves.
    return CPoint(int(kZoom * (float(kModuleX) + kView.X + x) - kOrigin.X),
                  int(kZoom * (float(kModuleY) + kView.Y + y) - kOrigin.Y));
}

CPoint PanelWorld::ScreenPoint(float x, float y) const
{
    CPoint point = ClientPoint(x, y);
    m_window->ClientToScreen(&point);
    return point;
}

void PanelWorld::Press(float x, float y)
{
    ASSERT_NE(m_driver, nullptr);
    // One past the limit, so the press falls clearly outside the double-click time of the one
    // before.
    m_driver->Advance(GetDoubleClickTime() + 1);
    m_driver->Press(ScreenPoint(x, y));
}

void PanelWorld::Release(float x, float y)
{
    ASSERT_NE(m_driver, nullptr);
    m_driver->Release(ScreenPoint(x, y));
}

// A fatal failure in Press leaves only Press, so without a driver Release still runs and reports
// its own failure.
void PanelWorld::Click(float x, float y)
{
    Press(x, y);
    Release(x, y);
}

void PanelWorld::Move(float x, float y)
{
    ASSERT_NE(m_driver, nullptr);
    m_driver->Move(ScreenPoint(x, y));
}

std::vector<std::string> PanelWorld::Messages()
{
    return pf::MessageService::Instance().Recorded();
}

} // namespace gui_test
