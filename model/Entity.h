#pragma once

#include "kernel/Agent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tServisnaJama;

// An entity with a position on the depot picture, in pixels.  The depot animation sets
// and moves it; the model only creates it at (0, 0).
class TMobilnaEntita : public tEntity {
public:
    using tEntity::tEntity;
    // Stored form: the entity's, then X and Y (4 each).
    explicit TMobilnaEntita(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    float X = 0.0f;
    float Y = 0.0f;
};

// Stages of a locomotive in the depot (TLoko::Stav).
namespace StavLoko {
constexpr std::uint8_t NaVstupe = 0;      // arrived, on the entry track
constexpr std::uint8_t NaPresuvniDnu = 1; // on the transfer table, inbound
constexpr std::uint8_t VJame = 2;         // in its pit
constexpr std::uint8_t NaPresuvniVon = 3; // on the transfer table, outbound
constexpr std::uint8_t NaVystupe = 4;     // on the exit track
} // namespace StavLoko

// One locomotive.  Its Id is its arrival number within the run; the environment agent's
// ZoznamLoko owns it.
class TLoko : public TMobilnaEntita {
public:
    using TMobilnaEntita::TMobilnaEntita;
    // Stored form: the mobile entity's, then VPohybe (1), Jama (object), Stav and Presun
    // (1 each).  The shape belongs to the picture and is not stored: a loaded locomotive
    // has none.
    explicit TLoko(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // True while the movement process moves it along a leg.
    bool VPohybe = false;
    // The assigned pit (not owned); null until a pit is assigned.
    tServisnaJama* Jama = nullptr;
    // Stage, one of StavLoko.
    std::uint8_t Stav = StavLoko::NaVstupe;
    // Current leg of the route, 1 to 4 (0 before the first): legs 1 and 2 go towards the
    // pits, legs 3 and 4 back towards the tracks.
    std::uint8_t Presun = 0;
    // The locomotive's shape on the depot picture, owned by the depot animation.
    void* Tvar = nullptr;
};

// States of the transfer table (TPresuvna::Stav).
namespace StavPresuvne {
constexpr std::uint8_t Volna = 0;
constexpr std::uint8_t Obsadena = 1;    // reserved and carrying a locomotive
constexpr std::uint8_t Rezervovana = 2; // reserved, empty
constexpr std::uint8_t Pohyb = 3;       // moving
} // namespace StavPresuvne

// The transfer table.  Position p lies level with pit p+1; position 0 also with the entry
// track and position 2 with the exit track.
class TPresuvna : public TMobilnaEntita {
public:
    using TMobilnaEntita::TMobilnaEntita;
    // Stored form: the mobile entity's, then Loko (object), Stav (1) and Pozicia (4).
    explicit TPresuvna(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // The locomotive standing on the table (not owned); null when empty.
    TLoko* Loko = nullptr;
    std::uint8_t Stav = StavPresuvne::Volna;
    std::int32_t Pozicia = 0;
};

// States of a service pit (tServisnaJama::Stav).  Note that the busy values differ from
// the table's: for a pit 1 is reserved and 2 occupied.
namespace StavJamy {
constexpr std::uint8_t Volna = 0;
constexpr std::uint8_t Rezervovana = 1;
constexpr std::uint8_t Obsadena = 2;
} // namespace StavJamy

// One service pit; its Id is its index in the pits agent's array (0 to 3, shown as 1 to 4).
class tServisnaJama : public tEntity {
public:
    using tEntity::tEntity;
    // Stored form: the entity's, then Loko (object) and Stav (1).
    explicit tServisnaJama(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // The locomotive standing in the pit (not owned); null otherwise.
    TLoko* Loko = nullptr;
    std::uint8_t Stav = StavJamy::Volna;
};

// The pits of the pits agent, owned.
using TServisneJamy = std::vector<std::unique_ptr<tServisnaJama>>;

// Display texts of the states; "Neznamy" for any value without a meaning.
std::string StavJamyText(std::uint8_t Stav);
std::string StavPresuvneText(std::uint8_t Stav);
