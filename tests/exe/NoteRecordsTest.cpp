/*
 * Checks that CMidiNoteEvent's constructor takes status, note, velocity and channel in that order.
 */
#include <gtest/gtest.h>

#include "components/shared/NoteRecords.h"

TEST(NoteRecordsTest, MidiNoteEventTakesNoteBeforeVelocityAndChannel)
{
    const CMidiNoteEvent event(128, 60, 100, 3);
    EXPECT_EQ(event.m_status, 128);
    EXPECT_EQ(event.m_note, 60);
    EXPECT_EQ(event.m_velocity, 100);
    EXPECT_EQ(event.m_channel, 3);
}
