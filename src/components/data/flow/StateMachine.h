// The State Machine: a finite state machine whose states and transitions
// are written in a short text, the map ("s0; 1->2; s2; 1->0;"). Each control
// value moves the machine along the matching transition of its current
// state; the component reports the state number and whether the map was
// read whole.
#pragma once

#include <memory>
#include <vector>

#include <boost/spirit/include/classic_core.hpp>

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "components/shared/MachineState.h"
#include "platform/mfc/String.h"

// ===========================================================================
// CStateMachineGrammar: the map's grammar. White space may stand before
// every token; a statement is a state declaration ("s", a number, ";") or,
// when that fails, a transition (a number, "->", a number, ";"); numbers are
// optionally signed 32-bit decimals. A statement acts once it has matched
// whole. One grammar object serves one parse: it holds that parse's
// context.
// ===========================================================================
class CStateMachineGrammar : public boost::spirit::classic::grammar<CStateMachineGrammar> {
public:
    // The states the parse declares go to `states`, in order.
    explicit CStateMachineGrammar(std::vector<std::unique_ptr<CMachineState>>& states) : m_context{states} { }

    template <typename ScannerT> struct definition;

    // Parses the text at phrase level; true when the statements matched up
    // to its end (trailing white space allowed). The states of the
    // statements before a failing one stay.
    bool ParseMap(const CString& text) const;

    // The parse's context. Spirit hands the grammar to its rules as const.
    struct SContext {
        std::vector<std::unique_ptr<CMachineState>>& states;
        CMachineState* lastDeclared = nullptr;
        int number = 0; // the state being declared
        int input = 0;  // the transition being read
        int target = 0;

        void DeclareState();
        void AddTransition();
    };
    mutable SContext m_context;
};

// ===========================================================================
// CInstStateMachine
// ===========================================================================
class CInstStateMachine : public CInstNamedByTable<CInstBase> {
public:
    // Made with the default machine: state 0 (input 1 goes to 2) and state
    // 2 (input 1 goes to 0), in state 0.
    CInstStateMachine(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void OnAfterLoad() override;                          // slot 47: the linked map parsed [gui]
    int R2L_GetInt(int stamp, short index) override;      // slot 64: the state number [any]
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70: the syntax flag [any]
    // slot 91: pin 0 (Ctrl) moves along a transition, pin 1 (Map) parses
    // the map, pin 2 (Init) goes back to the initial state. [gui]
    void L2R_TriggerId(int stamp, short index) override;

    // Replaces the machine by the one the text describes; the current state
    // becomes the initial one (the number stays), and output 1 fires with a
    // fresh stamp. [gui]
    void ParseDefinition(const CString& text);

    std::vector<std::unique_ptr<CMachineState>> m_states; // in declaration order
    CMachineState* m_pCurrent = nullptr;
    CMachineState* m_pInitial = nullptr;
    int m_currentNumber = 0;
    bool m_syntaxCorrect = false;

private:
    void OnControl(int stamp);
    void OnInit(int stamp);
    void Fire(int output, int stamp);
};
