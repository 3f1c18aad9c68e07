#include "window/ScenarioForm.h"

#include "charts/Captions.h"
#include "charts/Rendering.h"
#include "experiment/files/Text.h"
#include "experiment/scenario/ScenarioFile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

QString qs(const std::string& Text)
{
    return QString::fromStdString(Text);
}

// A choice's text as an override gives it: a TOML string.
QString quotedChoice(const QString& Choice)
{
    return qs(TomlValue(ScenarioValue(Choice.toStdString())));
}

// A value's text in its field: a choice without its quotes, anything else as TOML writes it.
QString fieldText(const ScenarioValue& Value)
{
    if (const auto* s = std::get_if<std::string>(&Value))
        return qs(*s);
    return qs(TomlValue(Value));
}

constexpr const char* refusedStyle = "background-color: #ffd8d8; border: 1px solid #c00000;";

} // namespace

// One field: its key, its parameter, the editor and the labels beside and below it.
struct ScenarioForm::Row {
    std::string Key;
    std::size_t Parameter = 0;
    QLineEdit* Edit = nullptr;
    QComboBox* Choice = nullptr;
    bool Family = false; // the family of a distribution
    QLabel* Refusal = nullptr;
    QWidget* Cell = nullptr;
};

ScenarioForm::ScenarioForm(const ModelDescription& Model, QWidget* Parent)
    : QWidget(Parent), model(Model), parameters(WithEngineParameters(Model.Parameters))
{
    auto* layout = new QVBoxLayout(this);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("ScenarioName"));
    QFont bold = nameLabel->font();
    bold.setBold(true);
    nameLabel->setFont(bold);
    layout->addWidget(nameLabel);
    fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(fields);
    problemLabel = new QLabel(this);
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    problemLabel->hide();
    layout->addWidget(problemLabel);
    layout->addStretch(1);
    Show(Scenario(parameters), QStringLiteral("standard"));
}

ScenarioForm::~ScenarioForm() = default;

void ScenarioForm::Show(const Scenario& Values, const QString& Name)
{
    typed.clear();
    for (const auto& [key, value] : ScenarioEntries(Values, true))
        typed[key] = fieldText(value);
    name = Name;
    changed = false;
    build();
}

void ScenarioForm::Reset()
{
    question = Question();
    Show(Scenario(parameters), QStringLiteral("standard"));
}

void ScenarioForm::Ask(Question Asked)
{
    question = std::move(Asked);
    check();
}

bool ScenarioForm::Open(const QString& Path, QString& Error)
{
    try {
        const ScenarioReader reader = ScenarioReader::FromFile(parameters, Path.toStdString());
        const Scenario values = reader.Resolve();
        question = reader.ResolveQuestion();
        Show(values, QFileInfo(Path).fileName());
        return true;
    } catch (const ScenarioError& e) {
        Error = qs(e.what());
        return false;
    } catch (const QuestionError& e) {
        Error = qs(e.what());
        return false;
    }
}

bool ScenarioForm::Save(const QString& Path, QString& Error)
{
    if (!current) {
        Error = QStringLiteral("the scenario is not saved: ") +
                (refusals.empty() ? problem : refusals.begin()->second);
        return false;
    }
    try {
        WriteWhole(Path.toStdString(),
                   ScenarioToml(*current, model.ScenarioTitle, model.ScenarioNote) +
                       QuestionToml(question));
    } catch (const std::runtime_error& e) {
        Error = qs(e.what());
        return false;
    }
    name = QFileInfo(Path).fileName();
    changed = false;
    check();
    return true;
}

QString ScenarioForm::Name() const
{
    return changed ? name + QStringLiteral(" (changed)") : name;
}

QString ScenarioForm::Refusal(const std::string& Key) const
{
    const auto it = refusals.find(Key);
    return it == refusals.end() ? QString() : it->second;
}

QString ScenarioForm::Problem() const
{
    return problem;
}

QWidget* ScenarioForm::Field(const std::string& Key) const
{
    for (const auto& row : rows)
        if (row->Key == Key)
            return row->Edit ? static_cast<QWidget*>(row->Edit) : row->Choice;
    return nullptr;
}

std::vector<std::string> ScenarioForm::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& row : rows)
        keys.push_back(row->Key);
    return keys;
}

void ScenarioForm::SetField(const std::string& Key, const QString& Text)
{
    for (const auto& row : rows) {
        if (row->Key != Key)
            continue;
        if (row->Edit) {
            row->Edit->setText(Text);
            edited();
        } else {
            row->Choice->setCurrentText(Text);
            if (row->Family) {
                typed[Key] = Text;
                fillDistribution(row->Parameter);
            }
            edited();
        }
        return;
    }
}

QString ScenarioForm::textOf(const Row& R) const
{
    return R.Edit ? R.Edit->text() : quotedChoice(R.Choice->currentText());
}

void ScenarioForm::build()
{
    filling = true;
    while (fields->rowCount() > 0)
        fields->removeRow(0);
    rows.clear();
    for (std::size_t p = 0; p < parameters->size(); ++p)
        fillDistribution(p);
    filling = false;
    check();
}

