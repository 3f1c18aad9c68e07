#pragma once

#include "experiment/model/Model.h"
#include "experiment/model/Question.h"
#include "experiment/model/Scenario.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

// A model's scenario as a form, built from its parameters' declarations: a field per key by
// type (a number, an integer or an array as text in the scenario file's form, with its
// range; a text as a choice of its values; a distribution as a choice of family with a
// field for each of the family's parameters), the help as the field's tooltip and the unit
// beside it.  Every change is read as the batch tool reads --set KEY=VALUE, so that a value
// it would refuse is marked at its field with its own message; the form then has no
// scenario.  It opens and saves scenario files (the batch tool's TOML, as --print-scenario
// prints it) and goes back to the defaults.
class ScenarioForm : public QWidget {
public:
    explicit ScenarioForm(const ModelDescription& Model, QWidget* Parent = nullptr);
    ~ScenarioForm() override;

    // Fills every field from Values and calls it Name ("standard" for the defaults
    // without a file).
    void Show(const Scenario& Values, const QString& Name);
    // Every parameter at its default.
    void Reset();
    // Reads a scenario file as the batch tool's --scenario does, its question too; false with
    // the refusal's one line in Error (the form is then left as it was).
    bool Open(const QString& Path, QString& Error);
    // Writes the form's scenario and its question to Path as --print-scenario prints them,
    // whole or not at all; false with the cause in Error (also when the form has a refused
    // value).
    bool Save(const QString& Path, QString& Error);
    // The question the scenario came with (its file's [objective] and [service_levels]),
    // which experiments ask; empty after Reset.  The form does not edit it.
    [[nodiscard]] const Question& Asked() const noexcept { return question; }
    void Ask(Question Asked);

    // The form's scenario; empty while a field holds a refused value.
    [[nodiscard]] const std::optional<Scenario>& Current() const noexcept { return current; }
    // The scenario's name, with " (changed)" once a field was edited since it was shown.
    [[nodiscard]] QString Name() const;
    // The batch tool's refusal shown at the field of Key ("table.key"), empty for none.
    [[nodiscard]] QString Refusal(const std::string& Key) const;
    // A refusal that names no field, empty for none.
    [[nodiscard]] QString Problem() const;
    // The field of Key: a QLineEdit or a QComboBox; null for no such key.
    [[nodiscard]] QWidget* Field(const std::string& Key) const;
    // Every key that has a field now, in the form's order.
    [[nodiscard]] std::vector<std::string> Keys() const;

    // Sets the field of Key to Text (a choice by its name) as a user's edit would.
    void SetField(const std::string& Key, const QString& Text);

    // Called after each reading of the fields: a new scenario, a refusal or a new name.
    std::function<void()> Changed;

private:
    struct Row;
    void build();
    void fillDistribution(std::size_t Parameter);
    void edited();
    void check();
    QString textOf(const Row& R) const;

    const ModelDescription& model;
    ParameterList parameters;
    QLabel* nameLabel;
    QLabel* problemLabel;
    QFormLayout* fields;
    std::vector<std::unique_ptr<Row>> rows;
    // What each key's field last held, so that a distribution's family can change back and
    // forth without losing what was typed.
    std::map<std::string, QString> typed;
    std::optional<Scenario> current;
    Question question;
    std::map<std::string, QString> refusals;
    QString problem;
    QString name;
    bool changed = false;
    bool filling = false;
};
