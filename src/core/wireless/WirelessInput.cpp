// CInstWirelessInput: the receiving end of a wireless link. Pulls on its
// output are answered from input 0 of every partner output, merged as an
// input connector merges over its links; the stream and bus compile calls
// sum the partners into slots of this component.
#include <algorithm>

#include "core/graph/FormatVersions.h"
#include "core/graph/InSumStore.h"
#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "core/wireless/WirelessTypes.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;
using namespace pf::wireless;

namespace {

// The order number in a wireless input's record.
constexpr WORD kOrderVersion = 58;

// The follow bit decides alone when it is set, whatever the type. Without it, an unfixed connector
// follows as long as its type is in the stream family, while a fixed one does not follow.
bool FollowsStreamsWith(BYTE flags, int type)
{
    return (flags & kFollowsStream) || (!(flags & kFixed) && IsStreamFamily(type));
}

// Same rule as FollowsStreamsWith, but tested against the boolean follow bit and the boolean
// stream family.
bool FollowsBooleanStreamsWith(BYTE flags, int type)
{
    return (flags & kFollowsBooleanStream) || (!(flags & kFixed) && IsBooleanStreamFamily(type));
}

// With kFixed set, FollowsStreamsWith comes down to the kFollowsStream bit. So kFixed with Poly
// gives true, kFixed | kFollowsStream with Poly gives false, and kFixed with Stream gives false
// because Stream is not a concrete type.
bool IsFixedStreamWith(BYTE flags, int type)
{
    return (flags & kFixed) && !FollowsStreamsWith(flags, type) &&
           (type == Poly || type == Mono || type == Mono4);
}

// Holds for MonoBoolean and PolyBoolean set explicitly. StreamBoolean fails the type test, since
// it still has to settle on one of the two.
bool IsFixedBooleanStreamWith(BYTE flags, int type)
{
    return (flags & kFixed) && !(flags & kFollowsBooleanStream) &&
           !FollowsBooleanStreamsWith(flags, type) && (type == MonoBoolean || type == PolyBoolean);
}

// The boolean member of the stream family a pushed type belongs to.
int BooleanStreamFor(int type)
{
    switch (type) {
    case Poly:
    case PolyBoolean:
        return PolyBoolean;
    case Mono:
    case MonoBoolean:
        return MonoBoolean;
    default:
        // Mono4 ends up here too, along with Stream and StreamBoolean: the result then stays the
        // general boolean stream type.
        return StreamBoolean;
    }
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

CInstWirelessInput::CInstWirelessInput(CSynthBase* root, CInstModuleBase* parent,
                                       const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY), m_pRoot(root)
{
    // The registration lasts until the destructor or OnUnlinked takes it back; OnRelinked renews
    // it.
    if (m_pRoot)
        m_pRoot->RegisterInst(this);
}

// Unregisters first, then makes every partner drop its pointer to this input, so that no output
// keeps naming a destroyed component.
CInstWirelessInput::~CInstWirelessInput()
{
    if (m_pRoot)
        m_pRoot->UnregisterInst(this);
    // The list is moved into a local before the loop. If an output calls back into RemoveOutput
    // while forgetting this input, it changes the emptied member and not the vector being walked.
    Outputs outputs;
    outputs.swap(m_outputs);
    for (CInstWirelessOutput* output : outputs)
        output->ForgetInput(this);
}

// ===========================================================================
// Partner list
// ===========================================================================

bool CInstWirelessInput::Matches(CInstWirelessOutput* output)
{
    // The matching rule lives in the output alone, so both ends of a link judge a pair alike. Null
    // matches nothing.
    return output && output->Matches(this);
}

bool CInstWirelessInput::AddOutput(CInstWirelessOutput* output)
{
    pf::CheckGraphChange();
    if (!Matches(output))
        return false;
    // An input switched off keeps naming its outputs; a relink meanwhile
    // must not list one of them twice, or its value would count twice.
    if (pf::IndexOf(m_outputs, output) < 0)
        m_outputs.push_back(output);
    // True means that the output matches, not that it was added: an output already in the list
    // gives true as well.
    return true;
}

// Changes this side's list only; the output's own record of this input is left to the caller.
void CInstWirelessInput::RemoveOutput(CInstWirelessOutput* output)
{
    pf::CheckGraphChange();
    pf::RemoveEvery(m_outputs, output);
}

// The outputs are not told, in contrast to the destructor. A caller has to see to their side of
// the links itself.
void CInstWirelessInput::ClearOutputs()
{
    pf::CheckGraphChange();
    m_outputs.clear();
}

// Visits input 0 of the partners in list order, leaving out partners that have none. The order
// matters to callers that join strings. The index is checked against the current size on each
// round, so no iterator is held across the call to f.
template <class F>
void CInstWirelessInput::ForEachPartnerInput(F f) const
{
    pf::CheckGraphWalk();
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (CInConnector* in = m_outputs[i]->GetInput(0))
            f(in);
}

// A snapshot in list order. It can be shorter than m_outputs, because partners without an input 0
// are left out, so indices into the two must not be mixed.
std::vector<CInConnector*> CInstWirelessInput::PartnerInputs() const
{
    std::vector<CInConnector*> inputs;
    inputs.reserve(m_outputs.size());
    ForEachPartnerInput([&](CInConnector* in) { inputs.push_back(in); });
    return inputs;
}

// Looks at the front partner only. If that one has no input 0 the result is null even when later
// partners have one, which is where it differs from the first element of PartnerInputs().
CInConnector* CInstWirelessInput::FirstPartnerInput() const
{
    pf::CheckGraphWalk();
    return m_outputs.empty() ? nullptr : m_outputs.front()->GetInput(0);
}

// Sends a type towards the source under a fresh call id. The partners after the first are not
// asked; R2L_SetInOutType, in contrast, reaches all of them.
void CInstWirelessInput::FirstPartnerPassesTypeUp(int type)
{
    if (CInConnector* in = FirstPartnerInput())
        in->SetInOutType(NextCallId(), type);
}

// Makes the output negotiate its links again under a new call id. The output's type may differ
// afterwards, so callers read it again instead of keeping an earlier value.
void CInstWirelessInput::RelinkOutput()
{
    if (COutConnector* out = GetOutput(0))
        out->ReLink(NextCallId());
}

// ===========================================================================
// GUI areas
// ===========================================================================

bool CInstWirelessInput::HasGuiInst(CInstBase* inst)
{
    // The answer comes from the far side of the output: the GUI components reachable there are
    // collected and searched for inst. Without an output there are none.
    COutConnector* out = GetOutput(0);
    if (!out)
        return false;
    CInstPtrArray list;
    out->GetGuiInsts(NextCallId(), &list);
    return pf::IndexOf(list, inst) >= 0;
}

// Appends to areas without clearing it, one rectangle per collected component. A component that is
// not a panel GUI gets an empty rectangle at the origin, so the entries stay in step with the
// component list.
void CInstWirelessInput::CollectGuiAreas(std::vector<Gdiplus::RectF>& areas)
{
    COutConnector* out = GetOutput(0);
    if (!out)
        return;
    CInstPtrArray list;
    out->GetGuiInsts(NextCallId(), &list);
    for (CInstBase* inst : list) {
        auto* gui = dynamic_cast<CPanelGuiBase*>(inst);
        areas.push_back(gui ? gui->GetGuiArea() : Gdiplus::RectF(0, 0, 0, 0));
    }
}

// The smallest rectangle around all collected areas, or an empty one if there are none. RectF
// stores a width and height, so the work is done on edges: (10, 20, 30, 40) and (50, 10, 20, 20)
// give left 10, top 10, right 70, bottom 60, and so (10, 10, 60, 50).
Gdiplus::RectF CInstWirelessInput::GetGuiAreaUnion()
{
    std::vector<Gdiplus::RectF> areas;
    CollectGuiAreas(areas);
    if (areas.empty())
        return Gdiplus::RectF(0, 0, 0, 0);
    // Starting from the first area and not from zeros keeps the origin out of the union unless an
    // area reaches it.
    float left = areas[0].X, top = areas[0].Y;
    float right = areas[0].X + areas[0].Width, bottom = areas[0].Y + areas[0].Height;
    for (size_t i = 1; i < areas.size(); ++i) {
        left = std::min(left, areas[i].X);
        top = std::min(top, areas[i].Y);
        right = std::max(right, areas[i].X + areas[i].Width);
        bottom = std::max(bottom, areas[i].Y + areas[i].Height);
    }
    return Gdiplus::RectF(left, top, right - left, bottom - top);
}

// ===========================================================================
// Type tests
// ===========================================================================

bool CInstWirelessInput::FollowsStreams()
{
    // In these four tests a missing output counts as type None. The flags belong to the component,
    // the type to output 0.
    const COutConnector* out = GetOutput(0);
    return FollowsStreamsWith(m_typeFlags, out ? out->GetType() : None);
}

bool CInstWirelessInput::FollowsBooleanStreams()
{
    const COutConnector* out = GetOutput(0);
    return FollowsBooleanStreamsWith(m_typeFlags, out ? out->GetType() : None);
}

bool CInstWirelessInput::IsFixedStream()
{
    const COutConnector* out = GetOutput(0);
    return IsFixedStreamWith(m_typeFlags, out ? out->GetType() : None);
}

bool CInstWirelessInput::IsFixedBooleanStream()
{
    const COutConnector* out = GetOutput(0);
    return IsFixedBooleanStreamWith(m_typeFlags, out ? out->GetType() : None);
}

// The gate for the stream compile calls below. They all ask it, so a type that gets no slot in
// R2L_AllocateOffsets is not compiled either. An output of type None passes; a missing output does
// not.
bool CInstWirelessInput::IsStreamCompileType()
{
    const COutConnector* out = GetOutput(0);
    if (!out)
        return false;
    switch (out->GetType()) {
    case None: case Poly: case Mono: case Template: case PolyBoolean: case PolyInt: case Mono4:
        return true;
    default:
        return false;
    }
}

// ===========================================================================
// Loading and saving
// ===========================================================================

void CInstWirelessInput::LoadData(CArchive& archive, WORD fileVersion)
{
    // The record is read in a fixed order: type byte, flags byte, then the order number from
    // kOrderVersion on. It is read in full even if there is no output, as the archive would
    // otherwise be left in the middle of the record.
    const BYTE code = archive.ReadByte();
    // An unknown type code ends the load here, before any member has been changed.
    if (code > pf::kLastConnectorType)
        throw CArchiveException(CArchiveException::badSchema, CString());
    // In files older than kTypeFlags the byte says only whether the type is fixed. Any nonzero
    // value becomes kFixed, so its other bits are not taken for follow bits.
    BYTE flags = archive.ReadByte();
    if (fileVersion < pf::fmt::kTypeFlags && flags != 0)
        flags = kFixed;
    m_typeFlags = flags;
    // Older records have no order number; reading one would eat the first bytes of whatever
    // follows. m_order then keeps the value it had.
    if (fileVersion >= kOrderVersion) {
        int16_t order = 0;
        archive >> order;
        m_order = order;
    }
    // Set directly on the connector. The component's SetOutType would overwrite the flags just
    // loaded and could pass the type on to a partner.
    if (COutConnector* out = GetOutput(0))
        out->SetType(code);
}

// Writes the newest layout, field by field in the order LoadData reads it. The order number is
// narrowed to 16 bits, so it has to stay within -32768 to 32767 to survive a round trip.
void CInstWirelessInput::SaveData(CArchive& archive)
{
    const COutConnector* out = GetOutput(0);
    archive << BYTE(out ? out->GetType() : None) << m_typeFlags << int16_t(m_order);
}

// ===========================================================================
// Type adaptation
// ===========================================================================

void CInstWirelessInput::TakeCaptionFromPropertiesGui()
{
    // Acts only on an empty caption, so a name given by the user or taken earlier stays. Just the
    // first link is looked at, and each pointer on the way to the target may be null.
    const COutConnector* out = GetOutput(0);
    if (!out || out->GetLinkCount() == 0 || !m_caption.IsEmpty())
        return;
    const CLink* first = out->GetLink(0);
    const CInConnector* end = first ? first->GetEnd() : nullptr;
    const CInstBase* target = end ? end->GetOwner() : nullptr;
    if (target && target->GetTypeId() == kModulePropertiesGuiId)
        m_caption = "Properties";
}

// Settles the output's type after a link was made or removed. Three cases exclude each other: a
// Template output takes a concrete type from downstream, an unfixed output without links goes back
// to Template, and a stream follower negotiates again and informs its source.
void CInstWirelessInput::OnOutLinkChanged(short /*outIndex*/)
{
    COutConnector* out = GetOutput(0);
    if (!out)
        return;
    const bool hasPartners = GetPartnerCount() > 0;
    if (out->GetType() == Template) {
        // None and Template from downstream say nothing about the type, so the output then waits
        // as Template. m_typeFlags is not touched, which keeps an adopted type adaptive.
        const int wanted = out->GetDownstreamType();
        if (wanted != None && wanted != Template)
            out->SetType(wanted);
    } else if (!(m_typeFlags & kFixed) && out->GetLinkCount() == 0) {
        // With the last link gone, a type learned from downstream has lost its reason. As Template
        // the connector can adapt afresh to the next link.
        out->SetType(Template);
    } else if (FollowsStreams()) {
        RelinkOutput();
        if (IsFixedStream() || IsFixedBooleanStream()) {
            if (hasPartners)
                FirstPartnerPassesTypeUp(Stream);
        } else {
            // Calls the base version on purpose: the override would rewrite m_typeFlags and turn
            // an adaptive connector into a fixed one.
            CInstBase::SetOutType(0, Stream);
            RelinkOutput();
            // The relink may have settled the output on a concrete type. Stream goes up to the
            // source only if the output still has it.
            if (out->GetType() == Stream && hasPartners)
                FirstPartnerPassesTypeUp(Stream);
        }
    }
    TakeCaptionFromPropertiesGui();
}

// Sets the flags from the requested type, then either hands the request to the first partner or
// applies it here. Example: the output is Poly, a partner exists and Mono is asked for. The flags
// become kFixed, Poly counts as a fixed stream, so Mono goes to the partner and the base setter is
// not called.
void CInstWirelessInput::SetOutType(short outIndex, int type)
{
    COutConnector* out = GetOutput(0);
    m_typeFlags = type != Template ? kFixed : 0;
    // A wireless input that carries a concrete stream type has it from its
    // source: an explicit setting goes up to the source instead. The test is
    // made with the fixing bit of this setting, before the follow bits of a
    // Stream or StreamBoolean setting are added.
    const BYTE settingFlags = m_typeFlags;
    bool forwardToSource = true;
    if (type == Stream) {
        m_typeFlags = kFixed | kFollowsStream;
        RelinkOutput();
    } else if (type == StreamBoolean) {
        m_typeFlags = kFixed | kFollowsBooleanStream;
        RelinkOutput();
    } else if (type == Template && outIndex == 0) {
        // A return to Template takes the downstream type at once if there is a concrete one. The
        // flags were cleared above, so the type stays adaptive, and the source is not involved.
        const int wanted = out ? out->GetDownstreamType() : None;
        if (wanted != None && wanted != Template)
            type = wanted;
        forwardToSource = false;
    }
    // The output's type is read here and not earlier, because the relinks above may have changed
    // it.
    if (forwardToSource && out && GetPartnerCount() > 0 &&
        (IsFixedStreamWith(settingFlags, out->GetType()) ||
         IsFixedBooleanStreamWith(settingFlags, out->GetType()))) {
        FirstPartnerPassesTypeUp(type);
        return;
    }
    CInstBase::SetOutType(outIndex, type);
    // Setting Stream starts a second negotiation now that the output carries the type, and the
    // source hears of it only if the output is still Stream afterwards.
    if (type == Stream && outIndex == 0) {
        RelinkOutput();
        if (out && out->GetType() == Stream && GetPartnerCount() > 0)
            FirstPartnerPassesTypeUp(Stream);
    }
}

// Handles a type pushed up from downstream: decide whether to take it, store it, pass it on. An
// output at StreamBoolean that is sent Poly takes PolyBoolean, and the partners are sent
// PolyBoolean too. An output fixed at Mono without a follow bit ignores the push, and its partners
// hear nothing.
void CInstWirelessInput::R2L_SetInOutType(int stamp, int type, short index)
{
    COutConnector* out = GetOutput(index);
    if (!out)
        return;
    const int current = out->GetType();
    const bool adaptive = !(m_typeFlags & kFixed);
    int taken;
    if (current == Stream ||
        ((current == Poly || current == Mono || current == Mono4) &&
         (adaptive || FollowsStreams())))
        taken = type;
    else if (current == StreamBoolean || FollowsBooleanStreams())
        taken = BooleanStreamFor(type);
    else
        return;
    // Stored without going through SetOutType, so the follow and fixed bits survive and a later
    // push can change the type again.
    out->SetType(taken);
    pf::CheckGraphWalk();
    // Goes to the partner components themselves and not to their input 0, so that each output can
    // apply its own rules first. The stamp is the caller's, as the push is still the same call.
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i]->R2L_SetInOutType(stamp, taken, 0);
}

// Resets the types a copy may have taken from the original's links: an unfixed copy starts at
// Template, a stream follower at Stream, and both settle anew. Other fixed types stay as the base
// class copied them.
CInstBase* CInstWirelessInput::Duplicate(CInstModuleBase* target)
{
    CInstBase* copy = CInstBase::Duplicate(target);
    auto* input = dynamic_cast<CInstWirelessInput*>(copy);
    // The base class may return null or another type of component; that result is handed on as it
    // is.
    if (!input)
        return copy;
    if (!(input->m_typeFlags & kFixed))
        input->SetOutType(0, Template);
    else if (input->FollowsStreams())
        input->SetOutType(0, Stream);
    return copy;
}

bool CInstWirelessInput::IsOutAdaptive(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return out && (out->GetType() == Template || !(m_typeFlags & kFixed));
}

// The type test uses the connector at outIndex, while FollowsStreams() looks at output 0.
bool CInstWirelessInput::IsOutAdapts(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return out && (out->GetType() == Stream || FollowsStreams());
}

bool CInstWirelessInput::IsOutStreamAdapts(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return out && (out->GetType() == StreamBoolean || FollowsBooleanStreams());
}

// Sends the trigger with redraws suspended on the root. Each raise needs its matching lower, so a
// return added between the two would leave redrawing suspended.
void CInstWirelessInput::AfterLoadNoRedraw()
{
    CSynthBase* root = GetRoot();
    if (root)
        root->RaiseRedrawSuspension();
    COutConnector* out = GetOutput(0);
    if (out && out->GetLinkCount() > 0)
        out->SendTrigger(NextCallId());
    if (root)
        root->LowerRedrawSuspension();
}

// ===========================================================================
// Graph membership
// ===========================================================================

void CInstWirelessInput::UnlinkAll()
{
    // The base class undoes the ordinary links first; the wireless side follows in OnUnlinked.
    // RelinkAll keeps the same order.
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstWirelessInput::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

// Switches the input off without forgetting its partners: m_outputs stays filled, and the outputs
// merely suspend this input. The flag makes a repeated call harmless to the registration and to
// the partners.
void CInstWirelessInput::OnUnlinked()
{
    if (m_switchedOff)
        return;
    m_switchedOff = true;
    if (m_pRoot)
        m_pRoot->UnregisterInst(this);
    for (CInstWirelessOutput* output : m_outputs)
        output->SuspendPartner(this);
}

// The counterpart of OnUnlinked, effective only after it. The partners kept in m_outputs are
// resumed, so the links come back without a new search by this component.
void CInstWirelessInput::OnRelinked()
{
    if (!m_switchedOff)
        return;
    m_switchedOff = false;
    if (m_pRoot)
        m_pRoot->RegisterInst(this);
    for (CInstWirelessOutput* output : m_outputs)
        output->ResumePartner(this);
}

CString CInstWirelessInput::GetTypeName()
{
    return "Wireless Input";
}

CString CInstWirelessInput::GetHelpText()
{
    return "Wireless link input connector. This automatically creates a wireless link between "
           "itself and matching wirelss outputs above it in the module hierarchy";
}

bool CInstWirelessInput::IsModuleInput(short /*outIndex*/)
{
    return true;
}

bool CInstWirelessInput::IsWirelessInput()
{
    return true;
}

// ===========================================================================
// Merged pulls
// ===========================================================================

float CInstWirelessInput::R2L_GetFloat(int stamp, short /*index*/)
{
    // Without partners the sum is 0, the value of an unconnected input. The caller's stamp goes
    // along unchanged, so all partners are asked within the same call.
    float sum = 0.0f;
    ForEachPartnerInput([&](CInConnector* in) { sum += in->GetFloat(stamp); });
    return sum;
}

int CInstWirelessInput::R2L_GetInt(int stamp, short /*index*/)
{
    // Overflow of a signed int is undefined in C++, that of an unsigned is not. Partners giving
    // 2147483647 and 1 sum to -2147483648.
    unsigned sum = 0; // wraps like the machine's add
    ForEachPartnerInput([&](CInConnector* in) { sum += unsigned(in->GetInt(stamp)); });
    return int(sum);
}

CString CInstWirelessInput::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    // Joined in partner order with nothing in between: "ab" and "cd" give "abcd". The mode
    // argument is not passed on; partners are asked with 0.
    CString text;
    ForEachPartnerInput([&](CInConnector* in) { text += in->GetString(stamp, 0); });
    return text;
}

float CInstWirelessInput::R2L_BusGetFloat(CString busName, int stamp, short /*index*/)
{
    float sum = 0.0f;
    ForEachPartnerInput([&](CInConnector* in) { sum += in->BusGetFloat(busName, stamp); });
    return sum;
}

int CInstWirelessInput::R2L_BusGetInt(CString busName, int stamp, short /*index*/)
{
    // Unsigned for the same reason as in R2L_GetInt.
    unsigned sum = 0;
    ForEachPartnerInput([&](CInConnector* in) { sum += unsigned(in->BusGetInt(busName, stamp)); });
    return int(sum);
}

CString CInstWirelessInput::R2L_BusGetString(CString busName, int stamp, short /*index*/)
{
    CString text;
    ForEachPartnerInput([&](CInConnector* in) { text += in->BusGetString(busName, stamp); });
    return text;
}

CFloatArray* CInstWirelessInput::R2L_GetFloatArray(int stamp, short /*index*/)
{
    // The member pointer picks the array of the sum record that takes the merged result, and the
    // lambda fetches one partner's array. The element type of the two must agree.
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedFloats,
                       [&](CInConnector* in) { return in->GetFloatArray(stamp); });
}

