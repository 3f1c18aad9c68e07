#pragma once

#include "model/AJam.h"
#include "model/AModelu.h"
#include "model/AOkolia.h"
#include "model/AOpravovne.h"
#include "model/APresunov.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A depot built from a known state of the shared generator, with helpers that hand
// messages to one handler the way the run loop does.
class DepotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGlobalSeed(0);
        depot = std::make_unique<TSimulaciaOpravovne>();
    }

    tManager& manager(tAgent* Agent) { return *Agent->Manager; }

    // A depot message with Code, Loko and, on its return stack, ReturnTo (if any).
    TSprava* message(std::int32_t Code, TLoko* Loko = nullptr, tManager* ReturnTo = nullptr)
    {
        auto* m = new TSprava(depot.get());
        m->Code = Code;
        m->Loko = Loko;
        if (ReturnTo)
            m->ReturnStack->Push(ReturnTo);
        return m;
    }

    // Hands Msg to Target as the run loop does (the kernel frees a dropped message).
    void deliver(tMsgComponent& Target, tMessageForm* Msg)
    {
        depot->MessageManager->HandOver(Target, Msg);
    }

    // The first message of a list, taken out.
    static tMessageForm* take(tKVLList& List)
    {
        return static_cast<tMessageForm*>(List.FirstOut());
    }

    // The messages waiting in a list, in order.
    static std::vector<tMessageForm*> contents(const tKVLList& List)
    {
        std::vector<tMessageForm*> result;
        for (tBase* b = List.First(); b; b = b->NextItem())
            result.push_back(static_cast<tMessageForm*>(b));
        return result;
    }

    // A locomotive owned by the test, not by the environment agent.
    TLoko* loko(std::int32_t Id)
    {
        lokos.push_back(std::make_unique<TLoko>(Id));
        return lokos.back().get();
    }

    std::unique_ptr<TSimulaciaOpravovne> depot;
    std::vector<std::unique_ptr<TLoko>> lokos;
};
