#pragma once

#include "kernel/Message.h"

#include <cstdint>
#include <string_view>
#include <vector>

// What flows through a block model: an entity, a message of its own class.  It carries its
// number, its type, when it was created and when it joined the waiting line it is in, and
// the values of the model's attributes followed by the units it holds of each resource.

// The error of a handler that receives a message that is not an entity; the code follows.
inline constexpr std::string_view NotEntityText = "Entity expected, got another message; code ";

class tFlowEntity final : public tMessageForm {
public:
    explicit tFlowEntity(tSimulation* Owner) : tMessageForm(Owner) {}
    // Reads the fields Store writes; refuses more than MaxValues values.
    explicit tFlowEntity(tKVLStream& Stream);

    // The message's fields, then Number (8), Type (4), Created, Entered, Due (8 each), the
    // number of Values (4) and each (8).
    void Store(tKVLStream& Stream) const override;

    [[nodiscard]] tMessageForm* NewMessage() const override { return new tFlowEntity(Owner); }
    // The kernel's copy, then the entity's fields.
    void CopyFrom(const tMessageForm& Source) override;

    // The most values an entity holds (attributes and resources of a model together).
    static constexpr std::uint32_t MaxValues = 1u << 16;

    // 1, 2, 3 ... in the order the model created them.
    std::int64_t Number = 0;
    // The index of its type among the model's types.
    std::int32_t Type = 0;
    tSimTime Created = 0;
    // When it joined the waiting line it is in (or came to the block it is in).
    tSimTime Entered = 0;
    // How long the wait it is being held for lasts (tBlock::Wait).
    tSimTime Due = 0;
    // The model's attributes, then per resource the units it holds; empty for a model with
    // neither.
    std::vector<double> Values;
};

// Msg as an entity; raises EKarvel (NotEntityText + code) for any other class.
[[nodiscard]] tFlowEntity& AsEntity(tMessageForm& Msg);
[[nodiscard]] const tFlowEntity& AsEntity(const tMessageForm& Msg);

// Items of a waiting line: entities only.
extern const tItemClass EntityItems;
