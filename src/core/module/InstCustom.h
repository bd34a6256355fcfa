// CInstCustom: the module (type id 1), the component that holds other
// components. Its files, one room each where a part needs a room above the
// module's:
//   core/module/InstCustom.cpp             construction, content, boundary
//                                          connectors, box geometry, chains,
//                                          the slots that visit the content
//   core/module/InstCustomForwarders.cpp   the pass-through slots
//   core/wireless/InstCustomWireless.cpp   the wireless searches
//   core/wireless/InstCustomSubGraphs.cpp  the generated sub-graphs
//   core/format/InstCustomRecords.cpp      the stored form and the copy
//   core/draw/InstCustomDraw.cpp           the drawing
//   core/draw/InstCustomPanels.cpp         the registered panels and the
//                                          switch between them
//
// A module owns its content (CSchematic) and one outer connector for every
// module input and output component inside it (ModuleIO.h). Every call that
// arrives at outer connector k is handed to the inner component bound to k,
// whose connector carries it on as it would its own, so that values and
// triggers cross the module boundary unchanged (the pass-through families of
// ModuleForwarding.h).
//
// Invariants kept by ArrangeConnectors: outer input k has index k and
// m_inInsts[k] is the inner module input bound to k (it knows k as its
// m_inIndex); the same for outputs with m_outInsts and m_outIndex; the
// numbers of outer inputs and outputs equal the lengths of the two arrays.
// The pass-through reads the arrays and the outer connectors without a lock
// from whatever thread pulls or pushes; they change only on the GUI thread
// (loading, editing, arranging).
//
// The slots whose bodies live in the draw and format rooms (3, 19, 20 and
// 131) reach them through the hooks below, which pf::InitCore installs: the
// module's class table is built in this room and may only name what lies
// here or below.
#pragma once

#include <vector>

#include "core/graph/InstModuleBase.h"
#include "core/module/ModuleForwarding.h"
#include "platform/mfc/String.h"

class CInstAllIn;
class CInstAllOut;
class CInstWirelessInput;
class CInstWirelessOutput;
class CFrontPanelGraph;
class CInstCustom;
class CModuleSubGraph;
class CPanelGuiBase;
class CPropertiesGraph;
class CSchematic;
class CSchematicViewBase;
struct CSchematicDrawOptions;

namespace pf {

struct SubGraphWireless;

// Reads the control module of a value box's properties link (the built-in
// module that slot 170 leads to). The properties link installs it once at
// start-up; until then value boxes show no built-in module to the walks of
// the module tree. [gui]
using BuiltInModuleReader = CInstModuleBase* (*)(CPropertiesLink* link);
void SetBuiltInModuleReader(BuiltInModuleReader reader);

// The built-in module of a component: its control module when slot 169
// answers true and slot 170 leads to one; null otherwise. [gui]
CInstModuleBase* GetBuiltInModule(CInstBase* inst);

// The body of slot 3 (CInstCustom::DrawModule, in the draw room): the
// module's look needs its wireless searches and its panels. Without it a
// module draws as a plain component. [gui]
using ModuleDrawBody = void (*)(CInstCustom& module, Gdiplus::Graphics* graphics, float zoom,
                                CInstBase* place, const Gdiplus::RectF* clip);
void SetModuleDrawBody(ModuleDrawBody body);

// The bodies of slots 19, 20 and 131 (CInstCustom::LoadRecord, SaveRecord
// and DuplicateByRecord, in the format room): the module record holds the
// content's records and the sub-graph blocks. Without them a module record
// can be neither read nor written (both fail through the archive) and a
// copy is null. [gui]
struct ModuleRecordBodies {
    void (*load)(CInstCustom& module, CArchive& archive, WORD fileVersion) = nullptr;
    void (*save)(CInstCustom& module, CArchive& archive) = nullptr;
    CInstBase* (*duplicate)(CInstCustom& module, CInstModuleBase* target) = nullptr;
};
void SetModuleRecordBodies(const ModuleRecordBodies& bodies);

// The shell's exporters of a module (CInstCustom::ExportVstPlugin and
// ExportExe hand the module to them): the shell lies above the core, so the
// program's composition root installs them. Each reports by message box and
// answers nothing. Until they are installed, or after an empty record is
// installed, the two exports do nothing and HasModuleExporter answers
// false. [gui]
struct ModuleExporter {
    void (*exportVstPlugin)(CInstCustom& module) = nullptr;
    void (*exportExe)(CInstCustom& module) = nullptr;
};
void SetModuleExporter(const ModuleExporter& exporter);
bool HasModuleExporter();

// A component leaving the content of `owner` (taken out or deleted): every
// module from `owner` upward forgets a Preset Manager that is the component
// or lies inside it, except, with keepOwnersOwn, `owner`'s own manager when
// that is the component itself. [gui]
void ForgetPresetManagersOf(CInstModuleBase* owner, CInstBase* leaving, bool keepOwnersOwn);

// True when the module carries the shared-module id or an inner module at
// any depth does; false for an id below 1, a component that is not a
// module, and the excluded module with everything inside it. [gui]
bool ModuleIdInUse(int id, CInstBase* module, const CInstBase* excluded);

} // namespace pf