// The rows of parameter P (for a distribution, of its family now chosen), replacing any it
// had: a distribution's rows are the family and the family's keys.
void ScenarioForm::fillDistribution(std::size_t P)
{
    const Parameter& parameter = (*parameters)[P];
    // The family's row stays (its choice is what changed); the others make way.
    for (auto it = rows.begin(); it != rows.end();) {
        if ((*it)->Parameter == P && !(*it)->Family) {
            if ((*it)->Edit)
                typed[(*it)->Key] = (*it)->Edit->text();
            fields->removeRow((*it)->Cell);
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    int at = 0;
    bool hasFamily = false;
    for (const auto& row : rows) {
        if (row->Parameter < P || (row->Parameter == P && row->Family))
            ++at;
        hasFamily = hasFamily || (row->Parameter == P && row->Family);
    }
    auto addRow = [&](std::string Key, const QString& Unit, bool Family) {
        auto row = std::make_unique<Row>();
        row->Key = std::move(Key);
        row->Parameter = P;
        row->Family = Family;
        auto* cell = new QWidget(this);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        auto* line = new QHBoxLayout;
        const std::string expectedText = ExpectedValue(*parameters, row->Key);
        const QString expected = qs(expectedText);
        QString tip = qs(parameter.Help);
        if (!expected.isEmpty())
            tip += (tip.isEmpty() ? "" : "\n") + qs(Capitalised(expectedText));
        if (!Unit.isEmpty())
            tip += QStringLiteral(" (") + Unit + QStringLiteral(")");
        const QString text = typed.count(row->Key) ? typed[row->Key] : QString();
        if (parameter.Type == ParameterType::Text || Family) {
            row->Choice = new QComboBox(cell);
            if (Family) {
                for (const DistributionKind kind : DistributionFamilies())
                    row->Choice->addItem(qs(std::string(DistributionName(kind))));
            } else {
                for (const std::string& choice : parameter.Choices)
                    row->Choice->addItem(qs(choice));
            }
            row->Choice->setCurrentText(text);
            row->Choice->setToolTip(tip);
            line->addWidget(row->Choice, 1);
            Row* r = row.get();
            connect(row->Choice, &QComboBox::activated, this, [this, r, P] {
                typed[r->Key] = r->Choice->currentText();
                if (r->Family)
                    fillDistribution(P);
                edited();
            });
        } else {
            row->Edit = new QLineEdit(text, cell);
            row->Edit->setToolTip(tip);
            row->Edit->setPlaceholderText(expected);
            line->addWidget(row->Edit, 1);
            connect(row->Edit, &QLineEdit::textEdited, this, [this] { edited(); });
        }
        auto* unit = new QLabel(Unit, cell);
        unit->setToolTip(tip);
        line->addWidget(unit);
        column->addLayout(line);
        if (!expected.isEmpty() && !row->Choice) {
            auto* range = new QLabel(expected, cell);
            QFont small = range->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            range->setFont(small);
            range->setStyleSheet(QStringLiteral("color: #606060;"));
            range->setWordWrap(true);
            column->addWidget(range);
        }
        row->Refusal = new QLabel(cell);
        row->Refusal->setWordWrap(true);
        row->Refusal->setStyleSheet(QStringLiteral("color: #c00000;"));
        row->Refusal->hide();
        column->addWidget(row->Refusal);
        row->Cell = cell;
        auto* label = new QLabel(qs(row->Key), this);
        label->setToolTip(tip);
        fields->insertRow(at++, label, cell);
        rows.insert(rows.begin() + (at - 1), std::move(row));
    };
    if (parameter.Type != ParameterType::Distribution) {
        addRow(parameter.Key, qs(parameter.Unit), false);
        return;
    }
    const std::string familyKey = parameter.Key + ".distribution";
    if (!typed.count(familyKey))
        typed[familyKey] = qs(std::string(DistributionName(parameter.DefaultDistribution.Kind)));
    if (!hasFamily)
        addRow(familyKey, QString(), true);
    const QString familyName = typed[familyKey];
    DistributionKind kind = parameter.DefaultDistribution.Kind;
    for (const DistributionKind k : DistributionFamilies())
        if (qs(std::string(DistributionName(k))) == familyName)
            kind = k;
    const std::string unit = parameter.Unit;
    for (const std::string& key : DistributionKeys(parameter, kind)) {
        const bool time = !parameter.TimeSuffix.empty() && key.ends_with(parameter.TimeSuffix);
        addRow(parameter.Key + "." + key, time ? qs(unit) : QString(), false);
    }
}

void ScenarioForm::edited()
{
    if (filling)
        return;
    changed = true;
    check();
}

void ScenarioForm::check()
{
    std::vector<ScenarioOverride> overrides;
    std::vector<const Row*> of;
    for (const auto& row : rows) {
        overrides.push_back({row->Key + "=" + textOf(*row).toStdString(), "--set"});
        of.push_back(row.get());
    }
    refusals.clear();
    problem.clear();
    current.reset();
    const ScenarioReader reader(parameters);
    for (;;) {
        try {
            Scenario values = reader.Resolve(overrides);
            if (refusals.empty())
                current = std::move(values);
            break;
        } catch (const ScenarioError& e) {
            const std::string message = e.what();
            std::size_t i = 0;
            while (i < overrides.size() &&
                   !message.starts_with(overrides[i].Option + " " +
                                        Printable(overrides[i].Assignment) + ": "))
                ++i;
            if (i == overrides.size()) {
                problem = qs(message);
                break;
            }
            refusals[of[i]->Key] = qs(message);
            overrides.erase(overrides.begin() + static_cast<std::ptrdiff_t>(i));
            of.erase(of.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const auto& row : rows) {
        const QString refusal = Refusal(row->Key);
        QWidget* field = row->Edit ? static_cast<QWidget*>(row->Edit) : row->Choice;
        field->setStyleSheet(refusal.isEmpty() ? QString() : QString::fromLatin1(refusedStyle));
        row->Refusal->setText(refusal);
        row->Refusal->setVisible(!refusal.isEmpty());
    }
    problemLabel->setText(problem);
    problemLabel->setVisible(!problem.isEmpty());
    nameLabel->setText(QStringLiteral("Scenario: ") + Name());
    if (Changed)
        Changed();
}
