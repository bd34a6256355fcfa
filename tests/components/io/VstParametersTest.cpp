/*
 * Exercises the single and the array form of a VST parameter component, types 189 and 409, from
 * their stored bytes up to what a host sees. A test makes a component, links value sources to its
 * inputs and probes to its outputs, then fires a source or calls the component directly. Stored
 * programs, the current value and the probe counts are then compared, because a value can change
 * without being stored or announced. The load tests use byte images built by hand, so the loader
 * is not merely checked against its own saver.
 */
#include "components/io/plugins/VstParameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/io/HostTestSupport.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"

using namespace io_test;

namespace {

// The byte builders state the stored layout independently of the component, so a change of the
// format has to be made here too.
class VstParametersTest : public HostTest {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown runs, so that a test which ends early inside a silent
        // switch leaves no open depth behind.
        Engine().m_programSwitchDepth = 0;
        HostTest::TearDown();
    }

    // The stored form of a VST Parameter as a file of the version holds it:
    // programs {1.5, 2.5}, locked, current value 7.0, order 5.
    static std::vector<BYTE> ParameterBytes(WORD version)
    {
        std::vector<BYTE> bytes;
        Put(bytes, uint32_t(2));
        Put(bytes, 1.5f);
        Put(bytes, 2.5f);
        // The lock byte exists from version 23 on. A version 22 record is just the count and two
        // floats, 12 bytes.
        if (version > 22)
            Put(bytes, BYTE(1));
        if (version >= 72)
            Put(bytes, 7.0f);
        // With lock, current value and order the newest form is 4 + 8 + 1 + 4 + 4 = 21 bytes.
        if (version >= 83)
            Put(bytes, int32_t(5));
        return bytes;
    }
    // An array's: programs {1, 2, 3} and {4, 5, 6}, locked, current values
    // {7, 8, 9}, order 5.
    static std::vector<BYTE> ArrayBytes(WORD version)
    {
        std::vector<BYTE> bytes;
        // The number of programs comes first, then the number of elements in each.
        Put(bytes, uint32_t(2));
        Put(bytes, uint32_t(3));
        // Values lie program by program, so 4, 5 and 6 belong to program 1.
        for (int i = 1; i <= 6; ++i)
            Put(bytes, float(i));
        // Written whatever the version is, unlike the single parameter's lock byte; the tests load
        // arrays from version 71 on only.
        Put(bytes, BYTE(1));
        // The current values carry no count of their own: there are as many as elements.
        if (version >= 72)
            for (float value : {7.0f, 8.0f, 9.0f})
                Put(bytes, value);
        if (version >= 83)
            Put(bytes, int32_t(5));
        return bytes;
    }
    // Only an archive exception counts as a refusal. Any other exception passes through and fails
    // the test.
    static bool Refused(CInstBase& inst, const std::vector<BYTE>& bytes)
    {
        try {
            Load(inst, bytes);
        } catch (const CArchiveException&) {
            return true;
        }
        return false;
    }

    // Probes on every output of a parameter component, in output order.
    std::vector<HostProbe*> ProbeAll(CInstBase* inst)
    {
        // A probe's place in the vector is its output's index, so the count lists below read as
        // output 0, 1, 2 and so on.
        std::vector<HostProbe*> probes;
        for (int i = 0; i < inst->GetOutputCount(); ++i)
            probes.push_back(ProbeOn(inst, i));
        return probes;
    }
    static std::vector<size_t> Counts(const std::vector<HostProbe*>& probes)
    {
        // A copy of the counts at this moment, which can be held against a later one.
        std::vector<size_t> counts;
        for (const HostProbe* probe : probes)
            counts.push_back(probe->Count());
        return counts;
    }
};

TEST_F(VstParametersTest, NamesHelpAndWholeness)
{
    const NameCase cases[] = {
        {189, "VST Parameter", "Defines a parameter that can be automated and/or used as part of a preset"},
        {409, "VST Parameter Array",
         "Defines an array of VST parameters that you can then automate and/or use to create presets"},
    };
    ExpectNames(cases);
    ExpectEveryTypeWhole({189, 409});
    // Asked through the common base class, where this answer tells the two kinds apart.
    EXPECT_FALSE(Make<CInstVstParamBase>(189)->IsParamArray());
    EXPECT_TRUE(Make<CInstVstParamBase>(409)->IsParamArray());
}

