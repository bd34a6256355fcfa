// The test support of the front-panel component suites.
//
// - GuiWorld: the program's start-up as far as front panels need it (the
//   built-in symbols, the core's, the data and the front-panel folders'
//   components) with a "Default Zoom" the test sets (SetDefaultZoom).
// - ProbeRoot: a test-only head of a View chain. It starts paints, mouse
//   records, hit tests, cursor queries, the collections and the view-change
//   notice down its View output 0, each with a new stamp, and answers what
//   travels up as the Module GUI does: the view area (0, 0, view width, view
//   height), the window rectangle of an area (converted with its window
//   origin and zoom), captures and releases (remembering the capture link)
//   and redraw requests, recording every one of them.
// - PaintProbe and MouseProbe: view-chain nodes over CInstGuiBase that
//   record every paint (offsets, zoom, clip rectangle, draw owner) and every
//   mouse record (kind, coordinates) reaching them into their own record and
//   a log shared across probes (the order between them), then pass the call
//   on as the base does. A PaintProbe can fill an area of its own, claim hit
//   tests, answer a cursor and join the collections; it starts up calls
//   (redraws, window and view area questions, capture and release) on its
//   input 0 with new stamps. A MouseProbe can set Handled, or capture the
//   mouse, on a press, and release the capture on kind 2.
// - ValueSource and TriggerProbe: the values a component pulls (floats,
//   strings, colours, areas ...) and the triggers it sends.
// - The type ids of the components that several suites build.
// - GuiTest: the fixture: the world per suite; per test an engine (a real
//   CSynth) whose root module holds the probe root and what the test builds,
//   links made as the editor makes them, and Render(zoom): the chain under
//   the probe root drawn into a bitmap of the view's size at that zoom.
// - PanelWorld: the fixture of the suites that need a real front panel in a
//   real window: a module with a Module GUI in an engine (with the host
//   doubles), shown in the program's schematic window; components added
//   below the Module GUI, the panel rendered off the window, and the mouse
//   pressed, moved and released through the window.
//
// Every test holds the graph mutex for its whole life, destruction included,
// as the GUI thread holds it around the events it handles (suites named
// *Threads release it while their threads run).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/gui/GuiBase.h"
#include "components/gui/ModuleGui.h"
#include "core/graph/ValueRecords.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "settings/ProductFlags.h"
#include "shell/SchematicWindow.h"
#include "components/shared/SmallContainers.h"
#include "engine/Synth.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/WinTypes.h"
#include "platform/window/Wnd.h"
#include "support/CoreWorld.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"
#include "support/RootComponents.h"

class CSchematicWnd;

