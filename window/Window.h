#pragma once

#include "experiment/model/Model.h"
#include "experiment/model/Question.h"
#include "experiment/model/Scenario.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LiveReplication;
class QWidget;

// A model's window, from its description, as ExperimentMain gives it its command line: the
// scenario as a form, the run with its controls, live figures and charts, and experiments
// with their summary (window/ModelWindow.h).  A model's window program is its description
// and WindowMain:
//
//   int main(int argc, char** argv) { return WindowMain(DescribeQueue(), argc, argv); }

// A model's own picture of a run, shown in its window beside the figures: drawn from the
// state of the simulation, never changing it.  The window calls it on its thread only, and
// only between deliveries.
class ModelPicture {
public:
    virtual ~ModelPicture() = default;
    // The widget the window shows (the window takes it into its layout).
    virtual QWidget* Widget() = 0;
    // A run of Run's simulation begins, before its first delivery (an animator goes into the
    // simulation here).
    virtual void Started(LiveReplication& Run) { (void)Run; }
    // A few times a second while the run goes on, and when it pauses.
    virtual void Refresh(LiveReplication& Run) { (void)Run; }
    // The run is over; its simulation is still there.
    virtual void Ended(LiveReplication& Run) { (void)Run; }
    // Whether the picture paces the run itself (an animator that waits after each frame):
    // the window then does not pace it, and hands its speed bar's position to SetSpeed.
    [[nodiscard]] virtual bool Paces() const { return false; }
    virtual void SetSpeed(int Position, int Maximum)
    {
        (void)Position;
        (void)Maximum;
    }
};

// What a model adds to its window beyond its description.
struct WindowParts {
    // Makes the model's picture; null for none.
    std::function<std::unique_ptr<ModelPicture>()> Picture;
};

// A model's window program's command line, read before any window opens.
struct WindowCommandLine {
    // The scenario it gives, the question asked with it (the file's [objective] and
    // [service_levels], and --set of their keys), and its --scenario file (empty for none).
    std::optional<Scenario> Values;
    Question Asked;
    std::string File;
    // Set when the program is to end at once with this status: 0 after --help (Message is
    // the usage), 2 for a bad command line or scenario (Message is the batch tool's line).
    std::optional<int> Exit;
    std::string Message;
};
[[nodiscard]] WindowCommandLine ReadWindowCommandLine(const ModelDescription& Model,
                                                      const std::string& Program,
                                                      const std::vector<std::string>& Args);

// The window program of Model: PROGRAM [--scenario FILE] [--set KEY=VALUE]..., the form
// filled from them as the batch tool reads them.  --help prints the usage (exit 0); a bad
// call or scenario is said in one line on standard error and in a message box (exit 2);
// without a display the program says so in one line (exit 1).  Otherwise the window's
// event loop's status.
int WindowMain(const ModelDescription& Model, int Argc, char** Argv, WindowParts Parts = {});