TEST_F(VstParametersTest, StoredFormPerVersion)
{
    // The versions sit on both sides of each change in the format: 22 and 23 for the lock, 71 and
    // 72 for the current value, 82 and 83 for the order.
    for (WORD version : {22, 23, 60, 71, 72, 82, 83, 94}) {
        SCOPED_TRACE(version);
        auto* parameter = Make<CInstVstParameter>(189);
        Load(*parameter, ParameterBytes(version), version);
        EXPECT_EQ(parameter->GetProgramCount(), 2);
        EXPECT_EQ(parameter->GetStoredValue(1), 2.5f);
        EXPECT_EQ(parameter->IsLocked(), version >= 23);
        // Without a stored current value the first program's value, 1.5, takes its place.
        EXPECT_EQ(parameter->GetCurrentValue(), version >= 72 ? 7.0f : 1.5f);
        // An order of -1 stands for a file that held none.
        EXPECT_EQ(parameter->GetOrder(), version >= 83 ? 5 : -1);
        if (version == 94) {
            EXPECT_EQ(Saved(*parameter), ParameterBytes(94));
        }
    }
    for (WORD version : {71, 72, 82, 83, 94}) {
        SCOPED_TRACE(version);
        auto* array = Make<CInstVstParameterArray>(409);
        Load(*array, ArrayBytes(version), version);
        EXPECT_EQ(array->GetProgramArrayCount(), 2);
        EXPECT_EQ(array->GetElementCount(), 3);
        EXPECT_EQ(array->GetProgram(1), (CFloatArray{4, 5, 6}));
        EXPECT_TRUE(array->IsLocked());
        // Before version 72 the current values are those of program 0, {1, 2, 3}.
        EXPECT_EQ(array->GetCurrentValues(), version >= 72 ? (CFloatArray{7, 8, 9}) : (CFloatArray{1, 2, 3}));
        EXPECT_EQ(array->GetOrder(), version >= 83 ? 5 : -1);
        if (version == 94) {
            EXPECT_EQ(Saved(*array), ArrayBytes(94));
        }
    }
}

// Every cut of the stored forms is refused; counts the data cannot hold are
// refused with the message before anything is allocated.
TEST_F(VstParametersTest, DamagedDataIsRefused)
{
    const struct {
        short typeId;
        std::vector<BYTE> bytes;
    } whole[] = {{189, ParameterBytes(94)}, {409, ArrayBytes(94)}};
    // The cut stops one byte short of the full size, so the intact form is never among those that
    // must be refused.
    for (const auto& w : whole)
        for (size_t cut = 0; cut < w.bytes.size(); ++cut) {
            // A fresh component for each cut, so that nothing a refused load left behind can
            // influence the next one.
            std::unique_ptr<CInstBase> inst(CreateInst(&Engine(), Root(), w.typeId, 0, 0));
            EXPECT_TRUE(Refused(*inst, std::vector<BYTE>(w.bytes.begin(), w.bytes.begin() + long(cut))))
                << w.typeId << " cut at " << cut;
        }

    const auto counts = [](std::initializer_list<uint32_t> values) {
        std::vector<BYTE> bytes;
        for (uint32_t value : values)
            Put(bytes, value);
        // Eight zero bytes follow the counts, so the counts themselves can be read whole and it is
        // their size that has to cause the refusal.
        bytes.resize(bytes.size() + 8, 0);
        return bytes;
    };
    // The counts are picked for the ways a size check can slip. 65536 * 65536 is 2^32, which wraps
    // to 0 in 32 bits, and 0xFFFFFFFF squared wraps to 1. 0x80000000 is negative as a signed int,
    // and four times it wraps to 0. In {0x80000000, 0} the product is truly 0, so the program
    // count has to be checked by itself.
    const struct {
        short typeId;
        std::vector<BYTE> bytes;
        const char* message;
    } damaged[] = {
        {189, counts({0x80000000u}), "The data stored in a VST Parameter is damaged"},
        {189, counts({0xFFFFFFFFu}), "The data stored in a VST Parameter is damaged"},
        {409, counts({65536, 65536}), "The data stored in a VST Parameter Array is damaged"},
        {409, counts({0xFFFFFFFFu, 0xFFFFFFFFu}), "The data stored in a VST Parameter Array is damaged"},
        {409, counts({1, 65537}), "The data stored in a VST Parameter Array is damaged"},
        {409, counts({0x80000000u, 0}), "The data stored in a VST Parameter Array is damaged"},
    };
    for (const auto& d : damaged) {
        // Emptied for each row, because the comparison below demands exactly one message.
        pf::MessageService::Instance().ClearRecord();
        std::unique_ptr<CInstBase> inst(CreateInst(&Engine(), Root(), d.typeId, 0, 0));
        EXPECT_TRUE(Refused(*inst, d.bytes)) << d.message;
        EXPECT_EQ(Messages(), std::vector<std::string>{d.message});
    }
}

