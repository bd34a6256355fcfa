/*
 * Checks how components are created from numeric type ids and which rows the registry behind that
 * accepts. A creation that cannot succeed gives null, whether the id is unknown, has no class,
 * breaks a rule or its creator throws. Registered rows outlast the test that changes them, so a
 * test that removes one registers the full stub set again before it ends.
 */
#include "core/module/ComponentFactory.h"

#include <new>

#include "core/ModuleTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

class ComponentFactoryTest : public ModuleTest {
protected:
    // Creates under m_top at grid position 3, 4, and without an engine unless a root is given. The
    // caller owns the result.
    std::unique_ptr<CInstBase> Create(short typeId, CSynthBase* root = nullptr)
    {
        return std::unique_ptr<CInstBase>(CreateInst(root, m_top, typeId, 3, 4));
    }
};

TEST_F(ComponentFactoryTest, IdsOutsideTheTableOrWithoutAClassGiveNothing)
{
    for (short id : {short(0), short(-1), short(622), short(999), short(kTestId), short(39),
                     short(8) /* a symbol-less id */, short(200) /* no symbol here */}) {
        EXPECT_EQ(Create(id), nullptr) << id;
    }
    // A symbol without a registered class answers like an id without a case.
    pf::UnregisterComponent(kWaveTableId);
    EXPECT_EQ(Create(kWaveTableId), nullptr);
    // Registers the whole set to bring one row back; rows that are still present are accepted
    // again.
    pf::RegisterComponents(kStubComponents);
    std::unique_ptr<CInstBase> table = Create(kWaveTableId);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetTypeId(), kWaveTableId);
    EXPECT_EQ(table->m_gridX, 3);
    EXPECT_EQ(table->m_gridY, 4);
    EXPECT_EQ(table->GetParent(), m_top);
}

TEST_F(ComponentFactoryTest, Id444IsReadAsTheSelector)
{
    std::unique_ptr<CInstBase> alias = Create(kSelectorAliasId);
    ASSERT_NE(alias, nullptr);
    EXPECT_NE(dynamic_cast<SelectorStub*>(alias.get()), nullptr);
    // The alias takes over the selector's symbol as well as its class, so the component does not
    // show which id it was made from.
    EXPECT_EQ(alias->GetSymbol(), GetSymbol(kSelectorId));
    EXPECT_EQ(alias->GetTypeName(), "Selector");
}

TEST_F(ComponentFactoryTest, OnePerEngineIdsRefuseASecondWithAnEngineOnly)
{
    for (short id : {short(6), short(9), short(10)}) {
        SCOPED_TRACE(id);
        std::unique_ptr<CInstBase> first = Create(id, &m_synth);
        ASSERT_NE(first, nullptr);
        // A reference to the engine's own field, so setting or clearing held changes the engine:
        // the MIDI input for 6, the left output for 9 and the right one for 10.
        CInstBase*& held = id == 6 ? m_synth.m_pXMidiIn
                                   : id == 9 ? m_synth.m_pXLeftOut : m_synth.m_pXRightOut;
        held = first.get(); // the component registers itself with its engine
        EXPECT_EQ(Create(id, &m_synth), nullptr);
        EXPECT_NE(Create(id, nullptr), nullptr) << "outside an engine there is no rule";
        // The first component still exists, yet creation works again, so the rule depends on the
        // engine's field alone. Clearing it also keeps the engine from pointing to a component
        // about to be destroyed.
        held = nullptr;
        EXPECT_NE(Create(id, &m_synth), nullptr);
    }
}

