/*
 * Gives the linking tests a world in which real components can be wired to probes. The suite's
 * set-up stores the symbols and registers the probe rows, after which the factory makes a probe
 * from its id like any other component. A test sets the probe's answer fields, connects it, and
 * then reads its counters and vectors, or the shared ProbeLog where the order across components
 * matters. That log is emptied before each test, and its entries are told apart by caption, so
 * probes should be made through MakeNamed.
 */
#pragma once
// Helpers shared by the tests of the wireless, bus, relay and pointer
// components: a symbol library with their symbols (pins as the built-in ones)
// and probe components with set answers that record what reaches them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ModuleTestSupport.h"
#include "core/graph/InitDataContext.h"
#include "core/module/ModulePointer.h"
#include "core/module/PanelRelays.h"
#include "core/module/PresetRelays.h"
#include "core/wireless/Bus.h"
#include "core/wireless/Wireless.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"

namespace pf_test {

// Probe ids: each has a symbol whose pins the table below gives.
enum ProbeId : short {
    kFloatSourceId = 301,   // output Float
    kStringSourceId = 302,  // output String
    kBoolSourceId = 303,    // output Boolean
    kArraySourceId = 304,   // output FloatArray
    kFloatSinkId = 305,     // input Float
    kMonoSourceId = 306,    // output Mono
    kMonoSinkId = 307,      // input Mono
    kPolySinkId = 308,      // input Poly
    kPresetSinkId = 309,    // input Preset
    kViewSinkId = 310,      // input View
    kStringPairId = 311,    // output String, output Float
    kManagerId = 312,       // output Preset: a Preset Manager
    kPointerSinkId = 313,   // input Pointer
    kBitmapSourceId = 314,  // output Bitmap
    kBoolStreamSinkId = 315, // input StreamBoolean
    kFreeSinkId = 316,      // input Template
    // The same id as kModuleGuiId of the module tests, but the symbol built here has a View output
    // as well as the input.
    kProbeModuleGuiId = 16, // input View, output View: a Module GUI
};

// Appended to by every probe, so that tests can see the order of calls over
// several components.
inline std::vector<std::string>& ProbeLog()
{
    // A static local of an inline function is one object for the whole program, so every source
    // file that includes this header appends to the same vector.
    static std::vector<std::string> log;
    return log;
}

// A component with set answers that records what reaches it.
class Probe : public CInstBase {
public:
    Probe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstBase(root, parent, symbol, x, y)
    {
    }

    // Entries have the form caption:what, so a probe captioned "a" that is painted adds "a:paint".
    void Log(const std::string& what) { ProbeLog().push_back(std::string(m_caption) + ":" + what); }

