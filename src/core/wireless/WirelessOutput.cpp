// CInstWirelessOutput: matching, the partner list, the fan-out of pushes and
// the adaptation of its input's type; and the engine-wide relink.
#include <algorithm>

#include "core/graph/FormatVersions.h"
#include "core/graph/Link.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "core/wireless/WirelessTypes.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;
using namespace pf::wireless;

namespace {

// IsModuleWirelessOutput compares GetTypeId() with this number. A match changes where Relink looks
// for inputs, as well as the type name and the help text.
constexpr short kModuleWirelessOutputId = 419;
// Sets a flag for the time of one push and clears it again, so that a push
// that comes back round a wireless loop ends instead of recursing.
class ReentryGuard {
public:
    // Sets the flag without testing it, so the caller has to check it first and leave if it is
    // already set. A second guard on the same flag would clear it while the outer push is still
    // running.
    explicit ReentryGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ReentryGuard() { m_flag = false; }
    // A copy would clear the flag in its own destructor, before the push that the first guard
    // covers has ended.
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

private:
    // Held by reference, so the flag has to outlive the guard. Both uses pass a member of the
    // output whose slot is running.
    bool& m_flag;
};

} // namespace

// ===========================================================================
// The engine-wide relink
// ===========================================================================

namespace pf {

// Works in two passes. Every output first lets go of its partners, and only then does the first
// one link again, so no output is matched while another still holds partners from the old state of
// the graph.
void RelinkEngineWireless(CSynthBase* root)
{
    if (!root)
        return;
    // Held over both passes, so another thread that takes this mutex cannot see the state in
    // between, with outputs detached and not yet linked again.
    std::lock_guard<RankedRecursiveMutex> lock(EngineMutex());
    // A local copy, so the loops do not depend on the root's own list staying unchanged while
    // outputs detach and relink.
    const CInstPtrArray outputs = root->GetWirelessOutputs();
    for (CInstBase* inst : outputs)
        if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
            output->DetachPartners();
    for (CInstBase* inst : outputs)
        if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
            output->Relink();
}

} // namespace pf

// ===========================================================================
// Construction
// ===========================================================================

CInstWirelessOutput::CInstWirelessOutput(CSynthBase* root, CInstModuleBase* parent,
                                         const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY), m_pRoot(root)
{
    JoinRoot();
}

CInstWirelessOutput::~CInstWirelessOutput()
{
    // The root is left first, so it no longer lists this output while the partners are being told
    // to drop it.
    LeaveRoot();
    DetachPartners();
    // Inputs switched off while they were partners still name this output.
    std::vector<CInstWirelessInput*> suspended;
    // Swapping empties the member before the calls, so a RemoveOutput that comes back and edits
    // m_suspended cannot disturb the loop.
    suspended.swap(m_suspended);
    for (CInstWirelessInput* input : suspended)
        input->RemoveOutput(this);
}

// Called by the constructor and again by OnRelinked. An output without a root is allowed and is
// simply registered nowhere.
void CInstWirelessOutput::JoinRoot()
{
    if (!m_pRoot)
        return;
    m_pRoot->AddWirelessOutput(this);
    m_pRoot->RegisterInst(this);
}

// Undoes JoinRoot. An output destroyed while switched off comes through here twice, once from
// OnUnlinked and once from the destructor, so both root calls have to accept an object that is
// already gone.
void CInstWirelessOutput::LeaveRoot()
{
    if (!m_pRoot)
        return;
    m_pRoot->RemoveWirelessOutput(this);
    m_pRoot->UnregisterInst(this);
}

// ===========================================================================
// Matching and the partner list
// ===========================================================================

bool CInstWirelessOutput::Matches(CInstWirelessInput* input)
{
    // AddPartner and InsertPartner pass their argument on unchecked and rely on this test to turn
    // a null input away.
    if (!input)
        return false;
    const CInConnector* mine = GetInput(0);
    const COutConnector* theirs = input->GetOutput(0);
    // Types must be equal, not merely convertible, and the captions must agree including case:
    // "Volume" does not match "volume". Two empty captions do match.
    return mine && theirs && mine->GetType() == theirs->GetType() &&
           m_caption == input->m_caption;
}

// The same test between two outputs, telling whether both would match the same inputs.
bool CInstWirelessOutput::Matches(CInstWirelessOutput* other)
{
    if (!other)
        return false;
    const CInConnector* mine = GetInput(0);
    const CInConnector* theirs = other->GetInput(0);
    return mine && theirs && mine->GetType() == theirs->GetType() &&
           m_caption == other->m_caption;
}

