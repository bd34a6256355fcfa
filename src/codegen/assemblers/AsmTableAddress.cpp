/*
 * Keeps one atomic function pointer, loaded once per request so the null test and the call see the
 * same value.
 */
#include "codegen/assemblers/AsmTableAddress.h"

#include <atomic>

namespace {

std::atomic<AsmTableAddressSource> g_tableAddressSource{nullptr};

} // namespace

void SetAsmTableAddressSource(AsmTableAddressSource source)
{
    g_tableAddressSource.store(source);
}

uint32_t GetAsmTableAddress(int tableKind)
{
    const AsmTableAddressSource source = g_tableAddressSource.load();
    return source ? source(tableKind) : 0;
}