CIntArray* CInstWirelessInput::R2L_GetIntArray(int stamp, short /*index*/)
{
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedInts,
                       [&](CInConnector* in) { return in->GetIntArray(stamp); });
}

CStringArray* CInstWirelessInput::R2L_GetStringArray(int stamp, short /*index*/)
{
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedStrings,
                       [&](CInConnector* in) { return in->GetStringArray(stamp); });
}

CFloatArray* CInstWirelessInput::R2L_BusGetFloatArray(CString busName, int stamp, short /*index*/)
{
    // Differs from the plain array pull only in the lambda, which asks for the named bus; the
    // target field is the same.
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedFloats,
                       [&](CInConnector* in) { return in->BusGetFloatArray(busName, stamp); });
}

CIntArray* CInstWirelessInput::R2L_BusGetIntArray(CString busName, int stamp, short /*index*/)
{
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedInts,
                       [&](CInConnector* in) { return in->BusGetIntArray(busName, stamp); });
}

CStringArray* CInstWirelessInput::R2L_BusGetStringArray(CString busName, int stamp,
                                                        short /*index*/)
{
    return m_sums.MergeArrays(PartnerInputs(), &CInSumRecord::m_mergedStrings,
                       [&](CInConnector* in) { return in->BusGetStringArray(busName, stamp); });
}

