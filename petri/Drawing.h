#pragma once

#include <iosfwd>
#include <string_view>

class tMOPN;

// Writes Net as a Graphviz graph (the DOT language) for people to look at: each
// transition a bar labelled with its number, kind, initial tokens (one dot each), the code
// that starts an instance there and End, with a double border when it ends the instance;
// each place a
// node between the transition it belongs to and its target, with its kind, its addressee
// or routine, the code it sets, a Hold's duration and its message form; Fict places and
// their arcs dashed; the arcs from a DT transition labelled with the choice they answer.
// Components, routines and codes are shown by their registered names where the net's
// simulation knows them.  Title heads the picture.  Layout and rendering are Graphviz's
// (dot).
void WriteNetDot(std::ostream& Out, const tMOPN& Net, std::string_view Title);
