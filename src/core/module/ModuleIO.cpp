/*
 * Implements the components that stand inside a module for one of its connectors, CInstAllIn for
 * an input and CInstAllOut for an output. Each is tied to its outer connector by an index, and
 * calls reaching the component go on to that connector. The type of the inner connector and
 * m_typeFlags together decide whether the type is fixed, follows a stream family or is taken from
 * the links; changes are passed to the outer side and the module refreshes its types. UnlinkAll
 * takes the outer connector out of the module and keeps it, and RelinkAll hands it back.
 */
#include "core/module/ModuleIO.h"

#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleForwarding.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

using namespace pf::conn;

namespace {

// Flag bits of m_typeFlags.
constexpr BYTE kFixed = 0x01;
// Set together with kFixed by an explicit Stream setting, or without it when a Template connector
// takes a stream type from its links. While it is set, R2L_SetInOutType may replace the type even
// if that currently reads Poly or Mono.
constexpr BYTE kFollowsStream = 0x02;
// The same for the boolean stream types. Where the input side has to choose a family, it tests the
// stream bit first.
constexpr BYTE kFollowsBooleanStream = 0x04;

// The display names of the kinds, by type id.
struct KindName {
    // An id belongs to one side: inputId is compared for module inputs and outputId for module
    // outputs.
    short inputId;
    short outputId;
    const char* inputName;
    const char* outputName;
};

constexpr KindName kKindNames[] = {
    {2, 4, "String In", "String Out"},       {3, 5, "Float In", "Float Out"},
    {23, 24, "Poly In", "Poly Out"},         {60, 61, "View In", "View Out"},
    {73, 74, "MIDI In", "MIDI Out"},         {75, 76, "Mono In", "Mono Out"},
    {80, 81, "Colour In", "Colour Out"},     {82, 83, "Area In", "Area Out"},
    {91, 92, "Int In", "Int Out"},           {112, 113, "Trigger In", "Trigger Out"},
    {114, 115, "Bitmap In", "Bitmap Out"},   {122, 123, "Pointer In", "Pointer Out"},
    {135, 136, "", ""},                      {138, 139, "Module Input", "Module Output"},
};

// The kind whose type is set by the user or by its links. Stored data, reactions to link changes
// and the type handling in Duplicate apply to this kind and its output counterpart; for other
// kinds those methods return early. Both ids must agree with the last row of the table above.
constexpr short kGenericInputId = 138;
constexpr short kGenericOutputId = 139;

// The flags an explicit type setting writes.
BYTE ExplicitFlags(int type)
{
    // Worked values: Stream gives 0x03, StreamBoolean 0x05, Template 0, and any other type, Poly
    // or Float for example, 0x01. A value of 0x01 is a type that later pushes and link changes
    // leave alone.
    if (type == Stream)
        return kFixed | kFollowsStream;
    if (type == StreamBoolean)
        return kFixed | kFollowsBooleanStream;
    return type != Template ? kFixed : 0;
}

// The bits for a type learned from links, without kFixed. Learning Mono4 gives 0x02, learning
// PolyBoolean gives 0x04, and learning Float gives 0, so a Float connector can go back to Template
// once its links are gone.
BYTE FollowBits(int type)
{
    if (type == Poly || type == Mono || type == Mono4 || type == Stream)
        return kFollowsStream;
    if (type == PolyBoolean || type == MonoBoolean || type == StreamBoolean)
        return kFollowsBooleanStream;
    return 0;
}

// A pushed stream type as a follower of the boolean family takes it.
int BooleanFollower(int type)
{
    if (type == Poly)
        return PolyBoolean;
    if (type == Mono)
        return MonoBoolean;
    if (type == PolyBoolean || type == MonoBoolean)
        return type;
    // Stream, Mono4 and whatever else has no boolean counterpart above end up as the adaptive type
    // of the family.
    return StreamBoolean;
}

// Guards the types looked up through links. When the far side answers None or Template, the
// connector stays as it is and the next link change can try again.
bool IsUsable(int type)
{
    return type != None && type != Template;
}

// The versions at which the records of module inputs and outputs changed:
// the flags byte follows the type code; the pin label follows the flags;
// FloatArray is stored as itself (before, the Graph code stood for it).
constexpr WORD kFlagsByteVersion = 6;
// Applies to module inputs; the record of a module output has no label at any version.
constexpr WORD kPinLabelVersion = 11;
constexpr WORD kFloatArrayCodeVersion = 88;

// A connector type code read from a schematic: before version 88 the Graph
// type was stored where FloatArray is meant. A code no connector can have
// makes the record unreadable.
int ReadTypeCode(int code, WORD fileVersion)
{
    // The translation comes before the range check. In a version 87 record the Graph code is read
    // as FloatArray; from version 88 on the same code stays Graph.
    if (fileVersion < kFloatArrayCodeVersion && code == Graph)
        code = FloatArray;
    // The lower bound matters for module outputs, which store a signed 32-bit code; an input's
    // code is read from a byte and cannot be negative. The last connector type itself is still
    // accepted.
    if (code < 0 || code > pf::kLastConnectorType)
        throw CArchiveException(CArchiveException::badSchema, CString());
    return code;
}

// The flags byte: absent before version 6, only the fixed bit before 60.
BYTE ReadTypeFlags(CArchive& archive, WORD fileVersion)
{
    // Nothing may be read here, or the reader would consume a byte that belongs to the following
    // data.
    if (fileVersion < kFlagsByteVersion)
        return 0;
    const BYTE flags = archive.ReadByte();
    // Below kTypeFlags any nonzero byte counts as plain fixed: 0x02 becomes 0x01, so such a record
    // does not set a follow bit. From that version on the byte is taken as stored.
    return fileVersion < pf::fmt::kTypeFlags && flags != 0 ? kFixed : flags;
}

const char* KindNameOf(short typeId, bool input)
{
    // The side is part of the match: 138 is found as "Module Input" when input is true, but not
    // when it is false.
    for (const KindName& kind : kKindNames) {
        if (input && kind.inputId == typeId)
            return kind.inputName;
        if (!input && kind.outputId == typeId)
            return kind.outputName;
    }
    return "";
}

CInstCustom* ParentModuleOf(CInstBase* inst)
{
    // Null when there is no parent or the parent is another kind of component; the detaching code
    // then leaves the outer side alone.
    return dynamic_cast<CInstCustom*>(inst->GetParent());
}

} // namespace