// ===========================================================================
// Pulls answered by the first partner
// ===========================================================================

#define PF_FIRST_PARTNER(call, neutral)                                                           \
    do {                                                                                          \
        CInConnector* in = FirstPartnerInput();                                                   \
        return in ? in->call : (neutral);                                                         \
    } while (false)

// The macro contains the return statement, so nothing after it in a method would run. Partners
// beyond the first have no influence on these values.
bool CInstWirelessInput::R2L_GetBoolean(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetBoolean(stamp), false);
}

// Null here can mean that there is no partner, so callers of the pointer pulls have to be ready
// for it.
Gdiplus::RectF* CInstWirelessInput::R2L_GetArea(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetArea(stamp), nullptr);
}

Gdiplus::ARGB* CInstWirelessInput::R2L_GetColor(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetColor(stamp), nullptr);
}

Gdiplus::Pen* CInstWirelessInput::R2L_GetPen(int stamp, float scale, short /*index*/)
{
    PF_FIRST_PARTNER(GetPen(stamp, scale), nullptr);
}

Gdiplus::Font* CInstWirelessInput::R2L_GetFont(int stamp, float scale, short /*index*/)
{
    PF_FIRST_PARTNER(GetFont(stamp, scale), nullptr);
}

CBitmapHolder* CInstWirelessInput::R2L_GetPFBitmap(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetPFBitmap(stamp), nullptr);
}