namespace gui_test {

// The type ids that more than one suite builds components of.
constexpr short kPen = 214;
constexpr short kFilledRectangle = 218;
constexpr short kFilledEllipse = 220;
constexpr short kSampleAndHold = 281;
constexpr short kCreate = 282;
constexpr short kDrawTransform = 372;

// ---------------------------------------------------------------------------
// The world of a gui suite, and the "Default Zoom" its engines read (8 until
// a test sets another; the fixture sets 8 again before every test).
class GuiWorld {
public:
    GuiWorld();
    bool AllComponentsRegistered() const { return m_world.AllComponentsRegistered(); }

private:
    pf_test::CoreWorld m_world;
};

void SetDefaultZoom(float zoom);

// An area as its four values (x, y, width, height), for comparisons that
// print what differs.
using AreaValues = std::array<float, 4>;
AreaValues Values(const Gdiplus::RectF& area);

// A drawing call's device points (DrawObserver.h) as (x, y) pairs, for
// comparisons that print what differs.
using PointList = std::vector<std::pair<float, float>>;
PointList PointsOf(const Gdiplus::DrawCall& call);

// A component's own stored data (SaveData), and the same read back
// (LoadData at the current format version): false when the reader refused
// the record with the archive's error.
std::vector<BYTE> SavedData(CInstBase& inst);
bool LoadSavedData(CInstBase& inst, const std::vector<BYTE>& record);
// The component's own data inside a module record, as a file holds it (a
// module of the engine holding one component of its type with that data):
// read whole it gives the same data back; every cut before its end is
// refused by the reader with its message of a damaged record. [gui]
void ExpectEveryRecordCutRefused(CSynth* engine, CInstBase& inst);

// ---------------------------------------------------------------------------
// What the probes record, each record naming the probe it came from.
struct PaintRecord {
    const CInstBase* probe;
    int stamp;
    float x, y, zoom; // the offsets and zoom of the call
    short index;
    CInstBase* drawOwner;
    std::optional<Gdiplus::RectF> clip; // none when the call gave none
    // The bounds of the drawing surface's clip at the call; none without a
    // surface.
    std::optional<Gdiplus::RectF> surfaceClip;
};

struct MouseRecord {
    const CInstBase* probe;
    int stamp;
    int kind;
    float x, y;           // the record's coordinates as they reached the probe
    float panelX, panelY; // its panel coordinates
};

// The records of every probe of a test, in the order they were made.
struct ProbeLog {
    std::vector<PaintRecord> paints;
    std::vector<MouseRecord> mice;
    // The probes in the order paints reached them.
    std::vector<const CInstBase*> PaintOrder() const;
    // The probes in the order mouse records of a kind reached them.
    std::vector<const CInstBase*> MouseOrder(int kind) const;
};

// ---------------------------------------------------------------------------
class ProbeRoot : public CInstBase {
public:
    // What reached the head through a capture or a release.
    struct CaptureCall {
        int stamp;
        CLink* link; // the capturing link (null for a release)
        bool capture;
    };
    // A window-area question as it arrived.
    struct WndAreaCall {
        int stamp;
        Gdiplus::RectF area;
    };
    // A region request: its region's bounds, none without a region.
    struct RegionCall {
        int stamp;
        std::optional<Gdiplus::RectF> bounds;
    };

    ProbeRoot(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol);

    // ----- Passes started down output 0, each with a new stamp.
    // A paint with the offsets and zoom given.
    void Paint(Gdiplus::Graphics& graphics, float xOffset, float yOffset, float zoom,
               CInstBase* drawOwner = nullptr, const Gdiplus::RectF* clip = nullptr);
    // The view drawn as the Module GUI draws its panel: on a bitmap of the
    // view's size at the zoom (rounded up, at least 1 x 1) filled with the
    // background, clipped to the view, offsets (0, 0), the view rectangle
    // in zoomed units as the clip rectangle.
    std::unique_ptr<Gdiplus::Bitmap> Render(float zoom, Gdiplus::ARGB background = 0xFFFFFFFF);
    // A mouse record of a kind at a point (grid squares; the panel point
    // the same), made as the window makes it at the zoom; answered as it
    // came back (the pixel point no longer set).
    CMouseEvent Mouse(int kind, float x, float y, float zoom = 8.0f);
    // The graph's own hit test stays visible beside the probe's.
    using CInstBase::HitTest;
    bool HitTest(float x, float y, int flag = 1);
    int Cursor(float x, float y);
    CInstPtrArray GuiInsts();
    CInstPtrArray WirelessOuts();
    void ViewAreaChanged();

    // The capture link the head remembers, while it is live and holds the
    // capture.
    CLink* CaptureLink() { return m_captureLink.Get(*this); }

    // ----- Answers to the calls that come up, each recorded.
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;
    void R2L_ReleaseMouseCapture(int stamp, short index) override;
    void R2L_Invalidate(int stamp, short index) override;
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override;

    // The view's size in grid squares.
    float m_viewWidth = 16.0f;
    float m_viewHeight = 8.0f;
    // Window areas: answered (x = origin x + zoom * x, width = zoom * width,
    // y likewise) while set, else false with the values untouched.
    bool m_answersWndArea = true;
    Gdiplus::PointF m_windowOrigin;
    float m_windowZoom = 8.0f;

