#include "flowwindow/BlocksPicture.h"

#include "blocks/FlowSimulation.h"
#include "experiment/run/Replication.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double largest = 1.6; // how far the picture grows beyond its layout's size
constexpr double edge = 8.0;    // the widget's border around it, in pixels

QString count(const char* What, std::int64_t N)
{
    return QString::fromLatin1(What) + QLatin1Char(' ') + QString::number(N);
}

QString units(std::int64_t Busy, std::int64_t Capacity)
{
    return QStringLiteral("busy %1 of %2").arg(Busy).arg(Capacity);
}

// A box's colour by its block's kind.
QColor fillOf(BlockKind Kind)
{
    switch (Kind) {
    case BlockKind::Source:
        return {214, 234, 248};
    case BlockKind::Queue:
        return {253, 235, 208};
    case BlockKind::Resource:
        return {232, 218, 239};
    case BlockKind::Seize:
    case BlockKind::Release:
        return {242, 236, 250};
    case BlockKind::Delay:
        return {212, 239, 223};
    case BlockKind::Server:
        return {250, 219, 216};
    case BlockKind::Branch:
    case BlockKind::Assign:
        return {242, 243, 244};
    case BlockKind::Sink:
        return {214, 234, 248};
    case BlockKind::Own:
        break;
    }
    return {252, 243, 207};
}

// Whether a seize or a server keeps a line of its own: no queue block comes before it.
bool ownLine(const FlowModel& Model, std::size_t Index)
{
    const BlockSpec& b = Model.Blocks[Index];
    if (b.Kind != BlockKind::Seize && b.Kind != BlockKind::Server)
        return false;
    return std::none_of(Model.Blocks.begin(), Model.Blocks.end(), [&](const BlockSpec& q) {
        return q.Kind == BlockKind::Queue && !q.To.empty() && q.To.front() == b.Name;
    });
}

void drawRoute(QPainter& Painter, const PlacedRoute& Route)
{
    if (Route.Curve.size() < 4)
        return;
    const auto at = [](const PlacedPoint& P) { return QPointF(P.X, P.Y); };
    QPainterPath path(at(Route.Curve.front()));
    for (std::size_t i = 1; i + 2 < Route.Curve.size(); i += 3)
        path.cubicTo(at(Route.Curve[i]), at(Route.Curve[i + 1]), at(Route.Curve[i + 2]));
    QPen pen(QColor(90, 90, 90), 1.2);
    if (Route.Kind == RouteKind::Lost)
        pen.setStyle(Qt::DashLine);
    else if (Route.Kind == RouteKind::Resource)
        pen = QPen(QColor(140, 110, 160), 1.0, Qt::DotLine);
    Painter.setPen(pen);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawPath(path);
    if (!Route.Arrow)
        return;
    // The arrow's head, from the curve's end (or its last control point) to its tip.
    const QPointF tip = at(Route.Tip);
    QPointF base = at(Route.Curve.back());
    for (std::size_t i = Route.Curve.size() - 1; i > 0 && QLineF(base, tip).length() < 1.0; --i)
        base = at(Route.Curve[i - 1]);
    const QLineF shaft(tip, base);
    if (shaft.length() < 1e-9)
        return;
    Painter.drawLine(QLineF(at(Route.Curve.back()), tip));
    const QPointF along = (base - tip) / shaft.length() * 8.0;
    const QPointF across(-along.y() * 0.45, along.x() * 0.45);
    pen.setStyle(Qt::SolidLine);
    Painter.setPen(pen);
    Painter.setBrush(pen.color());
    Painter.drawPolygon(QPolygonF({tip, tip + along + across, tip + along - across}));
}

} // namespace

QStringList StateLines(const BlockState& S, bool OwnLine)
{
    switch (S.Kind) {
    case BlockKind::Source:
        return {count("created", S.Count)};
    case BlockKind::Queue:
        return {count("length", S.Waiting)};
    case BlockKind::Resource:
        return {units(S.Busy, S.Capacity)};
    case BlockKind::Seize:
        return OwnLine ? QStringList{count("waiting", S.Waiting)} : QStringList{};
    case BlockKind::Delay:
        return {count("inside", S.Inside)};
    case BlockKind::Server:
        return OwnLine ? QStringList{units(S.Busy, S.Capacity), count("waiting", S.Waiting)}
                       : QStringList{units(S.Busy, S.Capacity)};
    case BlockKind::Sink:
        return {count("left", S.Count)};
    case BlockKind::Release:
    case BlockKind::Branch:
    case BlockKind::Assign:
        return {};
    case BlockKind::Own:
        break;
    }
    QStringList lines;
    if (S.Waiting)
        lines << count("waiting", S.Waiting);
    if (S.Capacity)
        lines << units(S.Busy, S.Capacity);
    if (S.Inside)
        lines << count("inside", S.Inside);
    return lines;
}

