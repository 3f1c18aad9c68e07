#include "window/ModelWindow.h"

#include "window/ExperimentPane.h"
#include "window/RunPane.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <string_view>

ModelWindow::ModelWindow(const ModelDescription& Model, WindowParts Parts, Panes Shown,
                         QWidget* Parent)
    : QMainWindow(Parent, Parent ? Qt::Window : Qt::WindowFlags()), model(Model)
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    auto* left = new QWidget(scroll);
    auto* leftLayout = new QVBoxLayout(left);
    Form = new ScenarioForm(Model, left);
    leftLayout->addWidget(Form);
    NoteLabel = new QLabel(left);
    NoteLabel->setWordWrap(true);
    NoteLabel->hide();
    leftLayout->addWidget(NoteLabel);
    auto* runBox = new QGroupBox(Shown == Panes::All ? QStringLiteral("The run")
                                                     : QStringLiteral("The experiments' runs"),
                                 left);
    auto* runLayout = new QVBoxLayout(runBox);
    Settings = new RunSettings(Model, runBox);
    runLayout->addWidget(Settings);
    leftLayout->addWidget(runBox);
    leftLayout->addStretch(1);
    scroll->setWidget(left);
    scroll->setMinimumWidth(340);
    split->addWidget(scroll);

    Tabs = new QTabWidget(split);
    if (Shown == Panes::All) {
        Run = new RunPane(Model, *Form, *Settings, Parts.Picture ? Parts.Picture() : nullptr, Tabs);
        Tabs->addTab(Run, QStringLiteral("Run"));
    }
    Experiments = new ExperimentPane(Model, *Form, *Settings, Tabs);
    Tabs->addTab(Experiments, QStringLiteral("Experiments"));
    split->addWidget(Tabs);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open scenario..."), QKeySequence::Open, this,
                    [this] { OpenScenario(); });
    file->addAction(QStringLiteral("&Save scenario..."), QKeySequence::Save, this,
                    [this] { SaveScenario(); });
    file->addAction(QStringLiteral("&Reset to defaults"), this, [this] { ResetScenario(); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, [this] { close(); });

    ErrorReport = [this](const QString& Text) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(), Text);
    };
    Form->Changed = [this] { changed(); };
    Settings->Changed = [this] { changed(); };
    resize(Shown == Panes::All ? 1280 : 1200, 820);
    changed();
}

ModelWindow::~ModelWindow()
{
    Form->Changed = nullptr;
    Settings->Changed = nullptr;
}

void ModelWindow::OpenScenario()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a scenario"), QString(),
                                     QStringLiteral("Scenario (*.toml);;All (*)"));
    QString error;
    if (!path.isEmpty() && !Form->Open(path, error) && ErrorReport)
        ErrorReport(error);
}

void ModelWindow::SaveScenario()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the scenario"),
                                                      QStringLiteral("scenario.toml"),
                                                      QStringLiteral("Scenario (*.toml)"));
    QString error;
    if (!path.isEmpty() && !Form->Save(path, error) && ErrorReport)
        ErrorReport(error);
}

void ModelWindow::ResetScenario()
{
    Form->Reset();
}

void ModelWindow::SetNote(const QString& Text)
{
    NoteLabel->setText(Text);
    NoteLabel->setVisible(!Text.isEmpty());
}

void ModelWindow::changed()
{
    setWindowTitle(QString::fromStdString(model.Title) + QStringLiteral(" - ") + Form->Name());
    if (Run)
        Run->Enable();
    Experiments->Enable();
    if (ScenarioChosen)
        ScenarioChosen(Form->Current() ? &*Form->Current() : nullptr);
}

void ModelWindow::closeEvent(QCloseEvent* Event)
{
    if (Run)
        Run->Close();
    Experiments->CancelBtnClick();
    Event->accept();
}

bool HasDisplay(int Argc, char** Argv)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    for (int i = 1; i < Argc; ++i)
        if (std::string_view(Argv[i]) == "-platform")
            return true;
    return false;
}
