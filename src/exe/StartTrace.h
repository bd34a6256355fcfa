// The start-up trace: with PF_TRACE_START set, the program says on stderr
// how long after its start the first audio block was rendered:
//
//   patchforge: first audio block 42.1 ms after start
//
// The start is the time the variable holds, in seconds since the epoch (a
// shell's $EPOCHREALTIME taken just before it starts the program, so that
// the figure counts from exec); a value that is not such a time counts from
// the moment the program armed the trace.
#pragma once

namespace pf {

// Reads the variable once; nothing more happens without it. [gui]
void ArmStartTrace();
bool IsStartTraceArmed(); // [any]

// Notes the time of a rendered block; only the first counts. Lock-free and
// allocation-free. [audio]
void NoteAudioBlock();

// Prints the line once the first block was noted; true once it has been
// printed (now or before). [gui]
bool ReportStartTrace();

} // namespace pf
