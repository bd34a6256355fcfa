/*
 * Packs several named channels into one bus link and takes them out again by name at the other
 * end. CInstBusCreate maps channel k to input k + 1, and CInstBusExtract maps it to output k; both
 * parse their list from the string on input 0. Pulls, compile and initialisation requests enter at
 * an extract output, become a channel name and go through the bus connector to the inputs of that
 * name. Triggers travel the other way, again by name. When a list changes, the order is read,
 * grow, shrink, then apply names and types, so that connectors exist before they are named or
 * used.
 */
#include "core/wireless/Bus.h"

#include <algorithm>
#include <cmath>

#include "core/graph/InitDataContext.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;

namespace {

// Shown as the name of connectors that lie past the end of the channel list but are still kept,
// for instance because a link holds them.
const char kNotApplicable[] = "*not applicable";
// Lower bound when the user resizes, and the fallback for an unreadable width. A finite width from
// a file may be smaller, since ReadWidth clamps at 0.
constexpr float kMinWidth = 6.0f;
// Pin columns are bytes: a stored width is kept inside what they can hold.
constexpr float kMaxWidth = 250.0f;
// Row of the pin at position 0; further pins follow two rows apart.
constexpr int kFirstPinRow = 3;
// The stored width in the records of Bus Create and Bus Extract.
constexpr WORD kWidthVersion = 91;

// Leaves out the Boolean stream types. The callers use it to decide whether a channel's source is
// put back to Stream and which outputs are compiled again on a relink.
bool IsStreamType(int type)
{
    return type == Stream || type == Mono || type == Mono4 || type == Poly;
}

// Wider than IsStreamType: ApplyNames uses it to decide whether a type wanted downstream is also
// passed on to the source of the channel.
bool IsAnyStreamType(int type)
{
    return IsStreamType(type) || type == StreamBoolean || type == MonoBoolean ||
           type == PolyBoolean;
}

// A width read from a file: not a number gives the new component's width.
float ReadWidth(CArchive& archive)
{
    float width = kMinWidth;
    archive >> width;
    // Must come before the clamp: NaN compares false with both bounds, so std::clamp would return
    // it unchanged and the later conversion to a pin column would be undefined. Infinity also ends
    // up as the minimum here, not the maximum.
    if (!std::isfinite(width))
        return kMinWidth;
    return std::clamp(width, 0.0f, kMaxWidth);
}

// Positions 0, 1 and 2 give rows 3, 5 and 7.
int PinRow(int position)
{
    return kFirstPinRow + 2 * position;
}

void ResetVoicesLocked(CSynthBase* root)
{
    // The engine mutex is held for the whole reset and released by the guard on return.
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    root->ResetVoiceAllocators();
}

} // namespace

// ===========================================================================
// Channel lists
// ===========================================================================

namespace pf {

// The position of a name in the result is its channel number, so an empty entry between two commas
// is kept: "a,,b" gives three channels. A comma at the very end adds none, because the remaining
// text is then empty and the loop stops.
CStringArray SplitBusChannelNames(CString text)
{
    CStringArray names;
    // A comma followed by a line break counts as one separator, so this replacement has to run
    // first. In the other order "a,\r\nb" would become "a,,b" and gain an empty channel.
    text.Replace(",\r\n", ",");
    text.Replace("\r\n", ",");
    // Names beyond kMaxBusChannels are dropped silently.
    while (!text.IsEmpty() && int(names.size()) < kMaxBusChannels) {
        text.Trim();
        const int comma = text.Find(',');
        if (comma < 0) {
            names.push_back(text);
            break;
        }
        // For "a, b" this takes "a" and leaves " b", whose leading blank is trimmed in the next
        // round.
        names.push_back(text.Left(comma));
        text = text.Mid(comma + 1);
    }
    return names;
}

} // namespace pf

// Names and flag change under one lock, so no reader sees a new list still marked as unread. An
// empty list counts as parsed too, which keeps EnsureNames from pulling the string again on every
// call.
void CBusChannelNames::Assign(CStringArray names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names = std::move(names);
    m_parsed = true;
}

bool CBusChannelNames::IsParsed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parsed;
}

int CBusChannelNames::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_names.size());
}

// Returns a copy, because a reference would outlive the lock. A channel outside the list gives an
// empty string.
CString CBusChannelNames::At(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pf::ElementOr(m_names, channel, CString());
}

int CBusChannelNames::Find(const CString& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pf::IndexOf(m_names, name);
}

// Hands out a snapshot, so callers can loop over the names and call into other components without
// holding the mutex. Holding it there would deadlock if such a call came back to this list, as
// std::mutex is not recursive.
CStringArray CBusChannelNames::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names;
}

// ===========================================================================
// CInstBusExtract
// ===========================================================================

