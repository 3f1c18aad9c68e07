#pragma once

#include "petri/Net.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tKVLStream;
class tMsgComponent;
class tSimulation;

// The net file: a text file of semicolon-separated columns, read line by line (lines end
// in CR LF or in LF alone).
//   line 1, 2        free text
//   line 3           V;E  (transitions, edges; further columns ignored)
//   V lines          tokens;edge count;DT|ST;name|-;End|-          one per transition
//   1 line           free text
//   E lines          any;target;place kind;name|-;name|-;name|-;Exec|Fict;name|-;form|-
// Names are looked up in the simulation's name registry (first match); a form is a
// first character ("=", "+", "~" or a one-letter FormName) and an optional number or "*".

// Installs LoadPetriNet as the kernel's net loader.  Call it once at program start,
// before the first Run of a simulation whose components name net files.
void InstallPetriNetLoader() noexcept;

// Builds Component.Net from the file named by Component.FileName (nothing for an empty
// name).  The net is attached to the component and registered with its simulation as
// soon as the counts are read, so it stays, partly filled, when a later line fails.  Any
// failure raises the single EKarvel of NetFileErrorText; the file is closed on every path.
void LoadPetriNet(tMsgComponent& Component);

// The same, reading the file's contents from In.
void LoadPetriNet(tMsgComponent& Component, std::istream& In);

// A net as the file FileName gives it, its names looked up in Sim's registry: attached to
// no component and in no simulation's NetList.  Fails as LoadPetriNet does.
[[nodiscard]] std::unique_ptr<tMOPN> ReadPetriNetFile(tSimulation& Sim,
                                                      const std::string& FileName);

// Checks that Component's net (one loaded from a stream, say) is the net the file FileName
// gives in Component's simulation, apart from its running instances (NetDifference): raises
// EKarvel "the net of component ID=" Id " is not the installed net '" FileName "': " and the
// first difference, or the file's own error.  A saved simulation of a model whose
// component runs a net thus refuses to run any other net than the model's.
void CheckNetAsInstalled(const tMsgComponent& Component, const std::string& FileName);
// The same, once Stream has loaded everything and set every reference: for the stream
// constructor of a component whose net the model installs.  Component must outlive the
// load.
void CheckNetWhenLoaded(tKVLStream& Stream, const tMsgComponent& Component, std::string FileName);

// "Unable to read Petri Net file " + FileName + "."
[[nodiscard]] std::string NetFileErrorText(std::string_view FileName);

// The columns of one line: fields separated by ";", empty fields dropped, a quote (' or ")
// opening a section that the same quote closes, in which ";" does not separate (the
// quotes stay in the field), and CR and LF skipped at the start of a field.
[[nodiscard]] std::vector<std::string> SplitNetLine(std::string_view Line);