Gdiplus::StringFormat* CInstWirelessInput::R2L_GetStringFormat(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetStringFormat(stamp), nullptr);
}

// The connector's name for this pull is GetGraph, not GetFloatList; the bus version further down
// does use the matching name.
CFloatBuffer* CInstWirelessInput::R2L_GetFloatList(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetGraph(stamp), nullptr);
}

CInstModuleBase* CInstWirelessInput::R2L_GetInstCustom(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetInstCustom(stamp), nullptr);
}

Gdiplus::Bitmap* CInstWirelessInput::R2L_GetBitmap(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetBitmap(stamp), nullptr);
}

CBitmapArray* CInstWirelessInput::R2L_GetBitmapArray(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetBitmapArray(stamp), nullptr);
}

CMemBlock* CInstWirelessInput::R2L_GetMem(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetMem(stamp), nullptr);
}

CMemBlockArray* CInstWirelessInput::R2L_GetMemArray(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetMemArray(stamp), nullptr);
}

float* CInstWirelessInput::R2L_GetColorMatrix(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetColorMatrix(stamp), nullptr);
}

Gdiplus::RectF* CInstWirelessInput::R2L_GetViewArea(int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(GetViewArea(stamp), nullptr);
}

bool CInstWirelessInput::R2L_GetVstCanDo(int stamp, CString capability, short /*index*/)
{
    PF_FIRST_PARTNER(GetVstCanDo(stamp, capability), false);
}

