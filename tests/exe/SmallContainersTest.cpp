/*
 * Checks what sizes the two small buffers settle on and that a machine state keeps its transitions
 * in the order they were added. A float buffer asked for zero or fewer elements still holds a
 * single zero, while a point buffer turns the same request into an empty one.
 */
#include <gtest/gtest.h>

#include "components/shared/MachineState.h"
#include "components/shared/SmallContainers.h"

TEST(SmallContainersTest, FloatBufferHoldsAtLeastOneZero)
{
    for (int count : {0, -3}) {
        CFloatBuffer buffer(count);
        ASSERT_EQ(buffer.m_count, 1);
        EXPECT_EQ(buffer.m_pData[0], 0.0f);
    }
    CFloatBuffer graph(2048);
    ASSERT_EQ(graph.m_count, 2048);
    for (int i = 0; i < graph.m_count; ++i)
        ASSERT_EQ(graph.m_pData[i], 0.0f);
}

TEST(SmallContainersTest, PointBufferMayBeEmpty)
{
    EXPECT_EQ(CPointBuffer(0).m_count, 0);
    EXPECT_EQ(CPointBuffer(-1).m_count, 0);
    CPointBuffer points(3);
    ASSERT_EQ(points.m_count, 3);
    // Two floats without padding, so the point array can be read as consecutive x, y values.
    static_assert(sizeof(CPointBuffer::Point) == 8, "pairs of floats");
    EXPECT_EQ(points.m_pData[2].x, 0.0f);
    EXPECT_EQ(points.m_pData[2].y, 0.0f);
}

TEST(SmallContainersTest, MachineStateKeepsTransitionsInOrder)
{
    CMachineState state(2);
    state.AddTransition(1, 0);
    state.AddTransition(5, 7);
    EXPECT_EQ(state.m_state, 2);
    ASSERT_EQ(state.m_transitions.size(), 2u);
    EXPECT_EQ(state.m_transitions[0]->m_input, 1);
    EXPECT_EQ(state.m_transitions[0]->m_targetState, 0);
    EXPECT_EQ(state.m_transitions[1]->m_input, 5);
    EXPECT_EQ(state.m_transitions[1]->m_targetState, 7);
}
