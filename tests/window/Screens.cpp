// Every window of the project on a real X server: the depot's window during a run, its
// scenario form and experiments after a sweep, the depot in the model window with its
// picture, the queue's and the shop's windows while they run, and a block model's window with
// the picture of its blocks.  Each is opened and run, and a
// screenshot is taken from the server's screen, which must show a picture: many colours, none of
// them covering nearly all of it.  The screenshots are written into DIR as NAME.png. Usage:
// window_screens DIR (with QT_QPA_PLATFORM=xcb and a DISPLAY)

#include "WindowRuns.h"
#include "app/DepotPicture.h"
#include "app/Main.h"
#include "blocks/Description.h"
#include "blocks/ModelFile.h"
#include "examples/queue/Description.h"
#include "examples/shop/Description.h"
#include "flowwindow/BlocksPicture.h"
#include "kernel/Persistent.h"
#include "model/DepotDescription.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"
#include "window/ExperimentPane.h"
#include "window/ModelWindow.h"
#include "window/RunPane.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <iostream>
#include <map>
#include <string>

namespace {

QString dir;
int failures = 0;
int shots = 0;

// Handles the window system's events for Ms milliseconds.
void settle(int Ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A screenshot of Window from the X server's screen, saved and judged.
void shoot(QWidget& Window, const char* Name)
{
    QApplication::processEvents();
    const QImage image = Window.screen()->grabWindow(Window.winId()).toImage();
    image.save(dir + "/" + Name + ".png");
    std::map<QRgb, long> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++colours[image.pixel(x, y)];
    long most = 0;
    long all = 0;
    for (const auto& [colour, count] : colours) {
        most = std::max(most, count);
        all += count;
    }
    const bool picture = colours.size() >= 32 && all > 0 && most < all * 95 / 100;
    std::cout << Name << ": " << image.width() << "x" << image.height() << ", " << colours.size()
              << " colours, the commonest on " << (all ? 100 * most / all : 0) << "% "
              << (picture ? "(a picture)" : "(BLANK)") << '\n';
    failures += picture ? 0 : 1;
    ++shots;
}

void depot()
{
    TMainForm form;
    form.show();
    settle(300);
    form.SimSpeedBar->setValue(20);
    QTimer::singleShot(1500, &form, [&] {
        shoot(form, "depot-window");
        form.StopBtnClick();
    });
    form.StartBtnClick();

    form.ExperimentyBtnClick();
    ModelWindow& side = *form.ExperimentForm;
    side.move(40, 20);
    ExperimentPane& pane = *side.Experiments;
    pane.Replications->setValue(10);
    pane.AddSweep("pits.count", QStringLiteral("3,4,5,6"));
    pane.Objective->setText(
        QStringLiteral("minimise 20 * pit_wait_mean_s * arrivals + 50000 * pits.count"));
    pane.SelectBestBox->setChecked(true);
    pane.Indifference->setText(QStringLiteral("20000"));
    pane.ReportBox->setChecked(false);
    RunExperimentToEnd(pane);
    settle(500);
    shoot(side, "depot-experiments");
}

// Model's window, run at Speed with Chart shown; Length, when given, is the run's.
void running(const ModelDescription& Model, const char* Name, const char* Chart, int Speed,
             WindowParts Parts = {}, const char* Length = nullptr)
{
    ModelWindow window(Model, std::move(Parts));
    if (Length)
        window.Settings->Length->setText(QString::fromLatin1(Length));
    window.move(20, 20);
    window.show();
    settle(300);
    RunPane& run = *window.Run;
    run.SpeedBar->setValue(Speed);
    QTimer::singleShot(2500, &window, [&] {
        run.ChartChoice->setCurrentText(QString::fromLatin1(Chart));
        settle(400);
        shoot(window, Name);
        run.StopBtnClick();
    });
    run.StartBtnClick();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (QApplication::platformName() != QStringLiteral("xcb") || argc < 2 || argc > 3) {
        std::cerr << "usage: window_screens DIR [NAME], on an X server (QT_QPA_PLATFORM=xcb)\n";
        return 2;
    }
    dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    if (argc == 3) {
        // The whole screen, which another program's window is on.
        QWidget root;
        root.setGeometry(QApplication::primaryScreen()->geometry());
        const QImage image = QApplication::primaryScreen()->grabWindow(0).toImage();
        image.save(dir + "/" + argv[2] + ".png");
        std::map<QRgb, long> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                ++colours[image.pixel(x, y)];
        std::cout << argv[2] << ": the screen shows " << colours.size() << " colours\n";
        return colours.size() >= 32 ? 0 : 1;
    }
    RegisterKernelClasses();
    RegisterNetClasses();
    RegisterRandomClasses();
    InstallPetriNetLoader();
    SetApplicationTitle();
    depot();
    running(DepotDescription(), "depot-model-window", "Number waiting for a pit", 16,
            {[] { return std::make_unique<DepotPicture>(); }});
    running(QueueDescription(), "queue-window", "Wait in the queue: running mean", 13);
    running(ShopDescription(), "shop-window", "Queue", 12);
    const std::shared_ptr<FlowModel> blocks = ReadFlowModelFile(BLOCK_MODEL);
    blocks->Program = "rendova-flow";
    running(DescribeFlow(blocks), "flow-window", "Wait at take_order: running mean", 10,
            {[&] { return std::make_unique<BlocksPicture>(blocks); }}, "400");
    const bool all = failures == 0 && shots == 6;
    std::cout << (all ? "every window shows a picture" : "a window is blank or not shown") << '\n';
    return all ? 0 : 1;
}