    float R2L_GetFloat(int, short) override { return m_float; }
    // Shares m_float with the float answer and cuts the fraction off: 2.7 is pulled as 2.
    int R2L_GetInt(int, short) override { return int(m_float); }
    CString R2L_GetString(int, short, int) override { return m_string; }
    bool R2L_GetBoolean(int, short) override
    {
        ++m_boolPulls;
        return m_bool;
    }
    // Hands out the probe's own array, not a copy, so the pointer is good only while the probe
    // lives.
    CFloatArray* R2L_GetFloatArray(int, short) override { return &m_floats; }
    CBitmapHolder* R2L_GetPFBitmap(int, short) override { return m_pBitmap; }
    int R2L_GetOffset(short) override { return m_offset; }
    void R2L_InitData(int, CInitDataContext* context, short) override
    {
        // Records -1 for a null context, which keeps that case apart from a context whose flag is
        // 0.
        m_initActive.push_back(context ? int(context->m_bActive) : -1);
    }
    void R2L_Compile(int, BYTE*, int stage, pf::CodeSink&, short) override
    {
        m_compiles.push_back(stage);
    }
    void R2L_SetInOutType(int stamp, int type, short index) override
    {
        // Noted before the base class acts, so the record holds each type that arrived, whatever
        // the base then does with it.
        m_typesPushed.push_back(type);
        CInstBase::R2L_SetInOutType(stamp, type, index);
    }
    void R2L_Invalidate(int, short) override { Log("invalidate"); }
    void R2L_PresetChange(int, CInstBase* parameter, short) override
    {
        m_presetChanges.push_back(parameter);
    }
    void L2R_TriggerId(int stamp, short) override
    {
        m_triggers.push_back(stamp);
        CSynthBase* root = GetRoot();
        // Captures the suspension depth at the moment of the trigger, because it may be different
        // again once the test can look. The value is -1 if there is no root.
        m_redrawDepthAtTrigger = root ? root->GetRedrawSuspension() : -1;
    }
    void L2R_LinkChanged(int stamp, short index) override
    {
        // The order is: record the stamp, push the answer type into input 0, then let the base
        // class handle the change. The push takes a new stamp from NextCallId instead of reusing
        // the one received.
        m_linkChanged.push_back(stamp);
        // An audio output answers a link change with its concrete type.
        if (m_answerType != 0)
            if (CInConnector* in = GetInput(0))
                in->SetInOutType(NextCallId(), m_answerType);
        CInstBase::L2R_LinkChanged(stamp, index);
    }
    void L2R_ReLink(int stamp, short) override { m_relinks.push_back(stamp); }
    void L2R_MouseEvent(int, CMouseEvent*, short) override { Log("mouse"); }
    void L2R_Paint(int, Gdiplus::Graphics*, float, float, float, short, CInstBase*,
                   const Gdiplus::RectF*) override
    {
        Log("paint");
    }
    bool L2R_HitTest(int, int, float, float, short) override
    {
        Log("hit");
        return m_hit;
    }
    int L2R_GetMouseCursor(int, short, float, float) override { return m_cursor; }
    void L2R_SetNProgs(int count, short) override { Log("nprogs " + std::to_string(count)); }
    void L2R_SetCurrentProg(int program, int force, short) override
    {
        Log("prog " + std::to_string(program) + "," + std::to_string(force));
    }
    void L2R_SaveCurrentProg(short) override { Log("save"); }
    // Adds only itself and does not ask further components, so a collected list shows exactly
    // which probes the walk reached.
    void L2R_GetPresetInsts(CInstPtrArray* list, short) override { list->push_back(this); }
    void L2R_GetGuiInsts(int, CInstPtrArray* list, short) override { list->push_back(this); }
    bool GetEditFlag() override
    {
        // The question itself is the hook: whoever asks for the edit flag has its thread tested
        // for the engine lock. The answer is always false, and a later call overwrites the earlier
        // result.
        m_engineLockedDuringSearch = pf::EngineMutex().IsHeldByCurrentThread();
        return false;
    }

    float m_float = 0.0f;
    CString m_string;
    bool m_bool = false;
    CFloatArray m_floats;
    CBitmapHolder* m_pBitmap = nullptr;
    int m_offset = 0;
    // 0 means no answer; another value is the connector type that L2R_LinkChanged sends back
    // through input 0.
    int m_answerType = 0;
    bool m_hit = false;
    int m_cursor = -1;
    int m_boolPulls = 0;
    bool m_engineLockedDuringSearch = false;
    int m_redrawDepthAtTrigger = -1;
    std::vector<int> m_initActive;
    std::vector<int> m_compiles;
    std::vector<int> m_typesPushed;
    std::vector<CInstBase*> m_presetChanges;
    std::vector<int> m_triggers;
    std::vector<int> m_linkChanged;
    std::vector<int> m_relinks;
};

// A Preset Manager that registers with its module and names a target.
class ManagerProbe : public Probe, public CPresetManagerBase {
public:
    ManagerProbe(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                 BYTE y)
        : Probe(root, parent, symbol, x, y)
    {
        // With a null parent, or one that is not a CInstCustom, the cast gives null and the
        // manager stays unregistered.
        if (auto* module = dynamic_cast<CInstCustom*>(parent))
            module->SetPresetManager(this);
    }
    // Pairs with SetPresetManager in the constructor, so that no module goes on pointing to a
    // deleted manager. The call is static and needs only the manager, not the module.
    ~ManagerProbe() override { CInstCustom::ForgetPresetManager(this); }
    void BuildParameterMap() override {}
    CInstBase* FindManagedTarget() override { return m_pTarget; }
    void SendProgramState(int) override {}

    CInstBase* m_pTarget = nullptr;
};

// A Module GUI that records what its View input and output carry.
class GuiProbe : public PanelStub {
public:
    using PanelStub::PanelStub;
    void L2R_Paint(int, Gdiplus::Graphics*, float, float, float, short, CInstBase*,
                   const Gdiplus::RectF*) override
    {
        // Written out by hand because this class derives from PanelStub and has no Probe::Log; the
        // entry format is the same.
        ProbeLog().push_back(std::string(m_caption) + ":paint");
    }
    void L2R_MouseEvent(int, CMouseEvent*, short) override
    {
        ProbeLog().push_back(std::string(m_caption) + ":mouse");
    }
    bool L2R_HitTest(int, int, float, float, short) override
    {
        ProbeLog().push_back(std::string(m_caption) + ":hit");
        return m_hit;
    }
    void L2R_GetGuiInsts(int, CInstPtrArray* list, short) override { list->push_back(this); }
    void R2L_Invalidate(int, short) override
    {
        ProbeLog().push_back(std::string(m_caption) + ":invalidate");
    }
    bool R2L_GetWndArea(int, float& x, float& y, float&, float&, short) override
    {
        // Adds to the caller's values instead of setting them, so an offset already gathered is
        // kept: (5, 7) becomes (105, 207). Width and height are left as they came.
        x += 100;
        y += 200;
        return true;
    }

