// The Custom Parser: runs the grammar built from the rule components linked
// to its Rule output over the text of its input, which makes the Rule
// Action, Rule Integer and Rule Real components of the grammar report what
// they matched, and tells the schematic before and after the parse and
// whether the whole text was accepted.
#pragma once

#include <memory>

#include "components/data/DataComponents.h"
#include "components/data/text/ParserRules.h"
#include "core/graph/InstBase.h"

// ===========================================================================
// CInstCustomParser
// ===========================================================================
class CInstCustomParser : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    void OnAfterLoad() override; // slot 47: FetchRule [gui]
    // slot 70: the success flag for pin 1, false for any other pin. [gui]
    bool R2L_GetBoolean(int stamp, short index) override;
    // slot 91: any pin parses the text of input 0, pulled with the stamp:
    // without a rule success becomes false and output 1 fires; with one,
    // output 2 ("before"), the match (actions fire as they match), output
    // 1, output 3 ("after"), all with the stamp. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    void OnReload() override;                      // slot 125: FetchRule [gui]
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    // Inside an engine, the rule of the component at output 0's first link,
    // built anew for a fresh stamp, becomes the rule parsed with (none when
    // unlinked); outside one nothing happens. The only moment the grammar's
    // rules are built. [gui]
    void FetchRule();

    bool m_success = false;
    // The counts of the last parse.
    pf::data::RuleParseResult m_lastParse;

private:
    // A weak reference: a rule component deleted after the fetch leaves a
    // rule that does not match.
    std::weak_ptr<CRule> m_rule;
    bool m_hasRule = false;
};
