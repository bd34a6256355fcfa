/*
 * Keeps two hooks in atomics, null until SetValueRecordHooks stores them, and reads records
 * through them; a missing hook reads as an empty value.
 */
#include "core/graph/ValueRecords.h"

#include <atomic>

namespace pf {

namespace {

std::atomic<CodeDumpHook> g_codeDump{nullptr};
std::atomic<FloatListViewHook> g_floatListView{nullptr};

} // namespace

void SetValueRecordHooks(CodeDumpHook codeDump, FloatListViewHook floatListView)
{
    g_codeDump.store(codeDump, std::memory_order_release);
    g_floatListView.store(floatListView, std::memory_order_release);
}

CString DumpCodeObject(CCode* code)
{
    CodeDumpHook hook = g_codeDump.load(std::memory_order_acquire);
    if (!code || !hook)
        return CString();
    return hook(code);
}

int ViewFloatList(const CFloatBuffer* list, const float** values)
{
    *values = nullptr;
    FloatListViewHook hook = g_floatListView.load(std::memory_order_acquire);
    if (!list || !hook)
        return 0;
    int count = hook(list, values);
    // A count without elements, or elements without a count, reads as empty, so a positive answer
    // comes with a non-null pointer.
    if (count <= 0 || !*values) {
        *values = nullptr;
        return 0;
    }
    return count;
}

} // namespace pf
