// Buses: many named channels over one link of connector type Bus (21).
// Files: Bus.cpp, BusDraw.cpp.
//
// Bus Create (type id 134, CInstBusCreate) gathers channels, each arriving on
// an input of its own, into its Bus output; Bus Extract (type id 200,
// CInstBusExtract) takes a bus on input 1 and hands each channel to an output
// of its own. Both read their channel list from the comma-separated string
// on input 0 ("Channel Names") and grow or shrink their channel connectors to
// match: Bus Extract output k and Bus Create input k + 1 carry channel k.
// Connectors beyond the list stay only while they have links, typed Template
// and named "*not applicable"; connectors taken off the end are kept as
// spares (with any links an undo step may re-attach) and come back, the same
// objects, when the list grows again.
//
// Nothing of a bus is a value: every request that crosses a bus link is a
// bus variant of the component interface naming its channel. A pull on a Bus
// Extract output becomes a bus pull for its channel on input 1, answered by
// the Bus Create channel input of that name (several links there merge by
// the input's rules); pushes on a Bus Create channel input leave its bus
// output as the bus variant carrying the channel's name. Stream channels
// travel at compile time: each Bus Extract output owns a 16-byte slot that
// generated code refreshes from its channel in stage 1.
//
// Names are compared byte for byte. A bus pull carries the caller's stamp
// through the Bus Create, so the feedback guard of links keeps working for
// loops that run through a bus.
//
// Threads: rebuilding, loading, triggers on input 0 and drawing run on the
// GUI thread; pulls may come from any thread and read the channel list
// through a small lock; the stream calls run inside the engine's compile
// (engine lock held).
#pragma once

#include <mutex>
#include <vector>

#include "core/graph/InstBase.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

namespace pf {

// The most channels a bus component makes: its stored connector count is a
// byte.
constexpr int kMaxBusChannels = 255;

// Splits a channel string: ",\r\n" and then "\r\n" count as commas; each
// piece loses the blanks in front of it, the last one also those behind it
// (a blank before a comma stays in its name); an empty piece between two
// commas is an empty name; a comma at the very end adds nothing; an empty
// string gives no names. At most kMaxBusChannels names are kept. [any]
CStringArray SplitBusChannelNames(CString text);

} // namespace pf

// The parsed channel list of a bus component, replaced whole on the GUI
// thread while pulls on other threads read it.
class CBusChannelNames {
public:
    // The list as read; marks it read. [any]
    void Assign(CStringArray names);
    bool IsParsed() const;
    int Count() const;
    // The name of a channel; empty outside the list. [any]
    CString At(int channel) const;
    // The first channel of that name; -1 when none. [any]
    int Find(const CString& name) const;
    CStringArray Get() const;

private:
    mutable std::mutex m_mutex;
    CStringArray m_names;
    bool m_parsed = false;
};

// ===========================================================================
// CInstBusExtract
// ===========================================================================
class CInstBusExtract : public CInstBase {
public:
    // The symbol's connectors only (inputs 0 and 1); names not read; width
    // 6. [gui]
    CInstBusExtract(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                    BYTE gridY);
    // Deletes the spare outputs (the others go with the component base).
    // [gui]
    ~CInstBusExtract() override;

    const CBusChannelNames& GetChannelNames() const { return m_names; }
    float GetWidth() const { return m_width; }
    int GetSpareCount() const { return int(m_spareOutputs.size()); }
    COutConnector* GetSpareOutput(int index) const;

    // ===== Drawing (BusDraw.cpp) ============================================
    // slot 3: DrawAt at the grid position, then the caption. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    // slot 4: the shadow, the body, a tab per channel connector with its
    // name ("*n/a" beyond the list), the connectors, the header and the
    // title, at a pixel position. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;

    // ===== Component slots, in slot order ==================================
    // slot 13: left (grid x - 1) x zoom, top grid y x zoom, width (width + 2)
    // x zoom, height (2 r + 1) x zoom, r the largest of outputs + 1, inputs
    // + 1 and 3; each truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // slots 23, 24: the output count (byte) and, from version 91, the width
    // (float); loading makes that many Template outputs so that stored links
    // find them. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 41: width w - 2, at least 6; the outputs' pins move to its
    // truncated value. [gui]
    void SetWidth(float width, float height) override;
    bool IsResizable() override; // slot 42: true [gui]
    // slot 47: reads the list, grows and names the outputs (no shrinking, so
    // no stored link loses its connector). [gui]
    void OnAfterLoad() override;
    // slot 50: output k takes what is wanted downstream (Template when
    // nothing is; a stream channel left unlinked goes back to Stream at its
    // source); then grow, shrink and name. [gui]
    void OnOutLinkChanged(short outIndex) override;

