// CInstCustom: construction, the boundary connectors and their types, the
// box and its geometry, the content helpers, shared-module ids, the preset
// and front-panel chains, the slots that visit the content and the slots
// whose bodies the hooks of the rooms above give (InstCustom.h lists the
// class's other files).
#include "core/module/InstCustom.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/graph/FormatVersions.h"
#include "core/graph/GraphSettings.h"
#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SynthBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/ModuleIO.h"
#include "core/module/ModuleSubGraph.h"
#include "core/module/PresetServices.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Archive.h"

using namespace pf::conn;

namespace {

// The reader is exchanged atomically. The three below are plain objects, so set them while no
// other thread reads them.
std::atomic<pf::BuiltInModuleReader> g_builtInModuleReader{nullptr};
pf::ModuleDrawBody g_drawBody = nullptr;
pf::ModuleRecordBodies g_recordBodies;
pf::ModuleExporter g_exporter;

constexpr Gdiplus::ARGB kSelectionColour = 0xFF00FF00;

// Climbs through parents stop here: a deeper chain can only be a cycle.
constexpr int kMaxModuleDepth = 1000;

CInstCustom* AsModuleInst(CInstBase* inst)
{
    // A component that calls itself a module but belongs to another class still gives null, so
    // callers test the result and not IsModule.
    return inst && inst->IsModule() ? dynamic_cast<CInstCustom*>(inst) : nullptr;
}

// A boundary connector with no type (a stored None) is untyped: it takes
// Template before the refresh reads it, so that this load resolves it as
// every later load of the saved record would.
template <class Connector>
int TypeOrTemplate(Connector* connector)
{
    if (connector->GetType() == None)
        connector->SetType(Template);
    return connector->GetType();
}

// The place of a component in its module for the connector order: the top
// and left edges of its rectangle at zoom 1.0.
struct Place {
    int top = 0;
    int left = 0;
};

Place PlaceOf(CInstBase* inst)
{
    int x = 0, y = 0, width = 0, height = 0;
    inst->GetExtent(x, y, width, height, 1.0f);
    // GetExtent answers x first while Place holds the top edge first, hence the swapped order.
    return {y, x};
}

// Orders the boundary components by their places, moving each outer
// connector with its component: each is placed before the first one
// already placed that sits lower, or as high and further right, so equal
// places keep their order. Pairs with an empty side are dropped.
template <class Connector, class Inner>
void OrderByPlace(std::vector<Connector*>& connectors, std::vector<Inner*>& inners)
{
    struct Entry {
        Connector* connector;
        Inner* inner;
        Place place;
    };
    std::vector<Entry> placed;
    const size_t count = std::min(connectors.size(), inners.size());
    for (size_t i = 0; i < count; ++i) {
        if (!connectors[i] || !inners[i])
            continue;
        const Entry entry{connectors[i], inners[i], PlaceOf(inners[i])};
        // Places (top, left) of (4, 1), (2, 5) and (2, 1), arriving in that order, give first (4,
        // 1), then (2, 5), (4, 1), and at last (2, 1), (2, 5), (4, 1).
        auto at = std::find_if(placed.begin(), placed.end(), [&](const Entry& other) {
            return other.place.top > entry.place.top ||
                   (other.place.top == entry.place.top && other.place.left > entry.place.left);
        });
        placed.insert(at, entry);
    }
    // Both lists are rebuilt from the same entries, so position k names a matching pair in each
    // afterwards, even if they differed in length before.
    connectors.clear();
    inners.clear();
    for (const Entry& entry : placed) {
        connectors.push_back(entry.connector);
        inners.push_back(entry.inner);
    }
}

template <class T>
void InsertClamped(std::vector<T*>& v, int index, T* value)
{
    // An index past the end appends and a negative one goes to the front: with three entries, 7
    // becomes 3 and -2 becomes 0.
    const int at = std::clamp(index, 0, int(v.size()));
    v.insert(v.begin() + at, value);
}

BYTE GridCoordinate(int pixel, float zoom)
{
    // Rounds to the nearest square and clamps before narrowing. At zoom 7, pixel 25 gives 3.57 +
    // 0.5, which is cut to 4.
    return BYTE(std::clamp(int(float(pixel) / zoom + 0.5f), 0, 255));
}

} // namespace

// ===========================================================================
// Program-wide helpers
// ===========================================================================

namespace pf {

void SetBuiltInModuleReader(BuiltInModuleReader reader)
{
    g_builtInModuleReader.store(reader, std::memory_order_release);
}

CInstModuleBase* GetBuiltInModule(CInstBase* inst)
{
    if (!inst || !inst->GetEditFlag())
        return nullptr;
    // Loaded once into a local, so the test and the call below use the same function even if
    // another thread replaces the reader in between.
    BuiltInModuleReader reader = g_builtInModuleReader.load(std::memory_order_acquire);
    CPropertiesLink* link = inst->GetEditValue();
    return reader && link ? reader(link) : nullptr;
}

void SetModuleDrawBody(ModuleDrawBody body)
{
    g_drawBody = body;
}

void SetModuleRecordBodies(const ModuleRecordBodies& bodies)
{
    // Copied by value, so the caller's structure need not outlive the call.
    g_recordBodies = bodies;
}

void SetModuleExporter(const ModuleExporter& exporter)
{
    g_exporter = exporter;
}

bool HasModuleExporter()
{
    // One body is enough for true, so each export method still tests its own before calling it.
    return g_exporter.exportVstPlugin || g_exporter.exportExe;
}

// Climbs from `owner` through its ancestors, because each module on the way keeps a manager
// reference of its own. A reference is cleared when it names `leaving` itself or, if `leaving` is
// a module, a manager somewhere inside it.
void ForgetPresetManagersOf(CInstModuleBase* owner, CInstBase* leaving, bool keepOwnersOwn)
{
    if (!leaving)
        return;
    auto* leavingModule = dynamic_cast<CInstModuleBase*>(leaving);
    int depth = 0;
    for (CInstModuleBase* module = owner; module && depth < kMaxModuleDepth;
         module = module->GetParent(), ++depth) {
        auto* custom = dynamic_cast<CInstCustom*>(module);
        CInstBase* manager = custom ? custom->GetOwnPresetManager() : nullptr;
        if (!manager)
            continue;
        const bool named =
            manager == leaving || (leavingModule && manager->IsInsideModule(leavingModule));
        // The exemption covers one case: the owner naming the leaving component directly. An
        // ancestor that names it is still cleared, and so is an owner whose manager sits inside a
        // leaving module.
        const bool ownKept = keepOwnersOwn && module == owner && manager == leaving;
        if (named && !ownKept)
            custom->SetPresetManager(nullptr);
    }
}

// Searches depth first and stops at the first match. The excluded module is passed over together
// with its content, so a module with the same id nested inside it is not found from here. Ids
// below 1 match nothing.
bool ModuleIdInUse(int id, CInstBase* module, const CInstBase* excluded)
{
    CInstCustom* custom = AsModuleInst(module);
    if (id < 1 || !custom || module == excluded)
        return false;
    if (custom->GetSharedId() == id)
        return true;
    for (CInstBase* inst : custom->GetContent()->GetInsts())
        if (AsModuleInst(inst) && ModuleIdInUse(id, inst, excluded))
            return true;
    return false;
}

} // namespace pf

