/*
 * Reads a textual map into states and steps through them as control values arrive. While parsing,
 * the grammar's actions store numbers in a shared context, and each completed statement turns them
 * into a state or a transition. The component takes over the resulting list and keeps raw pointers
 * into it for the current and initial state, so list and pointers must be replaced together.
 * Triggers step, reparse or reset the machine, while pulls return the stored number and syntax
 * flag without evaluating anything.
 */
#include "components/data/flow/StateMachine.h"

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

namespace spirit = boost::spirit::classic;

// ===========================================================================
// CStateMachineGrammar
// ===========================================================================

template <typename ScannerT> struct CStateMachineGrammar::definition {
    explicit definition(CStateMachineGrammar const& self)
    {
        SContext& context = self.m_context;
        auto declare = [&context](const char*, const char*) { context.DeclareState(); };
        auto transition = [&context](const char*, const char*) { context.AddTransition(); };
        // int_p fails on a number beyond 32 bits, and so its statement.
        declaration = (spirit::ch_p('s') >> spirit::int_p[spirit::assign_a(context.number)] >> ';')[declare];
        // Each number is stored as soon as it is read, but AddTransition waits for the semicolon:
        // a broken "1->" changes input and adds nothing.
        transitionRule = (spirit::int_p[spirit::assign_a(context.input)] >> "->"
            >> spirit::int_p[spirit::assign_a(context.target)] >> ';')[transition];
        // end_p lets the skipper pass trailing white space.
        map = *(declaration | transitionRule) >> spirit::end_p;
    }

    spirit::rule<ScannerT> const& start() const { return map; }

    spirit::rule<ScannerT> map, declaration, transitionRule;
};

bool CStateMachineGrammar::ParseMap(const CString& text) const
{
    const char* first = text.GetString();
    // Empty text matches in full, giving true and no states.
    return spirit::parse(first, first + text.GetLength(), *this, spirit::space_p).full;
}

void CStateMachineGrammar::SContext::DeclareState()
{
    states.push_back(std::make_unique<CMachineState>(number));
    // Stays valid as the vector grows, because only the unique_ptr moves, not the state it owns.
    lastDeclared = states.back().get();
}

void CStateMachineGrammar::SContext::AddTransition()
{
    // A transition before the first declaration is dropped without failing the parse: "1->2; s0;"
    // gives one state with no transitions.
    if (lastDeclared)
        lastDeclared->AddTransition(input, target);
}

// ===========================================================================
// CInstStateMachine
// ===========================================================================

CInstStateMachine::CInstStateMachine(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable(root, parent, symbol, gridX, gridY)
{
    for (int state : {0, 2}) {
        m_states.push_back(std::make_unique<CMachineState>(state));
        m_states.back()->AddTransition(1, 2 - state);
    }
    m_pCurrent = m_pInitial = m_states.front().get();
}

void CInstStateMachine::OnAfterLoad()
{
    CInstNamedByTable::OnAfterLoad();
    CInConnector* map = GetInput(1);
    // Replaces the constructor's default machine even when the text is empty, which leaves no
    // states.
    ParseDefinition(map ? map->GetString(NextCallId(), 0) : CString());
}

int CInstStateMachine::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_currentNumber;
}

bool CInstStateMachine::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return m_syntaxCorrect;
}

void CInstStateMachine::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case 0:
        OnControl(stamp);
        break;
    case 1:
        if (CInConnector* map = GetInput(1))
            ParseDefinition(map->GetString(stamp, 0));
        break;
    case 2:
        OnInit(stamp);
        break;
    default:
        break;
    }
}

void CInstStateMachine::ParseDefinition(const CString& text)
{
    // Cleared first, since both point into the list emptied next.
    m_pCurrent = m_pInitial = nullptr;
    m_states.clear();
    std::vector<std::unique_ptr<CMachineState>> states;
    m_syntaxCorrect = CStateMachineGrammar(states).ParseMap(text);
    // Moving the list keeps the states' addresses. After a failed parse the states read so far are
    // taken over too, and the machine runs on them.
    m_states = std::move(states);
    m_pInitial = m_states.empty() ? nullptr : m_states.front().get();
    m_pCurrent = m_pInitial;
    Fire(1, NextCallId());
}

void CInstStateMachine::OnControl(int stamp)
{
    if (!m_pCurrent)
        return;
    CInConnector* control = GetInput(0);
    const int value = control ? control->GetInt(stamp) : 0;
    // The first match wins, and the return limits a trigger to one step: in the default machine,
    // value 1 in state 0 sets the number to 2 and fires output 0. A value without a transition
    // changes and fires nothing.
    for (const auto& transition : m_pCurrent->m_transitions) {
        if (transition->m_input != value)
            continue;
        m_currentNumber = transition->m_targetState;
        for (const auto& state : m_states)
            if (state->m_state == m_currentNumber)
                m_pCurrent = state.get(); // the last state of that number
        Fire(0, stamp);
        return;
    }
}

void CInstStateMachine::OnInit(int stamp)
{
    // With no states the number stays as it was, and output 0 still fires.
    m_pCurrent = m_pInitial;
    if (m_pInitial)
        m_currentNumber = m_pInitial->m_state;
    Fire(0, stamp);
}

void CInstStateMachine::Fire(int output, int stamp)
{
    if (COutConnector* out = GetOutput(output))
        out->SendTrigger(stamp);
}
