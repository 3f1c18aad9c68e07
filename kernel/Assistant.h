#pragma once

#include "kernel/Agent.h"

// Models an activity that takes simulated time.  Its manager starts it with a message
// (code 65534); it holds the message for a duration and, when the message comes back to
// it, finishes it back to that manager (code 65535).
class tContinualAssistant : public tMsgComponent {
public:
    // Joins its agent's Assistants, which own it.
    tContinualAssistant(std::int32_t Id, const std::string& FileName, tAgent* Agent);
    // Stored as a message component; a loaded assistant belongs to no agent.
    explicit tContinualAssistant(tKVLStream& Stream) : tMsgComponent(Stream) {}

    // Returns Msg to the manager on top of its return stack ("Message stack underflow"
    // when there is none).
    void Send(tMessageForm* Msg) override;
    // Brings Msg back to this assistant after Duration: through the calendar, or through
    // the immediate list for 0.  A negative Duration raises "Invalid Duration".
    void Hold(tMessageForm* Msg, tSimTime Duration);
    // Ends the activity: Msg goes back to the manager that started it with code 65535.
    // Raises "No return address after finishing of CA" when the return stack is empty.
    void Finish(tMessageForm* Msg);
};

// Declared for models that need an action without simulated time; nothing here uses it.
class tInstantAssistant : public tAgentComponent {
public:
    using tAgentComponent::tAgentComponent;
    virtual void Execute() = 0;
};