// Rebuilds the partner list from nothing: drop the old partners, choose the module to search, let
// it offer its inputs, then tell each partner about this output. If no module is found, the list
// stays empty.
void CInstWirelessOutput::Relink()
{
    DetachPartners();
    // A module wireless output transmits on behalf of the module it sits in, so its search starts
    // one level higher, in the module that contains its parent.
    CInstModuleBase* scope = GetParent();
    if (scope && IsModuleWirelessOutput())
        scope = scope->GetParent();
    auto* module = dynamic_cast<CInstCustom*>(scope);
    if (!module)
        return;
    // The loop below reads m_partners, so the matching inputs must have been put there, through
    // AddPartner or InsertPartner, by the time this call returns.
    module->LinkWirelessInputs(this);

    for (CInstWirelessInput* input : m_partners)
        input->AddOutput(this);

    // The order numbers of View partners set the stacking of their panels.
    const CInConnector* in = GetInput(0);
    if (in && in->GetType() == View) {
        // The stable sort keeps inputs with equal order numbers in the sequence they were found.
        // Orders 5, 2, 2 are sorted to 2, 2, 5 and then renumbered 0, 1, 2.
        std::stable_sort(m_partners.begin(), m_partners.end(),
                         [](const CInstWirelessInput* a, const CInstWirelessInput* b) {
                             return a->m_order < b->m_order;
                         });
        // Afterwards each order number equals the position in the list, which MovePartner and
        // IsLastPartner count on.
        for (size_t i = 0; i < m_partners.size(); ++i)
            m_partners[i]->m_order = short(i);
    }
}

// Leaves m_suspended alone: inputs that are switched off stay remembered until they resume, are
// forgotten or this output is destroyed.
void CInstWirelessOutput::DetachPartners()
{
    pf::CheckGraphChange();
    Partners partners;
    // The member is already empty when the inputs are told, so a RemoveOutput that calls
    // RemovePartner or ForgetInput here finds nothing to erase and the loop stays valid.
    partners.swap(m_partners);
    for (CInstWirelessInput* input : partners)
        input->RemoveOutput(this);
}

// Appends without looking for duplicates, unlike InsertPartner, so the caller has to offer each
// input once. A duplicate would receive every push twice.
bool CInstWirelessOutput::AddPartner(CInstWirelessInput* input)
{
    pf::CheckGraphChange();
    if (!Matches(input))
        return false;
    m_partners.push_back(input);
    return true;
}

// Puts a matching input at a given place, once at most. Places outside the list are clamped: with
// three partners, -1 goes to the front and 7 to the end. The order numbers are not updated here.
void CInstWirelessOutput::InsertPartner(CInstWirelessInput* input, int place)
{
    pf::CheckGraphChange();
    if (!Matches(input) || pf::IndexOf(m_partners, input) >= 0)
        return;
    if (place < 0)
        place = 0;
    if (size_t(place) >= m_partners.size())
        m_partners.push_back(input);
    else
        m_partners.insert(m_partners.begin() + place, input);
}

void CInstWirelessOutput::RemovePartner(CInstWirelessInput* input)
{
    pf::CheckGraphChange();
    pf::RemoveFirst(m_partners, input);
}

// Takes the input out of the fan-out but keeps its pointer in m_suspended, so that the destructor
// can still tell it that this output is gone.
void CInstWirelessOutput::SuspendPartner(CInstWirelessInput* input)
{
    RemovePartner(input);
    if (input && pf::IndexOf(m_suspended, input) < 0)
        m_suspended.push_back(input);
}

// Brings the input back at the place its order number gives. InsertPartner tests the match again,
// so an input whose caption or type changed in the meantime ends up in neither list.
void CInstWirelessOutput::ResumePartner(CInstWirelessInput* input)
{
    pf::RemoveEvery(m_suspended, input);
    if (input)
        InsertPartner(input, input->m_order);
}

// Erases the pointer from both lists without calling the input back, so nothing here can reach
// that input afterwards.
void CInstWirelessOutput::ForgetInput(CInstWirelessInput* input)
{
    pf::CheckGraphChange();
    pf::RemoveEvery(m_partners, input);
    pf::RemoveEvery(m_suspended, input);
}

