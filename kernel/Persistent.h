#pragma once

#include "kernel/Agent.h"
#include "kernel/Assistant.h"

#include <string>
#include <string_view>

// The kernel's classes in object streams: registration, and the concrete classes that a
// stream builds for the abstract ones.

// Registers tBase and tKVLList in ClassRegister.
void RegisterListClasses();
// Registers the list classes, then tStack to tDummy (the net classes' places stay reserved
// for RegisterNetClasses).  Call once at start-up, before any stream is used; a second
// call changes nothing.
void RegisterKernelClasses();

// "Abstract operation " Class "." Operation " called"
[[nodiscard]] std::string AbstractCallText(std::string_view Class, std::string_view Operation);

// A stored tMsgComponent, tManager, tContinualAssistant or tInstantAssistant loads as one
// of these: the class with its stored fields and no behaviour.  Calling an operation that
// the abstract class leaves to the model raises AbstractCallText.  A program may also make
// them to store components of no particular model; a model's own component classes are
// not registered and cannot be stored.

class tPlainMsgComponent final : public tMsgComponent {
public:
    using tMsgComponent::tMsgComponent;
    void ProcessMessage(tMessageForm*& Msg) override;
    void Send(tMessageForm* Msg) override;
};

class tPlainManager final : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*& Msg) override;
};

class tPlainContinualAssistant final : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*& Msg) override;
};

class tPlainInstantAssistant final : public tInstantAssistant {
public:
    using tInstantAssistant::tInstantAssistant;
    void Execute() override;
};
