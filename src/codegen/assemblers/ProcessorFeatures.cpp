#include "codegen/assemblers/ProcessorFeatures.h"

#include <atomic>

#include <cpuid.h>

namespace {

// Made on first use, so a generator running during static start-up already
// sees what the processor reports.
std::atomic<bool>& Sse2Flag()
{
    static std::atomic<bool> flag{ProcessorReportsSse2()};
    return flag;
}

std::atomic<bool> g_laneForms{true};

} // namespace

bool ProcessorReportsSse2()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 26)) != 0;
}

bool GetSse2Flag()
{
    return Sse2Flag().load();
}

void SetSse2Flag(bool sse2)
{
    Sse2Flag().store(sse2);
}

bool GetLaneFormsFlag()
{
    return g_laneForms.load();
}

void SetLaneFormsFlag(bool laneForms)
{
    g_laneForms.store(laneForms);
}

bool UseLaneForms()
{
    return GetLaneFormsFlag() && GetSse2Flag();
}