// ===========================================================================
// Construction
// ===========================================================================

CInstCustom::CInstCustom(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                         BYTE gridX, BYTE gridY)
    : CInstModuleBase(root, parent, symbol, gridX, gridY),
      m_moduleRevision(pf::kSchematicFormatVersion),
      m_pRoot(root),
      m_pContent(new CSchematic(this)),
      m_zoom(pf::GetGraphSettings(root).defaultZoom)
{
}

CInstCustom::~CInstCustom()
{
    // The root points at the module exported last without owning it, so the pointer must be
    // cleared before this module is gone.
    if (m_pRoot && m_pRoot->m_pLastExportedModule == this)
        m_pRoot->m_pLastExportedModule = nullptr;
    // Goes first, while the content and the GUI list still exist, because the GUIs of the
    // sub-graphs unregister themselves as they are deleted.
    DestroySubGraphs();
    // The content stays reachable while it goes: the links its components
    // take down leave its link list through this module.
    delete m_pContent;
    // From here on GetContentSize, GetContentInst and the other methods that test this pointer
    // treat the module as empty.
    m_pContent = nullptr;
    m_unlinkedNotified.clear();
    // These lists hold plain pointers, so clearing them deletes nothing; it keeps the rest of the
    // teardown from reaching components that went with the content.
    m_inInsts.clear();
    m_outInsts.clear();
    m_guiList.clear();
    m_pShownPanel = nullptr;
    m_pFrontPanel = nullptr;
}

// ===========================================================================
// Content
// ===========================================================================

int CInstCustom::GetContentSize() const
{
    return m_pContent ? m_pContent->GetInstCount() : 0;
}

CInstBase* CInstCustom::GetContentInst(int position) const
{
    return m_pContent ? m_pContent->GetInst(position) : nullptr;
}

void CInstCustom::AddContentInst(CInstBase* inst)
{
    if (m_pContent)
        m_pContent->AddInst(inst);
}

CInstBase* CInstCustom::CreateChildInst(short typeId, BYTE gridX, BYTE gridY)
{
    // The child gets this module as its parent but is not put into the content here; AddInstAt
    // does both steps.
    return CreateInst(m_pRoot, this, typeId, gridX, gridY);
}

void CInstCustom::AddContentLink(CLink* link)
{
    if (m_pContent)
        m_pContent->AddLink(link);
}

void CInstCustom::RemoveContentLink(CLink* link)
{
    if (m_pContent)
        m_pContent->RemoveLink(link);
}

// ===========================================================================
// Boundary connectors
// ===========================================================================

CInstAllIn* CInstCustom::AddInput(int connectorType, const CSymbol* symbol, BYTE gridX,
                                  BYTE gridY)
{
    auto inner = std::make_unique<CInstAllIn>(m_pRoot, this, symbol, gridX, gridY);
    // A type without a pin template still gives the caller its component, but with no outer
    // connector. The component is then missing from m_inInsts, and FindOuterInput answers null for
    // it.
    if (!pf::GetInputPinTemplate(connectorType))
        return inner.release();
    const int n = int(m_inInsts.size());
    // Pins stand on every second row, beginning at 2: the first input is at 2, the second at 4,
    // the third at 6. ArrangeConnectors uses the same formula.
    auto outer = std::make_unique<CInConnector>(this, m_boxOffsetX, 2 * n + 2);
    outer->SetType(connectorType);
    outer->m_index = BYTE(n);
    inner->SetConnectorOwnerIndexIn(n);
    // The two lists grow together. Position k names an outer connector in one and its inner
    // component in the other, and the lookups, the type refresh and the reordering all rest on
    // that.
    m_inputs.push_back(outer.release());
    m_inInsts.push_back(inner.get());
    return inner.release();
}

CInstAllOut* CInstCustom::AddOutput(int connectorType, const CSymbol* symbol, BYTE gridX,
                                    BYTE gridY)
{
    auto inner = std::make_unique<CInstAllOut>(m_pRoot, this, symbol, gridX, gridY);
    // As for inputs, the component is answered without an outer connector, and without an entry in
    // m_outInsts, when the type has no template.
    if (!pf::GetOutputPinTemplate(connectorType))
        return inner.release();
    const int n = int(m_outInsts.size());
    // Outputs stand at the right edge of the box: with a width of 10 and an offset of 1, the pin's
    // x is 11.
    auto outer =
        std::make_unique<COutConnector>(this, GetGridWidth() + m_boxOffsetX, 2 * n + 2);
    outer->SetType(connectorType);
    outer->m_index = BYTE(n);
    inner->SetConnectorOwnerIndex(n);
    m_outputs.push_back(outer.release());
    m_outInsts.push_back(inner.get());
    return inner.release();
}

// Brings the numbering back into line with the layout. After the pairs are sorted by place, each
// connector's index, its inner component's owner index and its pin position are all derived anew
// from the position in the list. It is needed after pairs were taken out or put back, since those
// methods leave the numbers alone.
void CInstCustom::ArrangeConnectors()
{
    OrderByPlace(m_inputs, m_inInsts);
    for (size_t k = 0; k < m_inputs.size(); ++k) {
        m_inputs[k]->m_index = BYTE(k);
        m_inInsts[k]->SetConnectorOwnerIndexIn(int(k));
        m_inputs[k]->m_pinX = short(m_boxOffsetX);
        m_inputs[k]->m_pinY = short(2 * k + 2);
    }
    OrderByPlace(m_outputs, m_outInsts);
    // Read before the loop and used again for the resize below, which alters the height alone.
    const int width = GetGridWidth();
    for (size_t k = 0; k < m_outputs.size(); ++k) {
        m_outputs[k]->m_index = BYTE(k);
        m_outInsts[k]->SetConnectorOwnerIndex(int(k));
        m_outputs[k]->m_pinX = BYTE(width + m_boxOffsetX);
        m_outputs[k]->m_pinY = BYTE(2 * k + 2);
    }
    // Three inputs and five outputs need 2 * 5 + 2 = 12 rows. The box grows to fit its pins here
    // but is not made smaller when pins go, so a height the user chose survives.
    const int needed = 2 * int(std::max(m_inputs.size(), m_outputs.size())) + 2;
    if (needed > GetGridHeight()) {
        SetBoxSize(width, needed);
        if (CPanelGuiBase* panel = GetShownPanel())
            panel->FitToPanel();
    }
}

CInConnector* CInstCustom::FindOuterInput(const CInstBase* inner) const
{
    // The position found in the inner list is also the outer connector's position, so no pointer
    // between the two is needed.
    const int k = pf::IndexOf(m_inInsts, inner);
    return k < 0 ? nullptr : GetInput(k);
}

COutConnector* CInstCustom::FindOuterOutput(const CInstBase* inner) const
{
    const int k = pf::IndexOf(m_outInsts, inner);
    return k < 0 ? nullptr : GetOutput(k);
}

CInstAllIn* CInstCustom::GetInnerInput(int index) const
{
    return pf::ElementOr(m_inInsts, index, static_cast<CInstAllIn*>(nullptr));
}