CInstBusExtract::CInstBusExtract(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

CInstBusExtract::~CInstBusExtract()
{
    // The spares belong to this object and are freed here. They are moved to a local first, so
    // GetSpareOutput finds an empty list while the connectors are being deleted.
    std::vector<COutConnector*> spares;
    spares.swap(m_spareOutputs);
    for (COutConnector* output : spares)
        delete output;
}

COutConnector* CInstBusExtract::GetSpareOutput(int index) const
{
    return pf::ElementOr(m_spareOutputs, index, static_cast<COutConnector*>(nullptr));
}

// The fraction is cut off, so a width of 6.9 puts the pins in column 6. The cast to BYTE relies on
// the width staying between 0 and kMaxWidth.
BYTE CInstBusExtract::PinColumn() const
{
    return BYTE(int(m_width));
}

// ----- The channel list and the outputs ------------------------------------------

void CInstBusExtract::ReadNames()
{
    // Without a names input the list is assigned empty and still counts as read.
    CInConnector* names = GetInput(0);
    m_names.Assign(pf::SplitBusChannelNames(names ? names->GetString(NextCallId(), 0) : CString()));
}

// Reads the list just once, on first need. Later changes arrive through the trigger on input 0, so
// code that needs a fresh list has to call ReadNames itself.
void CInstBusExtract::EnsureNames()
{
    if (!m_names.IsParsed())
        ReadNames();
}

// Keeps the rule that m_index equals the position in m_outputs. The pin is placed anew because a
// spare may have been set aside at another position or before a resize.
void CInstBusExtract::AppendOutput(COutConnector* output)
{
    const int position = int(m_outputs.size());
    output->m_index = BYTE(position);
    output->m_pinX = PinColumn();
    output->m_pinY = BYTE(PinRow(position));
    m_outputs.push_back(output);
}

// Brings the outputs up to the number of names in three steps: linked spares, then other spares,
// then new connectors. With 2 outputs, 4 names and one unlinked spare, the spare becomes output 2
// and a new connector output 3. It does not remove surplus outputs; that is left to Shrink.
void CInstBusExtract::Grow()
{
    const size_t wanted = size_t(m_names.Count());
    // Spares that still have links (an undo re-attached them) come back with
    // everything before them, in their former order.
    int linked = -1;
    // Searches from the back for the last linked spare; setting linked ends the loop.
    for (int i = int(m_spareOutputs.size()) - 1; i >= 0 && linked < 0; --i)
        if (m_spareOutputs[size_t(i)]->GetLinkCount() > 0)
            linked = i;
    // For spares A, B and C with a link on B, linked is 1: A and B move back and C stays. This may
    // take the outputs beyond the number of names, since a linked connector has to be among the
    // active ones.
    for (int i = 0; i <= linked; ++i) {
        COutConnector* output = m_spareOutputs.front();
        m_spareOutputs.erase(m_spareOutputs.begin());
        AppendOutput(output);
        // A restored link already has a type at its far end, so the output adopts it; None means
        // nothing downstream asks for one.
        const int wantedType = output->GetDownstreamType();
        output->SetType(wantedType != None ? wantedType : Template);
    }
    // Taking spares from the front matches Shrink, which puts them in at the front, so an output
    // returns to its former position.
    while (m_outputs.size() < wanted && !m_spareOutputs.empty()) {
        COutConnector* output = m_spareOutputs.front();
        m_spareOutputs.erase(m_spareOutputs.begin());
        AppendOutput(output);
        output->SetType(Template);
    }
    while (m_outputs.size() < wanted) {
        auto* output = new COutConnector(this, PinColumn(), PinRow(int(m_outputs.size())));
        output->SetType(Template);
        AppendOutput(output);
    }
}

// Withdraws surplus outputs from the end and keeps them as spares instead of deleting them, so
// that a link can be attached to the same connector again.
void CInstBusExtract::Shrink()
{
    const size_t wanted = size_t(m_names.Count());
    while (m_outputs.size() > wanted) {
        COutConnector* last = m_outputs.back();
        // The first linked output from the end stops the withdrawal, since removing one before it
        // would shift its index. With 1 name, 4 outputs and a link on output 2, output 3 goes and
        // outputs 0 to 2 stay.
        if (last->GetLinkCount() > 0)
            break;
        m_outputs.pop_back();
        m_spareOutputs.insert(m_spareOutputs.begin(), last);
    }
}

// Gives each output its name and type, and tells the source about stream types. Works on a copy of
// the names because the calls on the bus run code in other components.
void CInstBusExtract::ApplyNames()
{
    const CStringArray names = m_names.Get();
    CInConnector* bus = BusInput();
    for (size_t k = 0; k < m_outputs.size(); ++k) {
        COutConnector* output = m_outputs[k];
        if (k >= names.size()) {
            output->SetType(Template);
            output->m_name = kNotApplicable;
            continue;
        }
        output->m_name = names[k];
        const int wanted = output->GetDownstreamType();
        if (wanted == None) {
            // A stream channel no longer used here goes back to Stream at its
            // source.
            if (bus && output->GetLinkCount() == 0 && IsStreamType(output->GetType()))
                bus->BusSetInOutType(names[k], NextCallId(), Stream);
            // Has to follow the test above, which needs the output's old type to see that a stream
            // channel was released.
            output->SetType(Template);
        } else {
            // A linked output follows its consumer. If that wants Poly, the output becomes Poly
            // and the channel's inputs at the far end of the bus are set to Poly as well.
            output->SetType(wanted);
            if (bus && IsAnyStreamType(wanted))
                bus->BusSetInOutType(names[k], NextCallId(), wanted);
        }
    }
}

// Resets the voices when an output carries a stream or is still untyped as Template; Boolean
// streams and plain data do not count. Nothing happens without a root or while a program change is
// running.
void CInstBusExtract::RebuildAudio()
{
    CSynthBase* root = GetRoot();
    if (!root || root->m_bProgramChange)
        return;
    for (COutConnector* output : m_outputs) {
        const int type = output->GetType();
        if (type == Stream || type == Mono4 || type == Poly || type == Mono || type == Template)
            ResetVoicesLocked(root);
    }
}

// ----- Geometry, loading and saving -------------------------------------------

void CInstBusExtract::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // Four outputs and two inputs give 5 rows and a height of 11, which leaves room below the last
    // pin in row 9.
    const int rows = std::max({int(m_outputs.size()) + 1, int(m_inputs.size()) + 1, 3});
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    // The box is two units wider than m_width and starts one unit left of the grid position,
    // leaving a margin of one on both sides. SetWidth takes the same two units off again.
    width = int((m_width + 2.0f) * zoom);
    height = int(float(2 * rows + 1) * zoom);
}

