// The two passes that prepare an "Events" script for its code block.
//
// SplitEventsScript cuts the block's script (m_scriptText) into its
// declaration text, appended to m_declText, and one handler record per
// handler. Only white space is skipped between tokens, and names are any run
// of letters and digits, possibly empty:
//
//   script       *declaration *handler
//   declaration  ("polyin" | "monoin" | "floatin") name ";"
//              | ("polyout" | "monoout" | "floatout") name ";"
//   handler      name "." "midievent" "(" "status" "," "channel" ","
//                     "data1" "," "data2" ")" "{" body "}"
//              | name "." "trigger" "(" ")" "{" body "}"
//   body         the statements of EventsInterpreter.h
//
// A declaration's text is appended as written, keyword to ";", with no
// separator; a handler's body is its text from the first character of the
// first statement to the ";" of the last. A handler is recorded as soon as
// its body has been read, even when its "}" is missing.
//
// ScanEventsDeclarations rebuilds the block's input and output lists from a
// declaration text. It skips comments as well (CCommentSkipGrammar), and a
// declared name is a letter followed by letters, digits and underscores that
// no earlier declaration of the same scan used, inputs and outputs alike.
//
// Both passes report nothing: they stop at the first text no rule fits and
// keep what they read before it. Keywords are matched case-sensitively, as a
// prefix of the text ("floatinx;" declares x). Each call keeps its working
// state to itself. [gui]
#pragma once

#include "platform/mfc/Types.h"

class CCode;
class CString;

// The connector type of each declaration keyword, by the keyword in upper
// case.
struct SEventsPortType {
    const char* keyword;
    WORD type;
};
inline constexpr SEventsPortType kEventsInputTypes[] = {
    {"FLOATIN", 2}, // Float
    {"POLYIN", 5},  // Poly
    {"MONOIN", 6},  // Mono
};
inline constexpr SEventsPortType kEventsOutputTypes[] = {
    {"FLOATOUT", 2},
    {"POLYOUT", 5},
    {"MONOOUT", 6},
};

// Deletes the block's handler records, then reads its m_scriptText (a copy
// of it): appends the declarations to m_declText and adds one handler record
// per handler. The declaration text is not emptied first. [gui]
void SplitEventsScript(CCode* block);

// Empties the block's input and output names and types, then appends one
// entry per declaration of text (read to its first zero byte). [gui]
void ScanEventsDeclarations(const char* text, CCode* block);
