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