CInstAllOut* CInstCustom::GetInnerOutput(int index) const
{
    return pf::ElementOr(m_outInsts, index, static_cast<CInstAllOut*>(nullptr));
}

// Takes a pair out of both lists and hands the connector to the caller; neither the connector nor
// the inner component is deleted. The entries behind it move up but keep their old m_index until
// ArrangeConnectors runs.
CInConnector* CInstCustom::TakeOutInput(int index)
{
    // Both lists are checked before either changes, so a refused index leaves them aligned.
    if (!pf::IsValidIndex(m_inputs, index) || !pf::IsValidIndex(m_inInsts, index))
        return nullptr;
    CInConnector* connector = m_inputs[size_t(index)];
    m_inputs.erase(m_inputs.begin() + index);
    m_inInsts.erase(m_inInsts.begin() + index);
    return connector;
}

// The counterpart of TakeOutInput for outputs: the caller receives the connector, and the later
// entries wait for ArrangeConnectors to be renumbered.
COutConnector* CInstCustom::TakeOutOutput(int index)
{
    if (!pf::IsValidIndex(m_outputs, index) || !pf::IsValidIndex(m_outInsts, index))
        return nullptr;
    COutConnector* connector = m_outputs[size_t(index)];
    m_outputs.erase(m_outputs.begin() + index);
    m_outInsts.erase(m_outInsts.begin() + index);
    return connector;
}

// Undoes TakeOutInput at the same index. If either half of the pair is missing nothing is
// inserted, because one entry alone would shift the two lists against each other. The indices and
// pin positions are not set here.
void CInstCustom::PutBackInput(int index, CInConnector* connector, CInstAllIn* inner)
{
    if (!connector || !inner)
        return;
    InsertClamped(m_inputs, index, connector);
    InsertClamped(m_inInsts, index, inner);
}

void CInstCustom::PutBackOutput(int index, COutConnector* connector, CInstAllOut* inner)
{
    // Both halves or none, for the same alignment as on the input side.
    if (!connector || !inner)
        return;
    InsertClamped(m_outputs, index, connector);
    InsertClamped(m_outInsts, index, inner);
}

// Exchanges the inner component alone. The outer connector at that index stays, and with it the
// links attached from the parent's side.
void CInstCustom::ReplaceInnerInput(int index, CInstAllIn* inner)
{
    if (inner && pf::IsValidIndex(m_inInsts, index))
        m_inInsts[size_t(index)] = inner;
}

void CInstCustom::ReplaceInnerOutput(int index, CInstAllOut* inner)
{
    if (inner && pf::IsValidIndex(m_outInsts, index))
        m_outInsts[size_t(index)] = inner;
}

// ===========================================================================
// Types of the boundary connectors
// ===========================================================================

void CInstCustom::RefreshInputTypes()
{
    const size_t count = std::min(m_inInsts.size(), m_inputs.size());
    for (size_t k = 0; k < count; ++k) {
        CInstAllIn* inner = m_inInsts[k];
        CInConnector* outer = m_inputs[k];
        // Seen from the content, a module input is a source: the signal arrives at the outer input
        // connector and leaves through output 0 of the inner component. The type is therefore kept
        // on an output inside and on an input outside.
        COutConnector* out = inner ? inner->GetOutput(0) : nullptr;
        if (!out || !outer)
            continue;
        int type = TypeOrTemplate(out);
        // An adaptive input that is still Template takes its type from the side that has a link:
        // the source when only the outside is linked, the downstream side when only the inside is.
        // With both or neither linked, no neighbour is asked and the stored type stands for now.
        if (inner->IsOutAdaptive(0)) {
            const bool innerLinked = out->GetLinkCount() > 0;
            const bool outerLinked = outer->GetLinkCount() > 0;
            if (type == Template && m_pRoot) {
                if (!innerLinked && outerLinked)
                    type = outer->GetSourceType();
                else if (innerLinked && !outerLinked)
                    type = out->GetDownstreamType();
            }
            // Without a link on either side nothing fixes the type any more. A pin that had become
            // Mono goes back to Template here, with its flags cleared, and can adapt to the next
            // link.
            if (type != Template && !innerLinked && !outerLinked) {
                inner->m_typeFlags = 0;
                type = Template;
            }
        } else if (inner->IsFixedStream() || inner->IsFixedBooleanStream()) {
            outer->SetInOutType(NextCallId(), type);
        }
        // A neighbour may have answered None above; it is stored as Template, so neither side is
        // left without a type.
        if (type == None)
            type = Template;
        // Both sides of the boundary receive the same type, so a later refresh may begin from the
        // inner one alone.
        outer->SetType(type);
        out->SetType(type);
    }
}

void CInstCustom::RefreshOutputTypes()
{
    const size_t count = std::min(m_outInsts.size(), m_outputs.size());
    for (size_t k = 0; k < count; ++k) {
        CInstAllOut* inner = m_outInsts[k];
        COutConnector* outer = m_outputs[k];
        // The mirror of the input case: the content feeds input 0 of the inner component, and the
        // signal leaves through the outer output connector.
        CInConnector* in = inner ? inner->GetInput(0) : nullptr;
        if (!in || !outer)
            continue;
        int type = TypeOrTemplate(in);
        if (inner->IsInAdapts(0)) {
            // The inner input is put back to Stream before the outer side links again. The type is
            // then read back and not assumed, because the relinking may have changed it.
            in->SetType(Stream);
            outer->ReLink(NextCallId());
            type = in->GetType();
            if ((outer->GetLinkCount() == 0 || type == Stream) && m_pRoot)
                in->SetInOutType(NextCallId(), type);
        } else if (inner->IsFixedStream() || inner->IsFixedBooleanStream()) {
            in->SetInOutType(NextCallId(), type);
        }
        // A test of its own and not another else branch, so an output that passed through either
        // branch above is still examined here with the type found there.
        if (inner->IsInAdaptive(0)) {
            const bool innerLinked = in->GetLinkCount() > 0;
            const bool outerLinked = outer->GetLinkCount() > 0;
            if (type == Template && m_pRoot) {
                if (!innerLinked && outerLinked)
                    type = outer->GetDownstreamType();
                else if (innerLinked && !outerLinked)
                    type = in->GetSourceType();
            }
            // The same fall-back as for inputs: an adaptive output with no link inside or outside
            // returns to Template.
            if (type != Template && !innerLinked && !outerLinked) {
                inner->m_typeFlags = 0;
                type = Template;
            }
        }
        if (type == None)
            type = Template;
        outer->SetType(type);
        in->SetType(type);
    }
}

void CInstCustom::OnInLinkChanged(short inIndex)
{
    CInstAllIn* inner = GetInnerInput(inIndex);
    CInConnector* outer = GetInput(inIndex);
    COutConnector* out = inner ? inner->GetOutput(0) : nullptr;
    // An adaptive input that is still Template adopts the type of the new link at once. It is set
    // before the refresh, which then finds a settled type and does not ask the neighbours. An
    // input that already has a type keeps it here.
    if (out && outer && IsInAdaptive(inIndex) && out->GetType() == Template) {
        const int type = outer->GetSourceType();
        // A source that has no settled type itself teaches nothing, so the inner side is left as
        // it is for RefreshInputTypes to decide.
        if (type != None && type != Template) {
            out->SetType(type);
            inner->AddFollowBits(type);
        }
    }
    RefreshInputTypes();
}

