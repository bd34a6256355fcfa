/*
 * Appends transitions to a state; repeated input values are kept, in call order.
 */
#include "components/shared/MachineState.h"

void CMachineState::AddTransition(int first, int second)
{
    m_transitions.push_back(std::make_unique<CMachineTransition>(first, second));
}
