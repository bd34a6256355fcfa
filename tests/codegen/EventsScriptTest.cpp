#include "codegen/languages/EventsScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/languages/ParserEntry.h"

namespace {

struct Handler {
    std::string name, event, body;
    bool operator==(const Handler& o) const { return name == o.name && event == o.event && body == o.body; }
};

std::ostream& operator<<(std::ostream& out, const Handler& h)
{
    return out << "{" << h.name << ", " << h.event << ", \"" << h.body << "\"}";
}

std::vector<Handler> Handlers(const CCode& code)
{
    std::vector<Handler> list;
    for (const auto& h : code.m_handlers)
        list.push_back({h->m_name.std(), h->m_event.std(), h->m_body.std()});
    return list;
}

// The code component's order: empty the declarations, set the script, split.
void Split(CCode& code, const std::string& script)
{
    code.m_declText.Empty();
    code.m_scriptText = script;
    SplitEventsText(&code);
}

struct SplitCase {
    const char* script;
    const char* declText;
    std::vector<Handler> handlers;
};

TEST(EventsScript, SplitCutsDeclarationsAndHandlers)
{
    const SplitCase cases[] = {
        {"floatin a; floatout b; a.trigger() { b.trigger(); }", "floatin a;floatout b;",
            {{"a", "trigger", "b.trigger();"}}},
        {"", "", {}},
        {"  \r\n\t ", "", {}},
        // Declarations keep their inner blanks; handlers read every statement kind.
        {"polyin  p ;\r\nmonoout m;", "polyin  p ;monoout m;", {}},
        {"in1.midievent( status , channel , data1 , data2 ) {\r\n  x = 2.5;\r\n  "
         "out.midievent(noteoff);\r\n}",
            "", {{"in1", "midievent", "x = 2.5;\r\n  out.midievent(noteoff);"}}},
        {"a.trigger(){ sleep(); y_z = (1+2)*3-4/5; o.midievent(noteon); =1; 7.trigger(); }", "",
            {{"a", "trigger", "sleep(); y_z = (1+2)*3-4/5; o.midievent(noteon); =1; 7.trigger();"}}},
        {"a.trigger(){}b.midievent(status,channel,data1,data2){x=1;}", "",
            {{"a", "trigger", ""}, {"b", "midievent", "x=1;"}}},
        // A name may be empty, and a keyword is a prefix of the text.
        {".trigger(){x=1;}", "", {{"", "trigger", "x=1;"}}},
        {"floatinx;floatout;", "floatinx;floatout;", {}},
        // The splitter's names have no underscore: reading stops there.
        {"monoin x_y; floatin b; b.trigger(){}", "", {}},
        {"floatin a; monoin x_y; floatin b;", "floatin a;", {}},
        // Digits first pass the splitter (the scan refuses them).
        {"floatin 1a; floatout b;", "floatin 1a;floatout b;", {}},
        // Comments are not skipped: a comment stops the splitter.
        {"floatin a; // in\r\nfloatout b;", "floatin a;", {}},
        {"floatin a; /* x */ a.trigger(){}", "floatin a;", {}},
        // A handler whose body was read is recorded even when "}" is missing
        // or the body stops early; nothing after it is read.
        {"a.trigger(){ b.trigger();", "", {{"a", "trigger", "b.trigger();"}}},
        {"a.trigger(){ x=1; /*c*/ y=2; } b.trigger(){}", "", {{"a", "trigger", "x=1;"}}},
        {"a.trigger(){ x=1; junk } b.trigger(){}", "", {{"a", "trigger", "x=1;"}}},
        // Declarations after the first handler are not read.
        {"a.trigger(){} floatin b;", "", {{"a", "trigger", ""}}},
        // Fixed words of the MIDI handler and case-sensitive keywords.
        {"a.midievent(s,c,d1,d2){x=1;}", "", {}},
        {"FloatIn a;", "", {}},
        {"a.Trigger(){}", "", {}},
        {"a.trigger(){ x = 1 }", "", {{"a", "trigger", ""}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.script);
        CCode code;
        code.AddHandler("old", "trigger", "x=1;");
        Split(code, c.script);
        EXPECT_EQ(code.m_declText, c.declText);
        EXPECT_EQ(Handlers(code), c.handlers);
    }
}

TEST(EventsScript, SplitOnlyAppendsToTheDeclarationText)
{
    CCode code;
    const char* script = "floatin a; floatout b; a.trigger() { b.trigger(); }";
    Split(code, script);
    Split(code, script);
    EXPECT_EQ(code.m_declText, "floatin a;floatout b;");
    EXPECT_EQ(code.m_handlers.size(), 1u);

    // Without emptying first the text grows; the handlers are replaced.
    SplitEventsText(&code);
    EXPECT_EQ(code.m_declText, "floatin a;floatout b;floatin a;floatout b;");
    EXPECT_EQ(code.m_handlers.size(), 1u);
    SplitEventsText(nullptr);
}

TEST(EventsScript, SplitReadsLongScriptsAndBoundsBracketNesting)
{
    CCode code;
    std::string script;
    for (int i = 0; i < 1500; ++i)
        script += "floatin n" + std::to_string(i) + ";\n";
    script += "n0.trigger(){ x = 1; }";
    ASSERT_GT(script.size(), 10000u);
    Split(code, script);
    ScanEventsText(code.m_declText, &code);
    EXPECT_EQ(code.m_inNames.size(), 1500u);
    EXPECT_EQ(code.m_inNames.back(), "n1499");
    EXPECT_EQ(Handlers(code), (std::vector<Handler>{{"n0", "trigger", "x = 1;"}}));

    // Moderate nesting reads; nesting without bound stops the statement
    // instead of the parser's recursion running off the stack.
    const std::string shallow = std::string(40, '(') + "1" + std::string(40, ')');
    Split(code, "a.trigger(){ x = " + shallow + "; b.trigger(); }");
    EXPECT_EQ(Handlers(code), (std::vector<Handler>{{"a", "trigger", "x = " + shallow + "; b.trigger();"}}));
    const std::string deep = std::string(200000, '(') + "1" + std::string(200000, ')');
    Split(code, "a.trigger(){ b.trigger(); x = " + deep + "; c.trigger(); }");
    EXPECT_EQ(Handlers(code), (std::vector<Handler>{{"a", "trigger", "b.trigger();"}}));
}

struct Port {
    std::string name;
    WORD type;
    bool operator==(const Port& o) const { return name == o.name && type == o.type; }
};

std::ostream& operator<<(std::ostream& out, const Port& p)
{
    return out << p.name << ":" << p.type;
}

std::vector<Port> Ports(const CStringArray& names, const CWordArray& types)
{
    EXPECT_EQ(names.size(), types.size());
    std::vector<Port> list;
    for (size_t i = 0; i < names.size() && i < types.size(); ++i)
        list.push_back({names[i].std(), types[i]});
    return list;
}

struct ScanCase {
    const char* text;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
};

TEST(EventsScript, ScanBuildsTheInputsAndOutputs)
{
    const ScanCase cases[] = {
        {"floatin a;floatout b;", {{"a", 2}}, {{"b", 2}}},
        {"polyin p; monoin m; floatin f; polyout P; monoout M; floatout F;", {{"p", 5}, {"m", 6}, {"f", 2}},
            {{"P", 5}, {"M", 6}, {"F", 2}}},
        {"", {}, {}},
        // Comments are skipped here; names may hold underscores.
        {"/* ins */ floatin a; // outs\r\n monoout b_2 ;\n", {{"a", 2}}, {{"b_2", 6}}},
        {"monoin x_y;", {{"x_y", 6}}, {}},
        {"floatinx;", {{"x", 2}}, {}},
        // A name must start with a letter; reading stops there.
        {"floatin a; floatin 1a; floatout b;", {{"a", 2}}, {}},
        {"floatin ;", {}, {}},
        // Inputs and outputs share one table: a second declaration stops the
        // scan, a longer name with the same start does not.
        {"floatin a; floatout a; polyin c;", {{"a", 2}}, {}},
        {"floatin a; floatin a;", {{"a", 2}}, {}},
        {"floatin a; floatin ab; floatout aB;", {{"a", 2}, {"ab", 2}}, {{"aB", 2}}},
        {"floatin a; monoin b", {{"a", 2}}, {}},
        {"Floatin a;", {}, {}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.text);
        CCode code;
        code.m_inNames = {"stale"};
        code.m_inTypes = {9};
        code.m_outNames = {"stale"};
        code.m_outTypes = {9};
        ScanEventsText(c.text, &code);
        EXPECT_EQ(Ports(code.m_inNames, code.m_inTypes), c.inputs);
        EXPECT_EQ(Ports(code.m_outNames, code.m_outTypes), c.outputs);
        // The lists are emptied first: a second scan gives the same.
        ScanEventsText(c.text, &code);
        EXPECT_EQ(Ports(code.m_inNames, code.m_inTypes), c.inputs);
        EXPECT_EQ(Ports(code.m_outNames, code.m_outTypes), c.outputs);
    }
    ScanEventsText("floatin a;", nullptr);
}

TEST(EventsScript, SplitThenScanPreparesAScript)
{
    CCode code;
    Split(code,
        "floatin in1; floatout out1;\r\nin1.midievent(status,channel,data1,data2){ out1.midievent(noteon); "
        "}");
    ScanEventsText(code.m_declText, &code);
    EXPECT_EQ(Ports(code.m_inNames, code.m_inTypes), (std::vector<Port>{{"in1", 2}}));
    EXPECT_EQ(Ports(code.m_outNames, code.m_outTypes), (std::vector<Port>{{"out1", 2}}));
    EXPECT_EQ(code.DumpEvents(),
        "floatin in1;floatout out1;\r\n***** in1.midievent *****\r\nout1.midievent(noteon);");
}

} // namespace