void CInstCustom::OnOutLinkChanged(short outIndex)
{
    CInstAllOut* inner = GetInnerOutput(outIndex);
    COutConnector* outer = GetOutput(outIndex);
    if (!inner || !outer)
        return;
    // Outputs of this kind and the next are given their stream type through the inner component
    // and return at once; RefreshOutputTypes is not run for them here.
    if (IsOutAdapts(outIndex)) {
        inner->ApplyInType(0, Stream, false);
        return;
    }
    if (IsOutStreamAdapts(outIndex)) {
        inner->ApplyInType(0, StreamBoolean, false);
        return;
    }
    CInConnector* in = inner->GetInput(0);
    if (in && IsOutAdaptive(outIndex) && in->GetType() == Template) {
        // Outputs learn their type from what they feed, so the downstream side is asked where
        // OnInLinkChanged asks the source.
        const int type = outer->GetDownstreamType();
        if (type != None && type != Template) {
            in->SetType(type);
            inner->AddFollowBits(type);
        }
    }
    RefreshOutputTypes();
}

void CInstCustom::L2R_LinkChanged(int stamp, short index)
{
    CInstAllIn* inner = GetInnerInput(index);
    if (!inner)
        return;
    if (inner->IsFixedStream() || inner->IsFixedBooleanStream()) {
        // The stamp marks one call. If it comes back with the stamp recorded last, through a loop
        // or a second path, it ends here and does not travel on again.
        if (stamp == m_lastLinkStamp)
            return;
        m_lastLinkStamp = stamp;
        // The outer connector's own type is sent on under a new call id, since the stamp received
        // has been used up by the check above.
        if (CInConnector* outer = GetInput(index))
            outer->SetInOutType(NextCallId(), outer->GetType());
        return;
    }
    // Other inputs hand the stamp on unchanged and leave m_lastLinkStamp alone; the call simply
    // passes through to the links inside the module.
    if (COutConnector* out = inner->GetOutput(0))
        out->ReLink(stamp);
}

// Of the four arguments the type and the index are used. The type is set on the inner output, and
// the outer connector keeps its own.
void CInstCustom::L2R_Reserved105(int /*a*/, int /*b*/, int type, short index)
{
    CInstAllIn* inner = GetInnerInput(index);
    if (COutConnector* out = inner ? inner->GetOutput(0) : nullptr)
        out->SetType(type);
}

// A question about one of the module's inputs is answered by output 0 of the inner component, the
// pin that faces the content; for the module's outputs it is input 0. An index without an inner
// component answers false. The three methods below work the same way.
bool CInstCustom::IsInAdaptive(short inIndex)
{
    CInstAllIn* inner = GetInnerInput(inIndex);
    return inner && inner->IsOutAdaptive(0);
}

bool CInstCustom::IsOutAdaptive(short outIndex)
{
    CInstAllOut* inner = GetInnerOutput(outIndex);
    return inner && inner->IsInAdaptive(0);
}

bool CInstCustom::IsInAdapts(short inIndex)
{
    CInstAllIn* inner = GetInnerInput(inIndex);
    return inner && inner->IsOutAdapts(0);
}

bool CInstCustom::IsOutAdapts(short outIndex)
{
    CInstAllOut* inner = GetInnerOutput(outIndex);
    return inner && inner->IsInAdapts(0);
}

bool CInstCustom::HasPinOfType(int type)
{
    // Codes above 5 move down by one before the comparison: 5 and 6 both look for 5, and 7 looks
    // for 6.
    const int code = type > 5 ? type - 1 : type;
    for (CInConnector* input : m_inputs)
        if (input->GetType() == code)
            return true;
    // When Poly is asked for, inputs are compared with Poly but outputs with Mono.
    const int outputCode = code == Poly ? Mono : code;
    for (COutConnector* output : m_outputs)
        if (output->GetType() == outputCode)
            return true;
    return false;
}

void CInstCustom::PushFixedStreamInputs()
{
    for (size_t k = 0; k < m_inInsts.size(); ++k) {
        CInstAllIn* inner = m_inInsts[k];
        // Each input gets a call id of its own. L2R_LinkChanged drops a stamp it has just seen, so
        // with one shared id the first input would be sent on and the others would be ignored.
        if (inner && (inner->IsFixedStream() || inner->IsFixedBooleanStream()))
            L2R_LinkChanged(NextCallId(), short(k));
    }
}

// ===========================================================================
// Box, zoom and view
// ===========================================================================

CPanelGuiBase* CInstCustom::GetShownPanel() const
{
    // Casting null gives null, so one test by the caller covers both a module that shows nothing
    // and a shown component that is not a panel GUI.
    return dynamic_cast<CPanelGuiBase*>(m_pShownPanel);
}

bool CInstCustom::IsShowingPropertiesGui() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel && panel->IsPropertiesGui();
}

void CInstCustom::UpdateLayout()
{
    // The panel is fitted first because its box width decides where ArrangeConnectors puts the
    // output pins. In the other order they could stand at the old edge.
    if (CPanelGuiBase* panel = GetShownPanel())
        panel->FitToPanel();
    ArrangeConnectors();
}

int CInstCustom::GetGridWidth() const
{
    // While a panel is shown the box has the panel's size. The module's own width and height wait
    // in m_gridWidth and m_gridHeight and count again once no panel is shown.
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetBoxWidth() : m_gridWidth;
}

int CInstCustom::GetGridHeight() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetBoxHeight() : m_gridHeight;
}

void CInstCustom::SetBoxSize(int width, int height)
{
    // Writes to the place the two getters read from, so resizing a shown panel leaves the size of
    // the plain box untouched.
    if (CPanelGuiBase* panel = GetShownPanel()) {
        panel->SetBoxSize(width, height);
        return;
    }
    m_gridWidth = width;
    m_gridHeight = height;
}

void CInstCustom::SetWidth(float width, float height)
{
    CPanelGuiBase* panel = GetShownPanel();
    // The width passed in includes the square at each side that GetExtent adds for the pins: 12
    // gives a box of 10. Below 2 the box does not go.
    int boxWidth = int(width - 2.0f);
    // Without a panel the requested height is ignored and the pins decide: a module without pins
    // stays 3 high, one with two inputs needs 2 * 2 + 2 = 6.
    int boxHeight = panel ? int(height) : 3;
    boxWidth = std::max(boxWidth, 2);
    boxHeight =
        std::max(boxHeight, 2 * int(std::max(m_inputs.size(), m_outputs.size())) + 2);
    SetBoxSize(boxWidth, boxHeight);
    if (panel)
        panel->FitToPanel();
    // Comes after the new size is set, since the output pins follow the right edge.
    ArrangeConnectors();
}

void CInstCustom::SetZoom(float zoom)
{
    // Holds the zoom at 1.0 or above. Put this way round the test also turns a NaN into 1.0,
    // because a comparison with NaN is false.
    m_zoom = zoom > 1.0f ? zoom : 1.0f;
}