// Moves a partner so that it ends at index place. With A, B, C, D, moving A to 2 first leaves B,
// C, D and then gives B, C, A, D, renumbered 0 to 3. Places outside the list change nothing.
void CInstWirelessOutput::MovePartner(CInstWirelessInput* input, int place)
{
    pf::CheckGraphChange();
    if (!input)
        return;
    const int count = int(m_partners.size());
    // The order number serves directly as the index, so it must agree with the list position, as
    // it does after Relink has numbered View partners.
    const int from = input->m_order;
    if (count < 2 || from == place || place < 0 || place >= count || from < 0 || from >= count)
        return;
    CInstWirelessInput* moved = m_partners[size_t(from)];
    m_partners.erase(m_partners.begin() + from);
    if (size_t(place) >= m_partners.size())
        m_partners.push_back(moved);
    else
        m_partners.insert(m_partners.begin() + place, moved);
    for (size_t i = 0; i < m_partners.size(); ++i)
        m_partners[i]->m_order = short(i);
}

// With three partners the last one has order number 2. With an empty list only an input that
// carries -1 counts as last.
bool CInstWirelessOutput::IsLastPartner(CInstWirelessInput* input)
{
    if (!input)
        return false;
    const int count = GetPartnerCount();
    return count == 0 ? input->m_order == -1 : input->m_order == count - 1;
}

template <class F>
void CInstWirelessOutput::ForEachPartnerOutput(F f) const
{
    pf::CheckGraphWalk();
    // Walks by index and reads the size afresh each time, because a push can change the list and
    // would invalidate iterators.
    for (size_t i = 0; i < m_partners.size(); ++i)
        if (COutConnector* output = m_partners[i]->GetOutput(0))
            f(output);
}

// Walks from the last partner to the first and stops as soon as f returns true.
template <class F>
void CInstWirelessOutput::ForEachPartnerOutputReversed(F f) const
{
    pf::CheckGraphWalk();
    for (size_t i = m_partners.size(); i-- > 0;) {
        // A callback may have shortened the list. If it drops from five to two during index 4,
        // then 3 and 2 are skipped and the walk goes on at 1.
        if (i >= m_partners.size())
            continue;
        if (COutConnector* output = m_partners[i]->GetOutput(0))
            if (f(output))
                return;
    }
}

// ===========================================================================
// Type tests
// ===========================================================================

bool CInstWirelessOutput::FollowsStreams()
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFollowsStream) || (!(m_typeFlags & kFixed) && IsStreamFamily(type));
}

bool CInstWirelessOutput::FollowsBooleanStreams()
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFollowsBooleanStream) ||
           (!(m_typeFlags & kFixed) && IsBooleanStreamFamily(type));
}

// True for a stream type that must not adapt. Poly with kFixed alone qualifies, while Poly with
// kFixed and kFollowsStream does not, since that type was only taken over from a neighbour.
bool CInstWirelessOutput::IsFixedStream()
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFixed) && !FollowsStreams() &&
           (type == Mono || type == Mono4 || type == Poly);
}

bool CInstWirelessOutput::IsFixedBooleanStream()
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFixed) && !(m_typeFlags & kFollowsBooleanStream) &&
           (type == MonoBoolean || type == PolyBoolean);
}

bool CInstWirelessOutput::IsModuleWirelessOutput()
{
    return GetTypeId() == kModuleWirelessOutputId;
}

// Runs without the m_inTypePush guard. Its callers in this class hold a fixed type, which
// R2L_SetInOutType refuses to change, so a push that comes back ends there.
void CInstWirelessOutput::InputPassesTypeUp(int stamp, int type)
{
    if (CInConnector* in = GetInput(0))
        in->SetInOutType(stamp, type);
}

// ===========================================================================
// Loading and saving
// ===========================================================================

void CInstWirelessOutput::LoadData(CArchive& archive, WORD fileVersion)
{
    int32_t code = 0;
    archive >> code;
    // Checked before any member changes, so a file with an unknown type code leaves this output as
    // it was.
    if (code < 0 || code > pf::kLastConnectorType)
        throw CArchiveException(CArchiveException::badSchema, CString());
    BYTE flags = archive.ReadByte();
    // Before kTypeFlags the byte only meant fixed or not, so any value other than zero is reduced
    // to kFixed.
    if (fileVersion < pf::fmt::kTypeFlags && flags != 0)
        flags = kFixed;
    m_typeFlags = flags;
    // Sets the connector directly. SetInType would work out the flags again from the type and lose
    // those just read.
    if (CInConnector* in = GetInput(0))
        in->SetType(code);
}

