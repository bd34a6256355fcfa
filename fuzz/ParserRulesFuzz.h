// Fuzz entries of the grammars built from parser rule components
// (components/data/text/ParserRules.h, CustomParser.h) and of the State
// Machine's maps (components/data/flow/StateMachine.h).
//
// FuzzParserRules: byte 0 gives the number of rule components (1 to 16);
// then per component a kind byte (the twelve rule types), one byte per Rule
// output naming the component it links to (any of them, itself included,
// or none), and for Rule Range and Rule String a text of up to 4 bytes
// (a length byte, then the bytes). The rest is the text. A Custom Parser
// linked to component 0 fetches the grammar and parses the text twice.
// Checks: the step limit holds, and both parses give the same success, the
// same action texts and the same numbers.
//
// FuzzStateMachine: byte 0 gives the number of control values (up to 15),
// then the values (signed bytes); the rest is the map. Checks: a map read as
// correct, written back as plain statements, reads again to the same states
// and transitions; Init returns to the first state; every control value
// that moves the machine leaves a number some transition names.
//
// Header-only, so that libFuzzer (ParserRulesFuzz.cpp, StateMachineFuzz.cpp)
// and the data component tests run the same entries. The caller holds the
// graph mutex; `module` belongs to an engine and the data components are
// registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/data/text/CustomParser.h"
#include "components/data/text/ParserRules.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/flow/StateMachine.h"
#include "components/data/values/StringValue.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"

