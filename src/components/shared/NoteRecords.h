// Two plain records of the voice components.
#pragma once

#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

// One voice of Midi to Voices, an element of its note table.
class CVoiceNote {
public:
    CVoiceNote(int status, int voiceId, float velocity, int flag)
        : m_status(status), m_voiceId(voiceId), m_velocity(velocity), m_flag(flag)
    {
    }

    int m_status;
    int m_voiceId;
    float m_velocity;
    int m_flag;
};

// A note event held back by the voice components while the sustain pedal is
// down (status 128 for the pending note-offs). Note the argument order of
// the constructor, which differs from the order of the fields.
class CMidiNoteEvent : public CObject {
public:
    CMidiNoteEvent(WORD status, WORD note, WORD velocity, WORD channel)
        : m_status(status), m_velocity(velocity), m_channel(channel), m_note(note)
    {
    }

    WORD m_status;
    WORD m_velocity;
    WORD m_channel;
    WORD m_note;
};