// The names are not known yet, so the outputs are created from the stored count and OnAfterLoad
// names them. Records before kWidthVersion hold no width; reading one from them would shift
// everything that follows in the archive.
void CInstBusExtract::LoadData(CArchive& archive, WORD fileVersion)
{
    const BYTE count = archive.ReadByte();
    if (fileVersion >= kWidthVersion)
        m_width = ReadWidth(archive);
    // Runs after the width is read, because PinColumn depends on it.
    while (m_outputs.size() < count) {
        auto* output = new COutConnector(this, PinColumn(), PinRow(int(m_outputs.size())));
        output->SetType(Template);
        AppendOutput(output);
    }
}

// The count and then the width, in the order LoadData reads them. Outputs that a link keeps past
// the end of the list are counted too, up to the channel limit.
void CInstBusExtract::SaveData(CArchive& archive)
{
    archive << BYTE(std::min<size_t>(m_outputs.size(), pf::kMaxBusChannels)) << m_width;
}

// The given width includes the two margin units: 12 stores 10, 5 is raised to kMinWidth and 300 is
// cut to kMaxWidth. Every active output holds its own pin column and has to be moved along; spares
// get theirs in AppendOutput.
void CInstBusExtract::SetWidth(float width, float /*height*/)
{
    m_width = std::clamp(width - 2.0f, kMinWidth, kMaxWidth);
    for (size_t k = 0; k < m_outputs.size(); ++k) {
        m_outputs[k]->m_index = BYTE(k);
        m_outputs[k]->m_pinX = PinColumn();
    }
}

bool CInstBusExtract::IsResizable()
{
    return true;
}

// Does not shrink, so outputs created by LoadData beyond the list remain and are marked as not
// applicable.
void CInstBusExtract::OnAfterLoad()
{
    ReadNames();
    Grow();
    ApplyNames();
}

// Settles the type of the changed output first, then adjusts the number of outputs. Removing the
// link from a surplus output lets Shrink withdraw it together with unlinked surplus outputs before
// it.
void CInstBusExtract::OnOutLinkChanged(short outIndex)
{
    EnsureNames();
    if (COutConnector* output = GetOutput(outIndex)) {
        const int wanted = output->GetDownstreamType();
        // The last consumer of a stream channel has gone: its source returns to Stream. The check
        // against the list keeps surplus outputs, which have no channel, out of this.
        if (wanted == None) {
            CInConnector* bus = BusInput();
            if (bus && output->GetLinkCount() == 0 && IsStreamType(output->GetType()) &&
                outIndex < m_names.Count())
                bus->BusSetInOutType(m_names.At(outIndex), NextCallId(), Stream);
            output->SetType(Template);
        } else {
            output->SetType(wanted);
        }
    }
    Grow();
    Shrink();
    ApplyNames();
}

// ----- Stream channels ---------------------------------------------------------------

void CInstBusExtract::R2L_AllocateOffsets(int passStamp, int& offset, short index)
{
    // The first valid request in a pass reserves slots for all outputs at once, whichever output
    // asked; later requests with the same stamp return without moving offset.
    EnsureNames();
    if (index < 0 || index >= m_names.Count() || passStamp == m_lastAllocationPass)
        return;
    m_lastAllocationPass = passStamp;
    m_slotBase = offset;
    // Each slot is 16 bytes, the size of one SSE register. With offset at 64 and three outputs,
    // m_slotBase is 64 and offset becomes 112.
    offset += 16 * int(m_outputs.size());
    // The empty name asks for all channels, so the sources reserve their slots behind this block.
    if (CInConnector* bus = BusInput())
        bus->BusAllocateOffsets(CString(), passStamp, offset);
}