// ===========================================================================
// Bindings
// ===========================================================================

CInstConnInBase::CInstConnInBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

void CInstConnInBase::SetConnectorOwnerIndexIn(int index)
{
    // Stores the position among the module's inputs; -1 stands for unbound. The module's inputs
    // are looked up through this number at each use, so it has to be kept current when they are
    // renumbered.
    m_inIndex = index;
}

bool CInstConnInBase::IsPropertyConnector()
{
    return false;
}

CInstBase* CInstConnInBase::GetPropertyOwner()
{
    return nullptr;
}

CInConnector* CInstConnInBase::GetOuterInput() const
{
    // Looked up afresh on each call and not cached, so a connector that was taken out or put back
    // is seen at once. A negative index or a missing parent gives null, which callers must check.
    return m_inIndex >= 0 && m_pParentInstCustom ? m_pParentInstCustom->GetInput(m_inIndex)
                                                 : nullptr;
}

CInstConnOutBase::CInstConnOutBase(CSynthBase* root, CInstModuleBase* parent,
                                   const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

void CInstConnOutBase::SetConnectorOwnerIndex(int index)
{
    // The output counterpart of the input index, with -1 again meaning unbound.
    m_outIndex = index;
}

bool CInstConnOutBase::IsPropertyConnector()
{
    return false;
}

COutConnector* CInstConnOutBase::GetOuterOutput() const
{
    // Follows the same rule as the input side: no index or no parent means no outer connector, and
    // the answer is not kept between calls.
    return m_outIndex >= 0 && m_pParentInstCustom ? m_pParentInstCustom->GetOutput(m_outIndex)
                                                  : nullptr;
}

// ===========================================================================
// CInstAllIn
// ===========================================================================

CInstAllIn::CInstAllIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                       BYTE gridX, BYTE gridY)
    : CInstConnInBase(root, parent, symbol, gridX, gridY)
{
}

