// CInstCustom: the wireless searches through the module tree. A wireless
// output asks its scope module to find its partners (LinkWirelessInputs);
// the collectors find the outputs whose partner sets an edit can change, so
// that the editor relinks only those (RelinkWirelessOf).
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"

namespace {

// The virtual type test comes first, so the dynamic_cast runs only for components that say they
// are modules. The two helpers below follow the same pattern, and all three give null for null.
CInstCustom* AsModule(CInstBase* inst)
{
    return inst && inst->IsModule() ? dynamic_cast<CInstCustom*>(inst) : nullptr;
}

CInstWirelessOutput* AsWirelessOutput(CInstBase* inst)
{
    return inst && inst->IsWirelessOutput() ? dynamic_cast<CInstWirelessOutput*>(inst) : nullptr;
}

CInstWirelessInput* AsWirelessInput(CInstBase* inst)
{
    return inst && inst->IsWirelessInput() ? dynamic_cast<CInstWirelessInput*>(inst) : nullptr;
}

// Gives null when the parent is missing or is not a CInstCustom, which is what ends the upward
// walks of the collectors.
CInstCustom* ParentModuleOf(const CInstBase* inst)
{
    return inst ? dynamic_cast<CInstCustom*>(inst->GetParent()) : nullptr;
}

bool IsModuleKind(CInstWirelessOutput* output)
{
    return output && output->IsModuleWirelessOutput();
}

// To relink an output the editor's way: detach, then search again.
void RelinkEach(const std::vector<CInstWirelessOutput*>& outputs)
{
    // Each output is detached and searched again before the next one is touched, so the list order
    // decides in which order the inputs gain these outputs.
    for (CInstWirelessOutput* output : outputs) {
        output->DetachPartners();
        output->Relink();
    }
}

} // namespace

namespace pf {

SubGraphWireless GetSubGraphWireless(const CInstCustom* module)
{
    return module ? module->GetSwitchedOnSubGraphWireless() : SubGraphWireless{};
}

} // namespace pf

// ===========================================================================
// Questions about the content
// ===========================================================================

bool CInstCustom::HasModuleWirelessOutput() const
{
    for (CInstBase* inst : m_pContent->GetInsts())
        if (IsModuleKind(AsWirelessOutput(inst)))
            return true;
    return false;
}

// Looks at this module's own content only. Callers use it on a neighbouring or inner module,
// because a module wireless output sits inside the module it transmits for.
bool CInstCustom::HasMatchingModuleWirelessOutput(CInstWirelessOutput* output) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstWirelessOutput* other = AsWirelessOutput(inst);
        if (IsModuleKind(other) && other->Matches(output))
            return true;
    }
    return false;
}

// Module wireless outputs are left out because they do not transmit into their own module, so they
// cannot shield what lies below it.
bool CInstCustom::HasMatchingWirelessOutput(CInstWirelessOutput* output) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstWirelessOutput* other = AsWirelessOutput(inst);
        if (other && !other->IsModuleWirelessOutput() && other->Matches(output))
            return true;
    }
    // Outputs of switched-on sub-graphs count as plain outputs of this module and shield in the
    // same way.
    const pf::SubGraphWireless subGraphs = pf::GetSubGraphWireless(this);
    return (subGraphs.frontPanelOutput && subGraphs.frontPanelOutput->Matches(output)) ||
           (subGraphs.propertiesOutput && subGraphs.propertiesOutput->Matches(output));
}

// Goes exactly one level down: the modules directly in this content are tested, not the modules
// inside those.
bool CInstCustom::HasMatchingInnerModule(CInstWirelessOutput* output) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstCustom* module = AsModule(inst);
        if (module && module->HasMatchingModuleWirelessOutput(output))
            return true;
    }
    return false;
}

// ===========================================================================
// The search
// ===========================================================================