void CInstWirelessOutput::SaveData(CArchive& archive)
{
    const CInConnector* in = GetInput(0);
    archive << int32_t(in ? in->GetType() : None) << m_typeFlags;
}

// ===========================================================================
// Slots
// ===========================================================================

void CInstWirelessOutput::OnAfterLoad()
{
    if (GetRoot() && (IsFixedStream() || IsFixedBooleanStream()))
        L2R_LinkChanged(NextCallId(), 0);
}

// An undecided input takes the type of its source, and an input that is not fixed becomes Template
// again when its last link goes. Linked to Poly it turns Poly, and once unlinked it is ready for
// another type.
void CInstWirelessOutput::OnInLinkChanged(short /*inIndex*/)
{
    CInConnector* in = GetInput(0);
    if (!in)
        return;
    if (in->GetType() == Template) {
        const int source = in->GetSourceType();
        // A source that has no definite type itself gives nothing to adopt, so the input stays
        // Template.
        if (source != None && source != Template)
            in->SetType(source);
    } else if (!(m_typeFlags & kFixed) && in->GetLinkCount() == 0) {
        in->SetType(Template);
    }
    // A wireless output fed by a Module Properties GUI carries the panel of
    // the properties to the inputs of that name.
    if (in->GetLinkCount() == 0 || !m_caption.IsEmpty())
        return;
    const CLink* first = in->GetLink(0);
    const COutConnector* start = first ? first->GetStart() : nullptr;
    const CInstBase* source = start ? start->GetOwner() : nullptr;
    if (source && source->GetTypeId() == kModulePropertiesGuiId)
        m_caption = "Properties";
}

// Like most slots below, this hands the call on to the output connector of each partner, as if the
// source were wired there. The stamp goes on unchanged, so the whole fan-out counts as one push.
void CInstWirelessOutput::L2R_TriggerId(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SendTrigger(stamp); });
}

void CInstWirelessOutput::L2R_BusTriggerId(CString busName, int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->BusTriggerId(busName, stamp); });
}

void CInstWirelessOutput::L2R_MidiEvent(int stamp, int status, int channel, int data1,
                                        int data2, short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->SendMidi(stamp, status, channel, data1, data2); });
}

void CInstWirelessOutput::L2R_MidiAllNotesOff(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->MidiAllNotesOff(stamp); });
}

// The partners all receive the same list, and nothing here removes duplicates from it.
void CInstWirelessOutput::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->GetCompileInsts(stamp, list); });
}

void CInstWirelessOutput::L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                                 short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->BusGetCompileInsts(busName, stamp, list); });
}

void CInstWirelessOutput::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->GetGuiInsts(stamp, list); });
}

void CInstWirelessOutput::L2R_GetPresetInsts(CInstPtrArray* list, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->GetPresetInsts(list); });
}

void CInstWirelessOutput::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    // Panels drawn last (on top) are offered the mouse first.
    ForEachPartnerOutputReversed([&](COutConnector* out) {
        out->MouseEvent(stamp, event);
        return false;
    });
}

// Walks forwards, so later partners paint over earlier ones. This has to stay the reverse of the
// mouse order, or clicks would go to a panel that is covered.
void CInstWirelessOutput::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y,
                                    float zoom, short /*index*/, CInstBase* drawOwner,
                                    const Gdiplus::RectF* clip)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip); });
}

bool CInstWirelessOutput::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    bool hit = false;
    // After the first hit the remaining partners are still visited but no longer asked.
    ForEachPartnerOutput([&](COutConnector* out) { hit = hit || out->HitTest(flag, stamp, x, y); });
    return hit;
}

void CInstWirelessOutput::L2R_SetVstParameter(int stamp, int parameter, float value,
                                              short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->SetVstParameter(stamp, parameter, value); });
}

void CInstWirelessOutput::L2R_SetNProgs(int count, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SetNProgs(count); });
}

void CInstWirelessOutput::L2R_SetCurrentProg(int program, int force, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SetCurrentProg(program, force); });
}

void CInstWirelessOutput::L2R_SetProgName(const CString& name, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SetProgName(name); });
}

void CInstWirelessOutput::L2R_SaveCurrentProg(short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SaveCurrentProg(); });
}

