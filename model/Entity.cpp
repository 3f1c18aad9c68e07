/*
 * Turns the numeric states of pits and of the transfer table into display texts. The two functions
 * share the text constants but need separate switches, because the same number differs in meaning:
 * 1 reads Rezervovana for a pit and Obsadena for the table.
 */
#include "model/Entity.h"

#include <string_view>

namespace {
constexpr std::string_view textVolna = "Volna";
constexpr std::string_view textRezervovana = "Rezervovana";
constexpr std::string_view textObsadena = "Obsadena";
constexpr std::string_view textPohyb = "Pohyb";
constexpr std::string_view textNeznamy = "Neznamy";
} // namespace

std::string StavJamyText(std::uint8_t Stav)
{
    switch (Stav) {
    case StavJamy::Volna:
        return std::string(textVolna);
    case StavJamy::Rezervovana:
        return std::string(textRezervovana);
    case StavJamy::Obsadena:
        return std::string(textObsadena);
    // A 3 ends here too, as pits have no moving state.
    default:
        return std::string(textNeznamy);
    }
}

std::string StavPresuvneText(std::uint8_t Stav)
{
    switch (Stav) {
    case StavPresuvne::Volna:
        return std::string(textVolna);
    case StavPresuvne::Obsadena:
        return std::string(textObsadena);
    case StavPresuvne::Rezervovana:
        return std::string(textRezervovana);
    case StavPresuvne::Pohyb:
        return std::string(textPohyb);
    default:
        return std::string(textNeznamy);
    }
}