CInstAllIn::~CInstAllIn()
{
    // Non-null while the component is detached, that is between UnlinkAll and RelinkAll. The
    // module no longer has the connector then, so it is released here; otherwise the pointer is
    // null and the delete does nothing.
    delete m_pDetachedConnector;
}

bool CInstAllIn::IsGeneric() const
{
    return GetTypeId() == kGenericInputId;
}

// True for a stream type that was set outright: flags 0x01 with Poly qualifies. Flags 0x03 with
// Poly do not, since that is an explicit Stream setting which a push has narrowed for now. A
// missing connector counts as None and gives false.
bool CInstAllIn::IsFixedStream() const
{
    const COutConnector* out = GetOutput(0);
    const int type = out ? out->GetType() : None;
    return (m_typeFlags & kFixed) && !(m_typeFlags & kFollowsStream) &&
           (type == Poly || type == Mono || type == Mono4);
}

// StreamBoolean is left out of the types tested because it is the adaptive one, not a fixed
// choice.
bool CInstAllIn::IsFixedBooleanStream() const
{
    const COutConnector* out = GetOutput(0);
    const int type = out ? out->GetType() : None;
    return (m_typeFlags & kFixed) && !(m_typeFlags & kFollowsBooleanStream) &&
           (type == PolyBoolean || type == MonoBoolean);
}

// The bits are added to those already there, so kFixed and an earlier follow bit survive.
void CInstAllIn::AddFollowBits(int type)
{
    m_typeFlags = BYTE(m_typeFlags | FollowBits(type));
}

CInConnector* CInstAllIn::BoundOuterInput(const char* operation) const
{
    // Being unbound is reported with the name of the operation. A bound index for which the module
    // has no connector gives null without a message.
    if (m_inIndex == -1) {
        ReportMessage("CInstAllIn::%s> m_inIndex==-1", operation);
        return nullptr;
    }
    return GetOuterInput();
}

// Asks for more than a parent module: that module must have a parent itself. Callers skip
// refreshing the module's connector types when this returns null.
CInstCustom* CInstAllIn::ModuleWithParent() const
{
    auto* module = dynamic_cast<CInstCustom*>(m_pParentInstCustom);
    return module && module->GetParent() ? module : nullptr;
}

// ----- Stored data: only the generic kind has any -------------------------------------

void CInstAllIn::LoadData(CArchive& archive, WORD fileVersion)
{
    // The other kinds read nothing, just as SaveData writes nothing for them; changing one side
    // alone would shift the rest of the archive.
    if (!IsGeneric())
        return;
    // The order is type byte, flags byte, label, as SaveData writes them. Each ReadByte moves the
    // archive on, so these lines cannot be swapped.
    const int type = ReadTypeCode(archive.ReadByte(), fileVersion);
    m_typeFlags = ReadTypeFlags(archive, fileVersion);
    // A record older than the label would otherwise leave the label the component had before
    // loading.
    m_pinLabel.Empty();
    if (fileVersion >= kPinLabelVersion)
        archive >> m_pinLabel;
    // The type goes straight to the connector. SetOutType would compute new flags and overwrite
    // the ones just read.
    if (COutConnector* out = GetOutput(0))
        out->SetType(type);
}

void CInstAllIn::SaveData(CArchive& archive)
{
    if (!IsGeneric())
        return;
    const COutConnector* out = GetOutput(0);
    // The type takes one byte here, while a module output stores its type as 32 bits; LoadData of
    // each class depends on its own width.
    archive << BYTE(out ? out->GetType() : None) << m_typeFlags << m_pinLabel;
}

// ----- Types -------------------------------------------------------------------------

