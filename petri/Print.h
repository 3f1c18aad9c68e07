#pragma once

#include <iosfwd>

class tMOPN;

// Writes Net for people who write net files: the counts, then each transition with its
// kind, tokens, named value, end flag and its edges (target, place kind, component,
// parameters, edge kind, form type), and a note when the transitions' edge counts do not
// add up to the edges the net has.  Components are shown by their registered name when
// the net's owner has a simulation that knows one.
void PrintNet(std::ostream& Out, const tMOPN& Net);
