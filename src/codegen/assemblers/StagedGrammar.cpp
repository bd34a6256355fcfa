// The actions of the staged assembler's grammar; its rules are in
// StagedGrammarRules.cpp.
#include "codegen/assemblers/StagedGrammar.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <limits>
#include <memory>
#include <string>

#include "codegen/SharedGrammar_p.h"
#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/assemblers/StagedAssembler.h"
#include "codegen/languages/Code.h"
#include "platform/mfc/Numbers.h"

namespace {

using pf::grammar::MatchText;
using pf::grammar::ToFloat;

float MatchReal(const char* first, const char* last)
{
    // The match is a range inside the text with no zero at its end, so it is copied to a string
    // before the conversion reads it.
    return ToFloat(pf::AtofC(MatchText(first, last).c_str()));
}

EStagedReg RegisterOf(const char* first, const char* last)
{
    const std::string word = MatchText(first, last);
    if (word == "eax")
        return EStagedReg::Eax;
    if (word == "ebx")
        return EStagedReg::Ebx;
    if (word == "ecx")
        return EStagedReg::Ecx;
    if (word == "edx")
        return EStagedReg::Edx;
    // The grammar's register rule accepts five words, so after the four tests above only "ebp" is
    // left.
    return EStagedReg::Ebp;
}

// "0x" and hexadecimal digits; values beyond 32 bits saturate.
uint32_t HexValue(const char* first, const char* last)
{
    // 64 bits hold the value before it is clamped: "0x1FFFFFFFF" reaches 0x1FFFFFFF after eight
    // digits, and the ninth makes 0x1FFFFFFFF, which is cut to 0xFFFFFFFF.
    uint64_t value = 0;
    for (const char* p = first + 2; p < last; ++p) {
        const char c = *p;
        // Setting bit 0x20 folds capitals to small letters, so 'B' and 'b' both give 11.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = std::min<uint64_t>(value * 16 + uint64_t(digit), UINT32_MAX);
    }
    return uint32_t(value);
}

const char* TableName(int kind)
{
    switch (kind) {
    case kTableSine:
        return "sine";
    case kTableSawtooth:
        return "sawtooth";
    default:
        return "triangle";
    }
}

bool PatternHasLane(EStagedPattern pattern)
{
    return pattern == EStagedPattern::VarLane || pattern == EStagedPattern::RegVarLane
        || pattern == EStagedPattern::VarLaneReg;
}

} // namespace

CStagedAsmGrammar::CStagedAsmGrammar(EStagedPass pass) : m_run(pass)
{ }

using RunState = CStagedAsmGrammar::SRunState;

// ---------------------------------------------------------------------------
// Operands
// ---------------------------------------------------------------------------
void RunState::Dest(const char*, const char* last)
{
    // The rule matches "xmm" and one digit 0..7 without a gap, so the last character is the
    // register number. Operand actions run as soon as their operand matches, even if the statement
    // then fails, so they may only set fields that a later attempt overwrites.
    operands.dest = last[-1] - '0';
}

void RunState::Source(const char*, const char* last)
{
    operands.source = last[-1] - '0';
}

void RunState::Register1(const char* first, const char* last)
{
    reg1 = RegisterOf(first, last);
}

void RunState::Register2(const char* first, const char* last)
{
    reg2 = RegisterOf(first, last);
}

void RunState::Name(const char* first, const char* last)
{
    name = CString(first, int(last - first));
}

void RunState::Lane(const char* first, const char*)
{
    lane = *first - '0';
}

void RunState::Digit(const char* first, const char*)
{
    operands.digit = *first - '0';
}

void RunState::Integer(const char* first, const char* last)
{
    operands.number = uint32_t(pf::AtoiSaturating(MatchText(first, last).c_str()));
    // Clears the kind an earlier table operand left; otherwise RecordTableSite would list this
    // plain number as a table address.
    tableKind = 0;
}

void RunState::Hex(const char* first, const char* last)
{
    operands.number = HexValue(first, last);
    tableKind = 0;
}

void RunState::Table(const char* first, const char* last)
{
    const std::string word = MatchText(first, last);
    tableKind = word == "sine" ? kTableSine : word == "sawtooth" ? kTableSawtooth : kTableTriangle;
    // The address becomes an ordinary immediate for the encoder, while tableKind remembers which
    // table it came from.
    operands.number = GetAsmTableAddress(tableKind);
}