Gdiplus::RectF* CInstWirelessInput::R2L_BusGetArea(CString busName, int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(BusGetArea(busName, stamp), nullptr);
}

Gdiplus::ARGB* CInstWirelessInput::R2L_BusGetColor(CString busName, int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(BusGetColor(busName, stamp), nullptr);
}

CFloatBuffer* CInstWirelessInput::R2L_BusGetFloatList(CString busName, int stamp,
                                                      short /*index*/)
{
    PF_FIRST_PARTNER(BusGetFloatList(busName, stamp), nullptr);
}

Gdiplus::Pen* CInstWirelessInput::R2L_BusGetPen(CString busName, int stamp, float scale,
                                                short /*index*/)
{
    PF_FIRST_PARTNER(BusGetPen(busName, stamp, scale), nullptr);
}

float* CInstWirelessInput::R2L_BusGetColorMatrix(CString busName, int stamp, short /*index*/)
{
    PF_FIRST_PARTNER(BusGetColorMatrix(busName, stamp), nullptr);
}

#undef PF_FIRST_PARTNER

// A bus type goes to the first partner only and leaves this output's own type alone, unlike
// R2L_SetInOutType.
void CInstWirelessInput::R2L_BusSetInOutType(CString busName, int stamp, int type,
                                             short /*index*/)
{
    if (CInConnector* in = FirstPartnerInput())
        in->BusSetInOutType(busName, stamp, type);
}