void CInstAllIn::OnOutLinkChanged(short /*outIndex*/)
{
    COutConnector* out = GetOutput(0);
    if (!IsGeneric() || !out)
        return;
    CInConnector* outer = GetOuterInput();
    const bool innerLinked = out->GetLinkCount() > 0;
    // An undecided connector takes its type from what it was linked to inside the module. Linked
    // to a Poly input it becomes Poly with follow bit 0x02; linked to a Float input it becomes
    // Float with no bit. If the answer is not usable it stays Template.
    if (out->GetType() == Template) {
        const int wanted = out->GetDownstreamType();
        if (IsUsable(wanted)) {
            out->SetType(wanted);
            AddFollowBits(wanted);
        }
    } else if ((m_typeFlags & (kFollowsStream | kFollowsBooleanStream)) && !innerLinked) {
        // A follower without links goes back to its family's adaptive type
        // and tells the outputs outside.
        const int family = (m_typeFlags & kFollowsStream) ? Stream : StreamBoolean;
        // A connector with flags 0x03 that a push had narrowed to Mono returns to Stream here. One
        // with 0x02 does so as well, because this branch is tested before the reset to Template
        // below.
        out->SetType(family);
        if (outer) {
            outer->SetType(family);
            // The outer connector has its type before the change is sent on through its links, and
            // a new call id marks this as a pass of its own.
            outer->SetInOutType(NextCallId(), family);
        }
    } else if (!(m_typeFlags & kFixed) && !innerLinked &&
               (!outer || outer->GetLinkCount() == 0)) {
        // Reached when the type was learned from links and none are left on either side. A link
        // outside the module keeps the type, as that link was made for it; a missing outer
        // connector counts as unlinked.
        out->SetType(Template);
        m_typeFlags = 0;
    }
    // Runs whichever branch was taken, even when none changed the type.
    if (CInstCustom* module = ModuleWithParent())
        module->RefreshInputTypes();
}

// A type learned from links still counts as adaptive, since without kFixed it may change again.
bool CInstAllIn::IsOutAdaptive(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return (out && out->GetType() == Template) || !(m_typeFlags & kFixed);
}

// The flag is checked besides the type because a push replaces Stream by a concrete type such as
// Poly while the connector goes on following.
bool CInstAllIn::IsOutAdapts(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return (out && out->GetType() == Stream) || (m_typeFlags & kFollowsStream);
}

// Same test for the boolean family, so a connector currently reading MonoBoolean still answers
// true while it follows.
bool CInstAllIn::IsOutStreamAdapts(short outIndex)
{
    const COutConnector* out = GetOutput(outIndex);
    return (out && out->GetType() == StreamBoolean) || (m_typeFlags & kFollowsBooleanStream);
}

void CInstAllIn::SetOutType(short outIndex, int type)
{
    // Computed from the requested type, before type may be replaced below. A request for Template
    // on a connector linked to a Float input gives type Float but flags 0, so the connector
    // remains adaptive.
    m_typeFlags = ExplicitFlags(type);
    COutConnector* out = GetOutput(0);
    if (type == Template && outIndex == 0 && out) {
        // Existing links win over Template: if the inputs linked inside already agree on a usable
        // type, that one is set at once and also passed to the base class.
        const int wanted = out->GetDownstreamType();
        if (IsUsable(wanted))
            type = wanted;
        out->SetType(type);
    }
    CInstBase::SetOutType(outIndex, type);
    if ((type == Stream || type == StreamBoolean) && outIndex == 0 && out) {
        // Announces the adaptive type to the components inside the module, which may answer with a
        // fixed type of their own through R2L_SetInOutType.
        out->ReLink(NextCallId());
        // If the relink brought back a concrete type, R2L_SetInOutType has already dealt with the
        // outer input, and sending Stream after it would overwrite that answer.
        if (out->GetType() == type)
            if (CInConnector* outer = GetOuterInput())
                outer->SetInOutType(NextCallId(), type);
    }
    if (CInstCustom* module = ModuleWithParent())
        module->RefreshInputTypes();
}

void CInstAllIn::R2L_SetInOutType(int stamp, int type, short index)
{
    // Being unbound is reported but does not end the call: the inner connector may still take the
    // type, and the missing outer input ends the method further down.
    if (m_inIndex == -1)
        ReportMessage("CInstAllIn::R2L_SetInOutType> m_inIndex==-1");
    COutConnector* out = GetOutput(index);
    if (!out)
        return;
    int newType;
    // The stream family takes the pushed type unchanged, while the boolean family translates it,
    // Mono to MonoBoolean for example. A connector in neither family ignores the push. The flags
    // stay untouched, so a connector that became Poly can become Mono on a later push.
    if (out->GetType() == Stream || (m_typeFlags & kFollowsStream))
        newType = type;
    else if (out->GetType() == StreamBoolean || (m_typeFlags & kFollowsBooleanStream))
        newType = BooleanFollower(type);
    else
        return;
    // The own connector takes the type even when the outer one is missing.
    out->SetType(newType);
    CInConnector* outer = GetOuterInput();
    if (!outer)
        return;
    // The outer input gets the type first and then sends it on towards its source under the
    // caller's stamp, so the whole chain belongs to one pass.
    outer->SetType(newType);
    outer->SetInOutType(stamp, newType);
}

