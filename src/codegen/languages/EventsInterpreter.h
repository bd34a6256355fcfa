// The interpreter of "Events" handler bodies.
//
// A body is read afresh on every event and each statement acts as soon as it
// has matched, in the order of the text; nothing is compiled or kept. White
// space and comments (CCommentSkipGrammar) are skipped between tokens;
// keywords are matched case-sensitively as a prefix of the text. A name is
// any run of letters and digits, possibly empty; an identifier is a letter
// followed by letters, digits and underscores. Statements, tried in order:
//
//   pause         "sleep" "(" ")" ";"        the thread sleeps for a second
//                                            (through the platform clock)
//   set           name "=" number ";"        the block's script value of that
//                                            name takes the number as a float
//   computed set  identifier "=" arithmetic ";"  read and ignored
//   trigger       name "." "trigger" "(" ")" ";"  the owner's outputs of that
//                                            name send a trigger
//   MIDI          name "." "midievent" "(" ("noteon" | "noteoff") ")" ";"
//                                            only while the block's last MIDI
//                                            message is a note-on (status 144):
//                                            the owner's outputs of that name
//                                            send status 144 or 128, channel 0,
//                                            data 64 and 100
//
// Reading stops silently at the first text that fits no statement; the
// statements before it have acted.
//
// Runs may overlap on several threads and nest on one (a trigger sent by a
// handler can reach an Events block, the same or another, before the handler
// has ended): each run keeps its state in its own context, and the block
// guards its shared data itself (CCode). Nesting on one thread is bounded:
// a run that would be the (kMaxEventsRunDepth + 1)-th nested one does not
// start, and every run on that thread then stops before its next statement,
// so a handler that keeps triggering itself ends instead of exhausting the
// stack or looping without end. [any]
#pragma once

class CCode;

// The deepest nesting of runs on one thread.
inline constexpr int kMaxEventsRunDepth = 64;

// The milliseconds a pause statement sleeps.
inline constexpr unsigned kEventsPauseMilliseconds = 1000;

// Runs the statements of one handler body (read to its first zero byte) for
// block; nothing for a null block. [any]
void RunEventsCode(const char* body, CCode* block);
