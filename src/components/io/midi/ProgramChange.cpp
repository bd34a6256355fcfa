/*
 * Saves the engine's pause state, compile block and program-change flag, overrides them, and
 * writes the saved values back when the scope ends.
 */
#include "components/io/midi/ProgramChange.h"

#include "components/io/midi/MidiToPoly.h"
#include "engine/Synth.h"

namespace pf::io {

ProgramChangeScope::ProgramChangeScope(CSynth* engine, bool quiet) : m_engine(engine), m_quiet(quiet)
{
    if (!m_engine)
        return;
    auto lock = pf::LockEngineOf(m_engine);
    // Read before the overrides below: an inner scope thus saves the outer scope's values and
    // hands back those.
    m_wasPaused = m_engine->IsAudioPaused();
    m_compileBlocked = m_engine->m_bCompileBlocked;
    m_programChange = m_engine->m_bProgramChange;
    m_engine->SetAudioPaused(true);
    m_engine->RaiseRedrawSuspension();
    m_engine->m_bCompileBlocked = 1;
    m_engine->m_bProgramChange = 1;
    m_engine->ClearVoices();
}

ProgramChangeScope::~ProgramChangeScope()
{
    if (!m_engine)
        return;
    {
        auto lock = pf::LockEngineOf(m_engine);
        m_engine->m_bCompileBlocked = m_compileBlocked;
        m_engine->m_bProgramChange = m_programChange;
        m_engine->LowerRedrawSuspension();
        // Last under the lock, after the flags and the redraw count are back.
        m_engine->SetAudioPaused(m_wasPaused);
    }
    if (m_quiet)
        return;
    m_engine->ResetVoiceAllocators();
    m_engine->Redraw(static_cast<const Gdiplus::Rect*>(nullptr));
    m_engine->HostNotify();
}

} // namespace pf::io