TEST_F(VstParametersTest, LockedProgramsKeepTheirStoredValue)
{
    auto* parameter = Make<CInstVstParameter>(189);
    parameter->L2R_SetNProgs(4, 0);
    HostValueSource* value = FloatInto(parameter, 1, 0.25f);
    // Unlocked, a value from the input becomes both the current value and the stored one of
    // program 0.
    value->Fire();
    EXPECT_EQ(parameter->GetStoredValue(0), 0.25f);
    parameter->L2R_SetLock(1, 0);
    value->m_float = 0.75f;
    value->Fire();
    // Locked, the new value still plays at the output while the store keeps 0.25.
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.75f);
    EXPECT_EQ(parameter->GetStoredValue(0), 0.25f);
    parameter->L2R_SetLock(0, 0);
    // Leaving program 0 does not write the playing 0.75 into it, even though the lock is off
    // again; coming back loads the stored 0.25.
    parameter->L2R_SetCurrentProg(1, 0, 0);
    parameter->L2R_SetCurrentProg(0, 0, 0);
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.25f);
}

TEST_F(VstParametersTest, ProgramCountGrowsWithTheDefaultAndKeepsHiddenPrograms)
{
    auto* parameter = Make<CInstVstParameter>(189);
    // The default is linked but never fired: it is read when programs are added.
    FloatInto(parameter, 7, 0.5f);
    parameter->L2R_SetNProgs(4, 0);
    EXPECT_EQ(parameter->GetProgramCount(), 4);
    // Starts at 1 because program 0 existed before the count grew.
    for (int program = 1; program < 4; ++program)
        EXPECT_EQ(parameter->GetStoredValue(program), 0.5f) << program;
    HostValueSource* value = FloatInto(parameter, 1, 0.0f);
    for (int program : {2, 3}) {
        parameter->L2R_SetCurrentProg(program, 0, 0);
        value->m_float = float(program);
        value->Fire();
    }
    // Back to program 0 first, so that the current program is still among the two that remain.
    parameter->L2R_SetCurrentProg(0, 0, 0);
    parameter->L2R_SetNProgs(2, 0);
    // Shrinking only hides programs 2 and 3. Growing again shows their old values, not the default
    // of 0.5.
    parameter->L2R_SetNProgs(4, 0);
    EXPECT_EQ(parameter->GetStoredValue(2), 2.0f);
    EXPECT_EQ(parameter->GetStoredValue(3), 3.0f);

    auto* array = Make<CInstVstParameterArray>(409);
    FloatInto(array, 9, 0.5f);
    IntInto(array, 1, 2)->Fire();
    array->L2R_SetNProgs(3, 0);
    EXPECT_EQ(array->GetProgramCount(), 3);
    // Each element of an added program gets the default.
    EXPECT_EQ(array->GetProgram(2), (CFloatArray{0.5f, 0.5f}));
    array->L2R_SetNProgs(1, 0);
    // GetProgramCount follows the input, whereas this counts the arrays held, which stay at three
    // after the count drops to 1.
    EXPECT_EQ(array->GetProgramArrayCount(), 3) << "arrays are never removed";
}

TEST_F(VstParametersTest, HostValueEqualToTheCurrentOne)
{
    auto* parameter = Make<CInstVstParameter>(189);
    const std::vector<HostProbe*> parameterProbes = ProbeAll(parameter);
    // The current value is 0.0 already, so the single parameter announces nothing.
    parameter->SetParamFromHost(0, 0.0f);
    EXPECT_EQ(Counts(parameterProbes), (std::vector<size_t>{0, 0, 0}));
    parameter->SetParamFromHost(0, 0.5f);
    EXPECT_EQ(Counts(parameterProbes), (std::vector<size_t>{1, 1, 1}));
    EXPECT_EQ(parameter->GetParamValue(0), 0.5f);
    EXPECT_EQ(parameter->GetStoredValue(0), 0.5f);

    auto* array = Make<CInstVstParameterArray>(409);
    IntInto(array, 1, 2)->Fire();
    // The two elements now answer to host numbers 4 and 5, so 5 means element 1.
    array->SetHostIndex(4);
    const std::vector<HostProbe*> arrayProbes = ProbeAll(array);
    array->SetParamFromHost(5, 0.0f);
    // The array announces even an equal value, on all outputs but the index at 2.
    EXPECT_EQ(Counts(arrayProbes), (std::vector<size_t>{1, 1, 0, 1, 1}));
    array->SetParamFromHost(5, 0.25f);
    EXPECT_EQ(array->GetParamValue(5), 0.25f);
    EXPECT_EQ(array->GetProgram(0), (CFloatArray{0.0f, 0.25f}));
    // 6 - 4 = 2 is no element of a two-element array, so the value is ignored and the counts stay
    // at two.
    array->SetParamFromHost(6, 1.0f); // past the last element
    EXPECT_EQ(Counts(arrayProbes), (std::vector<size_t>{2, 2, 0, 2, 2}));
}

