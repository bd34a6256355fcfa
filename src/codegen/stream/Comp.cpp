#include "codegen/stream/Comp.h"

#include <algorithm>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/stream/StoreForwarding.h"
#include "core/graph/InConnector.h"
#include "platform/mfc/MessageBox.h"

void CComp::Result::ShowMessages() const
{
    for (const CString& message : messages)
        ReportMessage("%s", message.GetString());
}

CComp::Result CComp::CompileAll(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& init,
    const Buffer& code, BYTE* dataBlock)
{
    // Neither buffer runs from here until its function is complete: a
    // writer makes byte 0 "ret" as it is made, the init buffer's here.
    if (init.code && init.capacity > 0)
        pf::SectionCodeWriter(init.code, init.capacity);
    Result result;
    result.code = CompileBuffer(stamp, inputs, code, dataBlock, 1, 3, result.messages);
    result.init = CompileInit(stamp, inputs, init, dataBlock, result.messages);
    return result;
}

CComp::Outcome CComp::CompileInit(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& init,
    BYTE* dataBlock, std::vector<CString>& messages)
{
    return CompileBuffer(stamp, inputs, init, dataBlock, 0, 0, messages);
}

void CComp::CompileStage(
    int stamp, const std::vector<CInConnector*>& inputs, pf::CodeSink& code, BYTE* dataBlock, int stage)
{
    for (CInConnector* input : inputs)
        if (input)
            input->Compile(stamp, dataBlock, stage, code);
}

namespace {

// Whether forwarded code of `forwarded` bytes keeps the function within
// the bounds that the code as written keeps: forwarding may lengthen code,
// and must not be what pushes it past the report limit or the capacity.
bool FitsAsWell(size_t position, size_t written, size_t forwarded, const CComp::Buffer& buffer)
{
    // The epilogue: "pop ebp;" "ret;", after "pop ebx;" in the frame saving ebx.
    const size_t epilogue = buffer.frame == pf::SectionCodeWriter::Frame::kEbpEbx ? 3 : 2;
    const size_t reportLimit = size_t(std::max(buffer.reportLimit, 0));
    const size_t limit = position + written + epilogue <= reportLimit ? reportLimit : buffer.capacity;
    return position + forwarded + epilogue <= limit;
}

} // namespace

void CComp::WriteStages(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& buffer,
    BYTE* dataBlock, int first, int last, pf::SectionCodeWriter& writer)
{
    if (!buffer.forwardStores || first == 0 || !UseLaneForms()) {
        for (int stage = first; stage <= last; ++stage)
            CompileStage(stamp, inputs, writer.Code(), dataBlock, stage);
        return;
    }
    // The stages are written aside first: the pass moves instructions.
    pf::CodeSink body = pf::CodeSink::Growable();
    for (int stage = first; stage <= last; ++stage)
        CompileStage(stamp, inputs, body, dataBlock, stage);
    if (buffer.written)
        buffer.written->assign(body.Data(), body.Data() + body.Position());
    std::vector<BYTE> forwarded;
    if (pf::ForwardStoredSlots(body.Data(), body.Position(), forwarded)
        && FitsAsWell(writer.Position(), body.Position(), forwarded.size(), buffer))
        writer.PutBytes(forwarded.data(), forwarded.size());
    else
        writer.PutBytes(body.Data(), body.Position());
}

CComp::Outcome CComp::CompileBuffer(int stamp, const std::vector<CInConnector*>& inputs, const Buffer& buffer,
    BYTE* dataBlock, int first, int last, std::vector<CString>& messages)
{
    Outcome outcome;
    if (!buffer.code || buffer.capacity == 0)
        return outcome;
    pf::SectionCodeWriter writer(buffer.code, buffer.capacity);
    writer.BeginFrame(buffer.frame);
    WriteStages(stamp, inputs, buffer, dataBlock, first, last, writer);
    writer.EndFrame();
    outcome.size = writer.Position();
    outcome.runs = writer.Finish();
    if (!outcome.runs || outcome.size > size_t(buffer.reportLimit))
        messages.emplace_back(buffer.message);
    return outcome;
}