// Valid once R2L_AllocateOffsets has set the base: with base 64, output 2 lies at 96.
int CInstBusExtract::R2L_GetOffset(short index)
{
    return m_slotBase + 16 * index;
}

void CInstBusExtract::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                                    short index)
{
    EnsureNames();
    CInConnector* bus = BusInput();
    if (bus && index >= 0 && index < m_names.Count())
        bus->BusInitSound(m_names.At(index), passStamp, process, lane);
}

// One request serves all channels of this extract, so requests from its other outputs with the
// same stamp end at the guard. The first phase names the channels in use, and the second lets the
// bus initialise everything.
void CInstBusExtract::R2L_InitData(int passStamp, CInitDataContext* context, short index)
{
    EnsureNames();
    if (index < 0 || index >= m_names.Count() || passStamp == m_lastInitPass || !context)
        return;
    m_lastInitPass = passStamp;
    CInConnector* bus = BusInput();
    if (!bus)
        return;
    if (context->m_bFirstPhase) {
        // Only the paths in use are reached now: this extract's channels are
        // the ones in use.
        for (const CString& name : m_names.Get())
            bus->BusInitData(name, passStamp, context);
    } else {
        // The empty name makes CInstBusCreate go through all its channels and clear the active
        // flag for those not named in the first phase.
        bus->BusInitData(CString(), passStamp, context);
    }
}

void CInstBusExtract::R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
                                  short index)
{
    EnsureNames();
    CInConnector* bus = BusInput();
    if (!bus || index < 0 || index >= m_names.Count())
        return;
    const CString name = m_names.At(index);
    // The source's code has to come before the copy below, or the copy would read the slot before
    // its value is computed.
    bus->BusCompile(name, passStamp, dataBase, stage, code);
    // Stages other than 1 are just passed on. Stage 1 also copies the channel from the source's
    // slot to this output's own slot, where R2L_GetOffset tells the consumer to look. movaps
    // faults on unaligned addresses, so both offsets must keep 16-byte alignment.
    if (stage != 1)
        return;
    // movaps xmm0,[ebp+channel]; movaps [ebp+slot],xmm0
    code.Put8(0x0F);
    code.Put8(0x28);
    code.Put8(0x85);
    code.Put32(uint32_t(bus->BusGetOffset(name)));
    code.Put8(0x0F);
    code.Put8(0x29);
    code.Put8(0x85);
    code.Put32(uint32_t(m_slotBase + 16 * index));
}

// ----- Pulls ---------------------------------------------------------------------------

// The pull of a slot on channel k through the bus input; the neutral answer
// beyond the list.
#define PF_CHANNEL_PULL(call, neutral)                                                            \
    do {                                                                                          \
        EnsureNames();                                                                            \
        CInConnector* bus = BusInput();                                                           \
        if (!bus || index < 0 || index >= m_names.Count())                                        \
            return (neutral);                                                                     \
        const CString name = m_names.At(index);                                                   \
        return bus->call;                                                                         \
    } while (false)

float CInstBusExtract::R2L_GetFloat(int stamp, short index)
{
    // The argument is pasted in as text: name is declared inside the macro and index is this
    // method's parameter, so neither can be renamed on its own.
    PF_CHANNEL_PULL(BusGetFloat(name, stamp), 0.0f);
}

int CInstBusExtract::R2L_GetInt(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetInt(name, stamp), 0);
}

CString CInstBusExtract::R2L_GetString(int stamp, short index, int /*mode*/)
{
    PF_CHANNEL_PULL(BusGetString(name, stamp), CString());
}

Gdiplus::RectF* CInstBusExtract::R2L_GetArea(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetArea(name, stamp), nullptr);
}

Gdiplus::ARGB* CInstBusExtract::R2L_GetColor(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetColor(name, stamp), nullptr);
}

Gdiplus::Pen* CInstBusExtract::R2L_GetPen(int stamp, float scale, short index)
{
    PF_CHANNEL_PULL(BusGetPen(name, stamp, scale), nullptr);
}

CFloatBuffer* CInstBusExtract::R2L_GetFloatList(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetFloatList(name, stamp), nullptr);
}

CStringArray* CInstBusExtract::R2L_GetStringArray(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetStringArray(name, stamp), nullptr);
}

CIntArray* CInstBusExtract::R2L_GetIntArray(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetIntArray(name, stamp), nullptr);
}

CFloatArray* CInstBusExtract::R2L_GetFloatArray(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetFloatArray(name, stamp), nullptr);
}

float* CInstBusExtract::R2L_GetColorMatrix(int stamp, short index)
{
    PF_CHANNEL_PULL(BusGetColorMatrix(name, stamp), nullptr);
}

#undef PF_CHANNEL_PULL

// Booleans have no bus request of their own here and travel as integers; a missing channel gives 0
// and thus false.
bool CInstBusExtract::R2L_GetBoolean(int stamp, short index)
{
    return R2L_GetInt(stamp, index) != 0;
}