    std::vector<CaptureCall> m_captures;
    std::vector<int> m_invalidates;
    std::vector<RegionCall> m_regions;
    std::vector<WndAreaCall> m_wndAreas;
    std::vector<int> m_viewAreaStamps;

private:
    pf::gui::CaptureLinkMemory m_captureLink;
    Gdiplus::RectF m_viewArea;
    // The drawing surface mouse records carry.
    Gdiplus::Bitmap m_eventSurface{1, 1};
    Gdiplus::Graphics m_eventGraphics{&m_eventSurface};
};

// ---------------------------------------------------------------------------
class PaintProbe : public CInstGuiBase {
public:
    // A down call other than a paint or a mouse record, as it arrived.
    struct DownCall {
        std::string slot;
        int stamp;
    };

    PaintProbe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, ProbeLog* log);

    // ----- Up calls started on input 0, each with a new stamp; the region
    // is made here and deleted after the call.
    void Invalidate();
    void InvalidateRegion(const Gdiplus::RectF& area);
    bool WndArea(float& x, float& y, float& width, float& height);
    Gdiplus::RectF* ViewArea();
    void Capture();
    void Release();

    // ----- Down calls: recorded, answered as set, passed on.
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override;
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override;
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;
    void L2R_ViewAreaChanged(int stamp, short index) override;

    // The capture link this node remembers (CInstGuiBase).
    CLink* CaptureLinkOfBase() { return GetCaptureLink(); }

    // Filled at every paint in its colour (grid squares), before the call
    // goes on.
    std::optional<Gdiplus::RectF> m_fill;
    Gdiplus::ARGB m_fillColour = 0xFF0000FF;
    bool m_claimsHits = false;
    int m_cursor = -1;    // -1: no opinion, the call goes on
    bool m_joins = false; // adds itself to both collections

    std::vector<PaintRecord> m_paints;
    std::vector<DownCall> m_downCalls;

protected:
    ProbeLog* m_pLog;
};

// ---------------------------------------------------------------------------
class MouseProbe : public PaintProbe {
public:
    using PaintProbe::PaintProbe;

    // Recorded; on a press, Handled and the capture as set (capturing also
    // sets Taken, and with m_holdsEngine makes the probe the engine's
    // captured component and takes the window's capture); on a right press
    // Handled as set; on kind 2 the release when set (which gives the
    // engine's capture back); then passed on.
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;

    bool m_handlesPress = false;
    bool m_handlesRightPress = false;
    bool m_capturesPress = false;
    bool m_holdsEngine = false;
    bool m_releasesOnKind2 = true;

    std::vector<MouseRecord> m_mice;
    std::vector<int> Kinds() const;
};

// ---------------------------------------------------------------------------
// A component with one output (of the type it is made with) whose pulls
// answer set values: floats, ints, strings, booleans, colours and areas
// (colours and areas only while set, none otherwise); every pull's stamp is
// recorded. Fire sends a trigger out with a stamp.
class ValueSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    float R2L_GetFloat(int stamp, short index) override;
    int R2L_GetInt(int stamp, short index) override;
    CString R2L_GetString(int stamp, short index, int mode) override;
    bool R2L_GetBoolean(int stamp, short index) override;
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;
    // Float arrays, float lists (Graphs) and point arrays, only while set.
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;
    CPointBuffer* R2L_GetPointArray(int stamp, short index) override;

    void Fire(int stamp);

    float m_float = 0.0f;
    CString m_string;
    bool m_bool = false;
    std::optional<Gdiplus::ARGB> m_colour;
    std::optional<Gdiplus::RectF> m_area;
    std::optional<CFloatArray> m_floats;
    std::optional<CFloatArray> m_floatList;
    // (x, y) pairs.
    std::optional<std::vector<std::pair<float, float>>> m_points;
    std::vector<int> m_pullStamps;