    // Stream channels. (engine lock held) [any]
    // slot 51: once per pass, one 16-byte slot per output from the counter;
    // then the whole bus allocates upstream.
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // slot 53: the channel compiles upstream; at stage 1 output k's slot is
    // refreshed from the channel: 0F 28 85 <channel> 0F 29 85 <slot>.
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
                     short index) override;
    // slot 55: once per pass; in the first phase each channel by name, in
    // the second every channel (empty name).
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                       short index) override;                                  // slot 56
    int R2L_GetOffset(short index) override; // slot 59: slot base + 16 k

    // Pulls for channel k from input 1; beyond the list the slot's neutral
    // answer. [any]
    float R2L_GetFloat(int stamp, short index) override;                       // slot 63
    int R2L_GetInt(int stamp, short index) override;                           // slot 64
    CString R2L_GetString(int stamp, short index, int mode) override;          // slot 65
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;              // slot 66
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;              // slot 67
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;    // slot 68 [gui]
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70: the int is not 0
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;           // slot 74

    // slot 91: on input 0 the list is read and the outputs rebuilt, the named
    // outputs fire and the audio is rebuilt (unless programs are switching);
    // on input 1 the named outputs fire. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 92: fires the outputs of that channel. [any]
    void L2R_BusTriggerId(CString busName, int stamp, short index) override;
    // slot 98: the compile components below the outputs of that channel
    // (every named output for an empty name). (engine lock held) [any]
    void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                short index) override;
    CString GetTypeName() override; // slot 122: "Bus Extract" [any]
    CString GetHelpText() override; // slot 123 [any]
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155 [any]
    CIntArray* R2L_GetIntArray(int stamp, short index) override;       // slot 156 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;   // slot 159 [any]
    // slot 164: every stream output (Poly, Mono, Mono4, Stream) recompiles
    // downstream, whatever the name. [gui]
    void L2R_BusReLink(CString busName, int stamp, short index) override;
    // slot 165: the outputs of that channel pass the offset change on. [gui]
    void L2R_BusOffsetChange(int stamp, CString busName, short index) override;
    // slot 166: once per stamp output k takes the type and the channel's
    // source is told. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    float* R2L_GetColorMatrix(int stamp, short index) override; // slot 203 [any]

private:
    CInConnector* BusInput() const { return GetInput(1); }
    BYTE PinColumn() const;
    void ReadNames();
    void EnsureNames();
    // The rebuild steps after a change of the list or of a link.
    void Grow();
    void Shrink();
    void ApplyNames();
    void AppendOutput(COutConnector* output);
    // Rebuilds the audio once per output of a stream or Template type,
    // under the engine mutex; skipped while programs are switching. [gui]
    void RebuildAudio();

    CBusChannelNames m_names;
    float m_width = 6.0f;
    int m_lastAllocationPass = -1;
    int m_lastInitPass = -1;
    int m_lastTypeStamp = -1;
    int m_slotBase = 0;
    std::vector<COutConnector*> m_spareOutputs; // owned, in former order
};

// ===========================================================================
// CInstBusCreate
// ===========================================================================
class CInstBusCreate : public CInstBase {
public:
    // The symbol's connectors only (input 0, output 0); names not read;
    // width 6. [gui]
    CInstBusCreate(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                   BYTE gridY);
    // Deletes the spare inputs. [gui]
    ~CInstBusCreate() override;

    const CBusChannelNames& GetChannelNames() const { return m_names; }
    float GetWidth() const { return m_width; }
    int GetSpareCount() const { return int(m_spareInputs.size()); }

    // ===== Drawing (BusDraw.cpp) ============================================
    // slot 3: DrawAt at the grid position, then the caption. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    // slot 4: the shadow, the body, a tab per channel connector with its
    // name ("*n/a" beyond the list), the connectors, the header and the
    // title, at a pixel position. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;

