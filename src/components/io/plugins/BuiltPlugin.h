// CInstBuiltPlugin (150): runs a plug-in made by the authoring tool, a
// library in the install folder's "PFPlugins" folder whose "main" takes the
// component's host record and gives back a plug-in object. The object
// declares the pins, hears the triggers and processes frames of 256
// samples: the frame-callback base calls OnFrame every 256 samples and the
// component passes the call on for every active lane.
//
// Each load appends the object's pins and replaces the object; the earlier
// one ends through the library's "release" when it exports one (else it is
// left alive). Every library stays loaded while the component lives. Nothing
// is saved: a schematic reloads the component empty.
//
// Threads: loading, pins and drawing run on the GUI thread; the frame
// handlers on the audio thread with the engine mutex held, which a load
// holds while it swaps the object.
#pragma once

#include <memory>
#include <vector>

#include "codegen/stream/FrameCallBase.h"
#include "platform/vst/BuiltPluginAbi.h"
#include "platform/vst/VstLibrary.h"
#include "core/graph/SystemReach.h"

class CInstBuiltPlugin : public CInstFrameCallBase,
                  public pf::Reaches<pf::SystemReach::kPlugIns> {
public:
    static constexpr int kMaxPins = 32;            // per side and load
    static constexpr int kMaxExtraBytes = 1 << 20; // data a plug-in may reserve

    using CInstFrameCallBase::CInstFrameCallBase;
    // Ends the object ("release") and closes the libraries. [gui]
    ~CInstBuiltPlugin() override;

    // ===== Slots of CInstBase, in slot order ================================
    // The box, the browse area while no object exists, the pins. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override; // [gui]
    // A left press: the selection dialog; a confirmed name is loaded. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // True in the browse area while no object exists. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // Entry 6 with the stamp and pin, once an object exists. [any]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override;

    // ===== The frame handlers ===============================================
    // Entry 7 for every lane whose active mask is set. (engine lock held) [rt]
    void OnFrame(BYTE* block) noexcept override;
    // Entry 8; an answer behind the offset or beyond the limit is ignored.
    // (engine lock held) [any]
    void AllocateExtra(int& position) override;
    void InitFrameLane(BYTE* block, int lane) override; // entry 9 (engine lock held) [any]

    // ===== Own operations ===================================================
    // Loads library `name` of the "PFPlugins" folder: "error loading %s" or
    // "error trying to find plugin's main" on failure. [gui]
    bool LoadPlugin(const CString& name);

    bool IsLoaded() const { return m_bLoaded; }
    pf::BuiltPluginObject* GetObject() const { return m_pObject; }
    const pf::vst::CBuiltPluginCallbacks* GetCallbacks() const { return m_pCallbacks.get(); }

private:
    // Appends the pins the object declares. [gui]
    void AddPins();
    // Ends the current object through its library's "release", if any.
    void ReleaseObject();

    std::vector<std::unique_ptr<pf::vst::Library>> m_libraries; // every one loaded, kept
    float m_imageWidth = 6.0f;
    float m_imageHeight = 6.0f;
    pf::BuiltPluginObject* m_pObject = nullptr;
    pf::BuiltPluginReleaseProc m_release = nullptr; // of the current object's library
    std::unique_ptr<pf::vst::CBuiltPluginCallbacks> m_pCallbacks;
    bool m_bLoaded = false;
};