    bool m_hit = false;
};

// The symbols of the components under test, with the pins of the built-in
// ones, and of the probes.
inline void BuildLinkingTestSymbols(CSymbolLibrary& library)
{
    using namespace pf::conn;
    // The last argument, 3, is the row of the first output, while inputs start at row 1, both two
    // rows apart. For "Ref", with two inputs and one output, the inputs sit at rows 1 and 3, the
    // output at row 3, and the extent ends at 2 * 2 + 3 = 7.
    auto make = [&](short id, const char* title, std::vector<int> inputs,
                    std::vector<int> outputs) {
        return StorePinnedSymbol(library, id, title, inputs, outputs, 3);
    };
    StoreModuleSymbols(library);

    make(kValueBoxId, "Float", {Float}, {Float});
    make(kPresetManagerId, "Preset Manager", {}, {Preset});
    make(kPropertiesGuiId, "Module Properties GUI", {View}, {View});
    make(kProbeModuleGuiId, "Module GUI", {View}, {View});
    make(120, "Ref", {Pointer, Template}, {Template});
    make(121, "Pointer", {}, {Pointer});
    make(124, "Child", {Pointer, String}, {Pointer});
    make(134, "Create", {String}, {Bus});
    make(187, "ToChild", {View}, {});
    make(188, "ToParent", {}, {View});
    make(192, "PSection", {Preset, String}, {Preset});
    make(200, "Extract", {String, Bus}, {});
    make(202, "ToChild", {Preset}, {});
    make(203, "ToParent", {}, {Preset});
    make(401, "Link", {Template}, {});
    make(402, "Link", {}, {Template});
    make(405, "Developer", {}, {});
    // A second id for the wireless output class, with the same single Template input as 401.
    make(419, "Out", {Template}, {});

    make(kFloatSourceId, "FloatSource", {}, {Float});
    make(kStringSourceId, "StringSource", {}, {String});
    make(kBoolSourceId, "BoolSource", {}, {Boolean});
    make(kArraySourceId, "ArraySource", {}, {FloatArray});
    make(kFloatSinkId, "FloatSink", {Float}, {});
    make(kMonoSourceId, "MonoSource", {}, {Mono});
    make(kMonoSinkId, "MonoSink", {Mono}, {});
    make(kPolySinkId, "PolySink", {Poly}, {});
    make(kPresetSinkId, "PresetSink", {Preset}, {});
    make(kViewSinkId, "ViewSink", {View}, {});
    make(kStringPairId, "Pair", {}, {String, Float});
    make(kManagerId, "Manager", {}, {Preset});
    make(kPointerSinkId, "PointerSink", {Pointer}, {});
    make(kBitmapSourceId, "BitmapSource", {}, {pf::conn::Bitmap});
    make(kBoolStreamSinkId, "BoolStreamSink", {StreamBoolean}, {});
    make(kFreeSinkId, "FreeSink", {Template}, {});
}

// A new probe needs an entry in three places: the id, its symbol in BuildLinkingTestSymbols and a
// row here. The components under test have no row, since the core registers its own.
inline const pf::ComponentRow kProbeComponents[] = {
    {kValueBoxId, "StubInst", &CreateStub<StubInst>},
    {kProbeModuleGuiId, "GuiProbe", &CreateStub<GuiProbe>},
    {kPresetManagerId, "PresetManagerStub", &CreateStub<PresetManagerStub>},
    {kFloatSourceId, "Probe", &CreateStub<Probe>},
    {kStringSourceId, "Probe", &CreateStub<Probe>},
    {kBoolSourceId, "Probe", &CreateStub<Probe>},
    {kArraySourceId, "Probe", &CreateStub<Probe>},
    {kFloatSinkId, "Probe", &CreateStub<Probe>},
    {kMonoSourceId, "Probe", &CreateStub<Probe>},
    {kMonoSinkId, "Probe", &CreateStub<Probe>},
    {kPolySinkId, "Probe", &CreateStub<Probe>},
    {kPresetSinkId, "Probe", &CreateStub<Probe>},
    {kViewSinkId, "Probe", &CreateStub<Probe>},
    {kStringPairId, "Probe", &CreateStub<Probe>},
    {kManagerId, "ManagerProbe", &CreateStub<ManagerProbe>},
    {kPointerSinkId, "Probe", &CreateStub<Probe>},
    {kBitmapSourceId, "Probe", &CreateStub<Probe>},
    {kBoolStreamSinkId, "Probe", &CreateStub<Probe>},
    {kFreeSinkId, "Probe", &CreateStub<Probe>},
    {kPropertiesGuiId, "PanelStub", &CreateStub<PanelStub>},
};

// The module fixture with the library above, the core's rows and the probes.
class LinkingTest : public ModuleTest {
protected:
    // Hides the base fixture's function of the same name instead of adding to it, so the rows of
    // kStubComponents are not registered for these suites.
    static void SetUpTestSuite()
    {
        pf::SymbolRangeBuilders builders;
        // One builder stores all the symbols, including those with ids above 140.
        builders.ids1To140 = &BuildLinkingTestSymbols;
        s_world = std::make_unique<CoreWorld>(builders);
        pf::RegisterComponents(kProbeComponents);
        pf::SetBuiltInModuleReader(&ReadTestBuiltInModule);
    }
    static void TearDownTestSuite()
    {
        // Rows are taken out one by one before the world goes, so a later suite in the same
        // program can register other classes for the same ids, such as 11 or 16.
        for (const pf::ComponentRow& row : kProbeComponents)
            pf::UnregisterComponent(row.typeId);
        s_world.reset();
    }
    void SetUp() override
    {
        ModuleTest::SetUp();
        // Cleared after the base set-up, so that anything logged while the engine and the top
        // module were made is dropped too.
        ProbeLog().clear();
    }