BlocksPicture::BlocksPicture(std::shared_ptr<const FlowModel> Model, QWidget* Parent)
    : QWidget(Parent), model(std::move(Model)), placement(PlaceBlocks(*model, BoxWidth, BoxHeight))
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMinimumSize(320, 200);
}

QSize BlocksPicture::sizeHint() const
{
    return {std::min(900, static_cast<int>(placement.Width + 2 * edge)),
            std::min(640, static_cast<int>(placement.Height + 2 * edge))};
}

void BlocksPicture::read(LiveReplication& Run)
{
    std::vector<BlockState> now = FlowStates(Run.Simulation());
    if (now.size() == model->Blocks.size())
        states = std::move(now);
    update();
}

void BlocksPicture::Started(LiveReplication& Run)
{
    read(Run);
}

void BlocksPicture::Refresh(LiveReplication& Run)
{
    read(Run);
}

void BlocksPicture::Ended(LiveReplication& Run)
{
    read(Run);
}

QStringList BlocksPicture::Lines(std::size_t Block) const
{
    return Block < states.size() ? StateLines(states[Block], ownLine(*model, Block))
                                 : QStringList{};
}

void BlocksPicture::paintEvent(QPaintEvent*)
{
    if (placement.Width <= 0.0 || placement.Height <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::min({(width() - 2 * edge) / placement.Width,
                                   (height() - 2 * edge) / placement.Height, largest});
    if (scale <= 0.0)
        return;
    painter.translate((width() - scale * placement.Width) / 2.0,
                      (height() - scale * placement.Height) / 2.0);
    painter.scale(scale, scale);

    for (const PlacedRoute& route : placement.Routes)
        drawRoute(painter, route);

    QFont name = font();
    name.setPixelSize(11);
    name.setBold(true);
    QFont kind = font();
    kind.setPixelSize(9);
    kind.setItalic(true);
    QFont state = font();
    state.setPixelSize(10);
    for (std::size_t b = 0; b < placement.Blocks.size(); ++b) {
        const PlacedBlock& place = placement.Blocks[b];
        const BlockSpec& spec = model->Blocks[b];
        const QRectF box(place.Centre.X - place.Width / 2.0, place.Centre.Y - place.Height / 2.0,
                         place.Width, place.Height);
        const QColor fill = fillOf(spec.Kind);
        painter.setPen(QPen(fill.darker(160), 1.2));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6.0, 6.0);
        if (b < states.size() && states[b].Capacity > 0) {
            // The busy share of the units as a bar along the box's foot.
            const double share = std::clamp(static_cast<double>(states[b].Busy) /
                                                static_cast<double>(states[b].Capacity),
                                            0.0, 1.0);
            const QRectF foot(box.left() + 4.0, box.bottom() - 8.0, (box.width() - 8.0), 4.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill.darker(115));
            painter.drawRect(foot);
            painter.setBrush(fill.darker(190));
            painter.drawRect(QRectF(foot.topLeft(), QSizeF(foot.width() * share, foot.height())));
        }
        QRectF line(box.left() + 4.0, box.top() + 3.0, box.width() - 8.0, 14.0);
        painter.setPen(Qt::black);
        painter.setFont(name);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(QString::fromStdString(spec.Name),
                                                          Qt::ElideRight, int(line.width())));
        line.translate(0.0, 13.0);
        painter.setPen(QColor(80, 80, 80));
        painter.setFont(kind);
        const std::string kindName =
            spec.Own ? spec.Own->Name : std::string(BlockKindName(spec.Kind));
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromStdString(kindName));
        painter.setPen(Qt::black);
        painter.setFont(state);
        for (const QString& text : Lines(b)) {
            line.translate(0.0, 13.0);
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}