namespace pf_fuzz {

namespace parser_rules_fuzz {

// A bounded reader of the input's bytes; 0 past the end.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Rest() const
    {
        return m_at < m_size ? std::string(reinterpret_cast<const char*>(m_data + m_at), m_size - m_at)
                             : std::string();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The rule types, their Rule output count, and whether input 1 takes a text.
struct RuleKind {
    short typeId;
    int ruleOutputs;
    bool text;
};
inline constexpr RuleKind kRuleKinds[] = {
    {265, 1, true},
    {264, 1, false},
    {255, 1, false},
    {248, 1, false},
    {254, 1, false},
    {251, 1, false},
    {247, 1, true},
    {252, 2, false},
    {246, 2, false},
    {245, 1, false},
    {244, 1, false},
    {250, 2, false},
};

// A String component holding a text, in the module.
inline CInstString* TextComponent(CInstCustom& module, const std::string& text)
{
    auto* value = dynamic_cast<CInstString*>(CreateInst(module.GetRoot(), &module, 88, 0, 0));
    if (!value)
        return nullptr;
    module.GetContent()->AddInst(value);
    value->SetValue(CString(text));
    return value;
}

// What a parse reported: its success and every action's text and number.
using Outcome = std::pair<bool, std::vector<std::string>>;

inline Outcome ParseOnce(CInstCustomParser& parser, const std::vector<CInstBase*>& rules, int stamp)
{
    for (CInstBase* rule : rules) {
        if (auto* action = dynamic_cast<CInstRuleAction*>(rule))
            action->m_text.Empty();
        if (auto* integer = dynamic_cast<CInstRuleInteger*>(rule))
            integer->m_value = 0.0f;
        if (auto* real = dynamic_cast<CInstRuleReal*>(rule))
            real->m_value = 0.0f;
    }
    parser.L2R_TriggerId(stamp, 0);
    Outcome outcome{parser.m_success, {}};
    for (CInstBase* rule : rules) {
        if (auto* action = dynamic_cast<CInstRuleAction*>(rule))
            outcome.second.push_back(action->m_text.std());
        if (auto* integer = dynamic_cast<CInstRuleInteger*>(rule))
            outcome.second.push_back(std::to_string(integer->m_value));
        if (auto* real = dynamic_cast<CInstRuleReal*>(rule))
            outcome.second.push_back(std::to_string(real->m_value));
    }
    return outcome;
}

} // namespace parser_rules_fuzz

inline bool FuzzParserRules(CInstCustom& parent, const uint8_t* data, size_t size)
{
    using namespace parser_rules_fuzz;
    ByteReader in(data, size);
    // A module of its own, deleted whole (components, links, rules) at the end.
    std::unique_ptr<CInstCustom> module(
        dynamic_cast<CInstCustom*>(CreateInst(parent.GetRoot(), &parent, 1, 0, 0)));
    if (!module)
        return false;
    const int count = 1 + in.Next() % 16;
    std::vector<CInstBase*> rules;
    std::vector<const RuleKind*> kinds;
    for (int i = 0; i < count; ++i) {
        const RuleKind& kind = kRuleKinds[in.Next() % (sizeof kRuleKinds / sizeof kRuleKinds[0])];
        CInstBase* rule = CreateInst(module->GetRoot(), module.get(), kind.typeId, 0, 0);
        if (!rule)
            return false;
        module->GetContent()->AddInst(rule);
        rules.push_back(rule);
        kinds.push_back(&kind);
    }
    for (int i = 0; i < count; ++i) {
        for (int output = 0; output < kinds[size_t(i)]->ruleOutputs; ++output) {
            const int target = in.Next() % (count + 1);
            if (target < count)
                module->CreateLink(rules[size_t(i)], rules[size_t(target)], output, 0);
        }
        if (kinds[size_t(i)]->text) {
            std::string text;
            for (int length = in.Next() % 5; length > 0; --length)
                text += char(in.Next());
            if (CInstString* value = TextComponent(*module, text))
                module->CreateLink(value, rules[size_t(i)], 0, 1);
        }
    }
    auto* parser = dynamic_cast<CInstCustomParser*>(CreateInst(module->GetRoot(), module.get(), 243, 0, 0));
    if (!parser)
        return false;
    module->GetContent()->AddInst(parser);
    module->CreateLink(parser, rules[0], 0, 0);
    if (CInstString* text = TextComponent(*module, in.Rest()))
        module->CreateLink(text, parser, 0, 0);
    parser->FetchRule();

    const Outcome first = ParseOnce(*parser, rules, 1);
    const int64_t limit = pf::data::kMaxRuleSteps + 8; // a literal's last step may pass it by its length
    if (parser->m_lastParse.steps > limit)
        return false;
    const Outcome second = ParseOnce(*parser, rules, 2);
    return parser->m_lastParse.steps <= limit && first == second;
}

namespace parser_rules_fuzz {

using MachineShape = std::vector<std::pair<int, std::vector<std::pair<int, int>>>>;

inline MachineShape ShapeOf(const CInstStateMachine& machine)
{
    MachineShape shape;
    for (const auto& state : machine.m_states) {
        std::vector<std::pair<int, int>> transitions;
        for (const auto& transition : state->m_transitions)
            transitions.emplace_back(transition->m_input, transition->m_targetState);
        shape.emplace_back(state->m_state, transitions);
    }
    return shape;
}

// The machine as plain statements.
inline std::string MapOf(const MachineShape& shape)
{
    std::string map;
    for (const auto& state : shape) {
        map += "s" + std::to_string(state.first) + ";";
        for (const auto& transition : state.second)
            map += std::to_string(transition.first) + "->" + std::to_string(transition.second) + ";";
    }
    return map;
}

} // namespace parser_rules_fuzz

inline bool FuzzStateMachine(CInstCustom& parent, const uint8_t* data, size_t size)
{
    using namespace parser_rules_fuzz;
    ByteReader in(data, size);
    std::vector<int> controls;
    for (int count = in.Next() % 16; count > 0; --count)
        controls.push_back(int(int8_t(in.Next())));
    std::unique_ptr<CInstCustom> module(
        dynamic_cast<CInstCustom*>(CreateInst(parent.GetRoot(), &parent, 1, 0, 0)));
    auto* machine = dynamic_cast<CInstStateMachine*>(CreateInst(parent.GetRoot(), module.get(), 268, 0, 0));
    if (!module || !machine)
        return false;
    module->GetContent()->AddInst(machine);
    CInstString* map = TextComponent(*module, in.Rest());
    auto* control = dynamic_cast<CInstInt*>(CreateInst(module->GetRoot(), module.get(), 29, 0, 0));
    if (!map || !control)
        return false;
    module->GetContent()->AddInst(control);
    module->CreateLink(map, machine, 0, 1);
    module->CreateLink(control, machine, 0, 0);

    int stamp = 1;
    machine->L2R_TriggerId(stamp++, 1);
    const MachineShape shape = ShapeOf(*machine);
    if (machine->m_syntaxCorrect) {
        machine->ParseDefinition(CString(MapOf(shape)));
        if (!machine->m_syntaxCorrect || ShapeOf(*machine) != shape)
            return false;
    }
    for (int value : controls) {
        const int before = machine->m_currentNumber;
        control->SetValue(value);
        machine->L2R_TriggerId(stamp++, 0);
        bool named = machine->m_currentNumber == before;
        for (const auto& state : shape)
            for (const auto& transition : state.second)
                named = named || transition.second == machine->m_currentNumber;
        if (!named)
            return false;
    }
    machine->L2R_TriggerId(stamp, 2);
    return shape.empty() || machine->m_currentNumber == shape.front().first;
}

} // namespace pf_fuzz