bool CInstAllIn::IsModuleInput(short /*outIndex*/)
{
    return IsGeneric();
}

CInstBase* CInstAllIn::Duplicate(CInstModuleBase* target)
{
    // Null when the base class made no copy or one of another class; that null is returned to the
    // caller.
    auto* copy = dynamic_cast<CInstAllIn*>(CInstBase::Duplicate(target));
    // Only the generic kind carries an explicit type; a typed copy keeps the
    // type of its kind.
    if (!copy || !copy->IsGeneric())
        return copy;
    // Flags without kFixed ask for Template, so the copy learns its type anew. With 0x03 it starts
    // again at Stream even if the source had been narrowed to Poly, and 0x05 starts at
    // StreamBoolean. With 0x01 no branch applies and the copy keeps the type it came with.
    if (!(copy->m_typeFlags & kFixed))
        copy->SetOutType(0, Template);
    else if (copy->m_typeFlags & kFollowsStream)
        copy->SetOutType(0, Stream);
    else if (copy->m_typeFlags & kFollowsBooleanStream)
        copy->SetOutType(0, StreamBoolean);
    return copy;
}

// ----- Detaching ---------------------------------------------------------------------

void CInstAllIn::UnlinkAll()
{
    // The links inside the module go first, while the outer connector is still in place.
    CInstBase::UnlinkAll();
    CInstCustom* module = ParentModuleOf(this);
    // The module's entry at this index must be this very component. Without the check an index
    // that no longer applies would take out the connector of another module input.
    if (m_inIndex == -1 || !module || module->GetInnerInput(m_inIndex) != this)
        return;
    CInConnector* outer = module->GetInput(m_inIndex);
    if (!outer)
        return;
    // From here until RelinkAll this component holds the connector, and the destructor releases it
    // if it is not handed back.
    m_pDetachedConnector = outer;
    outer->UnlinkAll();
    // The outer links are removed before the connector leaves the module. m_inIndex is not cleared
    // here, since RelinkAll uses it to choose the place to put the connector back.
    module->TakeOutInput(m_inIndex);
    module->ArrangeConnectors();
}

void CInstAllIn::RelinkAll()
{
    CInstCustom* module = ParentModuleOf(this);
    if (m_inIndex != -1 && m_pDetachedConnector && module) {
        CInConnector* outer = m_pDetachedConnector;
        // Cleared before the hand-over so that the destructor cannot delete a connector the module
        // has again. It also makes a second RelinkAll skip this block.
        m_pDetachedConnector = nullptr;
        module->PutBackInput(m_inIndex, outer, this);
        module->ArrangeConnectors();
        // Runs after the connector is back in the module and arranged. The links inside the module
        // follow last, the reverse of taking them out.
        outer->RelinkAll();
    }
    CInstBase::RelinkAll();
}

// ----- Names -------------------------------------------------------------------------

CString CInstAllIn::GetTypeName()
{
    return KindNameOf(GetTypeId(), true);
}

CString CInstAllIn::GetHelpText()
{
    return "Place inside a module to give the it an input connector";
}

// ----- Pulls forwarded to the outer input --------------------------------------------

#define PF_FORWARD_PULL(Result, Slot, Parameters, Call, Neutral, Shown)                         \
    Result CInstAllIn::Slot Parameters                                                           \
    {                                                                                            \
        (void)index;                                                                             \
        CInConnector* outer = BoundOuterInput(Shown);                                            \
        return outer ? outer->Call : Neutral;                                                    \
    }

// Expands to one method per row. R2L_GetFloat, for example, asks BoundOuterInput and returns
// outer->GetFloat(stamp), or 0.0f when there is no outer input. The index is ignored because the
// component stands for a single outer connector, whichever output was asked.
PF_MODULE_PULLS(PF_FORWARD_PULL)