void CInstWirelessOutput::L2R_SetLock(int lock, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->SetLock(lock); });
}

// A single rule can be returned, so only the first partner answers. The result is null if there is
// no partner or the first has no output connector.
CRule* CInstWirelessOutput::L2R_GetRule(int stamp, short /*index*/)
{
    pf::CheckGraphWalk();
    COutConnector* out = m_partners.empty() ? nullptr : m_partners.front()->GetOutput(0);
    return out ? out->GetRule(stamp) : nullptr;
}

void CInstWirelessOutput::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstWirelessOutput::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

CString CInstWirelessOutput::GetTypeName()
{
    return IsModuleWirelessOutput() ? "Module Wireless Output" : "Wireless Output";
}

CString CInstWirelessOutput::GetHelpText()
{
    if (IsModuleWirelessOutput())
        return "Makes the parent module into a wireless transmitter. This automatically creates "
               "a wireless link between the parent module and matching wirelss inputs below the "
               "parent module it in the module hierarchy";
    return "Wireless link output connector. This automatically creates a wireless link between "
           "itself and matching wirelss inputs below it in the module hierarchy";
}

// Resets the copy's input to the type it had before adapting. An adaptive output that had become
// Poly is copied as Template, one that follows streams as Stream, and a plainly fixed one keeps
// its type.
CInstBase* CInstWirelessOutput::Duplicate(CInstModuleBase* target)
{
    CInstBase* copy = CInstBase::Duplicate(target);
    auto* output = dynamic_cast<CInstWirelessOutput*>(copy);
    if (!output)
        return copy;
    if (!(output->m_typeFlags & kFixed))
        output->SetInType(0, Template);
    else if (output->FollowsStreams())
        output->SetInType(0, Stream);
    else if (output->FollowsBooleanStreams())
        output->SetInType(0, StreamBoolean);
    return copy;
}

bool CInstWirelessOutput::IsInAdaptive(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return in && (in->GetType() == Template || !(m_typeFlags & kFixed));
}

// Derives the flags afresh from the chosen type: Template gives 0, Poly gives kFixed, and Stream
// gives kFixed with kFollowsStream. The base call comes first because the type tests below read
// the connector.
void CInstWirelessOutput::SetInType(short inIndex, int type)
{
    CInstBase::SetInType(inIndex, type);
    m_typeFlags = type != Template ? kFixed : 0;
    if (type == Stream || type == StreamBoolean) {
        m_typeFlags = type == Stream ? kFixed | kFollowsStream : kFixed | kFollowsBooleanStream;
        const int stamp = NextCallId();
        ForEachPartnerOutput([&](COutConnector* out) { out->ReLink(stamp); });
    } else if (IsFixedStream() || IsFixedBooleanStream()) {
        InputPassesTypeUp(NextCallId(), type);
    }
}

bool CInstWirelessOutput::IsModuleOutput(short /*inIndex*/)
{
    return true;
}

void CInstWirelessOutput::L2R_ReLink(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->Compile(stamp); });
}

void CInstWirelessOutput::L2R_OffsetChange(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->OffsetChange(stamp); });
}

// The m_switchedOff flag lets repeated calls through only once, so leaving and joining the root
// stay paired.
void CInstWirelessOutput::OnUnlinked()
{
    if (m_switchedOff)
        return;
    m_switchedOff = true;
    LeaveRoot();
    DetachPartners();
}

// Only registers with the root again. The partner list that OnUnlinked emptied is not refilled
// here.
void CInstWirelessOutput::OnRelinked()
{
    if (!m_switchedOff)
        return;
    m_switchedOff = false;
    JoinRoot();
}

void CInstWirelessOutput::L2R_LinkChanged(int stamp, short /*index*/)
{
    // A fixed type cannot change with the link, so the partners are not told. The type is sent to
    // the input side instead, and the stamp stops a change that arrives twice.
    if (IsFixedStream() || IsFixedBooleanStream()) {
        if (stamp == m_lastLinkStamp)
            return;
        m_lastLinkStamp = stamp;
        const CInConnector* in = GetInput(0);
        if (in)
            InputPassesTypeUp(NextCallId(), in->GetType());
        return;
    }
    if (m_inLinkChanged)
        return;
    // For adaptive outputs the flag ends a wireless loop whatever stamp the returning push
    // carries.
    ReentryGuard guard(m_inLinkChanged);
    ForEachPartnerOutput([&](COutConnector* out) { out->ReLink(stamp); });
}

