// CComp: the section compile driver. It lays out the code of the stream
// section above a list of input connectors in two executable buffers of its
// caller: stages 1, 2 and 3 of the whole section, in that order, in the code
// buffer (run once per sample), stage 0 in the init buffer (run once to set
// the data up). Within a stage the inputs compile in list order, and each
// input's upstream components before the components they feed.
//
// Each buffer is one function written by pf::SectionCodeWriter: byte 0 is
// "ret" from the first write until the function is complete, then the
// prologue, the code and the epilogue. A function that does not fit its
// buffer is not written: byte 0 stays "ret" and the buffer does nothing. A
// function longer than the caller's report limit is still used while it
// fits, and the caller's message is reported.
//
// The caller lays the section's data out beforehand (R2L_AllocateOffsets
// through the inputs), and holds the graph mutex and the engine mutex
// throughout, so that no audio thread runs either buffer meanwhile. The
// messages are collected, not shown, so that the caller can show them once
// it has released its locks.
#pragma once

#include <cstddef>
#include <vector>

#include "codegen/stream/SectionCodeWriter.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInConnector;

class CComp {
public:
    // One executable buffer of the caller and how it is reported.
    struct Buffer {
        BYTE* code = nullptr;
        size_t capacity = 0;
        // A function longer than this many bytes is reported with `message`.
        int reportLimit = 0;
        const char* message = "";
        pf::SectionCodeWriter::Frame frame = pf::SectionCodeWriter::Frame::kEbp;
        // With the lane forms, stages 1 to 3 go through the store forwarding
        // (codegen/stream/StoreForwarding.h) before they are written.
        bool forwardStores = false;
        // With the forwarding, receives stages 1 to 3 as the inputs wrote
        // them (for another form of the same code); left alone otherwise.
        std::vector<BYTE>* written = nullptr;
    };

    // What one buffer received.
    struct Outcome {
        bool runs = false; // the function is complete and byte 0 written
        size_t size = 0;   // bytes the function needed, written or not
    };

    struct Result {
        Outcome code;
        Outcome init;
        // The callers' messages, in the order the buffers were compiled.
        std::vector<CString> messages;

        // Shows the messages (once the caller's locks are released). [gui]
        void ShowMessages() const;
    };

    // The code buffer (stages 1 to 3), then the init buffer (stage 0); byte 0
    // of both is "ret" before either is written. `dataBlock` is the block of
    // the sound process the section is compiled for. (graph and engine locks
    // held) [gui]
    static Result CompileAll(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& init,
        const Buffer& code, BYTE* dataBlock);
    // The init buffer alone: the frame around stage 0 of every input; a
    // report goes to `messages`. (graph and engine locks held) [gui]
    static Outcome CompileInit(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& init,
        BYTE* dataBlock, std::vector<CString>& messages);
    // One stage of every input, in list order, at the sink's position.
    // (graph and engine locks held) [gui]
    static void CompileStage(
        int stamp, const std::vector<CInConnector*>& inputs, pf::CodeSink& code, BYTE* dataBlock, int stage);

private:
    // Stages first to last of every input at the writer's position.
    static void WriteStages(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& buffer,
        BYTE* dataBlock, int first, int last, pf::SectionCodeWriter& writer);
    // The frame around stages first to last of every input.
    static Outcome CompileBuffer(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& buffer,
        BYTE* dataBlock, int first, int last, std::vector<CString>& messages);
};