// Lists the buses of the first partner only. Without one, the list is left as the caller passed
// it.
void CInstWirelessInput::R2L_BusGetNames(int stamp, CStringArray* list, short /*index*/)
{
    if (CInConnector* in = FirstPartnerInput())
        in->BusGetNames(stamp, list);
}

// ===========================================================================
// Requests passed to every partner
// ===========================================================================

void CInstWirelessInput::R2L_SetMouseCapture(int stamp, CLink* /*link*/, short /*index*/)
{
    // The link that asked for the capture is not passed on; partners learn only the stamp.
    ForEachPartnerInput([&](CInConnector* in) { in->CaptureMouse(stamp); });
}

void CInstWirelessInput::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    ForEachPartnerInput([&](CInConnector* in) { in->ReleaseMouse(stamp); });
}

void CInstWirelessInput::R2L_Invalidate(int stamp, short /*index*/)
{
    ForEachPartnerInput([&](CInConnector* in) { in->Redraw(stamp); });
}

void CInstWirelessInput::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region,
                                              short /*index*/)
{
    ForEachPartnerInput([&](CInConnector* in) { in->RedrawArea(stamp, region); });
}

void CInstWirelessInput::R2L_PresetChange(int stamp, CInstBase* parameter, short /*index*/)
{
    ForEachPartnerInput([&](CInConnector* in) { in->PresetChange(stamp, parameter); });
}

