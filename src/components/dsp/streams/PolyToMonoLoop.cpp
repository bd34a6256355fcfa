#include "components/dsp/streams/PolyToMonoLoop.h"

#include <memory>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/stream/StreamBase.h"

namespace pf {
namespace {

// The four lanes of xmm1 added pairwise, (0 + 2) + (1 + 3), the total in
// every lane; xmm0 is scratch. The one-pass assembler has no "shufps", so
// the staged assembler writes these bytes, once.
const std::vector<BYTE>& LaneTotalCode()
{
    static const std::vector<BYTE> bytes = [] {
        const std::unique_ptr<CCode> block
            = AssembleStreamText("stage 1;movaps xmm0,xmm1;shufps xmm0,xmm0,78;addps xmm1,xmm0;"
                                 "movaps xmm0,xmm1;shufps xmm0,xmm0,177;addps xmm1,xmm0;",
                0, nullptr);
        const BYTE* code = block->StageCode(1);
        return std::vector<BYTE>(code, code + block->StageSize(1));
    }();
    return bytes;
}

// Machine code with forward and backward jumps to labels.
class LoopBytes {
public:
    void Put(std::initializer_list<BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes); }
    void Put(const std::vector<BYTE>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void Put32(uint32_t value)
    {
        for (int b = 0; b < 4; ++b)
            m_bytes.push_back(BYTE(value >> (8 * b)));
    }
    // An instruction ending in a 32-bit address or number.
    void Put(std::initializer_list<BYTE> bytes, uint32_t value)
    {
        Put(bytes);
        Put32(value);
    }

    int NewLabel()
    {
        m_labels.push_back(-1);
        return int(m_labels.size() - 1);
    }
    void Bind(int label) { m_labels[size_t(label)] = int(m_bytes.size()); }
    // Jumps with a 32-bit distance.
    void Je(int label) { Jump({0x0F, 0x84}, label); }
    void Jne(int label) { Jump({0x0F, 0x85}, label); }
    void Jae(int label) { Jump({0x0F, 0x83}, label); }
    void Jmp(int label) { Jump({0xE9}, label); }

    const std::vector<BYTE>& Finish()
    {
        for (const Fixup& fixup : m_fixups) {
            const int32_t distance = int32_t(m_labels[size_t(fixup.label)] - int(fixup.at + 4));
            for (int b = 0; b < 4; ++b)
                m_bytes[fixup.at + size_t(b)] = BYTE(uint32_t(distance) >> (8 * b));
        }
        return m_bytes;
    }

private:
    void Jump(std::initializer_list<BYTE> opcode, int label)
    {
        Put(opcode);
        m_fixups.push_back({m_bytes.size(), label});
        Put32(0);
    }

    struct Fixup {
        size_t at;
        int label;
    };
    std::vector<BYTE> m_bytes;
    std::vector<int> m_labels;
    std::vector<Fixup> m_fixups;
};

// Every address the loop writes into code, as 32-bit numbers.
struct Addresses {
    uint32_t voiceCode, blockCode, processCount, processBlocks;
    uint32_t blockForm, first, end, sums, blockEnd, mono;
};

bool TakeAddresses(const PolyLoopAddresses& at, Addresses& a)
{
    const PolyBlockCells* cells = at.cells;
    return cells && at.mainBlock && CodeAddress(at.voiceCode, a.voiceCode)
        && CodeAddress(at.blockCode, a.blockCode) && CodeAddress(at.processCount, a.processCount)
        && CodeAddress(at.processBlocks, a.processBlocks) && CodeAddress(&cells->blockForm, a.blockForm)
        && CodeAddress(&cells->first, a.first) && CodeAddress(&cells->end, a.end)
        && CodeAddress(&cells->sums[0][0], a.sums)
        && CodeAddress(static_cast<const BYTE*>(at.mainBlock) + at.blockEndOffset, a.blockEnd)
        && CodeAddress(static_cast<const BYTE*>(at.mainBlock) + at.monoOffset, a.mono);
}

// The processes from the last to the first, edi their data block, "call esi"
// and then `after`; ebx counts down.
void WalkProcesses(LoopBytes& code, const Addresses& a, const std::vector<BYTE>& after, int done)
{
    code.Put({0x8B, 0x1C, 0x25}, a.processCount); // mov ebx,[count]
    code.Put({0x85, 0xDB});                       // test ebx,ebx
    code.Je(done);
    const int next = code.NewLabel();
    code.Bind(next);
    code.Put({0xFF, 0xCB});                        // dec ebx
    code.Put({0x8B, 0x3C, 0x9D}, a.processBlocks); // mov edi,[rbx*4+blocks]
    code.Put({0xFF, 0xD6});                        // call rsi
    code.Put(after);
    code.Put({0x85, 0xDB}); // test ebx,ebx
    code.Jne(next);
}

// A new stretch from ecx, its sums from the block form of the voice code
// on every process. The sums start at 0: every frame of a stretch runs and
// leaves 0 in its cell. Registers as at the loop's start, ebx and ebp
// saved.
void NewStretch(LoopBytes& code, const Addresses& a)
{
    // end = min(block end, ecx + kStretch), at least ecx + 1
    code.Put({0x89, 0x0C, 0x25}, a.first);                      // mov [first],ecx
    code.Put({0x8B, 0x04, 0x25}, a.blockEnd);                   // mov eax,[block end]
    code.Put({0x8D, 0x51, 0x01});                               // lea edx,[rcx+1]
    code.Put({0x3B, 0xC2, 0x0F, 0x4C, 0xC2});                   // cmp eax,edx; cmovl eax,edx
    code.Put({0x8D, 0x91}, uint32_t(PolyBlockCells::kStretch)); // lea edx,[rcx+kStretch]
    code.Put({0x3B, 0xC2, 0x0F, 0x4F, 0xC2});                   // cmp eax,edx; cmovg eax,edx
    code.Put({0x89, 0x04, 0x25}, a.end);                        // mov [end],eax
    code.Put({0xBE}, a.blockCode);                              // mov esi,blockCode
    const int walked = code.NewLabel();
    WalkProcesses(code, a, {}, walked);
    code.Bind(walked);
}

// The frame form: the sum of every process's masked output, its lane total
// into the Mono output. Registers as at the loop's start, ebx and ebp
// saved.
void FrameForm(LoopBytes& code, const Addresses& a, const PolyLoopAddresses& at)
{
    code.Put({0xC7, 0x04, 0x25}, a.end); // mov dword [end],0: no stretch
    code.Put32(0);
    code.Put({0xBE}, a.voiceCode);      // mov esi,voiceCode
    code.Put({0x45, 0x0F, 0x57, 0xF6}); // xorps xmm14,xmm14
    LoopBytes after;
    after.Put({0x0F, 0x28, 0x87}, uint32_t(at.polyOffset)); // movaps xmm0,[rdi+poly]
    after.Put({0x0F, 0x54, 0x87}, uint32_t(at.maskOffset)); // andps xmm0,[rdi+mask]
    after.Put({0x44, 0x0F, 0x58, 0xF0});                    // addps xmm14,xmm0
    const int done = code.NewLabel();
    WalkProcesses(code, a, after.Finish(), done);
    code.Bind(done);
    code.Put({0x41, 0x0F, 0x28, 0xCE}); // movaps xmm1,xmm14
    code.Put(LaneTotalCode());
    code.Put({0x0F, 0x29, 0x0C, 0x25}, a.mono); // movaps [mono],xmm1
}

} // namespace

bool WriteLaneFormLoop(const PolyLoopAddresses& at, CodeSink& sink)
{
    Addresses a;
    if (!TakeAddresses(at, a))
        return false;
    LoopBytes code;
    const int start = code.NewLabel();
    const int read = code.NewLabel();
    const int frameForm = code.NewLabel();
    const int done = code.NewLabel();
    // Inside a stretch: the frame's total from its sum.
    code.Put({0x85, 0xC9}); // test ecx,ecx
    code.Je(start);
    code.Put({0x3B, 0x0C, 0x25}, a.end); // cmp ecx,[end]
    code.Jae(start);
    code.Bind(read);
    code.Put({0x8B, 0xC1});                                 // mov eax,ecx
    code.Put({0x2B, 0x04, 0x25}, a.first);                  // sub eax,[first]
    code.Put({0xC1, 0xE0, 0x04});                           // shl eax,4
    code.Put({0x0F, 0x28, 0x88}, a.sums);                   // movaps xmm1,[rax+sums]
    code.Put({0x0F, 0x57, 0xC0, 0x0F, 0x29, 0x80}, a.sums); // xorps xmm0,xmm0; movaps [rax+sums],xmm0
    code.Put(LaneTotalCode());
    code.Put({0x0F, 0x29, 0x0C, 0x25}, a.mono); // movaps [mono],xmm1
    code.Jmp(done);
    // At frame 0 and past a stretch: a new one, or the frame form.
    code.Bind(start);
    code.Put({0x55, 0x53});                    // push rbp; push rbx
    code.Put({0x83, 0x3C, 0x25}, a.blockForm); // cmp dword [blockForm],0
    code.Put({0x00});
    code.Je(frameForm);
    code.Put({0x83, 0x3C, 0x25}, a.blockEnd); // cmp dword [block end],0
    code.Put({0x00});
    code.Je(frameForm);
    NewStretch(code, a);
    code.Put({0x5B, 0x5D}); // pop rbx; pop rbp
    code.Jmp(read);
    code.Bind(frameForm);
    FrameForm(code, a, at);
    code.Put({0x5B, 0x5D}); // pop rbx; pop rbp
    code.Bind(done);
    const std::vector<BYTE>& bytes = code.Finish();
    sink.PutBytes(bytes.data(), bytes.size());
    return true;
}

} // namespace pf
