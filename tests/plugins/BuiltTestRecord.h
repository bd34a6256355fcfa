#pragma once

// What pf-test-built.so records of the calls it gets, read by the tests
// through its export "pf_test_built_record".

#include <cstdint>

namespace pf::testplugin {

struct BuiltTestRecord {
    static constexpr int kMaxFrames = 64;

    int calls[10]; // per entry
    int releases;  // calls of "release"
    int lastStamp; // entry 6
    int lastPin;
    int frameCount; // entry 7, the first kMaxFrames kept
    int frameLanes[kMaxFrames];
    int frameLengths[kMaxFrames];
    int reservedFrom;      // the offset entry 8 was given
    intptr_t outputOffset; // asked through the host record at each trigger
    intptr_t inputOffsets[2];
    // Set by a test: the next object declares 40 inputs of an unknown type
    // (99) without names.
    int oddInputs;
};

using BuiltRecordProc = BuiltTestRecord* (*)();

} // namespace pf::testplugin