private:
    Gdiplus::ARGB m_colourAnswer = 0;
    Gdiplus::RectF m_areaAnswer;
    CFloatArray m_floatsAnswer;
    std::unique_ptr<CFloatBuffer> m_floatListAnswer;
    std::unique_ptr<CPointBuffer> m_pointsAnswer;
};

// A component with inputs that records every trigger reaching it, with its
// pin, into its own record and a log shared between probes (the order
// between them).
class TriggerProbe : public CInstBase {
public:
    struct Trigger {
        const TriggerProbe* probe;
        int stamp;
        short pin;
    };

    TriggerProbe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                 std::vector<Trigger>* log);

    void L2R_TriggerId(int stamp, short index) override;
    std::vector<int> Stamps() const;
    // The pin of each trigger, in order.
    std::vector<short> Pins() const;

    std::vector<Trigger> m_triggers;

private:
    std::vector<Trigger>* m_pLog;
};

// ---------------------------------------------------------------------------
struct GraphLock {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

class GuiTest : public GraphLock, public ::testing::Test, protected pf_test::RootComponents {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    CSynth* BuilderEngine() override { return m_engine.get(); }
    ProbeRoot* Head() { return m_head; }

    // A node of the chain, in the engine's root module: View input 0 and
    // View output 0 (the probe root: View output 0 only).
    CInstGuiBase* NewGuiBase();
    PaintProbe* NewPaintProbe();
    MouseProbe* NewMouseProbe();
    // A value source with one output of a connector type; a trigger probe
    // with inputs of one (logging into m_triggerLog).
    ValueSource* NewSource(int type);
    TriggerProbe* NewTriggerProbe(int type = pf::conn::Trigger, int inputs = 1);
    // A link from output `out` of `from` to input `in` of `to`, both
    // connectors told, as the editor links.
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in = 0);
    // A link taken out of both connectors and its module without telling
    // anyone, then deleted.
    static void DeleteLink(CLink* link);
    // Deletes every component of the root module but the probe root.
    void ClearChain();
    // The chain under the probe root drawn at a zoom (ProbeRoot::Render).
    std::unique_ptr<Gdiplus::Bitmap> Render(float zoom) { return m_head->Render(zoom); }

    static std::vector<std::string> Messages();

    // The logs outlive the probes, which go with the engine.
    ProbeLog m_log;
    std::vector<TriggerProbe::Trigger> m_triggerLog;
    std::unique_ptr<CSynth> m_engine = std::make_unique<CSynth>();

private:
    ProbeRoot* m_head = nullptr;
    static inline std::unique_ptr<GuiWorld> s_world;
};

// ---------------------------------------------------------------------------
// The top-level window of a PanelWorld: records the right presses that reach
// it (client points) and the codes of the schematic window's notices (4
// focus gained, 3 focus lost).
class PanelFrame : public CWnd {
public:
    void OnRButtonDown(UINT flags, CPoint point) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    std::vector<CPoint> m_rightPresses;
    std::vector<int> m_codes;
};

// ---------------------------------------------------------------------------
// PanelWorld: per test a real engine with the host doubles installed; in its
// root module (zoom 8, view origin kOrigin) the top module at grid kModule,
// holding a Module GUI made by the factory, its box kBox, its view kView
// (border on, all four edges anchored); the engine shown in a schematic
// window of the program (MakeFrontPanelSchematicWnd) that fills the client
// area of a top-level window. Off-screen a test driver runs the window
// layer; where the layer runs on a display already (the xvfb suite) the
// display is used and Press, Move and Release are not available.
// The stand-alone program's product flags for a fixture's length: its
// schematic windows are in front-panel mode.
class FrontPanelProduct {
public:
    FrontPanelProduct() : m_exported(g_bExportedProduct), m_standalone(g_bStandaloneApp)
    {
        g_bExportedProduct = 1;
        g_bStandaloneApp = 1;
    }
    ~FrontPanelProduct()
    {
        g_bExportedProduct = m_exported;
        g_bStandaloneApp = m_standalone;
    }
    FrontPanelProduct(const FrontPanelProduct&) = delete;
    FrontPanelProduct& operator=(const FrontPanelProduct&) = delete;

private:
    BYTE m_exported;
    BYTE m_standalone;
};

