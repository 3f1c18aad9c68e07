/*
 * Constructed directly, a component registers its routines and installs the net loader; afterwards
 * each message goes to RunNet with the member Programs as it stands then, so a change to Programs
 * takes effect from the next message.
 */
#include "petri/Components.h"

#include "persistence/ClassRegister.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"

tNetManager::tNetManager(std::int32_t Id, const std::string& FileName, tAgent* Agent,
                         tNetPrograms Programs)
    : tManager(Id, FileName, Agent), Programs(Programs)
{
    // Programs here is the parameter, which hides the member initialised from it.
    RegisterNetPrograms(*this, Programs);
    InstallPetriNetLoader();
}

void tNetManager::ProcessMessage(tMessageForm*& Msg)
{
    RunNet(*this, Msg, Programs);
}

tNetAssistant::tNetAssistant(std::int32_t Id, const std::string& FileName, tAgent* Agent,
                             tNetPrograms Programs)
    : tContinualAssistant(Id, FileName, Agent), Programs(Programs)
{
    RegisterNetPrograms(*this, Programs);
    InstallPetriNetLoader();
}

void tNetAssistant::ProcessMessage(tMessageForm*& Msg)
{
    RunNet(*this, Msg, Programs);
}

void RegisterNetComponentClasses()
{
    RegisterNetClasses();
    ClassRegister.Insert(ClassRefOf<tNetManager>("tNetManager"));
    ClassRegister.Insert(ClassRefOf<tNetAssistant>("tNetAssistant"));
}