TEST_F(ComponentFactoryTest, BoundaryIdsGiveTheModuleItsOuterConnector)
{
    // Creating the component is enough to give the module its outer connector; it has not been
    // added to the content yet.
    std::unique_ptr<CInstBase> in = Create(3);
    ASSERT_NE(dynamic_cast<CInstAllIn*>(in.get()), nullptr);
    EXPECT_EQ(in->GetTypeName(), "Float In");
    ASSERT_EQ(m_top->GetInputCount(), 1);
    EXPECT_EQ(m_top->GetInput(0)->GetType(), Float);
    EXPECT_EQ(m_top->GetInnerInput(0), in.get());

    std::unique_ptr<CInstBase> out = Create(24);
    ASSERT_NE(dynamic_cast<CInstAllOut*>(out.get()), nullptr);
    ASSERT_EQ(m_top->GetOutputCount(), 1);
    EXPECT_EQ(m_top->GetOutput(0)->GetType(), Poly);

    // Without a module to belong to, a boundary kind cannot be made.
    EXPECT_EQ(CreateInst(nullptr, nullptr, 3, 0, 0), nullptr);

    // Every core row creates the class it names.
    for (short id : {short(1), short(2), short(4), short(60), short(139)}) {
        const pf::ComponentRow* row = pf::FindComponentRow(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_STREQ(row->className, id == 1 ? "CInstCustom"
                                     : id == 2 || id == 60 ? "CInstAllIn" : "CInstAllOut");
    }
    // The module already refers to both components as its inner ends, so ownership goes to its
    // content. Left in the unique_ptrs, they would be destroyed here while the module still
    // pointed to them.
    m_top->GetContent()->AddInst(in.release());
    m_top->GetContent()->AddInst(out.release());
}

TEST_F(ComponentFactoryTest, ModulesAreMadeWithTheEngineRoot)
{
    std::unique_ptr<CInstBase> module = Create(1, &m_synth);
    auto* custom = dynamic_cast<CInstCustom*>(module.get());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetRoot(), &m_synth);
    EXPECT_EQ(custom->GetInputCount(), 0) << "a module makes no connectors from its symbol";
}

// Fails as a creator that runs out of memory would; the factory must turn the exception into null.
CInstBase* FailingCreator(CSynthBase*, CInstModuleBase*, const CSymbol*, BYTE, BYTE)
{
    throw std::bad_alloc();
}

// A working creator that differs from the registered one only in its address, enough for a row to
// count as a conflict.
CInstBase* OtherCreator(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                        BYTE y)
{
    return new StubInst(root, parent, symbol, x, y);
}

TEST_F(ComponentFactoryTest, RegistrationRefusesWhatCannotBeCreated)
{
    const pf::ComponentRow refused[] = {
        {0, "CInstNothing", &OtherCreator},
        {622, "CInstNothing", &OtherCreator},
        {444, "CInstInputSelector", &OtherCreator},
        {14, "CInstTest", &OtherCreator},
        {463, "CInstNothing", &OtherCreator},
        {kTimerId, "CInstTimer", nullptr},
        {kTimerId, "CInstTimer", &OtherCreator}, // registered with another creator
    };
    // Rows are offered one at a time, so each refusal is seen by itself.
    for (const pf::ComponentRow& row : refused)
        EXPECT_FALSE(pf::RegisterComponents(&row, 1)) << row.typeId;
    EXPECT_EQ(pf::FindComponentRow(444), nullptr);
    // The class name is still that of the stub row, so the refused rows did not overwrite it.
    EXPECT_STREQ(pf::FindComponentRow(kTimerId)->className, "StubInst");
    EXPECT_TRUE(pf::RegisterComponents(kStubComponents)) << "the same rows again";
    EXPECT_FALSE(pf::UnregisterComponent(444));
}

TEST_F(ComponentFactoryTest, AFailedAllocationGivesNothing)
{
    // The stub row must go first, since a registered id refuses another creator. The same holds
    // below, where the failing row is removed before the stubs return.
    pf::UnregisterComponent(kTimerId);
    const pf::ComponentRow failing[] = {{kTimerId, "CInstTimer", &FailingCreator}};
    ASSERT_TRUE(pf::RegisterComponents(failing));
    EXPECT_EQ(Create(kTimerId), nullptr);
    pf::UnregisterComponent(kTimerId);
    pf::RegisterComponents(kStubComponents);
}

TEST_F(ComponentFactoryTest, GridPositionsAreBytes)
{
    // Positions are clamped to 0 to 255, not cut to their low byte: 300 becomes 255 rather than
    // 44, and -5 becomes 0 rather than 251.
    std::unique_ptr<CInstBase> inst(CreateInst(nullptr, m_top, kValueBoxId, 300, -5));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_gridX, 255);
    EXPECT_EQ(inst->m_gridY, 0);
}

} // namespace
} // namespace pf_test
