#include "kernel/Message.h"

#include "kernel/Agent.h"
#include "kernel/Calendar.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"

void tStack::overflow()
{
    throw EKarvel("Message stack overflow");
}

void tStack::underflow()
{
    throw EKarvel("Message stack underflow");
}

void tStack::CopyFrom(const tStack& Other) noexcept
{
    Depth = Other.Depth;
    for (std::uint8_t i = 0; i < Depth; ++i)
        Items[i] = Other.Items[i];
}

tMessageForm::tMessageForm(tSimulation* Owner)
    : Owner(Owner), ReturnStack(std::make_unique<tStack>())
{
    CountAlive();
}

tMessageForm::~tMessageForm()
{
    if (tHeapCalendar* calendar = tHeapCalendar::WaitingIn(*this))
        calendar->Remove(*this);
    ForgetHandedOver(*this);
    if (counted)
        counted->Leave();
}

void tMessageForm::CountAlive() noexcept
{
    if (counted || !Owner)
        return;
    counted = &Owner->MessageCount();
    if (++counted->Alive > Owner->MaxMessagesAlive && Owner->MessageManager) [[unlikely]]
        Owner->MessageManager->PassedMessageLimit();
}

tMessageForm* tMessageForm::NewMessage() const
{
    return new tMessageForm(Owner);
}

void tMessageForm::CopyFrom(const tMessageForm& Source)
{
    if (Owner != Source.Owner) {
        if (counted)
            counted->Leave();
        counted = nullptr;
        Owner = Source.Owner;
        CountAlive();
    }
    Context = Source.Context;
    Addressee = Source.Addressee;
    Sender = Source.Sender;
    Attachment = Source.Attachment;
    Param1 = Source.Param1;
    AssistantId = Source.AssistantId;
    Param2 = Source.Param2;
    Code = Source.Code;
    FormNumber = Source.FormNumber;
    FormLetter = Source.FormLetter;
    Kind = Source.Kind;
    ReturnStack->CopyFrom(*Source.ReturnStack);
    Priority = Source.Priority;
}

std::int32_t tMessageForm::GetAttribute(std::int32_t Selector) const
{
    switch (Selector) {
    case AttrParam2:
        return Param2;
    case AttrParam1:
        return Param1;
    case AttrAssistantId:
        return AssistantId;
    case AttrSenderId:
        return Sender ? Sender->Id : 0;
    case AttrCode:
        return Code;
    default:
        return 0;
    }
}

tMessageForm* tMessageForm::Clone() const
{
    tMessageForm* copy = NewMessage();
    try {
        copy->CopyFrom(*this);
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}