bool CInstWirelessInput::R2L_GetWndArea(int stamp, float& x, float& y, float& width,
                                        float& height, short /*index*/)
{
    return pf::sums::FirstWndArea(PartnerInputs(), stamp, x, y, width, height);
}

// ===========================================================================
// Stream compile
// ===========================================================================

void CInstWirelessInput::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // For other types offset is left as it was, so no slot is used up.
    if (IsStreamCompileType())
        m_sums.AllocateOffsets(PartnerInputs(), passStamp, offset);
}

int CInstWirelessInput::R2L_GetOffset(short /*index*/)
{
    // The result 0 also stands for a type that is not stream compiled.
    return IsStreamCompileType() ? m_sums.GetOffset(PartnerInputs()) : 0;
}

void CInstWirelessInput::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    if (IsStreamCompileType())
        m_sums.InitData(PartnerInputs(), passStamp, context);
}

void CInstWirelessInput::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                                       short /*index*/)
{
    if (IsStreamCompileType())
        m_sums.InitSound(PartnerInputs(), passStamp, process, lane);
}

void CInstWirelessInput::R2L_Compile(int passStamp, BYTE* dataBase, int stage,
                                     pf::CodeSink& code, short /*index*/)
{
    if (!IsStreamCompileType())
        return;
    // The store calls the lambda for the partners' own code, which is why dataBase travels in the
    // capture and is not an argument of the store's Compile.
    m_sums.Compile(PartnerInputs(), passStamp, stage, code, [&](CInConnector* in) {
        in->Compile(passStamp, dataBase, stage, code);
    });
}