    // ===== Component slots, in slot order ==================================
    // slot 13: as Bus Extract's, r at least 2. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // slots 23, 24: the channel-input count (byte) and, from version 91, the
    // width; loading makes that many Template channel inputs. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    void SetWidth(float width, float height) override; // slot 41 [gui]
    bool IsResizable() override;                       // slot 42: true [gui]
    void OnAfterLoad() override;                       // slot 47 [gui]
    // slot 49: channel input i takes its source's type (Template without);
    // then grow, shrink and name. [gui]
    void OnInLinkChanged(short inIndex) override;

    // Bus requests arriving on output 0, for the channel of that name (the
    // first one for pulls, every one for the rest); neutral answers for a
    // name the list does not hold.
    void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                short index) override; // slot 52: empty name: every channel
    void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                        pf::CodeSink& code, short index) override;              // slot 54
    void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane,
                          short index) override;                                // slot 57
    // slot 58: the two-phase data initialisation: channels named in the
    // first phase are initialised active, every other channel with the
    // active flag cleared. (engine lock held) [any]
    void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
                         short index) override;
    int R2L_BusGetOffset(CString busName, short index) override;                // slot 60
    float R2L_BusGetFloat(CString busName, int stamp, short index) override;   // slot 76 [any]
    int R2L_BusGetInt(CString busName, int stamp, short index) override;       // slot 77 [any]
    CString R2L_BusGetString(CString busName, int stamp, short index) override; // slot 78 [any]
    Gdiplus::RectF* R2L_BusGetArea(CString busName, int stamp, short index) override; // slot 79
    Gdiplus::ARGB* R2L_BusGetColor(CString busName, int stamp, short index) override; // slot 80
    CFloatBuffer* R2L_BusGetFloatList(CString busName, int stamp, short index) override; // slot 81
    Gdiplus::Pen* R2L_BusGetPen(CString busName, int stamp, float scale,
                                short index) override;                          // slot 82 [gui]

    // slot 91: on input 0 the list is read and the inputs rebuilt, output 0
    // fires and the audio is rebuilt (unless programs are switching); on a
    // channel input the bus trigger of its name leaves output 0. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 97: the compile collection goes down the bus for every channel.
    // (engine lock held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    CString GetTypeName() override; // slot 122: "Bus Create" [any]
    CString GetHelpText() override; // slot 123 [any]
    // slot 143: the inputs, then the spare inputs; null beyond. [any]
    CInConnector* GetInputConnector(short index) override;
    // slots 150, 151: the channel's relink or offset change leaves output 0
    // as the bus variant. [gui]
    void L2R_ReLink(int stamp, short index) override;
    void L2R_OffsetChange(int stamp, short index) override;
    CFloatArray* R2L_BusGetFloatArray(CString busName, int stamp, short index) override;   // slot 187
    CIntArray* R2L_BusGetIntArray(CString busName, int stamp, short index) override;       // slot 188
    CStringArray* R2L_BusGetStringArray(CString busName, int stamp, short index) override; // slot 189
    // slot 196: every input of that channel takes the type and tells what
    // feeds it. [gui]
    void R2L_BusSetInOutType(CString busName, int stamp, int type, short index) override;
    float* R2L_BusGetColorMatrix(CString busName, int stamp, short index) override; // slot 204
    // slot 213: appends every channel name in list order. [any]
    void R2L_BusGetNames(int stamp, CStringArray* list, short index) override;

private:
    // The input of the first channel of that name; null when none.
    CInConnector* ChannelInput(const CString& name);
    // The inputs of every channel of that name.
    std::vector<CInConnector*> ChannelInputs(const CString& name);
    // Whether input i carries a named channel (1 to the name count).
    bool IsNamedChannelInput(short index);
    void ReadNames();
    void EnsureNames();
    void Grow();
    void Shrink();
    void ApplyNames();
    void AppendInput(CInConnector* input);
    void RebuildAudio();

    CBusChannelNames m_names;
    std::vector<bool> m_namedInitBits; // per input: initialised by name in this first phase
    float m_width = 6.0f;
    int m_lastInitPass = -1;
    std::vector<CInConnector*> m_spareInputs; // owned, in former order
};