    template <class T = Probe>
    T* MakeNamed(CInstCustom* module, short typeId, const char* caption, int x = 0, int y = 0)
    {
        // The component is already in the module's content when the cast is made. If its class is
        // not T the result is null, but the component stays in the module.
        T* inst = MakeAs<T>(module, typeId, x, y);
        if (inst)
            inst->m_caption = caption;
        return inst;
    }
    // Pass 419 as typeId to get the same class under its other id.
    CInstWirelessOutput* Transmitter(CInstCustom* module, const char* caption, short typeId = 401)
    {
        return MakeNamed<CInstWirelessOutput>(module, typeId, caption);
    }
    CInstWirelessInput* Receiver(CInstCustom* module, const char* caption)
    {
        return MakeNamed<CInstWirelessInput>(module, 402, caption);
    }
    // A wireless output fed by a new source probe of the given kind.
    CInstWirelessOutput* FedTransmitter(CInstCustom* module, const char* caption, short sourceId,
                                        Probe** source = nullptr)
    {
        CInstWirelessOutput* output = Transmitter(module, caption);
        Probe* probe = MakeNamed(module, sourceId, "source");
        // Connect notifies both connectors by default, so the output has already been told of its
        // source when this returns.
        Connect(module, probe, 0, output, 0);
        if (source)
            *source = probe;
        return output;
    }
    static std::vector<CInstWirelessInput*> PartnersOf(CInstWirelessOutput* output)
    {
        // Returned by value: the list is a snapshot and does not follow later changes of the
        // partners.
        return output->GetPartners();
    }
    static std::vector<CInstWirelessOutput*> OutputsOf(CInstWirelessInput* input)
    {
        return input->GetOutputs();
    }

    // Saves a component's record and loads it into a new one of the same
    // type made in `module`, with the given format version.
    CInstBase* RoundTrip(CInstBase* inst, CInstCustom* module, WORD version = 94)
    {
        CMemFile file;
        {
            CArchive out(&file, CArchive::store);
            inst->SaveBin(out);
            // Closing writes out what the archive still buffers; without it the file could be
            // short when it is read back.
            out.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        // The record starts with the type id, which must be read here to choose the class; LoadBin
        // then goes on from the word after it. A saved 401 thus yields a new CInstWirelessOutput.
        const short typeId = short(in.ReadWord());
        // Make adds the copy to the module's content, so the caller must not delete it while it is
        // there. The type id needs a registered row, as the result is used without a null test.
        CInstBase* copy = Make(module, typeId);
        copy->LoadBin(in, version);
        in.Close();
        return copy;
    }
};

} // namespace pf_test