void RunState::JumpLabel(const char* first, const char* last)
{
    jumpLabel = CString(first, int(last - first));
}

void RunState::DeclName(const char* first, const char* last)
{
    declName = CString(first, int(last - first));
}

void RunState::Real(const char* first, const char* last)
{
    real = MatchReal(first, last);
}

void RunState::InitValue(const char* first, const char* last)
{
    givenValue = MatchReal(first, last);
    givenInit = 1;
}

void RunState::RandLow(const char* first, const char* last)
{
    givenLow = MatchReal(first, last);
}

void RunState::RandHigh(const char* first, const char* last)
{
    givenHigh = MatchReal(first, last);
    // Set only here, once both bounds are read; RandLow alone does not mark an initialiser as
    // given.
    givenInit = 2;
}

void RunState::ArrayCount(const char* first, const char* last)
{
    count = pf::AtoiSaturating(MatchText(first, last).c_str());
    // The count is read before any initialiser, so clearing this here makes givenInit speak of the
    // current declaration alone.
    givenInit = 0;
}

void RunState::LabelName(const char* first, const char* last)
{
    labelName = CString(first, int(last - first));
}

void RunState::StageNumber(const char* first, const char* last)
{
    // Kept apart from the current stage until ValidStage has passed, because stage indexes
    // stagePosition, which has four entries.
    stageNumber = pf::AtoiSaturating(MatchText(first, last).c_str());
}

// ---------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------
void RunState::OpenStage()
{
    if (pass == EStagedPass::Sizing) {
        sink = pf::CodeSink::Counting();
        return;
    }
    BYTE* code = block->StageCode(stage);
    const int capacity = block->StageCapacity(stage);
    // Keeps the start inside the buffer and the remaining room below from going negative.
    position = std::clamp(position, 0, capacity);
    sink = code ? pf::CodeSink(code + position, size_t(capacity - position)) : pf::CodeSink(nullptr, 0);
}

void RunState::CloseStage()
{
    stagePosition[stage] = position;
    if (pass == EStagedPass::Emitting) {
        switch (stage) {
        case 0:
            block->m_sizeInit = position;
            break;
        case 1:
            block->m_size1 = position;
            break;
        case 2:
            block->m_size2 = position;
            break;
        default:
            block->m_size3 = position;
            break;
        }
    }
}

void RunState::Stage()
{
    // The old stage must be closed before stage changes, since CloseStage files position under it.
    // Returning to a stage appends: with 20 bytes in stage 1, a visit to stage 2 and then "stage
    // 1;" continues at byte 20.
    CloseStage();
    stage = stageNumber;
    position = stagePosition[stage];
    OpenStage();
}

// ---------------------------------------------------------------------------
// Instructions
// ---------------------------------------------------------------------------
bool RunState::Put(const BYTE* bytes, int count)
{
    // An instruction may end exactly at the limit. Setting stopped makes the CanGoOn test at the
    // end of the statement rule fail, so this statement counts as not read.
    if (position > kMaxStageSize - count) {
        stopped = true;
        return false;
    }
    sink.PutBytes(bytes, size_t(count));
    if (sink.Overflowed()) {
        stopped = true;
        return false;
    }
    return true;
}

// The distance to the first label of the jump's name in the current stage.
// A label the table lacks, one of another stage only, or one outside the
// stage's buffer gives 0: a jump to the next instruction.
int32_t RunState::JumpDistance() const
{
    // While sizing, labels further on are still unread, so 0 stands in for the distance.
    if (pass == EStagedPass::Sizing || labelsIn == nullptr)
        return 0;
    const int index = labelsIn->Find(jumpLabel, stage);
    if (index < 0)
        return 0;
    const int32_t target = labelsIn->m_offsets[size_t(index)];
    if (target < 0 || target > block->StageCapacity(stage))
        return 0;
    // The distance counts from 6 bytes past the start of the jump: at position 10, a label at 40
    // gives 24 and a label at 0 gives -16.
    return int32_t(int64_t(target) - position - 6);
}