TEST_F(VstParametersTest, CurrentIndexIsKeptWithinTheElements)
{
    auto* array = Make<CInstVstParameterArray>(409);
    IntInto(array, 1, 8)->Fire();
    HostValueSource* index = IntInto(array, 2, 12);
    HostProbe* indexOut = ProbeOn(array, 2);
    index->Fire();
    // With eight elements the highest index is 7, so 12 is pulled down to it.
    EXPECT_EQ(array->GetCurrentIndex(), 7);
    EXPECT_EQ(array->R2L_GetInt(0, 2), 7);
    // Both fields are set so that the source gives the same number whether it is read as an
    // integer or as a float.
    index->m_int = -3;
    index->m_float = -3.0f;
    index->Fire();
    EXPECT_EQ(array->GetCurrentIndex(), 0);
    // One announcement for each real change: 0 to 7, then 7 to 0.
    EXPECT_EQ(indexOut->Count(), 2u);
    array->SetHostIndex(10);
    EXPECT_EQ(array->GetParamIndex(), 10);
}

TEST_F(VstParametersTest, ElementCountIsLimited)
{
    auto* array = Make<CInstVstParameterArray>(409);
    // Unlimited, 2^30 floats would take 4 GiB for a single program.
    HostValueSource* count = IntInto(array, 1, 1 << 30);
    count->Fire();
    EXPECT_EQ(array->GetElementCount(), CInstVstParameterArray::kMaxElements);
    count->m_int = -5;
    count->m_float = -5.0f;
    count->Fire();
    // A negative count ends as an empty array.
    EXPECT_EQ(array->GetElementCount(), 0);
}

TEST_F(VstParametersTest, ElementNamesSetTheIndexForAMoment)
{
    auto* array = Make<CInstVstParameterArray>(409);
    IntInto(array, 1, 8)->Fire();
    StringInto(array, 4, "Osc");
    array->SetHostIndex(10);
    HostProbe* indexOut = ProbeOn(array, 2);
    std::vector<int> seen;
    // Reads the index at the moment it is announced, the only time the temporary value can be
    // seen.
    indexOut->m_hook = [&] { seen.push_back(array->R2L_GetInt(0, 2)); };
    // Host number 13 less host index 10 is element 3, and the name counts from 1, hence "Osc-4".
    // The index output shows 3 meanwhile, so a name computed from it can differ for each element.
    EXPECT_EQ(array->GetParamName(13), CString("Osc-4"));
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(array->GetCurrentIndex(), 0);
    EXPECT_EQ(array->GetParamName(-1), CString("Osc"));
    // Neither the return to index 0 nor the request for -1, which gets the bare name, is
    // announced.
    EXPECT_EQ(indexOut->Count(), 1u);
}

