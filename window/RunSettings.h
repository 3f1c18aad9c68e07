#pragma once

#include "experiment/model/Model.h"
#include "experiment/tool/Options.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

// The run's own settings beside the scenario: its length (the model's run option, --days
// or --length), its warm-up where the model has one, and the shared generator's seed
// (--global-seed).  They are read as the batch tool reads its options, so that a value it
// would refuse is shown with its message.
class RunSettings : public QWidget {
public:
    explicit RunSettings(const ModelDescription& Model, QWidget* Parent = nullptr);

    // The options as the batch tool takes them: {"--days", "1", "--global-seed", "0"}.
    [[nodiscard]] std::vector<std::string> Arguments() const;
    // The options read; empty while a field is refused.
    [[nodiscard]] const std::optional<ExperimentOptions>& Options() const noexcept
    {
        return options;
    }
    [[nodiscard]] QString Refusal() const { return refusal; }
    // The run's length and the warm-up before it, in time units; the seed.
    [[nodiscard]] tSimTime WarmUpUnits() const;
    [[nodiscard]] tSimTime HorizonUnits() const;
    [[nodiscard]] std::uint32_t Seed() const;

    QLineEdit* Length;
    QLineEdit* WarmUp = nullptr; // null for a model without one
    QLineEdit* SeedEdit;

    // After each reading of the fields.
    std::function<void()> Changed;

private:
    void check();

    const ModelDescription& model;
    QLabel* refusalLabel;
    std::optional<ExperimentOptions> options;
    QString refusal;
};
