/*
 * Builds caption text: capitalises a leading ASCII letter, leaving other characters alone, and
 * puts units in brackets.
 */
#include "charts/Captions.h"

std::string Capitalised(std::string Text)
{
    if (!Text.empty() && Text.front() >= 'a' && Text.front() <= 'z')
        Text.front() = static_cast<char>(Text.front() - 'a' + 'A');
    return Text;
}

std::string WithUnit(const std::string& Caption, const std::string& Unit)
{
    return Unit.empty() ? Caption : Caption + " (" + Unit + ")";
}