void CInstCustom::GetViewOrigin(float& x, float& y) const
{
    x = m_viewOriginX;
    y = m_viewOriginY;
}

void CInstCustom::SetViewOrigin(float x, float y)
{
    m_viewOriginX = x;
    m_viewOriginY = y;
}

int CInstCustom::AnimationStep(int speed, int width0, int height0, int width1, int height1)
{
    // Taking the larger of the two areas makes opening and closing the same box move at the same
    // pace.
    const int area = std::max(width0 * height0, width1 * height1);
    // The step grows with the area: 150 by 100 is 15000, times 0.0025 is 37.5, cut to 37, so a
    // speed of 2 gives 74. Small boxes keep a factor of 1.
    const int factor = std::max(1, int(double(area) * 0.0025));
    // A speed setting of 0 or below would never reach the target size.
    return std::max(1, speed * factor);
}

// ===========================================================================
// Box geometry
// ===========================================================================

Gdiplus::RectF CInstCustom::GetBoxPixels(float zoom) const
{
    // The bare box in unrounded pixels, without the pin columns that GetExtent includes.
    return Gdiplus::RectF(float(m_gridX + m_boxOffsetX) * zoom, float(m_gridY + m_boxOffsetY) * zoom,
                 float(GetGridWidth()) * zoom, float(GetGridHeight()) * zoom);
}

void CInstCustom::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // One square wider than the box on each side, where the pins stand. At grid x 5, offset 1,
    // width 10 and zoom 7, x is 35 and the width is 12 * 7 = 84. Top and bottom get no margin.
    x = int(float(m_gridX + m_boxOffsetX - 1) * zoom);
    y = int(float(m_gridY + m_boxOffsetY) * zoom);
    width = int(float(GetGridWidth() + 2) * zoom);
    height = int(float(GetGridHeight()) * zoom);
}

bool CInstCustom::HitTest(int x, int y, float zoom)
{
    const int dx = int(float(x) - float(m_gridX) * zoom);
    const int dy = int(float(y) - float(m_gridY) * zoom);
    // Uses the same margins as GetExtent, one square to the left and right and none above or
    // below, and counts points on the edges as hits.
    return float(m_boxOffsetX - 1) * zoom <= float(dx) &&
           float(dx) <= float(m_boxOffsetX + GetGridWidth() + 1) * zoom &&
           float(m_boxOffsetY) * zoom <= float(dy) &&
           float(dy) <= float(m_boxOffsetY + GetGridHeight()) * zoom;
}

void CInstCustom::DrawSelection(Gdiplus::Graphics* graphics, float zoom, int x, int y)
{
    if (!graphics)
        return;
    // The position comes from the arguments, in grid squares, and not from m_gridX and m_gridY, so
    // the frame can be drawn where the caller wants it. Only the size is taken from the module.
    const int left = int(float(x + m_boxOffsetX) * zoom);
    const int top = int(float(y + m_boxOffsetY) * zoom);
    const int right = int(float(x + m_boxOffsetX + GetGridWidth()) * zoom);
    const int bottom = int(float(y + m_boxOffsetY + GetGridHeight()) * zoom);
    Gdiplus::Pen pen(Gdiplus::Color(kSelectionColour), 3.0f);
    graphics->DrawLine(&pen, left, top, right, top);
    graphics->DrawLine(&pen, right, top, right, bottom);
    graphics->DrawLine(&pen, right, bottom, left, bottom);
    graphics->DrawLine(&pen, left, bottom, left, top);
}

// ===========================================================================
// The slots whose bodies live in the rooms above
// ===========================================================================

void CInstCustom::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                       const Gdiplus::RectF* clip)
{
    if (g_drawBody)
        g_drawBody(*this, graphics, zoom, place, clip);
    else
        CInstBase::Draw(graphics, zoom, place, clip);
}

void CInstCustom::LoadBin(CArchive& archive, WORD fileVersion)
{
    // Throws instead of returning quietly: the module's record would stay unread in the archive,
    // and whatever is read next would begin in the middle of it.
    if (!g_recordBodies.load)
        throw CArchiveException(CArchiveException::badClass, CString());
    g_recordBodies.load(*this, archive, fileVersion);
}

void CInstCustom::SaveBin(CArchive& archive)
{
    // An exception stops the save, where a plain return would let the caller go on and write a
    // schematic without this module's record.
    if (!g_recordBodies.save)
        throw CArchiveException(CArchiveException::badClass, CString());
    g_recordBodies.save(*this, archive);
}

CInstBase* CInstCustom::Duplicate(CInstModuleBase* target)
{
    // Null without an installed body, so the caller has to test the answer.
    return g_recordBodies.duplicate ? g_recordBodies.duplicate(*this, target) : nullptr;
}

void CInstCustom::DestroySubGraphs()
{
    // Each goes out of reach before it is deleted: its GUI unregisters
    // itself on the way and must not find the sub-graph to switch back on.
    CModuleSubGraph* graphs[] = {m_pFrontPanelGraph, m_pPropertiesGraph};
    m_pFrontPanelGraph = nullptr;
    m_pPropertiesGraph = nullptr;
    // The front panel's graph goes before the properties graph. Deleting null does nothing, so a
    // module without sub-graphs, or a second call, passes through without effect.
    for (CModuleSubGraph* graph : graphs)
        delete graph;
}

// ===========================================================================
// Content helpers
// ===========================================================================

CInstBase* CInstCustom::AddInstAt(int pixelX, int pixelY, short typeId, float zoom)
{
    // Written as a negation so that a NaN zoom is refused along with zero and negative ones;
    // GridCoordinate divides by this value.
    if (pixelX < 0 || pixelY < 0 || !(zoom > 0.0f))
        return nullptr;
    CInstBase* inst =
        CreateInst(GetRoot(), this, typeId, GridCoordinate(pixelX, zoom), GridCoordinate(pixelY, zoom));
    // A refused type id leaves the content as it was and the caller receives null.
    if (inst)
        m_pContent->AddInst(inst);
    return inst;
}

CInstBase* CInstCustom::DropInstFromToolbox(int pixelX, int pixelY, const CSymbol* symbol,
                                            float zoom, int scrollX, int scrollY, CWnd* window)
{
    if (!symbol)
        return nullptr;
    CInstBase* inst = AddInstAt(pixelX, pixelY, symbol->GetTypeId(), zoom);
    if (!inst)
        return nullptr;
    // The root hears of the change once the component is in the content, so anything it looks up
    // in response already finds it there.
    if (CSynthBase* root = GetRoot())
        root->OnSchematicChanged(true, true, true);
    // The window is made last, and the module keeps no record of the scroll position passed here.
    inst->CreateFrontPanelWindow(window, zoom, scrollX, scrollY);
    return inst;
}