void RunState::RecordUse(const SStagedForm& form)
{
    if (form.use == EStagedUse::None)
        return;
    CVar* var = block->FindVar(name);
    if (var == nullptr) {
        // Only a Creating use of an unknown name adds a float variable, starting at 0; other uses
        // leave no reference.
        if (form.use != EStagedUse::Creating)
            return;
        block->m_vars.push_back(std::make_unique<CVarFloat>(name, 0.0f));
        var = block->m_vars.back().get();
    }
    // lane keeps its value from earlier statements, so it counts only for patterns that read one.
    const int word = PatternHasLane(form.pattern) ? lane : 0;
    // position is still the start of the instruction here, so with position 32 and useAt 3 the
    // reference is to byte 35.
    var->AddRef(position + form.useAt, WORD(word), WORD(stage));
}

void RunState::RecordTableSite(const SStagedForm& form)
{
    if (form.siteAt < 0 || tableKind == 0)
        return;
    const int offset = position + form.siteAt;
    // The site lists hold 16-bit offsets: the code holds the address for
    // this run, but the block can no longer be stored.
    if (offset > 0xFFFF) {
        ++block->m_unlistedTableSites;
        return;
    }
    block->AddTableRef(TableName(tableKind), offset, stage);
}

void RunState::Instruction(int firstRow, int rowCount)
{
    // The grammar matched only registers a row is for.
    const int row = SelectStagedForm(firstRow, rowCount, reg1, reg2);
    assert(row >= 0);
    const SStagedForm& form = kStagedForms[row];
    // The distance must be in the operands before encoding, and it relies on position not having
    // moved yet.
    if (form.tail == EStagedTail::Rel32)
        operands.rel32 = JumpDistance();
    BYTE bytes[kStagedMaxFormLength];
    const int length = EncodeStagedForm(row, operands, bytes);
    // A refused instruction leaves no references and does not advance position.
    if (!Put(bytes, length))
        return;
    if (pass == EStagedPass::Emitting) {
        RecordUse(form);
        RecordTableSite(form);
    }
    position += length;
}

// ---------------------------------------------------------------------------
// Declarations and labels
// ---------------------------------------------------------------------------
void RunState::DeclareFloat()
{
    if (pass == EStagedPass::Emitting)
        block->m_vars.push_back(std::make_unique<CVarFloat>(declName, real));
}

void RunState::DeclareArray()
{
    // An initialiser carries over to later arrays: after "float a[4] = 2;", "float b[8];" is also
    // filled with 2. givenInit 0 therefore changes nothing here.
    if (givenInit == 1) {
        initMode = CVarArray::kInitValue;
        initValue = givenValue;
    } else if (givenInit == 2) {
        initMode = CVarArray::kInitRand;
        randLow = givenLow;
        randHigh = givenHigh;
    }
    if (pass != EStagedPass::Emitting)
        return;
    auto array = std::make_unique<CVarArray>(declName, count);
    array->m_initMode = initMode;
    array->m_initValue = initValue;
    array->m_randLo = randLow;
    array->m_randHi = randHigh;
    block->m_vars.push_back(std::move(array));
}

void RunState::DeclareInt()
{
    if (pass != EStagedPass::Emitting)
        return;
    // A negative number was stored as unsigned, and the cast brings it back: -1 is held as
    // 0xFFFFFFFF.
    auto var = std::make_unique<CVarInt>(declName, int32_t(operands.number));
    var->m_tableKind = tableKind;
    block->m_vars.push_back(std::move(var));
}

void RunState::DeclareInput()
{
    if (pass != EStagedPass::Emitting)
        return;
    // Names and types are parallel lists, so both must grow together. portType was set by the
    // keyword that began this statement.
    block->m_inNames.push_back(declName);
    block->m_inTypes.push_back(portType);
}

void RunState::DeclareOutput()
{
    if (pass != EStagedPass::Emitting)
        return;
    block->m_outNames.push_back(declName);
    block->m_outTypes.push_back(portType);
}

void RunState::Label()
{
    // Labels are collected only while sizing, at the offset of the next instruction; the emitting
    // pass looks them up, which lets a jump name a label further on.
    if (pass == EStagedPass::Sizing && labelsOut != nullptr)
        labelsOut->Add(labelName, stage, position);
}
