// Lets an audio callback in only while its owner allows it, and lets the
// owner wait until no callback is inside: once Close returns, no callback
// runs until the gate opens again, whatever the device thread still does.
#pragma once

#include <atomic>

namespace pf {

class CallbackGate {
public:
    CallbackGate() = default;
    CallbackGate(const CallbackGate&) = delete;
    CallbackGate& operator=(const CallbackGate&) = delete;

    // Callbacks may enter from now on. [any]
    void Open();

    // Closes the gate and waits for every callback inside to leave. Must not
    // be called from inside a callback of this gate. [any]
    void Close();

    bool IsOpen() const { return m_open.load(); }

    // True when the callback may run; it then calls Leave when done. [rt]
    bool Enter();
    void Leave();

private:
    std::atomic<bool> m_open{false};
    std::atomic<int> m_inside{0};
};

// Enter and Leave for one scope. [rt]
class CallbackGateScope {
public:
    explicit CallbackGateScope(CallbackGate& gate) : m_gate(gate), m_entered(gate.Enter()) {}
    ~CallbackGateScope()
    {
        if (m_entered)
            m_gate.Leave();
    }
    CallbackGateScope(const CallbackGateScope&) = delete;
    CallbackGateScope& operator=(const CallbackGateScope&) = delete;

    bool Entered() const { return m_entered; }

private:
    CallbackGate& m_gate;
    const bool m_entered;
};

} // namespace pf