CLink* CInstCustom::CreateLink(CInstBase* start, CInstBase* end, int outIndex, int inIndex)
{
    COutConnector* out = start ? start->GetOutput(outIndex) : nullptr;
    CInConnector* in = end ? end->GetInput(inIndex) : nullptr;
    // Both ends are resolved before a link is made, so a missing component or connector leaves
    // nothing to clean up.
    if (!out || !in)
        return nullptr;
    // Attached at both ends, so the link carries calls at once; the
    // connectors are not told (the caller decides on notification).
    auto* link = new CLink(this);
    link->SetStart(out);
    link->SetEnd(in);
    m_pContent->AddLink(link);
    return link;
}

CInstBase* CInstCustom::FindInstByType(short typeId) const
{
    // Looks at this module's own content and not into nested modules; the first match in content
    // order wins.
    for (CInstBase* inst : m_pContent->GetInsts())
        if (inst && inst->GetTypeId() == typeId)
            return inst;
    return nullptr;
}

CInstBase* CInstCustom::FindTooltipHelp() const
{
    const std::vector<CInstBase*>& insts = m_pContent->GetInsts();
    // Searched from the back, so with several of them the last in the content wins, where
    // FindInstByType would give the first.
    for (auto it = insts.rbegin(); it != insts.rend(); ++it)
        if (*it && (*it)->GetTypeId() == 170)
            return *it;
    return nullptr;
}

CString CInstCustom::GetTooltipText() const
{
    auto* source = dynamic_cast<CTooltipSourceBase*>(FindTooltipHelp());
    if (!source)
        return CString();
    CString text = source->GetText();
    // The stored text spells a line break as a backslash followed by the letter n. It is turned
    // into a real newline in this copy, and the component keeps its spelling.
    text.Replace("\\n", "\n");
    return text;
}

bool CInstCustom::IsAudioMidiOnly() const
{
    // The loops below would accept an empty list, so a module without inputs or without outputs
    // has to be refused here.
    if (m_inputs.empty() || m_outputs.empty())
        return false;
    auto fits = [](int type) { return type == Mono || type == Stream || type == Midi; };
    for (CInConnector* input : m_inputs)
        if (!fits(input->GetType()))
            return false;
    for (COutConnector* output : m_outputs)
        if (!fits(output->GetType()))
            return false;
    return true;
}

bool CInstCustom::IsInstrumentLayout() const
{
    // The counts are tested first, which makes reading m_inputs[0] in the same condition valid.
    // The layout is one Midi input and two outputs, each Mono or Stream.
    if (m_inputs.size() != 1 || m_outputs.size() != 2 || m_inputs[0]->GetType() != Midi)
        return false;
    for (COutConnector* output : m_outputs)
        if (output->GetType() != Mono && output->GetType() != Stream)
            return false;
    return true;
}

void CInstCustom::ExportVstPlugin()
{
    // Tests its own body, since HasModuleExporter may be true because of the other one.
    if (g_exporter.exportVstPlugin)
        g_exporter.exportVstPlugin(*this);
}

void CInstCustom::ExportExe()
{
    if (g_exporter.exportExe)
        g_exporter.exportExe(*this);
}

bool CInstCustom::CollectFlaggedInsts(CInstPtrArray& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        // A timer-like component is listed itself and not entered, even when it is a module; other
        // modules are searched through to the bottom.
        if (inst->IsTimerLike())
            list.push_back(inst);
        else if (CInstCustom* module = AsModuleInst(inst))
            module->CollectFlaggedInsts(list);
    }
    // Tells whether the list holds anything at all, including what the caller had put in before.
    // The answers of the nested calls can be ignored because they append to the same list.
    return !list.empty();
}

void CInstCustom::CreateBuiltInModules()
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        // The two tests are independent: a module whose edit flag is set is handled as a component
        // first and then searched for others inside.
        if (inst->GetEditFlag())
            inst->CreateBuiltInModule();
        if (CInstCustom* module = AsModuleInst(inst))
            module->CreateBuiltInModules();
    }
}

void CInstCustom::GetBuiltInModuleValues()
{
    // Follows the same path as CreateBuiltInModules, a component before its content. OnAfterLoad
    // runs it when the panel shown is a properties GUI.
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        if (inst->GetEditFlag())
            inst->GetBuiltInModuleValue();
        if (CInstCustom* module = AsModuleInst(inst))
            module->GetBuiltInModuleValues();
    }
}

void CInstCustom::UpdateBuiltInModules()
{
    // The third walk of this kind; it too enters each nested module, whether or not that module
    // has its own edit flag set.
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        if (inst->GetEditFlag())
            inst->UpdateBuiltInModule();
        if (CInstCustom* module = AsModuleInst(inst))
            module->UpdateBuiltInModules();
    }
}

// ===========================================================================
// Shared modules
// ===========================================================================

bool CInstCustom::HasSharedCopies()
{
    if (!m_pRoot || m_sharedId < 1)
        return false;
    // Leaves out this module and everything inside it, and stops at the first other module with
    // the id.
    return pf::ModuleIdInUse(m_sharedId, m_pRoot->GetRootModule(), this);
}

int CInstCustom::CountSharedCopies()
{
    if (m_sharedId == 0)
        return 0;
    // This module counts as one and the search adds the others, so three modules sharing an id
    // each answer 3. Without a root there is nowhere to search and the answer is 1.
    return 1 + (m_pRoot ? CountModulesWithId(m_pRoot->GetRootModule()) : 0);
}

int CInstCustom::CountModulesWithId(CInstBase* module) const
{
    CInstCustom* custom = AsModuleInst(module);
    if (!custom)
        return 0;
    // Skips this module's own match, which the caller has counted already, but still searches its
    // content. ModuleIdInUse, by contrast, leaves out the content of the module it excludes.
    int count = custom != this && custom->m_sharedId == m_sharedId ? 1 : 0;
    for (CInstBase* inst : custom->GetContent()->GetInsts())
        count += CountModulesWithId(inst);
    return count;
}

// ===========================================================================
// Preset and front-panel chains
// ===========================================================================

void CInstCustom::ClearToChildMGuis(CInstBase* inst)
{
    // Clears the reference if it still names this component. One that leaves after another has
    // taken its place must not wipe out the newer entry.
    if (m_pToChildMGuis == inst)
        m_pToChildMGuis = nullptr;
}

void CInstCustom::ClearToChildPresets(CInstBase* inst)
{
    if (m_pToChildPresets == inst)
        m_pToChildPresets = nullptr;
}

// Starts at the manager's own parent and clears each ancestor that names it, so it has to run
// while the manager is still attached to that parent. It matches the manager itself alone;
// ForgetPresetManagersOf also handles a manager inside a module that leaves.
void CInstCustom::ForgetPresetManager(CInstBase* manager)
{
    if (!manager)
        return;
    int depth = 0;
    for (CInstModuleBase* module = manager->GetParent(); module && depth < kMaxModuleDepth;
         module = module->GetParent(), ++depth) {
        auto* custom = dynamic_cast<CInstCustom*>(module);
        if (custom && custom->m_pPresetManager == manager)
            custom->m_pPresetManager = nullptr;
    }
}

CInstBase* CInstCustom::GetPresetManager() const
{
    // A manager found in the content is answered but not stored, so this can stay const;
    // InitPresetManager is the one that keeps it.
    return m_pPresetManager ? m_pPresetManager : m_pContent->FindPresetManager();
}