void CInstCustom::LinkWirelessInputs(CInstWirelessOutput* output)
{
    // Recursive, with one call per module reached. At the top level, which is the output's own
    // module or, for the module kind, the parent of that module, inputs are not linked and the
    // call only descends. On every level below, inputs are added in content order and the flags
    // decide which inner modules are searched.
    if (!output)
        return;
    const CInstModuleBase* home = output->GetParent();
    bool top;
    if (output->IsModuleWirelessOutput()) {
        // A transmitter module reaches the modules beside it, not itself.
        if (home == this)
            return;
        top = home && home->GetParent() == this;
    } else {
        top = home == this;
    }

    bool descend = true;
    if (!top) {
        // A module with its own transmitter of the same name keeps its own
        // inputs for this output but shields the modules below it.
        if (HasMatchingWirelessOutput(output))
            descend = false;
        // The generated front-panel input is tried before the content, so it comes ahead of this
        // module's other inputs in the partner order. When it matches, it takes the signal for
        // this module and the modules below are not searched.
        const pf::SubGraphWireless subGraphs = pf::GetSubGraphWireless(this);
        if (subGraphs.frontPanelInput && output->AddPartner(subGraphs.frontPanelInput))
            descend = false;
    }
    // Taken before the inner-module test, so it tells the two reasons for stopping apart. False
    // means this module shields everything below it; true with descend false means that only an
    // inner module's transmitter shields its neighbours.
    const bool keep = descend;
    if (!top && descend && HasMatchingInnerModule(output))
        descend = false;

    // Example: a plain output "X" in module M, with modules A and B inside M. A holds its own
    // plain "X", so A's inputs are linked and nothing below A is searched. B holds modules C and
    // D, and C has a module wireless output "X". B's inputs are linked, then C is searched and D
    // is skipped, because D gets "X" from C.
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (!inst)
            continue;
        CInstWirelessInput* input = AsWirelessInput(inst);
        if (!top && input) {
            output->AddPartner(input);
        } else if (descend) {
            if (CInstCustom* module = AsModule(inst)) {
                // A component that is not a module itself may still give a built-in module, which
                // is searched in the same way.
                module->LinkWirelessInputs(output);
            } else if (auto* builtIn = dynamic_cast<CInstCustom*>(pf::GetBuiltInModule(inst))) {
                builtIn->LinkWirelessInputs(output);
            }
        } else if (keep) {
            // The module holding the matching transmitter is not reached by it, so it still
            // listens to the output from above. Its neighbours are served by that transmitter and
            // are passed over.
            CInstCustom* module = AsModule(inst);
            if (module && module->HasMatchingModuleWirelessOutput(output))
                module->LinkWirelessInputs(output);
        }
    }
}

// ===========================================================================
// Collectors
// ===========================================================================

void CInstCustom::CollectModuleWirelessOutputs(CInstWirelessOutput* output,
                                               std::vector<CInstWirelessOutput*>& list) const
{
    // Appends without clearing the list or descending, so a caller can gather the transmitters of
    // several modules into one list.
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstWirelessOutput* other = AsWirelessOutput(inst);
        if (IsModuleKind(other) && other->Matches(output))
            list.push_back(other);
    }
}

void CInstCustom::CollectModuleWirelessOutputsForInput(
    CInstWirelessInput* input, std::vector<CInstWirelessOutput*>& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstWirelessOutput* other = AsWirelessOutput(inst);
        if (IsModuleKind(other) && other->Matches(input))
            list.push_back(other);
    }
}

void CInstCustom::CollectAllModuleWirelessOutputs(std::vector<CInstWirelessOutput*>& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        CInstWirelessOutput* other = AsWirelessOutput(inst);
        if (IsModuleKind(other))
            list.push_back(other);
    }
}

// Walks the whole tree below this module and takes the inputs that no output names. Within each
// module the front-panel input comes after the content, and only while its sub-graph is on.
void CInstCustom::CollectUnlinkedWirelessInputs(std::vector<CInstWirelessInput*>& list) const
{
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (CInstWirelessInput* input = AsWirelessInput(inst)) {
            if (input->GetPartnerCount() == 0)
                list.push_back(input);
        } else if (CInstCustom* module = AsModule(inst)) {
            module->CollectUnlinkedWirelessInputs(list);
        }
    }
    CInstWirelessInput* panelInput = pf::GetSubGraphWireless(this).frontPanelInput;
    if (panelInput && panelInput->GetPartnerCount() == 0)
        list.push_back(panelInput);
}

// Climbs from this module and stops after the first level that yields a match. A level means the
// module's plain outputs, the module wireless outputs of the modules directly inside it and its
// sub-graph outputs. The list must be empty on entry, or the loop does not run at all.
void CInstCustom::CollectOutputsAbove(CInstWirelessOutput* output,
                                      std::vector<CInstWirelessOutput*>& list) const
{
    for (const CInstCustom* module = this; module && list.empty();
         module = ParentModuleOf(module)) {
        for (CInstBase* inst : module->m_pContent->GetInsts()) {
            CInstWirelessOutput* other = AsWirelessOutput(inst);
            if (other && !other->IsModuleWirelessOutput() && other->Matches(output))
                list.push_back(other);
            else if (CInstCustom* inner = AsModule(inst))
                inner->CollectModuleWirelessOutputs(output, list);
        }
        const pf::SubGraphWireless subGraphs = pf::GetSubGraphWireless(module);
        // Both inserts go to the front, so with both sub-graphs matching the order is properties,
        // front panel, then the content outputs. RelinkEach later follows this order.
        if (subGraphs.frontPanelOutput && subGraphs.frontPanelOutput->Matches(output))
            list.insert(list.begin(), subGraphs.frontPanelOutput);
        if (subGraphs.propertiesOutput && subGraphs.propertiesOutput->Matches(output))
            list.insert(list.begin(), subGraphs.propertiesOutput);
    }
}