#undef PF_FORWARD_PULL

// ===========================================================================
// CInstAllOut
// ===========================================================================

CInstAllOut::CInstAllOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                         BYTE gridX, BYTE gridY)
    : CInstConnOutBase(root, parent, symbol, gridX, gridY)
{
}

CInstAllOut::~CInstAllOut()
{
    // Releases an outer output that was taken out of the module and not put back; null in the
    // attached state.
    delete m_pDetachedConnector;
}

bool CInstAllOut::IsGeneric() const
{
    return GetTypeId() == kGenericOutputId;
}

// Decides the direction in which type news travels: L2R_LinkChanged sends a type fixed this way
// back to the source instead of passing the change outward. Flags 0x01 with Mono qualify, flags
// 0x03 with Mono do not.
bool CInstAllOut::IsFixedStream() const
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFixed) && !(m_typeFlags & kFollowsStream) &&
           (type == Poly || type == Mono || type == Mono4);
}

// Accepts the two concrete boolean types; StreamBoolean is adaptive and gives false.
bool CInstAllOut::IsFixedBooleanStream() const
{
    const CInConnector* in = GetInput(0);
    const int type = in ? in->GetType() : None;
    return (m_typeFlags & kFixed) && !(m_typeFlags & kFollowsBooleanStream) &&
           (type == PolyBoolean || type == MonoBoolean);
}

// Called when an undecided input takes its source's type; bits already set are kept.
void CInstAllOut::AddFollowBits(int type)
{
    m_typeFlags = BYTE(m_typeFlags | FollowBits(type));
}

COutConnector* CInstAllOut::BoundOuterOutput(const char* operation) const
{
    // An unbound component reports the operation and answers null, so a forwarded push ends here
    // with its neutral answer.
    if (m_outIndex == -1) {
        ReportMessage("CInstAllOut::%s> m_outIndex==-1", operation);
        return nullptr;
    }
    return GetOuterOutput();
}

// Null for a module without a parent of its own, in which case the module's output types are not
// refreshed.
CInstCustom* CInstAllOut::ModuleWithParent() const
{
    auto* module = dynamic_cast<CInstCustom*>(m_pParentInstCustom);
    return module && module->GetParent() ? module : nullptr;
}

// ----- Stored data -------------------------------------------------------------------

void CInstAllOut::LoadData(CArchive& archive, WORD fileVersion)
{
    if (!IsGeneric())
        return;
    // The code is read as a signed 32-bit number, so a damaged record can hold a negative or huge
    // value; ReadTypeCode throws before such a value reaches the connector or the flags are read.
    int32_t code = 0;
    archive >> code;
    const int type = ReadTypeCode(code, fileVersion);
    m_typeFlags = ReadTypeFlags(archive, fileVersion);
    // Set on the connector directly, because SetInType would replace the flags just loaded.
    if (CInConnector* in = GetInput(0))
        in->SetType(type);
}

void CInstAllOut::SaveData(CArchive& archive)
{
    if (!IsGeneric())
        return;
    const CInConnector* in = GetInput(0);
    // Must stay in step with LoadData: four bytes of type, one of flags and no label.
    archive << int32_t(in ? in->GetType() : None) << m_typeFlags;
}

// ----- Types -------------------------------------------------------------------------

void CInstAllOut::OnAfterLoad()
{
    // Sends a stored fixed stream type back to the source once the component is loaded, since
    // LoadData merely set it on the connector. L2R_LinkChanged reports an unbound component, so
    // the index has to be set by this time.
    if (GetRoot() && IsFixedStream())
        L2R_LinkChanged(NextCallId(), 0);
}

void CInstAllOut::OnInLinkChanged(short /*inIndex*/)
{
    CInConnector* in = GetInput(0);
    if (!IsGeneric() || !in)
        return;
    COutConnector* outer = GetOuterOutput();
    // An undecided input takes the type of the output linked to it. From a Mono source it becomes
    // Mono with follow bit 0x02; an unusable answer leaves it Template.
    if (in->GetType() == Template) {
        const int source = in->GetSourceType();
        if (IsUsable(source)) {
            in->SetType(source);
            AddFollowBits(source);
        }
    } else if (!(m_typeFlags & kFixed) && in->GetLinkCount() == 0 &&
               (!outer || outer->GetLinkCount() == 0)) {
        // Clears the follow bits with the type: an input that had learned Poly is Template with
        // flags 0 again once both sides are unlinked. A type set explicitly has kFixed and does
        // not get here.
        in->SetType(Template);
        m_typeFlags = 0;
    }
    if (CInstCustom* module = ModuleWithParent())
        module->RefreshOutputTypes();
}