// ----- Pushes ------------------------------------------------------------------------------

void CInstBusExtract::L2R_TriggerId(int stamp, short index)
{
    // Input 0 delivers a changed channel list, so the outputs are rebuilt before anything
    // downstream is told to pull from them.
    if (index == 0) {
        ReadNames();
        Grow();
        Shrink();
        ApplyNames();
    } else if (index == 1) {
        // Input 1 reports a change of the bus as a whole: the layout stays and the named outputs
        // pass the trigger on.
        EnsureNames();
    } else {
        return;
    }
    // Surplus outputs get no trigger, since they have no channel to pull from.
    const size_t named = size_t(m_names.Count());
    for (size_t k = 0; k < named && k < m_outputs.size(); ++k)
        m_outputs[k]->SendTrigger(stamp);
    if (index == 0)
        RebuildAudio();
}

// Passes on the trigger of a single channel. A name may be listed more than once: with "a,b,a" a
// trigger for "a" leaves by outputs 0 and 2.
void CInstBusExtract::L2R_BusTriggerId(CString busName, int stamp, short /*index*/)
{
    EnsureNames();
    const CStringArray names = m_names.Get();
    for (size_t k = 0; k < names.size() && k < m_outputs.size(); ++k)
        if (names[k] == busName)
            m_outputs[k]->SendTrigger(stamp);
}

void CInstBusExtract::L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                             short /*index*/)
{
    // An empty name stands for every channel here, and that is what CInstBusCreate sends.
    EnsureNames();
    const CStringArray names = m_names.Get();
    for (size_t k = 0; k < names.size() && k < m_outputs.size(); ++k)
        if (busName.IsEmpty() || names[k] == busName)
            m_outputs[k]->GetCompileInsts(stamp, list);
}

void CInstBusExtract::L2R_BusReLink(CString /*busName*/, int stamp, short /*index*/)
{
    // The channel name is ignored: every output with a stream type is compiled again, whichever
    // channel was relinked.
    for (COutConnector* output : m_outputs)
        if (IsStreamType(output->GetType()))
            output->Compile(stamp);
}

void CInstBusExtract::L2R_BusOffsetChange(int stamp, CString busName, short /*index*/)
{
    EnsureNames();
    const CStringArray names = m_names.Get();
    // Unlike in L2R_BusGetCompileInsts, the empty name has no special meaning here and matches
    // just a channel that is itself unnamed.
    for (size_t k = 0; k < names.size() && k < m_outputs.size(); ++k)
        if (names[k] == busName)
            m_outputs[k]->OffsetChange(stamp);
}

// Applies a type requested by a consumer and hands it on to the channel's source.
void CInstBusExtract::R2L_SetInOutType(int stamp, int type, short index)
{
    // A request that comes round again with the same stamp ends here, even if it names another
    // output.
    if (stamp == m_lastTypeStamp)
        return;
    m_lastTypeStamp = stamp;
    EnsureNames();
    if (COutConnector* output = GetOutput(index))
        output->SetType(type);
    const CInConnector* names = GetInput(0);
    // A list that was read before its source could deliver text is still empty. It is read once
    // more, as without a name the type could not be passed on.
    if (m_names.Count() == 0 && names && names->GetLinkCount() > 0) {
        ReadNames();
        Grow();
        ApplyNames();
    }
    CInConnector* bus = BusInput();
    if (bus && index >= 0 && index < m_names.Count())
        bus->BusSetInOutType(m_names.At(index), stamp, type);
}

CString CInstBusExtract::GetTypeName()
{
    return "Bus Extract";
}

CString CInstBusExtract::GetHelpText()
{
    return "Allows you to extract data from a bus. A comma separated input string determines "
           "which channels you extract from the bus and in what order";
}

// ===========================================================================
// CInstBusCreate
// ===========================================================================