void CInstWirelessOutput::L2R_BusReLink(CString busName, int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->BusReLink(busName, stamp); });
}

// Takes over a type that comes from the partners' side and passes it on through the input. Stream
// always accepts, Mono accepts if it is adaptive or follows streams, and a plainly fixed Mono
// refuses, as does Template.
void CInstWirelessOutput::R2L_SetInOutType(int stamp, int type, short /*index*/)
{
    CInConnector* in = GetInput(0);
    if (!in || m_inTypePush)
        return;
    const int current = in->GetType();
    const bool adaptive = !(m_typeFlags & kFixed);
    const bool takes =
        current == Stream || current == StreamBoolean ||
        ((current == Poly || current == Mono || current == Mono4) &&
         (adaptive || FollowsStreams())) ||
        ((current == PolyBoolean || current == MonoBoolean) &&
         (adaptive || FollowsBooleanStreams()));
    if (!takes)
        return;
    // Uses SetType on the connector so that m_typeFlags survives. A following output that turns
    // from Stream to Poly still has kFollowsStream and can adapt again later.
    in->SetType(type);
    ReentryGuard guard(m_inTypePush);
    in->SetInOutType(stamp, type);
}

bool CInstWirelessOutput::IsWirelessOutput()
{
    return true;
}

// Adds this output once per walk. It shares m_lastLinkStamp with L2R_LinkChanged, so stamps have
// to be unique across both kinds of call, or one would suppress the other.
void CInstWirelessOutput::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (stamp == m_lastLinkStamp || !list)
        return;
    m_lastLinkStamp = stamp;
    list->push_back(this);
}

// Remains true after Stream has been replaced by a definite type, because FollowsStreams also
// looks at the flag.
bool CInstWirelessOutput::IsInAdapts(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return in && (in->GetType() == Stream || FollowsStreams());
}

bool CInstWirelessOutput::IsInStreamAdapts(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return in && (in->GetType() == StreamBoolean || FollowsBooleanStreams());
}

// Asks the topmost partner first and takes the first answer other than -1, which stands for no
// cursor. If nobody answers, -1 is returned.
int CInstWirelessOutput::L2R_GetMouseCursor(int stamp, short /*index*/, float x, float y)
{
    int cursor = -1;
    ForEachPartnerOutputReversed([&](COutConnector* out) {
        cursor = out->GetMouseCursor(stamp, x, y);
        return cursor != -1;
    });
    return cursor;
}

void CInstWirelessOutput::L2R_ViewAreaChanged(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->ViewAreaChanged(stamp); });
}

void CInstWirelessOutput::L2R_RelinkInLinksChanged(int stamp, short /*index*/)
{
    ForEachPartnerOutput([&](COutConnector* out) { out->RelinkInLinksChanged(stamp); });
}

// Triggers all partners under one stamp while redraws are suspended. The raise and the lower must
// stay paired; without a root the triggers are still sent.
void CInstWirelessOutput::AfterLoadNoRedraw()
{
    CSynthBase* root = GetRoot();
    if (root)
        root->RaiseRedrawSuspension();
    const int stamp = NextCallId();
    ForEachPartnerOutput([&](COutConnector* out) { out->SendTrigger(stamp); });
    if (root)
        root->LowerRedrawSuspension();
}

bool CInstWirelessOutput::L2R_AmIRunning(int stamp, short /*index*/)
{
    bool running = false;
    // As in L2R_HitTest, partners after the first one that is running are not asked.
    ForEachPartnerOutput([&](COutConnector* out) { running = running || out->AmIRunning(stamp); });
    return running;
}

// Of the four voice slots only this one passes the source on; the later ones name the voice by
// voiceId alone.
void CInstWirelessOutput::L2R_VoiceNew(int stamp, int voiceId, int note, int velocity,
                                       CInstBase* source, short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->VoiceNew(stamp, voiceId, note, velocity, source); });
}

void CInstWirelessOutput::L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity,
                                          short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->VoiceAttack(stamp, voiceId, note, velocity); });
}

void CInstWirelessOutput::L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity,
                                          short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->VoiceUpdate(stamp, voiceId, note, velocity); });
}

void CInstWirelessOutput::L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity,
                                           short /*index*/)
{
    ForEachPartnerOutput(
        [&](COutConnector* out) { out->VoiceRelease(stamp, voiceId, note, velocity); });
}
