// The start-up trace: with PF_TRACE_START set, the program says on stderr
// how long after its start its main() was entered (what the system's loader
// took: the program and its libraries), the first audio block was rendered
// and the display first showed a window drawn:
//
//   patchforge: main entered 12.0 ms after start
//   patchforge: first audio block 42.1 ms after start, through "JACK"
//   patchforge: first paint 180.3 ms after start
//
// (the device that played the block: a measure of a start through one
// device must not count a block of another, such as the silent driver's
// when no JACK server answers),
// and, as they pass, the marks of the start's steps (NoteStartStep), such
// as "patchforge: schematic loaded 35.2 ms after start".
//
// The start is the time the variable holds, in seconds since the epoch (a
// shell's $EPOCHREALTIME taken just before it starts the program, so that
// the figure counts from exec); a value that is not such a time counts from
// the moment the program armed the trace.
#pragma once

#include <string>

namespace pf {

// Reads the variable once, first thing in main(); nothing more happens
// without it. [gui]
void ArmStartTrace();
bool IsStartTraceArmed(); // [any]

// Notes the time of a rendered block; only the first counts. Lock-free and
// allocation-free. [audio]
void NoteAudioBlock();

// Prints the line once the first block was noted, with the device that
// plays (the caller's answer, a few milliseconds after the block: devices
// change at the user's choice or when one stops, never in between); true
// once it has been printed (now or before). [gui]
bool ReportStartTrace(const std::string& device);

// Prints the first paint's line at once; only the first call counts. [gui]
void NoteFirstPaint();

// Prints "patchforge: STEP N ms after start" at once: the marks of the
// start's steps, which tell where its time goes. Nothing without the
// variable. [any]
void NoteStartStep(const char* step);

} // namespace pf