CInstBusCreate::CInstBusCreate(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                               BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

CInstBusCreate::~CInstBusCreate()
{
    // Same order as in CInstBusExtract: the member is emptied before the owned spares are deleted.
    std::vector<CInConnector*> spares;
    spares.swap(m_spareInputs);
    for (CInConnector* input : spares)
        delete input;
}

// ----- The channel list and the inputs ---------------------------------------------

void CInstBusCreate::ReadNames()
{
    // Input 0 carries the list itself, which shifts the channels by one: channel 0 is on input 1.
    CInConnector* names = GetInput(0);
    m_names.Assign(pf::SplitBusChannelNames(names ? names->GetString(NextCallId(), 0) : CString()));
}

void CInstBusCreate::EnsureNames()
{
    if (!m_names.IsParsed())
        ReadNames();
}

// Used by the pulls, which need a single value. Gives null for an unknown name or a channel
// without an input.
CInConnector* CInstBusCreate::ChannelInput(const CString& name)
{
    EnsureNames();
    const int channel = m_names.Find(name);
    return channel < 0 ? nullptr : GetInput(channel + 1);
}

// Used by requests that have to reach every input of a name, such as compiling or setting a type.
// For "a,b,a" the name "a" yields inputs 1 and 3; an unknown name yields an empty list, so the
// callers' loops do nothing.
std::vector<CInConnector*> CInstBusCreate::ChannelInputs(const CString& name)
{
    EnsureNames();
    const CStringArray names = m_names.Get();
    std::vector<CInConnector*> inputs;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            if (CInConnector* input = GetInput(int(i) + 1))
                inputs.push_back(input);
    return inputs;
}

// Excludes the names input at 0 and surplus inputs past the list. With three names, 1 to 3 are
// accepted.
bool CInstBusCreate::IsNamedChannelInput(short index)
{
    EnsureNames();
    return index >= 1 && index <= m_names.Count();
}

// The position counts the names input as well, so the first channel gets index 1 and row 5. Column
// 0 does not depend on the width.
void CInstBusCreate::AppendInput(CInConnector* input)
{
    const int position = int(m_inputs.size());
    input->m_index = BYTE(position);
    input->m_pinX = 0;
    input->m_pinY = short(PinRow(position));
    m_inputs.push_back(input);
}

// Works like its counterpart in CInstBusExtract, with one input more than there are names: three
// names need four inputs.
void CInstBusCreate::Grow()
{
    const size_t wanted = size_t(m_names.Count()) + 1;
    int linked = -1;
    for (int i = int(m_spareInputs.size()) - 1; i >= 0 && linked < 0; --i)
        if (m_spareInputs[size_t(i)]->GetLinkCount() > 0)
            linked = i;
    for (int i = 0; i <= linked; ++i) {
        CInConnector* input = m_spareInputs.front();
        m_spareInputs.erase(m_spareInputs.begin());
        AppendInput(input);
        // An input takes its type from what feeds it, whereas an extract output takes it from its
        // consumer.
        const int source = input->GetSourceType();
        input->SetType(source != None ? source : Template);
    }
    while (m_inputs.size() < wanted && !m_spareInputs.empty()) {
        CInConnector* input = m_spareInputs.front();
        m_spareInputs.erase(m_spareInputs.begin());
        AppendInput(input);
        input->SetType(Template);
    }
    while (m_inputs.size() < wanted) {
        auto* input = new CInConnector(this, 0, PinRow(int(m_inputs.size())));
        input->SetType(Template);
        AppendInput(input);
    }
}

// The limit of names + 1 is at least 1, so the names input is not withdrawn even when the list is
// empty. A linked input at the end stops the loop.
void CInstBusCreate::Shrink()
{
    const size_t names = size_t(m_names.Count());
    while (m_inputs.size() > names + 1) {
        CInConnector* last = m_inputs.back();
        if (last->GetLinkCount() > 0)
            break;
        m_inputs.pop_back();
        m_spareInputs.insert(m_spareInputs.begin(), last);
    }
}

// Starts at 1 to leave the names input alone; input i carries names[i - 1]. With two names, input
// 3 is the first surplus one.
void CInstBusCreate::ApplyNames()
{
    const CStringArray names = m_names.Get();
    for (size_t i = 1; i < m_inputs.size(); ++i) {
        CInConnector* input = m_inputs[i];
        if (i > names.size()) {
            input->SetType(Template);
            input->m_name = kNotApplicable;
            continue;
        }
        input->m_name = names[i - 1];
        const int source = input->GetSourceType();
        input->SetType(source != None ? source : Template);
    }
}

// Resets the voices without looking at the input types, unlike the extract, but also not during a
// program change.
void CInstBusCreate::RebuildAudio()
{
    CSynthBase* root = GetRoot();
    if (root && !root->m_bProgramChange)
        ResetVoicesLocked(root);
}

// ----- Geometry, loading and saving -------------------------------------------

void CInstBusCreate::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    const int rows = std::max({int(m_outputs.size()) + 1, int(m_inputs.size()) + 1, 2});
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    width = int((m_width + 2.0f) * zoom);
    height = int(float(2 * rows + 1) * zoom);
}

void CInstBusCreate::LoadData(CArchive& archive, WORD fileVersion)
{
    // Counts the channels without the names input, hence the + 1 in the loop below.
    const BYTE count = archive.ReadByte();
    if (fileVersion >= kWidthVersion)
        m_width = ReadWidth(archive);
    while (m_inputs.size() < size_t(count) + 1) {
        auto* input = new CInConnector(this, 0, PinRow(int(m_inputs.size())));
        input->SetType(Template);
        AppendInput(input);
    }
    // The bus pin sits on the right edge and has to follow the width just read; the inputs stay in
    // column 0.
    if (COutConnector* bus = GetOutput(0)) {
        bus->m_index = 0;
        bus->m_pinX = BYTE(int(m_width));
    }
}

void CInstBusCreate::SaveData(CArchive& archive)
{
    // The test for empty prevents the unsigned subtraction from wrapping to a huge count.
    const size_t channels = m_inputs.empty() ? 0 : m_inputs.size() - 1;
    archive << BYTE(std::min<size_t>(channels, pf::kMaxBusChannels)) << m_width;
}