class PanelWorld : public pf_test::GraphEvent, public ::testing::Test, protected pf_test::RootComponents {
protected:
    static constexpr float kZoom = 8.0f;
    static constexpr int kModuleX = 10;
    static constexpr int kModuleY = 5;
    static constexpr int kBoxWidth = 20;
    static constexpr int kBoxHeight = 10;
    static inline const Gdiplus::PointF kOrigin{16.0f, 0.0f};
    static inline const Gdiplus::RectF kView{1.0f, 1.0f, 16.0f, 8.0f};
    static inline const CRect kWindow{0, 0, 320, 160};

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    CSynth* BuilderEngine() override { return m_engine.get(); }
    CInstCustom* Top() const { return m_top; }
    CInstModuleGui* Gui() const { return m_gui; }
    CSchematicWnd* Window() const;
    PanelFrame& Frame() { return m_frame; }

    // A component of the type id made by the factory in the top module,
    // its View input 0 linked from View output 0 of `after` (the Module GUI
    // when null); null when the factory makes none of class T.
    template <class T = CInstBase>
    T* AddGui(short typeId, CInstBase* after = nullptr)
    {
        return dynamic_cast<T*>(Below(after, MakeInTop(typeId)));
    }
    // A probe (PaintProbe, MouseProbe) in the top module, linked the same
    // way, recording into m_log.
    template <class T>
    T* AddProbe(CInstBase* after = nullptr)
    {
        auto* probe = new T(m_engine.get(), m_top, OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
        return static_cast<T*>(Below(after, AddToTop(probe)));
    }
    // A value source with one output of a connector type, in the top module.
    ValueSource* AddSource(int type);
    // A trigger probe with inputs of one connector type, in the top module,
    // logging into m_triggerLog.
    TriggerProbe* AddTriggerProbe(int type = pf::conn::Trigger, int inputs = 1);
    // A link in the top module, both connectors told, as the editor links.
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in = 0);

    // The panel drawn off the window: on a bitmap of the view's size at the
    // zoom (rounded up) filled with the background (the window's black),
    // painted straight through the Module GUI.
    std::unique_ptr<Gdiplus::Bitmap> Render(float zoom, Gdiplus::ARGB background = 0xFF000000);
    // A point of the panel's view as set up (kView, grid squares) in the
    // window's client pixels (truncated), and on the screen; good after the
    // module went too.
    CPoint ClientPoint(float x, float y) const;
    CPoint ScreenPoint(float x, float y) const;
    // The left button at a point of the panel's view, through the driver
    // into the window (the driver's clock moves on by the double-click time
    // first, so that presses never join into double-clicks unless asked).
    void Press(float x, float y);
    void Release(float x, float y);
    void Click(float x, float y);
    void Move(float x, float y);

    static std::vector<std::string> Messages();

    ProbeLog m_log;
    std::vector<TriggerProbe::Trigger> m_triggerLog;
    pf_test::CallLog m_calls;
    std::unique_ptr<pf::ui::test::Driver> m_driver;

private:
    CInstBase* MakeInTop(short typeId);
    CInstBase* AddToTop(CInstBase* inst);
    // Links the component below `after` (the Module GUI when null).
    CInstBase* Below(CInstBase* after, CInstBase* inst);

    std::unique_ptr<pf_test::InstalledHostDoubles> m_hosts;
    std::unique_ptr<CSynth> m_engine;
    CInstCustom* m_top = nullptr;
    CInstModuleGui* m_gui = nullptr;
    PanelFrame m_frame;
    std::unique_ptr<CSchematicWindowBase> m_window;
    static inline std::unique_ptr<GuiWorld> s_world;
};

} // namespace gui_test
