// What the processor offers to generated code, and the engine-wide choice of
// instruction set that code generators follow.
//
// The SSE2 flag starts at what the processor reports; the engine root sets it
// when it is constructed. Code generators read it each time they generate, so
// a change takes effect at the next compile. [any]
#pragma once

// Whether cpuid function 1 reports SSE2 (EDX bit 26).
bool ProcessorReportsSse2();

// The engine-wide SSE2 flag: generators emit SSE2 instructions only while it
// is set.
bool GetSse2Flag();
void SetSse2Flag(bool sse2);

// The engine-wide lane-forms flag, set by default: generators whose texts
// work on one lane at a time through the x87 unit (table reads, conversions
// to table indices, Poly to Mono's total of the four lanes) write forms that
// do all four lanes at once in SSE2 instead, while the SSE2 flag is set too.
// The results are the same, but for Poly to Mono's total, which adds the
// lanes pairwise in single precision rather than one after the other at x87
// precision and may differ in the last bit; clear the flag to get the
// one-lane texts. Poly to Mono's voice code also goes through the store
// forwarding (codegen/stream/StoreForwarding.h) while the flag is set, and its loop
// may run the block form of the voice code (codegen/stream/VoiceBlockLoop.h); they
// change no result.
bool GetLaneFormsFlag();
void SetLaneFormsFlag(bool laneForms);
// Whether generators write the lane forms now: both flags set.
bool UseLaneForms();