// Limits the width as the extract does and moves the output pins to the new right edge.
void CInstBusCreate::SetWidth(float width, float /*height*/)
{
    m_width = std::clamp(width - 2.0f, kMinWidth, kMaxWidth);
    for (size_t k = 0; k < m_outputs.size(); ++k) {
        m_outputs[k]->m_index = BYTE(k);
        m_outputs[k]->m_pinX = BYTE(int(m_width));
    }
}

bool CInstBusCreate::IsResizable()
{
    return true;
}

void CInstBusCreate::OnAfterLoad()
{
    ReadNames();
    Grow();
    ApplyNames();
}

void CInstBusCreate::OnInLinkChanged(short inIndex)
{
    // A link change on the names input is not handled here; a new list is taken up by
    // L2R_TriggerId on index 0.
    if (inIndex == 0)
        return;
    EnsureNames();
    if (CInConnector* input = GetInput(inIndex)) {
        const int source = input->GetSourceType();
        input->SetType(source != None ? source : Template);
    }
    // Grow brings back a spare input that has been linked again, and Shrink withdraws surplus ones
    // that have lost their link. Naming comes last, when the set of inputs is final.
    Grow();
    Shrink();
    ApplyNames();
}

// ----- Bus requests --------------------------------------------------------------------

void CInstBusCreate::R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                            short /*index*/)
{
    EnsureNames();
    // The empty name, sent by an extract, reserves offsets for all named channels in list order;
    // surplus inputs are left out. The shared offset advances from one input to the next.
    if (busName.IsEmpty()) {
        const size_t channels = size_t(m_names.Count());
        for (size_t i = 1; i <= channels && i < m_inputs.size(); ++i)
            m_inputs[i]->AllocateOffsets(passStamp, offset);
        return;
    }
    for (CInConnector* input : ChannelInputs(busName))
        input->AllocateOffsets(passStamp, offset);
}

void CInstBusCreate::R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                                    pf::CodeSink& code, short /*index*/)
{
    for (CInConnector* input : ChannelInputs(busName))
        input->Compile(passStamp, dataBase, stage, code);
}

void CInstBusCreate::R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process,
                                      int lane, short /*index*/)
{
    for (CInConnector* input : ChannelInputs(busName))
        input->InitSound(passStamp, process, lane);
}

void CInstBusCreate::R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
                                     short /*index*/)
{
    if (!context)
        return;
    EnsureNames();
    // The first named request of a new pass starts with fresh marks. Further requests with the
    // same stamp keep them, so the channels named by several extracts add up.
    if (passStamp != m_lastInitPass && context->m_bFirstPhase) {
        m_lastInitPass = passStamp;
        m_namedInitBits.assign(m_inputs.size(), false);
    }
    const CStringArray names = m_names.Get();
    if (!busName.IsEmpty()) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (!(names[i] == busName))
                continue;
            if (CInConnector* input = GetInput(int(i) + 1))
                input->InitData(passStamp, context);
            // Marked by channel number, not input number, and even if the channel has no input.
            if (i < m_namedInitBits.size())
                m_namedInitBits[i] = true;
        }
        return;
    }
    // The second phase: a channel that no extract named in the first phase
    // is not in use and initialises with the active flag cleared.
    if (m_lastInitPass != context->m_passStamp)
        m_namedInitBits.clear();
    // Saved because the context is shared: the flag is put back after each channel, so neither the
    // next channel nor the caller sees it cleared.
    const BYTE active = context->m_bActive;
    for (size_t i = 0; i < names.size(); ++i) {
        // With channels "a,b,c" and marks for "a" and "c", "b" alone is initialised with the flag
        // at 0. If there are no marks, all channels are treated as unused.
        if (m_namedInitBits.empty() || i >= m_namedInitBits.size() || !m_namedInitBits[i])
            context->m_bActive = 0;
        if (CInConnector* input = GetInput(int(i) + 1))
            input->InitData(passStamp, context);
        context->m_bActive = active;
    }
    m_namedInitBits.clear();
}

// Uses the list as it stands, without reading it, and so relies on an earlier request such as
// R2L_BusAllocateOffsets. An unknown name answers 0.
int CInstBusCreate::R2L_BusGetOffset(CString busName, short /*index*/)
{
    const int channel = m_names.Find(busName);
    CInConnector* input = channel < 0 ? nullptr : GetInput(channel + 1);
    return input ? input->GetOffset() : 0;
}

// The pull of a slot from the first channel input of that name; the neutral
// answer when there is none. The caller's stamp goes on.
#define PF_CHANNEL_PULL(call, neutral)                                                            \
    do {                                                                                          \
        CInConnector* input = ChannelInput(busName);                                              \
        return input ? input->call : (neutral);                                                   \
    } while (false)