TEST_F(VstParametersTest, NothingAnnouncedWithoutElementsOrDuringASilentSwitch)
{
    auto* array = Make<CInstVstParameterArray>(409);
    const std::vector<HostProbe*> arrayProbes = ProbeAll(array);
    // The array has no elements yet, so a trigger finds nothing to send.
    SourceInto(array, 11, Trigger)->Fire();
    EXPECT_EQ(Counts(arrayProbes), (std::vector<size_t>{0, 0, 0, 0, 0}));

    auto* parameter = Make<CInstVstParameter>(189);
    parameter->L2R_SetNProgs(2, 0);
    IntInto(array, 1, 2)->Fire();
    array->L2R_SetNProgs(2, 0);
    const std::vector<HostProbe*> parameterProbes = ProbeAll(parameter);
    // Taken after the set-up, since setting the counts may itself have fired outputs.
    const std::vector<size_t> before = Counts(arrayProbes);
    // While the depth is above 0 a program switch takes effect but stays silent.
    Engine().m_programSwitchDepth = 1;
    parameter->L2R_SetCurrentProg(1, 0, 0);
    array->L2R_SetCurrentProg(1, 0, 0);
    EXPECT_EQ(parameter->GetCurrentProgram(), 1);
    EXPECT_EQ(array->GetCurrentProgram(), 1);
    EXPECT_EQ(Counts(parameterProbes), (std::vector<size_t>{0, 0, 0}));
    EXPECT_EQ(Counts(arrayProbes), before);
    Engine().m_programSwitchDepth = 0;
    parameter->L2R_SetCurrentProg(0, 0, 0);
    // An ordinary switch fires output 0 alone, where a changed host value fires all three.
    EXPECT_EQ(Counts(parameterProbes), (std::vector<size_t>{1, 0, 0}));
}

TEST_F(VstParametersTest, ValueInputOncePerStampAndReportedUpwards)
{
    auto* parameter = Make<CInstVstParameter>(189);
    HostValueSource* manager = SourceInto(parameter, 0, Preset);
    HostValueSource* value = FloatInto(parameter, 1, 0.5f);
    HostProbe* after = ProbeOn(parameter, 2);
    // Firing twice with one stamp stands for one event arriving by two paths; the second arrival
    // is ignored.
    const int stamp = Engine().NextCallId();
    value->Fire(stamp);
    value->Fire(stamp);
    EXPECT_EQ(after->Count(), 1u);
    EXPECT_EQ(manager->m_presetChanges, std::vector<CInstBase*>{parameter});
    // Only linked, not fired: the flag is read when the next value arrives, and that change is no
    // longer reported.
    BoolInto(parameter, 5, false); // not automatable
    value->Fire();
    EXPECT_EQ(manager->m_presetChanges.size(), 1u);

    auto* array = Make<CInstVstParameterArray>(409);
    HostValueSource* arrayManager = SourceInto(array, 0, Preset);
    IntInto(array, 1, 3)->Fire();
    FloatInto(array, 3, 0.5f)->Fire();
    // A single value goes to the element at the current index, here 0, and leaves the others
    // alone.
    EXPECT_EQ(array->GetCurrentValues(), (CFloatArray{0.5f, 0.0f, 0.0f}));
    HostValueSource* whole = SourceInto(array, 10, FloatArray);
    // One value more than there are elements; the fourth is dropped.
    whole->m_array = {1.0f, 2.0f, 3.0f, 4.0f};
    whole->m_hasArray = true;
    whole->Fire();
    EXPECT_EQ(array->GetCurrentValues(), (CFloatArray{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(array->GetProgram(0), (CFloatArray{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(arrayManager->m_presetChanges.size(), 1u + 3u) << "once, then once per element";
}

// The host automation flag is up exactly while a value from the host fires
// the outputs.
TEST_F(VstParametersTest, HostAutomationFlagDuringHostChanges)
{
    auto* parameter = Make<CInstVstParameter>(189);
    HostProbe* current = ProbeOn(parameter, 0);
    std::vector<bool> seen;
    // Sampled inside the output's firing, since the flag is already down when SetParamFromHost
    // returns.
    current->m_hook = [&] { seen.push_back(CSynth::IsHostAutomation()); };
    parameter->SetParamFromHost(0, 0.5f);
    EXPECT_FALSE(CSynth::IsHostAutomation());
    FloatInto(parameter, 1, 0.25f)->Fire();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(VstParametersTest, SendAutomationStopsHostValues)
{
    auto* parameter = Make<CInstVstParameter>(189);
    // With this input true the host's value is dropped and the current one stays at 0.0.
    BoolInto(parameter, 8, true)->Fire();
    parameter->SetParamFromHost(0, 0.5f);
    EXPECT_EQ(parameter->GetCurrentValue(), 0.0f);

    auto* array = Make<CInstVstParameterArray>(409);
    IntInto(array, 1, 2)->Fire();
    // Makes host number 0 a valid element, so that only the input at 12 can be the reason the
    // value is ignored.
    array->SetHostIndex(0);
    BoolInto(array, 12, true)->Fire();
    array->SetParamFromHost(0, 0.5f);
    EXPECT_EQ(array->GetCurrentValues(), (CFloatArray{0.0f, 0.0f}));
}

} // namespace