void CInstCustom::InitPresetManager()
{
    // A manager already set is kept; the content is searched when there is none.
    if (!m_pPresetManager)
        m_pPresetManager = m_pContent->FindPresetManager();
    // The map is built again on each call, also when the manager was known before, so it follows
    // changes made to the content since.
    if (auto* manager = dynamic_cast<CPresetManagerBase*>(m_pPresetManager))
        manager->BuildParameterMap();
}

CInstBase* CInstCustom::FindManagedTarget()
{
    int depth = 0;
    for (CInstCustom* module = this; module && depth < kMaxModuleDepth;
         module = dynamic_cast<CInstCustom*>(module->GetParent()), ++depth) {
        // A level counts when it has both a manager and a to-child-presets component; otherwise
        // the climb passes over it.
        if (!module->m_pPresetManager || !module->m_pToChildPresets)
            continue;
        auto* manager = dynamic_cast<CPresetManagerBase*>(module->m_pPresetManager);
        // A manager without a target does not end the climb, so the nearest module whose manager
        // gives one decides. The climb also ends at a parent that is not a CInstCustom.
        if (CInstBase* target = manager ? manager->FindManagedTarget() : nullptr)
            return target;
    }
    return nullptr;
}

void CInstCustom::CollectToParentManagers(CInstPtrArray& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        if (inst->Reserved142())
            list.push_back(inst);
        CInstCustom* module = AsModuleInst(inst);
        // A module with a preset manager of its own is a border: it may be listed itself by the
        // test above, but its content is left out.
        if (module && !module->m_pPresetManager)
            module->CollectToParentManagers(list);
    }
}

void CInstCustom::CollectPanelGuiInsts(CInstPtrArray& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        CInstCustom* module = AsModuleInst(inst);
        // A component that is not a module may carry one as its built-in module, which is then
        // searched in the same way.
        if (!module)
            module = dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(inst));
        if (!module)
            continue;
        if (CInstBase* toParent = module->FindToParentMGui())
            list.push_back(toParent);
        // The module's own to-parent component has been listed by now. The search goes deeper
        // unless the module has a child list of its own, which ends this branch.
        if (!module->GetChildMGuiList())
            module->CollectPanelGuiInsts(list);
    }
}

CInstBase* CInstCustom::FindToParentMGui() const
{
    CInstBase* gui = FindFrontPanelGui();
    CInConnector* input = gui ? gui->GetInput(0) : nullptr;
    if (!input)
        return nullptr;
    // Follows each link on input 0 of the front-panel GUI back to the component that feeds it. The
    // first source that answers Reserved141 with true is the one wanted, so link order decides
    // between several.
    for (CLink* link : input->GetLinks()) {
        COutConnector* start = link->GetStart();
        CInstBase* source = start ? start->GetOwner() : nullptr;
        if (source && source->Reserved141())
            return source;
    }
    return nullptr;
}

CInstBase* CInstCustom::GetChildMGuiList() const
{
    // The stored pointer serves as a test here; the answer itself comes from the front panel's
    // GUI, which may have none even when the pointer is set.
    if (!m_pToChildMGuis)
        return nullptr;
    auto* panel = dynamic_cast<CPanelGuiBase*>(FindFrontPanelGui());
    return panel ? panel->GetToChildMGuis() : nullptr;
}

CInstBase* CInstCustom::FindChildMGuiList()
{
    CInstCustom* module = this;
    // The limit counts the jumps through a value box as well as the steps to a parent, so a cycle
    // made of both also ends.
    for (int depth = 0; module && depth < kMaxModuleDepth; ++depth) {
        if (CInstBase* list = module->GetChildMGuiList())
            return list;
        if (auto* parent = dynamic_cast<CInstCustom*>(module->GetParent())) {
            module = parent;
            continue;
        }
        // A module without a parent is the engine's root module, or a
        // properties module, which goes on through the value box that owns
        // it.
        CSynthBase* root = module->GetRoot();
        // The root module is the top of the climb. Any other module without a parent is left to
        // the step below.
        if (!root || root->GetRootModule() == module)
            return nullptr;
        // The way back out of a properties module leads through its first inner input, which knows
        // the owning value box. The climb goes on in the module that holds that box, and without
        // such an input it ends with null.
        CInstAllIn* first = module->GetInnerInput(0);
        CInstBase* owner = first ? first->GetPropertyOwner() : nullptr;
        module = owner ? dynamic_cast<CInstCustom*>(owner->GetParent()) : nullptr;
    }
    return nullptr;
}

CInstBase* CInstCustom::FindFrontPanelGui() const
{
    // Both kinds of panel GUI share m_guiList and differ by IsPropertiesGui, so the first entry
    // that is not a properties GUI is taken. Entries that are no panel GUI are skipped.
    for (CInstBase* gui : m_guiList) {
        auto* panel = dynamic_cast<CPanelGuiBase*>(gui);
        if (panel && !panel->IsPropertiesGui())
            return gui;
    }
    return nullptr;
}

CInstBase* CInstCustom::FindPropertiesGui() const
{
    for (CInstBase* gui : m_guiList) {
        auto* panel = dynamic_cast<CPanelGuiBase*>(gui);
        if (panel && panel->IsPropertiesGui())
            return gui;
    }
    return nullptr;
}

int CInstCustom::CountFrontPanelGuis() const
{
    // Uses the same test as FindFrontPanelGui, so a count of 0 goes with a null answer there.
    return int(std::count_if(m_guiList.begin(), m_guiList.end(), [](CInstBase* gui) {
        auto* panel = dynamic_cast<CPanelGuiBase*>(gui);
        return panel && !panel->IsPropertiesGui();
    }));
}

bool CInstCustom::HasPropertiesGui() const
{
    return FindPropertiesGui() != nullptr;
}

// ===========================================================================
// Slots
// ===========================================================================

int CInstCustom::GetInstKind()
{
    return 3;
}

int CInstCustom::MapKindCode(int code)
{
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
    case 3:
        return 3;
    case 4:
        return 6;
    default:
        return 0;
    }
}

void CInstCustom::OnLButtonDown(CMouseEvent* event)
{
    if (!m_pShownPanel)
        return;
    // A null event becomes kind -1, which matches none of the four below, and is still passed to
    // the panel.
    const int kind = event ? event->kind : -1;
    const bool owner = m_pRoot && (kind == 0 || kind == 5 || kind == 7 || kind == 8);
    // For these four kinds the root names this module as mouse owner while the panel handles the
    // event, so code reached from there can ask for it. It is cleared as soon as the call returns.
    if (owner)
        m_pRoot->m_pMouseOwnerModule = this;
    m_pShownPanel->OnLButtonDown(event);
    if (owner)
        m_pRoot->m_pMouseOwnerModule = nullptr;
}

bool CInstCustom::OnLButtonDblClk(float x, float y)
{
    CPanelGuiBase* panel = GetShownPanel();
    if (!panel)
        return false;
    const Gdiplus::RectF view = panel->GetViewRect();
    if (x < view.X || x > view.X + view.Width || y < view.Y || y > view.Y + view.Height)
        return false;
    // The panel is asked with a position measured from the corner of its view, so a point exactly
    // on that corner arrives as (0, 0).
    return panel->HitTestPanel(x - view.X, y - view.Y);
}