// Either condition suffices: Template is undecided by itself, and any other type without kFixed
// was taken from links.
bool CInstAllOut::IsInAdaptive(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return (in && in->GetType() == Template) || !(m_typeFlags & kFixed);
}

// Stays true after a push has narrowed Stream to a concrete type, because the follow bit remains.
bool CInstAllOut::IsInAdapts(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return (in && in->GetType() == Stream) || (m_typeFlags & kFollowsStream);
}

// The boolean counterpart, looking at StreamBoolean and its own follow bit.
bool CInstAllOut::IsInStreamAdapts(short inIndex)
{
    const CInConnector* in = GetInput(inIndex);
    return (in && in->GetType() == StreamBoolean) || (m_typeFlags & kFollowsBooleanStream);
}

void CInstAllOut::SetInType(short inIndex, int type)
{
    ApplyInType(inIndex, type, true);
}

// Carries out a type setting. With explicitSetting false the flags stay as they were, so the
// connector keeps its fixed or following state while its type changes.
void CInstAllOut::ApplyInType(short inIndex, int type, bool explicitSetting)
{
    CInstBase::SetInType(inIndex, type);
    if (explicitSetting)
        m_typeFlags = ExplicitFlags(type);
    if (type == Stream || type == StreamBoolean) {
        // An adaptive type depends on what the module's output is linked to, so the links outside
        // are gone through again; a fixed stream input there can answer with its own type.
        if (COutConnector* outer = GetOuterOutput())
            outer->ReLink(NextCallId());
    } else if (type == Template && inIndex == 0) {
        if (CInConnector* in = GetInput(0)) {
            // The base class has already set Template; a usable type of the existing source now
            // replaces it. The flags stay 0 after an explicit setting, so the input can still
            // change with its links.
            const int source = in->GetSourceType();
            if (IsUsable(source))
                in->SetType(source);
        }
    }
    if (CInstCustom* module = ModuleWithParent())
        module->RefreshOutputTypes();
}

void CInstAllOut::R2L_SetInOutType(int stamp, int type, short /*index*/)
{
    CInConnector* in = GetInput(0);
    if (!in)
        return;
    const int own = in->GetType();
    // An input that is neither adaptive by type nor marked by a follow bit refuses the push, so a
    // fixed Poly stays Poly whatever the outside asks for.
    if (own != Stream && own != StreamBoolean &&
        !(m_typeFlags & (kFollowsStream | kFollowsBooleanStream)))
        return;
    // The own connector takes the type even when the outer one is missing.
    in->SetType(type);
    COutConnector* outer = GetOuterOutput();
    if (!outer)
        return;
    outer->SetType(type);
    // Sends the type on towards the source inside the module under the same stamp. Without an
    // outer output the method has returned before this, and the change ends at the own connector.
    in->SetInOutType(stamp, type);
}

void CInstAllOut::L2R_LinkChanged(int stamp, short /*index*/)
{
    if (m_outIndex == -1) {
        ReportMessage("CInstAllOut::L2R_ReLink> m_outIndex==-1");
        return;
    }
    // Once per stamp either way: a link from the module's output back to
    // one of its inputs closes a loop that only this component and the
    // module pass through, and the push would go round it for good.
    if (stamp == m_lastLinkStamp)
        return;
    // Noted before anything is sent, so a push that comes round during the calls below already
    // finds its stamp. Stamp 7 passes once, its return is dropped, and stamp 8 passes again.
    m_lastLinkStamp = stamp;
    if (IsFixedStream()) {
        // A fixed stream type does not depend on the source, so the news is turned round: the
        // source is told the type under a new call id, and the outer output is not relinked.
        if (CInConnector* in = GetInput(0))
            in->SetInOutType(NextCallId(), in->GetType());
        return;
    }
    if (COutConnector* outer = GetOuterOutput())
        outer->ReLink(stamp);
}

