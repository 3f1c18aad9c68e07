#pragma once

// A block of a model's own kind, where the library has none: an inspection that takes every
// n-th entity aside for a minute, counts them, and sends them on by its second route; the
// others go straight on by its first.  Its setting "every" is a scenario key of each block
// of the kind (BLOCK.every), its figure "inspected" a figure (BLOCK_inspected), and it keeps
// its count of entities in a checkpoint.

#include "blocks/Blocks.h"
#include "persistence/ClassRegister.h"
#include "persistence/ObjectStream.h"

#include <memory>

class tInspectionBlock final : public tBlock {
public:
    using tBlock::tBlock;
    explicit tInspectionBlock(tKVLStream& Stream) : tBlock(Stream) { Stream.Load(seen); }
    void Store(tKVLStream& Stream) const override
    {
        tBlock::Store(Stream);
        Stream.Save(seen);
    }

    // Its settings and figures, after building and after loading.
    void Link(const BlockPlace& Place) override
    {
        tBlock::Link(Place);
        every = Place.Integer("every");
        inspected = Count("inspected");
    }

    void Enter(tFlowEntity& Entity) override
    {
        if (++seen % every != 0)
            return Leave(Entity);
        if (inspected && Counting())
            ++*inspected;
        Wait(Entity, 1'000'000); // a minute: a million time units
    }

    void Waited(tFlowEntity& Entity) override { Leave(Entity, 1); }

private:
    std::int64_t seen = 0;
    std::int64_t every = 1;
    std::int64_t* inspected = nullptr;
};

// The kind, "inspect" in a model file: two routes, a setting, a figure, its class.
inline std::shared_ptr<const OwnKind> InspectionKind()
{
    auto kind = std::make_shared<OwnKind>();
    kind->Name = "inspect";
    kind->Routes = 2;
    kind->Waits = true;
    kind->Settings = {IntegerParameter("every", 3, {1, false, 100}, "which entities it inspects")};
    kind->Figures = {{"inspected", FigureKind::Count, "Entities inspected", "entities"}};
    kind->Make = [](const OwnContext& C) { return new tInspectionBlock(C.Id, C.Agent); };
    kind->RegisterClasses = [] {
        ClassRegister.Insert(ClassRefOf<tInspectionBlock>("tInspectionBlock"));
    };
    return kind;
}