bool CInstCustom::HitTestFrontPanel(float x, float y)
{
    return m_pShownPanel ? m_pShownPanel->HitTestFrontPanel(x, y) : false;
}

int CInstCustom::GetEditMode(int x, int y)
{
    CPanelGuiBase* panel = GetShownPanel();
    auto* parent = dynamic_cast<CInstCustom*>(GetParent());
    if (!panel || !parent)
        return 0;
    // The pixels belong to the parent's schematic, so the parent's zoom applies and not this
    // module's own. At zoom 7 with the module at grid x 10, pixel 105 gives (105 - 70) / 7 = 5
    // squares from its left side.
    const float zoom = parent->GetZoom();
    const float gx = (float(x) - zoom * float(m_gridX)) / zoom;
    const float gy = (float(y) - zoom * float(m_gridY)) / zoom;
    const Gdiplus::RectF view = panel->GetViewRect();
    if (gx < view.X || gx > view.X + view.Width || gy < view.Y || gy > view.Y + view.Height)
        return 0;
    const int cursor = panel->GetPanelCursor(gx - view.X, gy - view.Y);
    // The panel's -1 and a point outside the view both come out as 0.
    return cursor == -1 ? 0 : cursor;
}

void CInstCustom::OnAfterLoad()
{
    // Goes by position and asks for the count on each turn, so no iterator is held while a
    // component's own code runs and might change the content. The other content loops written this
    // way share that property.
    for (int i = 0; i < m_pContent->GetInstCount(); ++i)
        if (CInstBase* inst = m_pContent->GetInst(i))
            inst->OnAfterLoad();
    // Comes after the content has finished loading, when the components that receive the types are
    // ready for them. Nested modules have pushed their own inputs by then.
    if (m_pRoot)
        PushFixedStreamInputs();
    if (IsShowingPropertiesGui())
        GetBuiltInModuleValues();
}

void CInstCustom::AfterLoadNoRedraw()
{
    // Raised before the first component is called and lowered after the last push, so the whole
    // walk falls inside the suspension. A return added in between would leave it raised.
    if (m_pRoot)
        m_pRoot->RaiseRedrawSuspension();
    for (int i = 0; i < m_pContent->GetInstCount(); ++i)
        if (CInstBase* inst = m_pContent->GetInst(i))
            inst->AfterLoadNoRedraw();
    if (m_pRoot) {
        PushFixedStreamInputs();
        m_pRoot->LowerRedrawSuspension();
    }
}

void CInstCustom::ReleaseShared()
{
    for (int i = 0; i < m_pContent->GetInstCount(); ++i)
        if (CInstBase* inst = m_pContent->GetInst(i))
            inst->ReleaseShared();
}

void CInstCustom::OnReload()
{
    // The reload goes to the to-child component and on into nested modules; other components in
    // the content are not told.
    if (m_pToChildMGuis)
        m_pToChildMGuis->OnReload();
    for (int i = 0; i < m_pContent->GetInstCount(); ++i)
        if (CInstCustom* module = AsModuleInst(m_pContent->GetInst(i)))
            module->OnReload();
}

// Numbers the content in order. Each component is given the count reached before it, and a nested
// module adds its whole total. With a counted component, an uncounted one and a module holding
// three, the numbers handed out are 0, 1 and 1, and the total is 4.
int CInstCustom::NumberContent()
{
    int sum = 0;
    for (int i = 0; i < m_pContent->GetInstCount(); ++i) {
        CInstBase* inst = m_pContent->GetInst(i);
        if (!inst)
            continue;
        inst->SetStateValue(sum);
        // Slot 127 answers a flag; an inner module's count is its own total.
        const bool counted = inst->HasFrontPanel();
        // The HasFrontPanel call above has to come first: for a module it runs NumberContent,
        // which brings the count read here up to date.
        if (CInstCustom* module = AsModuleInst(inst))
            sum += module->GetNumberCount();
        else
            sum += counted ? 1 : 0;
    }
    m_numberCount = sum;
    return sum;
}

bool CInstCustom::HasFrontPanel()
{
    // More than a query: each call numbers the whole content again, nested modules included, and
    // passes new values to the components.
    return NumberContent() > 0;
}

void CInstCustom::SetShowInParent(std::vector<CObject*>* items)
{
    for (int i = 0; i < m_pContent->GetInstCount(); ++i)
        if (CInstBase* inst = m_pContent->GetInst(i))
            inst->SetShowInParent(items);
}

void CInstCustom::SetStateValue(int value)
{
    // Keeps where this module begins within its parent's numbering. The content is still numbered
    // from 0, so this base has to be added to get a number within the parent.
    m_numberBase = value;
}

void CInstCustom::UnlinkAll()
{
    CInstPtrArray timers;
    // Timer-like components are unlinked before anything else, in nested modules as well, and the
    // module's own links go last. RelinkAll restores them in the opposite order.
    CollectFlaggedInsts(timers);
    for (CInstBase* inst : timers)
        inst->UnlinkAll();
    if (m_pRoot) {
        // A component told that it left may unregister itself.
        const CInstPtrArray registered = m_pRoot->GetRegisteredInsts();
        for (CInstBase* inst : registered) {
            if (!inst || !inst->IsInsideModule(this))
                continue;
            // Noted before the call, since the component may unregister itself in it. RelinkAll
            // then tells these same components and does not depend on who is registered by that
            // time.
            m_unlinkedNotified.push_back(inst);
            inst->OnUnlinked();
        }
    }
    CInstBase::UnlinkAll();
}

void CInstCustom::RelinkAll()
{
    // The module's own links come back first, so the timers relinked below find their surroundings
    // connected.
    CInstBase::RelinkAll();
    CInstPtrArray timers;
    CollectFlaggedInsts(timers);
    for (CInstBase* inst : timers)
        inst->RelinkAll();
    std::vector<CInstBase*> notified;
    // Swapped out before the calls: the member is empty for the next UnlinkAll, and a component
    // that causes one from OnRelinked does not disturb the loop.
    notified.swap(m_unlinkedNotified);
    if (m_pRoot)
        for (CInstBase* inst : notified)
            inst->OnRelinked();
}

CString CInstCustom::GetTypeName()
{
    return "Module";
}

CString CInstCustom::GetHelpText()
{
    return "Empty module component. Use this to section off parts of your schematic into "
           "reusable blocks or to create a VST/VSTi";
}

bool CInstCustom::IsModule()
{
    return true;
}

bool CInstCustom::IsInGroup()
{
    // A component of type 405 directly in the content overrules the base class's answer; one
    // inside a nested module does not.
    if (FindInstByType(405))
        return false;
    return CInstBase::IsInGroup();
}

CSynthBase* CInstCustom::GetRoot()
{
    return m_pRoot;
}

bool CInstCustom::HasFrontPanelFlag()
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel && panel->GetMouseCaptureValue() != 0;
}

bool CInstCustom::IsCompiledFor(int stamp)
{
    // Compares with the stamp that L2R_LinkChanged records when a fixed stream input passes a call
    // on.
    return stamp == m_lastLinkStamp;
}
