/*
 * Reads a component's inputs and fires its outputs while tolerating connector numbers it does not
 * have: a missing input reads as zero or as unlinked, and a missing output is passed over.
 */
#include "components/gui/InputValues.h"

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/graph/OutConnector.h"

namespace pf::gui {

int IntOfInput(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetInt(stamp) : 0;
}

float FloatOfInput(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetFloat(stamp) : 0.0f;
}

bool IsInputLinked(const CInstBase& inst, int input)
{
    const CInConnector* connector = inst.GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

void TriggerOutputs(CInstBase& inst, std::initializer_list<int> outputs, std::optional<int> stamp)
{
    // A missing output uses up no new stamp, since NextCallId runs only for one that exists.
    for (int output : outputs)
        if (COutConnector* connector = inst.GetOutput(output))
            connector->SendTrigger(stamp ? *stamp : inst.NextCallId());
}

} // namespace pf::gui