bool CInstAllOut::IsModuleOutput(short /*inIndex*/)
{
    return IsGeneric();
}

CInstBase* CInstAllOut::Duplicate(CInstModuleBase* target)
{
    // The result may be null, either from the base class or because the copy is of another class,
    // and is returned as it is.
    auto* copy = dynamic_cast<CInstAllOut*>(CInstBase::Duplicate(target));
    if (!copy || !copy->IsGeneric())
        return copy;
    // Goes through SetInType, which rewrites the flags: unfixed copies return to Template, 0x03 to
    // Stream and 0x05 to StreamBoolean. A copy with 0x01 is left with the type it has.
    if (!(copy->m_typeFlags & kFixed))
        copy->SetInType(0, Template);
    else if (copy->m_typeFlags & kFollowsStream)
        copy->SetInType(0, Stream);
    else if (copy->m_typeFlags & kFollowsBooleanStream)
        copy->SetInType(0, StreamBoolean);
    return copy;
}

// ----- Detaching ---------------------------------------------------------------------

void CInstAllOut::UnlinkAll()
{
    // Detaches the component's own input first; the outer output and its links follow below.
    CInstBase::UnlinkAll();
    CInstCustom* module = ParentModuleOf(this);
    // Unbound components, and those the module does not list at this index, have no outer output
    // of their own to take out.
    if (m_outIndex == -1 || !module || module->GetInnerOutput(m_outIndex) != this)
        return;
    COutConnector* outer = module->GetOutput(m_outIndex);
    if (!outer)
        return;
    // Held here while detached, which gives RelinkAll the same connector object and not a new one.
    m_pDetachedConnector = outer;
    outer->UnlinkAll();
    // The connector leaves the module after its links are gone, and the remaining ones are
    // arranged once the gap exists. The index is kept for putting it back.
    module->TakeOutOutput(m_outIndex);
    module->ArrangeConnectors();
}

void CInstAllOut::RelinkAll()
{
    CInstCustom* module = ParentModuleOf(this);
    if (m_outIndex != -1 && m_pDetachedConnector && module) {
        COutConnector* outer = m_pDetachedConnector;
        // Given up before the module takes the connector back, so that it has one owner at a time
        // and a repeated call finds nothing to put back.
        m_pDetachedConnector = nullptr;
        module->PutBackOutput(m_outIndex, outer, this);
        module->ArrangeConnectors();
        // The outer links come back when the connector has its place in the module again, and the
        // component's own links after that.
        outer->RelinkAll();
    }
    CInstBase::RelinkAll();
}

// ----- Names -------------------------------------------------------------------------

CString CInstAllOut::GetTypeName()
{
    return KindNameOf(GetTypeId(), false);
}

CString CInstAllOut::GetHelpText()
{
    return "Place inside a module to give the it an output connector";
}

// ----- Pushes forwarded to the outer output ------------------------------------------

#define PF_FORWARD_PUSH(Result, Slot, Parameters, Call, Neutral, Shown)                         \
    Result CInstAllOut::Slot Parameters                                                          \
    {                                                                                            \
        (void)index;                                                                             \
        COutConnector* outer = BoundOuterOutput(Shown);                                          \
        return outer ? outer->Call : Neutral;                                                    \
    }

// Expands to one method per row, for example L2R_HitTest, which returns outer->HitTest(flag,
// stamp, x, y), or false when there is no outer output. For a void row both arms of the
// conditional are void, which a void method may return.
PF_MODULE_PUSHES(PF_FORWARD_PUSH)

#undef PF_FORWARD_PUSH

// An output connector has no fan-out for these two: only the binding is
// checked.
void CInstAllOut::L2R_Reserved105(int /*a*/, int /*b*/, int /*type*/, short /*index*/)
{
    // The returned connector is ignored on purpose; the call serves for the message it gives when
    // the component is unbound.
    BoundOuterOutput("L2R_TriggerId");
}

void CInstAllOut::L2R_DataChange(int /*stamp*/, short /*index*/)
{
    // Shares the shown operation name with the method above, so a message does not tell which of
    // the two was called.
    BoundOuterOutput("L2R_TriggerId");
}
