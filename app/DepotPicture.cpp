#include "app/DepotPicture.h"

#include "animation/DepotAnimator.h"
#include "animation/DepotDrawing.h"
#include "app/QtToolkit.h"
#include "app/Status.h"
#include "experiment/run/Replication.h"
#include "model/AJam.h"
#include "model/Simulacia.h"

#include <QApplication>
#include <QPainter>

#include <chrono>
#include <thread>

DepotPicture::DepotPicture()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);
    fit();
}

DepotPicture::~DepotPicture() = default;

void DepotPicture::fit()
{
    setMinimumSize(529, PictureBottom(pits) + Shift + 16);
    update();
}

void DepotPicture::Started(LiveReplication& Run)
{
    depot = dynamic_cast<TSimulaciaOpravovne*>(&Run.Simulation());
    if (!depot)
        return;
    pits = static_cast<std::int32_t>(depot->AgentServisnychJam->Jamy.size());
    fit();
    depot->Animator = std::make_unique<TAnimatorOpravovne>(
        depot, SpeedForPosition(position, maximum), *this, Shift);
    depot->AnimationOn = true;
}

void DepotPicture::Ended(LiveReplication&)
{
    depot = nullptr;
}

void DepotPicture::SetSpeed(int Position, int Maximum)
{
    position = Position;
    maximum = Maximum;
    if (depot && depot->Animator)
        depot->Animator->Step = StepForPosition(Position, Maximum);
}

std::unique_ptr<RectShape> DepotPicture::CreateShape(ShapeBounds Bounds, Colour Fill)
{
    return std::make_unique<QtShape>(*this, Bounds, Fill);
}

void DepotPicture::ProcessPendingEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

void DepotPicture::Sleep(std::int32_t Milliseconds)
{
    if (Milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

void DepotPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    DrawDepot(canvas, pits, Shift);
}
