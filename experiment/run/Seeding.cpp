#include "experiment/run/Seeding.h"

std::string_view SeedingName(Seeding Mode) noexcept
{
    return Mode == Seeding::PerReplication ? "per-replication" : "consecutive";
}

std::uint32_t ReplicationSeed(std::uint32_t Global, std::uint64_t R) noexcept
{
    std::uint64_t z = (std::uint64_t{Global} << 32) + R;
    z += 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z >> 32);
}
