#include "window/RunSettings.h"

#include "experiment/results/SummaryText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {

QString qs(const std::string& Text)
{
    return QString::fromStdString(Text);
}

tSimTime units(double Value, double UnitsPer)
{
    return static_cast<tSimTime>(std::nearbyint(Value * UnitsPer));
}

} // namespace

RunSettings::RunSettings(const ModelDescription& Model, QWidget* Parent)
    : QWidget(Parent), model(Model)
{
    const RunSpec& run = Model.Run;
    auto* layout = new QFormLayout(this);
    Length = new QLineEdit(qs(NumberText(run.Default)), this);
    Length->setToolTip(qs(run.Help));
    layout->addRow(qs("--" + run.Option), Length);
    if (run.WarmUp) {
        WarmUp = new QLineEdit(qs(NumberText(run.DefaultWarmUp)), this);
        WarmUp->setToolTip(
            qs("time before the figures start counting, in the units of --" + run.Option));
        layout->addRow(QStringLiteral("--warm-up"), WarmUp);
    }
    SeedEdit = new QLineEdit(QStringLiteral("0"), this);
    SeedEdit->setToolTip(QStringLiteral("the shared generator's state before the run (0 to "
                                        "4294967295; 0 is its state at program start)"));
    layout->addRow(QStringLiteral("--global-seed"), SeedEdit);
    refusalLabel = new QLabel(this);
    refusalLabel->setWordWrap(true);
    refusalLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    refusalLabel->hide();
    layout->addRow(refusalLabel);
    for (QLineEdit* edit : {Length, WarmUp, SeedEdit})
        if (edit)
            connect(edit, &QLineEdit::textChanged, this, [this] { check(); });
    check();
}

std::vector<std::string> RunSettings::Arguments() const
{
    std::vector<std::string> args{"--" + model.Run.Option, Length->text().toStdString()};
    if (WarmUp) {
        args.push_back("--warm-up");
        args.push_back(WarmUp->text().toStdString());
    }
    args.push_back("--global-seed");
    args.push_back(SeedEdit->text().toStdString());
    return args;
}

void RunSettings::check()
{
    options.reset();
    refusal.clear();
    try {
        options = ParseOptions(model, Arguments());
    } catch (const UsageError& e) {
        refusal = qs(e.what());
    }
    refusalLabel->setText(refusal);
    refusalLabel->setVisible(!refusal.isEmpty());
    if (Changed)
        Changed();
}

tSimTime RunSettings::WarmUpUnits() const
{
    return options ? units(options->WarmUp, model.Run.UnitsPerLength) : 0;
}

tSimTime RunSettings::HorizonUnits() const
{
    return options ? WarmUpUnits() + units(options->Length, model.Run.UnitsPerLength) : 0;
}

std::uint32_t RunSettings::Seed() const
{
    return options && options->GlobalSeed ? *options->GlobalSeed : 0;
}
