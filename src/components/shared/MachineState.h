// One state of the State Machine component and its transitions.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/Object.h"

// A transition: on the input value, go to the target state.
class CMachineTransition : public CObject {
public:
    CMachineTransition(int input, int targetState) : m_input(input), m_targetState(targetState) {}

    int m_input;
    int m_targetState;
};

class CMachineState : public CObject {
public:
    explicit CMachineState(int state) : m_state(state) {}

    // Appends a transition (first: the input value, second: the target
    // state).
    void AddTransition(int first, int second);

    int m_state;
    std::vector<std::unique_ptr<CMachineTransition>> m_transitions;   // owned, in order added
};