// The same climb as CollectOutputsAbove, matched against an input. It also needs an empty list on
// entry, and it includes plain outputs of the module it starts from, so the caller chooses the
// start level.
void CInstCustom::CollectOutputsReaching(CInstWirelessInput* input,
                                         std::vector<CInstWirelessOutput*>& list) const
{
    for (const CInstCustom* module = this; module && list.empty();
         module = ParentModuleOf(module)) {
        for (CInstBase* inst : module->m_pContent->GetInsts()) {
            CInstWirelessOutput* other = AsWirelessOutput(inst);
            if (other && !other->IsModuleWirelessOutput() && other->Matches(input))
                list.push_back(other);
            else if (CInstCustom* inner = AsModule(inst))
                inner->CollectModuleWirelessOutputsForInput(input, list);
        }
        const pf::SubGraphWireless subGraphs = pf::GetSubGraphWireless(module);
        if (subGraphs.frontPanelOutput && subGraphs.frontPanelOutput->Matches(input))
            list.insert(list.begin(), subGraphs.frontPanelOutput);
        if (subGraphs.propertiesOutput && subGraphs.propertiesOutput->Matches(input))
            list.insert(list.begin(), subGraphs.propertiesOutput);
    }
}

// ===========================================================================
// Relinking what an edit touched
// ===========================================================================

void CInstCustom::RelinkWirelessOutputs()
{
    // Each output searches for itself, so this walk only has to visit every output in the module
    // and below. Within a module the sub-graph outputs come last.
    for (CInstBase* inst : m_pContent->GetInsts()) {
        if (CInstWirelessOutput* output = AsWirelessOutput(inst))
            output->Relink();
        else if (CInstCustom* module = AsModule(inst))
            module->RelinkWirelessOutputs();
    }
    const pf::SubGraphWireless subGraphs = pf::GetSubGraphWireless(this);
    if (subGraphs.frontPanelOutput)
        subGraphs.frontPanelOutput->Relink();
    if (subGraphs.propertiesOutput)
        subGraphs.propertiesOutput->Relink();
}

// Must be called on the module that holds the component, since the levels above are counted from
// here. An output, an input and an inner module each take their own branch; other components, and
// null, change nothing.
void CInstCustom::RelinkWirelessOf(CInstBase* inst)
{
    if (CInstWirelessOutput* output = AsWirelessOutput(inst)) {
        // The outputs of the same name at the nearest level above, which this
        // output now shields, joins or leaves.
        CInstCustom* above = ParentModuleOf(this);
        // A module wireless output acts one level higher than a plain one. With the transmitter in
        // T and T inside M, its search starts at M, so the outputs it can shield are looked for
        // from M's parent upwards.
        if (above && output->IsModuleWirelessOutput())
            above = ParentModuleOf(above);
        if (above) {
            std::vector<CInstWirelessOutput*> outputs;
            above->CollectOutputsAbove(output, outputs);
            RelinkEach(outputs);
        }
        RelinkEach({output});
        return;
    }
    if (CInstWirelessInput* input = AsWirelessInput(inst)) {
        // Empties only the input's side. The outputs found next drop their old entries when
        // RelinkEach detaches them, and take the input again if it still matches.
        input->ClearOutputs();
        // Starts one level up because outputs in the input's own module do not reach it. Without a
        // module above, the input stays without partners.
        if (CInstCustom* above = ParentModuleOf(this)) {
            std::vector<CInstWirelessOutput*> outputs;
            above->CollectOutputsReaching(input, outputs);
            RelinkEach(outputs);
        }
        return;
    }
    if (CInstCustom* module = AsModule(inst)) {
        // The inputs are gathered before any relinking, so an input that an earlier round has
        // linked is still handled.
        std::vector<CInstWirelessInput*> inputs;
        module->CollectUnlinkedWirelessInputs(inputs);
        for (CInstWirelessInput* input : inputs) {
            std::vector<CInstWirelessOutput*> outputs;
            // Starts at this module, the level just above the inner module, and climbs for each
            // input separately, because differently named inputs can be served from different
            // levels.
            CollectOutputsReaching(input, outputs);
            RelinkEach(outputs);
        }
        if (!module->HasModuleWirelessOutput())
            return;
        std::vector<CInstWirelessOutput*> transmitters;
        module->CollectAllModuleWirelessOutputs(transmitters);
        // Called on the inner module, since that is the one holding the transmitters. Each call
        // takes the output branch, so the recursion ends there.
        for (CInstWirelessOutput* transmitter : transmitters)
            module->RelinkWirelessOf(transmitter);
    }
}
