#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class tMOPN;
class tSimComponent;

// Writes Net for people who write net files: the counts, then each transition with its
// kind, tokens, named value, end flag and its places (the net's edges: target, place kind,
// component, parameters, Exec or Fict, form type), and a note when the transitions' place
// counts do not add up to the places the net has.  Components are shown by their registered name
// when the net's owner has a simulation that knows one.
void PrintNet(std::ostream& Out, const tMOPN& Net);

// The first name under which the net's simulation registers Component with Value, or ""
// (also when the net has no owner in a simulation).
[[nodiscard]] std::string RegisteredName(const tMOPN& Net, const tSimComponent* Component,
                                         std::int32_t Value);
// The first name registered without a component for Value (a code or another named
// value), or "".
[[nodiscard]] std::string ValueName(const tMOPN& Net, std::int32_t Value);