class CInstCustom : public CInstModuleBase {
public:
    // The grid position becomes the component's; the content is made empty;
    // the zoom comes from the "Default Zoom" setting. [gui]
    CInstCustom(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                BYTE gridY);
    // Clears the engine's last exported module when it is this one, deletes
    // the generated sub-graphs, then the content (components, then links),
    // then the outer connectors go with the component base. [gui]
    ~CInstCustom() override;

    // ===== Content (CInstModuleBase) ======================================
    int GetContentSize() const override;
    CInstBase* GetContentInst(int position) const override;
    void AddContentInst(CInstBase* inst) override;
    CInstBase* CreateChildInst(short typeId, BYTE gridX, BYTE gridY) override;
    void AddContentLink(CLink* link) override;
    void RemoveContentLink(CLink* link) override;
    BYTE GetModuleFlags() const override { return m_flags; }
    int GetModuleRevision() const override { return m_moduleRevision; }
    CSchematic* GetContent() const { return m_pContent; }

    // ===== Boundary connectors ============================================
    // A new module input (output) component with this module's root and
    // this module as parent. When the pin templates know the connector type
    // the module also gets a matching outer connector at pin y 2n + 2 (n the
    // inner inputs so far) and binds the component to index n. The component
    // is not yet in the content. [gui]
    CInstAllIn* AddInput(int connectorType, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CInstAllOut* AddOutput(int connectorType, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Drops empty entries, orders the inner inputs and outputs by their
    // places in the content (top edge, then left edge, ties in content
    // order), renumbers them and their outer connectors two grid units apart
    // from two below the box top, and grows the box to hold them. [gui]
    void ArrangeConnectors();
    // The outer connector at the position of an inner component; null when
    // it is not listed. [gui]
    CInConnector* FindOuterInput(const CInstBase* inner) const;
    COutConnector* FindOuterOutput(const CInstBase* inner) const;
    // Re-derive the types of the outer connectors and their inner
    // components from what is linked on either side. [gui]
    void RefreshInputTypes();
    void RefreshOutputTypes();
    // The inner components bound to the outer connectors. [any]
    int GetInnerInputCount() const { return int(m_inInsts.size()); }
    int GetInnerOutputCount() const { return int(m_outInsts.size()); }
    CInstAllIn* GetInnerInput(int index) const;
    CInstAllOut* GetInnerOutput(int index) const;
    // Detaching and re-attaching a boundary component (its UnlinkAll and
    // RelinkAll): takes the outer connector and the inner entry out at an
    // index, or puts them back there (at the end when the index lies
    // beyond), without arranging. [gui]
    CInConnector* TakeOutInput(int index);
    COutConnector* TakeOutOutput(int index);
    void PutBackInput(int index, CInConnector* connector, CInstAllIn* inner);
    void PutBackOutput(int index, COutConnector* connector, CInstAllOut* inner);
    // A properties link puts its property connector in place of the module
    // input (output) bound at an index; nothing for null or out of range.
    // [gui]
    void ReplaceInnerInput(int index, CInstAllIn* inner);
    void ReplaceInnerOutput(int index, CInstAllOut* inner);

    // ===== Geometry and view ==============================================
    // The largest zoom the editor shows a module at, and how far from the
    // canvas corner a view origin can lie: the 256 squares of a grid
    // position at that zoom, in pixels. A stored zoom or origin beyond them
    // is a damaged file's.
    static constexpr float kMaxZoom = 200.0f;
    static constexpr float kMaxViewOrigin = 256.0f * kMaxZoom;
    // A zoom and a view origin as a file stores them: one that is no number
    // or lies beyond the bounds is reset, a zoom to the nearest the editor
    // allows (one that is no number to the least), an origin to the canvas
    // corner. [any]
    static float StoredZoom(float zoom);
    static float StoredViewOrigin(float origin);

    float GetZoom() const { return m_zoom; }
    void SetZoom(float zoom); // stores zoom above 1.0, else 1.0 [gui]
    // Stores the zoom as given, without the lower bound: a document
    // header's zoom as it was saved. [gui]
    void StoreZoom(float zoom) { m_zoom = zoom; }
    void GetViewOrigin(float& x, float& y) const;
    void SetViewOrigin(float x, float y);
    // The shown panel's box size, else the module's own. [gui]
    int GetGridWidth() const;
    int GetGridHeight() const;
    // The steps in grid units of the animated panel switch: the "Module
    // animation speed" times max(1, the larger of the two box areas x
    // 0.0025, truncated), and never below 1 whatever the speed. [gui]
    static int AnimationStep(int speed, int width0, int height0, int width1, int height1);

    // ===== Content helpers (editor and shell) =============================
    // A component of the type made by the factory at the grid position
    // (pixel / zoom + 0.5, truncated) and appended to the content; null for
    // a negative pixel position or when the factory makes none. [gui]
    CInstBase* AddInstAt(int pixelX, int pixelY, short typeId, float zoom);
    // The same for a symbol of the toolbox; then the engine is told the
    // schematic changed and the component makes its window in `window`,
    // the engine's schematic window. [gui]
    CInstBase* DropInstFromToolbox(int pixelX, int pixelY, const CSymbol* symbol, float zoom,
                                   int scrollX, int scrollY, CWnd* window);
    // A link owned by this module from an output of `start` to an input of
    // `end`, appended to the content's links but not attached to the
    // connectors; null (nothing made) for an index out of range. [gui]
    CLink* CreateLink(CInstBase* start, CInstBase* end, int outIndex, int inIndex);
    // The first component directly in the content with that type id. [gui]
    CInstBase* FindInstByType(short typeId) const;
    // The last Tooltip Help (170) directly in the content: the editor places
    // one per module, and of a stored module holding several the one found
    // last speaks for it. [gui]
    CInstBase* FindTooltipHelp() const;
    // The Tooltip Help's text with each two-character "\n" made a line
    // break; empty without one. [gui]
    CString GetTooltipText() const;
    // At least one input and one output, every one Mono, Stream or Midi.
    // [gui]
    bool IsAudioMidiOnly() const;
    // Exactly one Midi input and two outputs, each Mono or Stream. [gui]
    bool IsInstrumentLayout() const;
    // The export commands: the module goes to the installed exporter
    // (pf::SetModuleExporter) as a plug-in or as a stand-alone program;
    // nothing without one. [gui]
    void ExportVstPlugin();
    void ExportExe();
    // Appends the timer-like components (slot 147) of the content and of
    // every inner module at any depth; true when the list is not empty.
    // [gui]
    bool CollectFlaggedInsts(CInstPtrArray& list) const;
    // Slots 197, 198 and 199 on every value box with a built-in module
    // (slot 169), recursing into inner modules. [gui]
    void CreateBuiltInModules();
    void GetBuiltInModuleValues();
    void UpdateBuiltInModules();

    // ===== Shared modules =================================================
    WORD GetSharedId() const { return m_sharedId; }
    void SetSharedId(WORD id) { m_sharedId = id; }
    // Whether another module of the engine's tree carries this module's
    // shared-module id (1 or more). [gui]
    bool HasSharedCopies();
    // This module (when its id is above 0) and the other modules of the
    // engine's tree with the same id. [gui]
    int CountSharedCopies();

    // ===== Preset and front-panel chains ==================================
    // The registered To Child MGUIs and To Child Presets; Clear only clears
    // the one given when it is the registered one. [gui]
    void SetToChildMGuis(CInstBase* inst) { m_pToChildMGuis = inst; }
    void ClearToChildMGuis(CInstBase* inst);
    CInstBase* GetToChildMGuis() const { return m_pToChildMGuis; }
    void SetToChildPresets(CInstBase* inst) { m_pToChildPresets = inst; }
    void ClearToChildPresets(CInstBase* inst);
    CInstBase* GetToChildPresets() const { return m_pToChildPresets; }
    // A Preset Manager whose parent is this module sets itself here when it
    // is made. [gui]
    void SetPresetManager(CInstBase* manager) { m_pPresetManager = manager; }
    // A Preset Manager going away: every module above it that names it
    // forgets it. Managers call it from their destructor. [gui]
    static void ForgetPresetManager(CInstBase* manager);
    // m_pPresetManager, else the search through the inner modules. [gui]
    CInstBase* GetPresetManager() const;
    CInstBase* GetOwnPresetManager() const { return m_pPresetManager; }
    // Keeps the search's answer when none is set, then has the manager build
    // its parameter map. The document calls it on its top module. [gui]
    void InitPresetManager();
    // Climbing from this module: the managed target of the first module
    // that has a Preset Manager and a To Child Presets and gets an answer.
    // [gui]
    CInstBase* FindManagedTarget();
    // The To Parent Manager components (slot 142) of the content, recursing
    // into inner modules without a Preset Manager of their own. [gui]
    void CollectToParentManagers(CInstPtrArray& list) const;
    // The To Parent MGUI of every inner module (or value box's built-in
    // module), recursing into those without a To Child MGUIs list of their
    // own: the relay list of a To Child MGUIs. [gui]
    void CollectPanelGuiInsts(CInstPtrArray& list) const;
    // The first component on input 0 of the front-panel GUI that answers
    // slot 141 (To Parent MGUI); null without one. [gui]
    CInstBase* FindToParentMGui() const;
    // The front-panel GUI's To Child MGUIs when a To Child MGUIs is
    // registered here; null otherwise. [gui]
    CInstBase* GetChildMGuiList() const;
    // Climbs from this module (and on from a properties module through the
    // value box its first property input answers for) to the first module
    // with a To Child MGUIs list; null at the engine's root module. [gui]
    CInstBase* FindChildMGuiList();

    // ===== Wireless searches (core/wireless) ==============================
    // Questions about the content: a wireless output of the module kind; a
    // matching one of the module kind; a matching plain one (the outputs of
    // the switched-on sub-graphs count too); an inner module holding a
    // matching one of the module kind. [gui]
    bool HasModuleWirelessOutput() const;
    bool HasMatchingModuleWirelessOutput(CInstWirelessOutput* output) const;
    bool HasMatchingWirelessOutput(CInstWirelessOutput* output) const;
    bool HasMatchingInnerModule(CInstWirelessOutput* output) const;
    // The search for the partners of a wireless output, run in this module
    // and, as it decides, in the modules below (and in the built-in modules
    // of value boxes). [gui]
    void LinkWirelessInputs(CInstWirelessOutput* output);
    // Collectors of the relinks, each in content order: the matching
    // module-kind outputs of the content (for an output, for an input), all
    // of them; the wireless inputs without outputs here and in the modules
    // below, then the front-panel sub-graph's; the outputs whose partners a
    // change of `output` or `input` can alter, from this module upward to
    // the first level that has any. [gui]
    void CollectModuleWirelessOutputs(CInstWirelessOutput* output,
                                      std::vector<CInstWirelessOutput*>& list) const;
    void CollectModuleWirelessOutputsForInput(CInstWirelessInput* input,
                                              std::vector<CInstWirelessOutput*>& list) const;
    void CollectAllModuleWirelessOutputs(std::vector<CInstWirelessOutput*>& list) const;
    void CollectUnlinkedWirelessInputs(std::vector<CInstWirelessInput*>& list) const;
    void CollectOutputsAbove(CInstWirelessOutput* output,
                             std::vector<CInstWirelessOutput*>& list) const;
    void CollectOutputsReaching(CInstWirelessInput* input,
                                std::vector<CInstWirelessOutput*>& list) const;
    // Relinks every wireless output of the content and of the modules below,
    // then those of the switched-on sub-graphs. [gui]
    void RelinkWirelessOutputs();
    // Relinks what a component of the content takes part in: a wireless
    // output and the outputs above that it shields, joins or leaves; the
    // outputs that can reach a wireless input; the outputs reaching the
    // unlinked inputs inside a module, and that module's transmitters. [gui]
    void RelinkWirelessOf(CInstBase* inst);

    // ===== Panels (the GUI components registered here) ====================
    // The first front-panel (properties) GUI of m_guiList. [gui]
    CInstBase* FindFrontPanelGui() const;
    CInstBase* FindPropertiesGui() const;
    // The panel interface of the shown panel; null without one. [gui]
    CPanelGuiBase* GetShownPanel() const;
    bool IsShowingPropertiesGui() const;
    // The shown panel refits itself; the connectors are arranged. [gui]
    void UpdateLayout();

    // ===== Component slots, in slot order =================================
    int GetInstKind() override;        // slot 9: 3 [rt]
    int MapKindCode(int code) override; // slot 10 [rt]
    // slot 21: with a shown panel the record goes to it, the module being
    // the engine's mouse owner for records of kind 0, 5, 7 and 8. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 22: the shown panel's hit test at a point inside its view
    // rectangle. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // slot 41: the box size (a shown panel's or the module's own), at least
    // 2 wide and tall enough for the connectors; then arranges. [gui]
    void SetWidth(float width, float height) override;
    bool HitTestFrontPanel(float x, float y) override; // slot 46: the shown panel's [gui]
    // slot 47: every component's slot 47; then fixed stream inputs push
    // their type out; then a shown properties panel gets its values. [gui]
    void OnAfterLoad() override;
    // slot 49 and 50: the inner component adapts to what was linked outside,
    // then the types are re-derived. [gui]
    void OnInLinkChanged(short inIndex) override;
    void OnOutLinkChanged(short outIndex) override;

    // Pulls out of the module: output k -> input 0 of m_outInsts[k]. On the
    // thread that pulls, as the slot says in CInstBase (the compile slots
    // with the engine lock held).
    PF_MODULE_PULLS(PF_MODULE_OVERRIDE)

    // Pushes into the module: input k -> output 0 of m_inInsts[k]. On the
    // thread that pushes, as the slot says in CInstBase.
    PF_MODULE_PUSHES(PF_MODULE_OVERRIDE)
    // slot 105: output 0 of m_inInsts[k] takes the type. [gui]
    void L2R_Reserved105(int a, int b, int type, short index) override;

    // slot 113: switches the module off: its timer-like components, the
    // engine's registered components inside it (told slot 160 and kept),
    // then its own links. [gui]
    void UnlinkAll() override;
    // slot 114: its own links, the timer-like components, then the kept
    // components are told slot 161. [gui]
    void RelinkAll() override;
    int GetEditMode(int x, int y) override; // slot 118: the shown panel's cursor, else 0 [gui]
    // slot 119: a chooser type code (t - 1 above 5) that some outer input
    // has, or some outer output (asked for Mono when the code is Poly). [any]
    bool HasPinOfType(int type) override;
    CString GetTypeName() override; // slot 122: "Module" [any]
    CString GetHelpText() override; // slot 123 [any]
    bool IsModule() override;       // slot 124: true [rt]
    // slot 125: the registered To Child MGUIs empties its relay list (its
    // slot 125), then every inner module reloads. [gui]
    void OnReload() override;
    // slot 127: numbers the content (slot 129 with the running count, then
    // each component's count is added; an inner module's own total) and
    // keeps the total (GetNumberCount); true when it is above 0. [gui]
    bool HasFrontPanel() override;
    void SetShowInParent(std::vector<CObject*>* items) override; // slot 128: to every component [gui]
    void SetStateValue(int value) override;                        // slot 129: m_numberBase [gui]
    // slot 132, 133: the inner component's answer for its own connector;
    // false out of range. [any]
    bool IsInAdaptive(short inIndex) override;
    bool IsOutAdaptive(short outIndex) override;
    void ReleaseShared() override; // slot 149: every component's [gui]
    // slot 162: a fixed stream input passes its outer type upstream once per
    // stamp; any other inner input passes the push on inside. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    void R2L_SetInOutType(int stamp, int type, short index) override;          // slot 166
    // slot 174: false when the content holds a Developer (405). [gui]
    bool IsInGroup() override;
    bool IsInAdapts(short inIndex) override;   // slot 176 [any]
    bool IsOutAdapts(short outIndex) override; // slot 177 [any]
    // slot 184: slot 47's pass with the engine's redraws suspended. [gui]
    void AfterLoadNoRedraw() override;
    CSynthBase* GetRoot() override;  // slot 200: the root given at construction [any]
    // slot 202: whether the shown panel holds a mouse capture. [gui]
    bool HasFrontPanelFlag() override;
    bool IsCompiledFor(int stamp) override; // slot 208: the last fixed-stream push [any]

    int GetNumberBase() const { return m_numberBase; }
    int GetNumberCount() const { return m_numberCount; }

    // ===== The stored form (core/format) ==================================
    // Slots 19, 20 and 131 hand on to the bodies below through the record
    // hook (pf::SetModuleRecordBodies).
    void LoadBin(CArchive& archive, WORD fileVersion) override; // slot 19 [gui]
    void SaveBin(CArchive& archive) override;                  // slot 20 [gui]
    CInstBase* Duplicate(CInstModuleBase* target) override;    // slot 131 [gui]
    // The module record after its type id, read with the format version and
    // handed down to the content, every component and link, and the
    // sub-graph blocks; then the connectors are arranged, their types
    // refreshed and the box sized. Returns at once, reading nothing, once
    // the engine's pass is cancelled; a content cut by a cancel ends the
    // read after the content. A generated sub-graph whose GUI the factory
    // does not make cannot read its block: a message names the module and
    // the read fails. Fails through CArchiveException. [gui]
    void LoadRecord(CArchive& archive, WORD fileVersion);
    // The module record in the current layout, type id first; the same
    // cancel rule. Throws CArchiveException, after a message, when a
    // content cannot be stored (ModuleRecords.h). [gui]
    void SaveRecord(CArchive& archive);
    // A copy through a memory stream read back with the current version,
    // appended to the target's content (with no target: a module outside
    // any engine, owned by the caller), after-load run, showing the panel
    // the source shows. Null when the copy cannot be written or read. [gui]
    CInstBase* DuplicateByRecord(CInstModuleBase* target);

    // ===== Box geometry and drawing (core/draw but for the geometry) ======
    // The box: at (grid x + m_boxOffsetX, grid y + m_boxOffsetY) with the
    // shown panel's box size, else the module's own; the extent reaches one
    // grid unit beyond it on either side. Zoom z is pixels per grid unit.
    // slot 3: hands on to DrawModule through the drawing hook
    // (pf::SetModuleDrawBody). [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    // The body, the shown panel, then, with decorations on, the wireless
    // emblem, the properties button and the pins. In run-time mode only the
    // panel. With a `place` (a Ref drawing the module it follows) only the
    // panel, at the place's grid position. [gui]
    void DrawModule(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                    const Gdiplus::RectF* clip);
    bool HitTest(int x, int y, float zoom) override; // slot 7: the extent, edges in [gui]
    // slot 8: the box outlined with a solid 3-pixel green pen. [gui]
    void DrawSelection(Gdiplus::Graphics* graphics, float zoom, int x, int y) override;
    // slot 13: the extent in pixels, each value truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // The box in pixels at a zoom. [gui]
    Gdiplus::RectF GetBoxPixels(float zoom) const;
    // The pin shadows, the box and its labels or panel frame, the outline of
    // a module left out of exports, the shared-module sign and the caption.
    // [gui]
    void DrawBody(Gdiplus::Graphics* graphics, float zoom);
    // A tab with the label of every input that has one, only while 2 z is
    // less than the box width w; a label too long for its tab is cut to a
    // prefix and "...". [gui]
    void DrawInputLabels(Gdiplus::Graphics* graphics, float x, float y, float w, float zoom);
    // A label as its tab shows it: whole when it measures less than the tab
    // width - 0.65 z in "Arial" of 0.8 z points, else the longest prefix (at
    // least one character) that with "..." does, followed by "...". [gui]
    static CString FitInputLabel(Gdiplus::Graphics* graphics, const CString& label, float zoom,
                                 float tabWidth);
    // Every output's, then every input's pin shadow and pin, as asked. [gui]
    void DrawPinShadows(Gdiplus::Graphics* graphics, float zoom, bool pins, bool shadows);
    // The emblem of a module that transmits wirelessly; green when linked.
    // [gui]
    static void DrawWirelessEmblem(Gdiplus::Graphics* graphics, float x, float y, float zoom,
                                   bool linked);
    // The content as the schematic view shows it when the module is opened:
    // at a zoom, moved by the view origin, with the reference line while the
    // engine shows the module through a Ref. [gui]
    void DrawSchematic(Gdiplus::Graphics* graphics, float zoom, float originX, float originY,
                       const CSchematicDrawOptions& options);
    // The same with the module's own zoom and view origin. [gui]
    void DrawSchematicView(Gdiplus::Graphics* graphics, const CSchematicDrawOptions& options);
    // Everything, links on top or not as the "Links on top" setting says:
    // the content as an image. [gui]
    void DrawSchematicPlain(Gdiplus::Graphics* graphics);

    // ===== Panels (core/draw) and generated sub-graphs (core/wireless) ====
    // A Module GUI or Module Properties GUI made in this module or switched
    // on again registers here; with null no panel is shown or recorded.
    // Sets aside a sub-graph of the newcomer's kind; the newcomer becomes
    // the shown panel unless it is a properties GUI and a panel is shown.
    // [gui]
    void AddGuiComponent(CInstBase* gui);
    // A GUI deleted or switched off: a sub-graph of its kind that it set
    // aside comes back; the recorded front panel (possibly none) is shown
    // unless the GUI was the recorded front panel. [gui]
    void RemoveGuiComponent(CInstBase* gui);
    int CountFrontPanelGuis() const; // [gui]
    bool HasPropertiesGui() const;   // [gui]
    // The shown panel's view rectangle, grid units; 0.0 without a panel.
    // [gui]
    float GetPanelX() const;
    float GetPanelY() const;
    float GetPanelWidth() const;
    float GetPanelHeight() const;
    // Gives the shown panel that view rectangle and recomputes which of its
    // edges follow the module's box (an edge moved off the box's margin no
    // longer does, and the rectangle is then saved); nothing without a
    // panel. [gui]
    void SetPanelRect(float x, float y, float width, float height);
    // Edge-anchor flag n (0 to 3) of the shown panel; false otherwise. [gui]
    bool GetPanelFlag(int n) const;
    // The shown panel's border test; true without a panel. [gui]
    bool HasBorder() const;
    // The GUI components on the shown panel's view; false without a panel.
    // [gui]
    bool GetPanelGuiInsts(CInstPtrArray* list);
    // The wireless outputs the shown panel's View output reaches: when it is
    // exactly one, it is handed back and its partners are appended to the
    // list. Whether the list is not empty; false without a panel or outside
    // an engine. [gui]
    bool GetPanelWirelessOutputs(CInstPtrArray* list, CInstWirelessOutput*& output);
    // The active switch of the first front-panel GUI; false and nothing
    // without one. [gui]
    bool GetFrontPanelToggle() const;
    void FlipFrontPanelToggle();
    // The editor's switch between front panel and properties panel, with an
    // animated resize while the engine's schematic window shows it and the
    // "Animate modules" setting is on; a module near the window's edge moves
    // in while its properties panel grows and back when it goes. [gui]
    void TogglePanelView();
    // Shows the front panel when the properties panel or no panel is shown;
    // hides it when it is shown. The module is never moved. [gui]
    void ShowFrontPanelView();

    // The generated sub-graphs (ModuleSubGraphs.h). [gui]
    bool IsFrontPanelGraphOn() const;
    bool IsPropertiesGraphOn() const;
    // False while the sub-graph is missing or off and a hand-placed GUI of
    // its kind exists.
    bool CanToggleFrontPanelGraph() const;
    bool CanTogglePropertiesGraph() const;
    // Missing or off: created or switched on; on: switched off.
    void ToggleFrontPanelGraph();
    void TogglePropertiesGraph();
    // Nothing while a GUI of the kind exists; otherwise switched on, or
    // created switched on.
    void CreateFrontPanelGraph();
    void CreatePropertiesGraph();
    // The sub-graphs' components, on or off; null without the sub-graph.
    CInstBase* GetFrontPanelGraphGui() const;
    CInstWirelessInput* GetFrontPanelGraphWirelessIn() const;
    CInstWirelessOutput* GetFrontPanelGraphWirelessOut() const;
    CInstBase* GetPropertiesGraphGui() const;
    CInstWirelessOutput* GetPropertiesGraphWirelessOut() const;
    bool IsFrontPanelGraphGui(const CInstBase* inst) const;
    bool IsFrontPanelGraphWirelessIn(const CInstBase* inst) const;
    bool IsFrontPanelGraphWirelessOut(const CInstBase* inst) const;
    bool IsPropertiesGraphGui(const CInstBase* inst) const;
    bool IsPropertiesGraphWirelessOut(const CInstBase* inst) const;
    // The wireless components of the switched-on sub-graphs, for the
    // wireless searches. [gui]
    pf::SubGraphWireless GetSwitchedOnSubGraphWireless() const;
    CFrontPanelGraph* GetFrontPanelGraph() const;
    CPropertiesGraph* GetPropertiesGraph() const;
    // The module reader's sub-graph, whose block follows: switched on, or
    // created switched on, whatever GUIs the content holds; a hand-placed
    // GUI of its kind then sets it aside, keeping its place. [gui]
    CFrontPanelGraph* RestoreFrontPanelGraph();
    CPropertiesGraph* RestorePropertiesGraph();
    // Every wireless output "Properties" of the content, and the properties
    // sub-graph's while it is on, drops its partners and relinks. [gui]
    void RelinkPropertiesOutputs();

    // ===== Members ========================================================
    // The Module GUI and Module Properties GUI components registered here,
    // in registration order; the shown panel and the front panel recorded
    // beside a shown properties panel. The panels' own code keeps them.
    std::vector<CInstBase*> m_guiList;
    int m_gridWidth = 6;  // box size without a panel, grid units
    int m_gridHeight = 3;
    CInstBase* m_pShownPanel = nullptr;
    CInstBase* m_pFrontPanel = nullptr;
    int m_boxOffsetX = -1; // box offset from the grid position, grid units
    int m_boxOffsetY = 0;
    WORD m_moduleRevision; // of a version-1 module record
    BYTE m_panelEditSwitch = 0;
    BYTE m_panelShiftX = 0;
    BYTE m_panelShiftY = 0;
    BYTE m_flags = 0; // bit 0: panel kept open; bit 1: left out of exports

private:
    // ----- Drawing and panels (core/draw). [gui]
    void PaintShownPanel(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                         const Gdiplus::RectF* clip);
    void DrawDecorations(Gdiplus::Graphics* graphics, float zoom);
    void DrawPropertiesButton(Gdiplus::Graphics* graphics, float zoom, float right,
                              float bottom);
    static void DrawSharedSign(Gdiplus::Graphics* graphics, float x, float y, float zoom);
    // The target becomes the shown panel, animated where it can be.
    void SwitchPanel(CInstBase* target, bool moveModule);
    void AnimatePanelSwitch(CInstBase* target, bool moveModule, CSchematicViewBase& view,
                            float parentZoom);
    // One animation step's box size, into the shown panel (keeping its view
    // rectangle) or the module.
    void WriteBoxSize(int width, int height, const Gdiplus::RectF& view);
    // Moves the module in from the window's edge while a properties panel
    // grows, and back by the recorded shift otherwise.
    void ShiftForPanel(CSchematicViewBase& view, const Gdiplus::Rect& client, float parentZoom,
                       int step, bool toProperties, bool horizontal);
    // Deletes both sub-graphs (the destructor, before the content goes).
    void DestroySubGraphs();

    CModuleSubGraph* m_pFrontPanelGraph = nullptr; // owned, a CFrontPanelGraph
    CModuleSubGraph* m_pPropertiesGraph = nullptr; // owned, a CPropertiesGraph

    // The inner connector a pass-through call goes to; null out of range.
    // [any]
    CInConnector* InnerPullConnector(short outIndex) const;
    COutConnector* InnerPushConnector(short inIndex) const;
    // Pushes the outer type of every input whose inner component has a fixed
    // (boolean) stream type, with a new stamp each. [gui]
    void PushFixedStreamInputs();
    // The box size, written to the shown panel or the module. [gui]
    void SetBoxSize(int width, int height);
    // The content numbering of slot 127. [gui]
    int NumberContent();
    // Same id as this module's in the tree below `module`, this one left
    // out. [gui]
    int CountModulesWithId(CInstBase* module) const;

    CSynthBase* m_pRoot;
    int m_lastLinkStamp = -1;
    std::vector<CInstAllOut*> m_outInsts;
    std::vector<CInstAllIn*> m_inInsts;
    std::vector<CInstBase*> m_unlinkedNotified;
    float m_viewOriginX = 0.0f;
    float m_viewOriginY = 0.0f;
    CInstBase* m_pToChildMGuis = nullptr;
    CInstBase* m_pToChildPresets = nullptr;
    CInstBase* m_pPresetManager = nullptr;
    CSchematic* m_pContent; // owned
    float m_zoom;
    int m_numberBase = -1;
    int m_numberCount = 0;
    WORD m_sharedId = 0;
};