float CInstBusCreate::R2L_BusGetFloat(CString busName, int stamp, short /*index*/)
{
    // Inside the macro, busName is this method's parameter, so all methods that use it must keep
    // that name.
    PF_CHANNEL_PULL(GetFloat(stamp), 0.0f);
}

int CInstBusCreate::R2L_BusGetInt(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetInt(stamp), 0);
}

CString CInstBusCreate::R2L_BusGetString(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetString(stamp, 0), CString());
}

Gdiplus::RectF* CInstBusCreate::R2L_BusGetArea(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetArea(stamp), nullptr);
}

Gdiplus::ARGB* CInstBusCreate::R2L_BusGetColor(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetColor(stamp), nullptr);
}

CFloatBuffer* CInstBusCreate::R2L_BusGetFloatList(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetGraph(stamp), nullptr);
}

Gdiplus::Pen* CInstBusCreate::R2L_BusGetPen(CString busName, int stamp, float scale,
                                            short /*index*/)
{
    PF_CHANNEL_PULL(GetPen(stamp, scale), nullptr);
}

CFloatArray* CInstBusCreate::R2L_BusGetFloatArray(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetFloatArray(stamp), nullptr);
}

CIntArray* CInstBusCreate::R2L_BusGetIntArray(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetIntArray(stamp), nullptr);
}

CStringArray* CInstBusCreate::R2L_BusGetStringArray(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetStringArray(stamp), nullptr);
}

float* CInstBusCreate::R2L_BusGetColorMatrix(CString busName, int stamp, short /*index*/)
{
    PF_CHANNEL_PULL(GetColorMatrix(stamp), nullptr);
}

#undef PF_CHANNEL_PULL

// Sets the type on the own input first and then passes it upstream with the same stamp, so both
// ends of the link agree.
void CInstBusCreate::R2L_BusSetInOutType(CString busName, int stamp, int type, short /*index*/)
{
    for (CInConnector* input : ChannelInputs(busName)) {
        input->SetType(type);
        input->SetInOutType(stamp, type);
    }
}

// Appends to the caller's list without clearing it, in channel order and with repeated names kept.
void CInstBusCreate::R2L_BusGetNames(int /*stamp*/, CStringArray* list, short /*index*/)
{
    if (!list)
        return;
    EnsureNames();
    for (const CString& name : m_names.Get())
        list->push_back(name);
}

// ----- Pushes on the channel inputs ----------------------------------------------------------

void CInstBusCreate::L2R_TriggerId(int stamp, short index)
{
    COutConnector* bus = GetOutput(0);
    // A new list is fully applied before the trigger goes out, as consumers may pull at once. The
    // trigger is a plain one without a channel name, since any channel may have changed.
    if (index == 0) {
        ReadNames();
        Grow();
        Shrink();
        ApplyNames();
        if (bus)
            bus->SendTrigger(stamp);
        RebuildAudio();
        return;
    }
    // A change on one channel goes out under its name, so an extract triggers just the outputs
    // that carry that name.
    CInConnector* input = GetInput(index);
    if (bus && input)
        bus->BusTriggerId(input->GetName(), stamp);
}

// Asks for the consumers of all channels, not just of the input that was asked: the empty name
// matches every output of an extract. Inputs without a channel contribute nothing.
void CInstBusCreate::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index)
{
    COutConnector* bus = GetOutput(0);
    if (bus && IsNamedChannelInput(index))
        bus->BusGetCompileInsts(CString(), stamp, list);
}

void CInstBusCreate::L2R_ReLink(int stamp, short index)
{
    COutConnector* bus = GetOutput(0);
    // Surplus inputs stop here, because their placeholder name belongs to no channel.
    CInConnector* input = IsNamedChannelInput(index) ? GetInput(index) : nullptr;
    if (bus && input)
        bus->BusReLink(input->GetName(), stamp);
}

void CInstBusCreate::L2R_OffsetChange(int stamp, short index)
{
    COutConnector* bus = GetOutput(0);
    CInConnector* input = IsNamedChannelInput(index) ? GetInput(index) : nullptr;
    if (bus && input)
        bus->BusOffsetChange(stamp, input->GetName());
}

// Indices run on from the active inputs into the spares, so a link can be attached to a withdrawn
// input, which Grow then restores. With 3 inputs and 2 spares, index 3 is the first spare and
// index 5 gives null.
CInConnector* CInstBusCreate::GetInputConnector(short index)
{
    if (index < 0)
        return nullptr;
    if (size_t(index) < m_inputs.size())
        return m_inputs[size_t(index)];
    return pf::ElementOr(m_spareInputs, int(index) - int(m_inputs.size()),
                         static_cast<CInConnector*>(nullptr));
}

CString CInstBusCreate::GetTypeName()
{
    return "Bus Create";
}

CString CInstBusCreate::GetHelpText()
{
    return "Allows you to combine several channels of data into just one. This can greatly "
           "simplify a schematic as data can be passed in just a single bus link.\nThe channels "
           "are defined by a comma separated string which provides a name for each channel. You "
           "can extract data from a bus using the Bus Extract component";
}