// ===========================================================================
// Bus compile
// ===========================================================================

int CInstWirelessInput::R2L_BusGetOffset(CString busName, short /*index*/)
{
    // The bus calls are not gated by IsStreamCompileType(): the type of output 0 has no say in
    // what a named bus carries.
    return m_sums.BusGetOffset(PartnerInputs(), busName);
}

void CInstWirelessInput::R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                                short /*index*/)
{
    m_sums.BusAllocateOffsets(PartnerInputs(), busName, passStamp, offset);
}

void CInstWirelessInput::R2L_BusInitData(CString busName, int passStamp,
                                         CInitDataContext* context, short /*index*/)
{
    // Needs no sum slot, so it goes straight to the partners and not through m_sums.
    ForEachPartnerInput([&](CInConnector* in) { in->BusInitData(busName, passStamp, context); });
}

void CInstWirelessInput::R2L_BusInitSound(CString busName, int passStamp,
                                          CSoundProcessBase* process, int lane, short /*index*/)
{
    m_sums.BusInitSound(PartnerInputs(), busName, passStamp, process, lane);
}

// Compiles the named bus of the partners and, with two or more of them, emits code that adds their
// values into a slot of this component. A single partner needs no sum, so the method ends after
// compiling it.
void CInstWirelessInput::R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase,
                                        int stage, pf::CodeSink& code, short /*index*/)
{
    const std::vector<CInConnector*> inputs = PartnerInputs();
    if (inputs.empty())
        return;
    inputs.front()->BusCompile(busName, passStamp, dataBase, stage, code);
    if (inputs.size() < 2)
        return;
    CInBusSumTable& table = m_sums.BusSumTable();
    // The stage is used as an index into the pass and name records, so values outside 0 to 3 must
    // not get past this test.
    if (stage >= 0 && stage <= 3) {
        // A new pass hands the table's slots out again, in the order in which
        // the elements are compiled.
        if (table.m_compilePasses[stage] != passStamp)
            for (CString& name : table.m_names)
                name.Empty();
        // Noting the pass limits the clearing to the first bus of a pass in each stage. If stage 1
        // last saw pass 6, bus "A" of pass 7 empties the names and stores 7; bus "B" then finds 7
        // and leaves the slot of "A" alone.
        table.m_compilePasses[stage] = passStamp;
        table.m_compileNames[stage] = busName;
    }
    for (CInConnector* in : inputs)
        in->BusCompile(busName, passStamp, dataBase, stage, code);
    // The sum is emitted in stage 1 only; the other stages just compile the partners.
    if (stage != 1)
        return;
    // Finds the slot for this bus: one that already has its name, or the first free one, which is
    // then claimed. With two free slots at offsets 64 and 80, "A" gets 64, "B" passes over it and
    // gets 80, and a second call for "A" finds 64 again. Offset 0 counts as no slot, so the search
    // goes on past it.
    int destination = 0;
    for (size_t i = 0; i < table.m_names.size() && destination == 0; ++i) {
        if (table.m_names[i].IsEmpty())
            table.m_names[i] = busName;
        else if (!(table.m_names[i] == busName))
            continue;
        destination = pf::ElementOr(table.m_offsets, int(i), 0);
    }
    // Offsets are collected in partner order, and the sum is emitted after the partners' own code
    // so that it adds values already computed.
    std::vector<int> sources;
    sources.reserve(inputs.size());
    for (CInConnector* in : inputs)
        sources.push_back(in->BusGetOffset(busName));
    CInSumStore::EmitSum(code, sources, destination);
}
