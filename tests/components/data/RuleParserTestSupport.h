#pragma once
// A fixture that builds grammars out of real rule components linked in the
// test's top module, and Custom Parsers that fetch and run them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "components/data/text/CustomParser.h"
#include "components/data/DataTestSupport.h"
#include "components/data/text/ParserRules.h"

namespace pf_data_test {

class RuleGrammarTest : public DataTest {
protected:
    // A Rule Range or Rule String with a text source on input 1.
    CInstRuleRange* Range(const char* text) { return WithText(Add<CInstRuleRange>(265), text); }
    CInstRuleString* Str(const char* text) { return WithText(Add<CInstRuleString>(247), text); }
    ValueSource* TextOf(CInstBase* inst) { return m_texts.at(inst); }

    // A one-operand rule over the rule at its Rule output.
    CInstBase* Plus(CInstBase* operand) { return Over(Add<CInstRulePlus>(255), 0, operand); }
    CInstBase* Star(CInstBase* operand) { return Over(Add<CInstRuleStar>(248), 0, operand); }
    CInstBase* Optional(CInstBase* operand) { return Over(Add<CInstOptionalRule>(264), 0, operand); }
    // A Rule Action whose output 1 is the operand.
    CInstRuleAction* Action(CInstBase* operand) { return Over(Add<CInstRuleAction>(250), 1, operand); }
    CInstBase* Seq(CInstBase* first, CInstBase* second)
    {
        return Over(Over(Add<CInstRuleSequence>(252), 0, first), 1, second);
    }
    CInstBase* Or(CInstBase* first, CInstBase* second)
    {
        return Over(Over(Add<CInstRuleOr>(246), 0, first), 1, second);
    }

    // A Custom Parser linked to the rule, with a text source, that has
    // fetched its rule.
    CInstCustomParser* ParserOf(CInstBase* rule)
    {
        auto* parser = Add<CInstCustomParser>(243);
        if (rule)
            m_parserLinks[parser] = Link(parser, 0, rule, 0);
        ValueSource* text = NewSource(String);
        Wire(text, 0, parser, 0);
        m_texts[parser] = text;
        parser->FetchRule();
        return parser;
    }
    // The parser's success after a trigger with the text.
    bool Parse(CInstCustomParser* parser, const std::string& text)
    {
        m_texts.at(parser)->m_string = CString(text);
        parser->L2R_TriggerId(++m_stamp, 0);
        return parser->m_success;
    }

    // A component deleted as the editor deletes one, its links first.
    void Delete(CInstBase* inst, std::initializer_list<CLink*> links)
    {
        for (CLink* link : links)
            Unlink(link);
        m_top->GetContent()->DetachInst(inst);
        delete inst;
    }

    std::map<CInstCustomParser*, CLink*> m_parserLinks;

private:
    template <class T> T* WithText(T* inst, const char* text)
    {
        ValueSource* source = NewSource(String);
        source->m_string = text;
        Wire(source, 0, inst, 1);
        m_texts[inst] = source;
        return inst;
    }
    template <class T> T* Over(T* inst, int output, CInstBase* operand)
    {
        Link(inst, output, operand, 0);
        return inst;
    }

    std::map<CInstBase*, ValueSource*> m_texts;
    int m_stamp = 5000;
};

} // namespace pf_data_test
