#pragma once

#include "blocks/Blocks.h"
#include "flowwindow/Placement.h"
#include "window/Window.h"

#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class FlowModel;

// The lines a block's box shows of its state: a source's entities created, a queue's length,
// a resource's or a server's busy units of its capacity and the entities waiting in a server's
// or a seize's line of its own (OwnLine: no queue block before it), a delay's entities
// inside, a sink's entities that left.
[[nodiscard]] QStringList StateLines(const BlockState& State, bool OwnLine);

// A block model's picture in its window: the blocks laid out from the model (Placement.h),
// each box with its name, its kind and its state, the routes as arrows and each seize and
// release joined to its resource.  The state is read from the running simulation when the
// run starts, whenever the window refreshes (a few times a second while it runs, and when it
// holds) and when it ends, and kept until the next Start; painting draws what was read.
class BlocksPicture final : public QWidget, public ModelPicture {
public:
    explicit BlocksPicture(std::shared_ptr<const FlowModel> Model, QWidget* Parent = nullptr);

    QWidget* Widget() override { return this; }
    void Started(LiveReplication& Run) override;
    void Refresh(LiveReplication& Run) override;
    void Ended(LiveReplication& Run) override;

    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] const BlockPlacement& Placement() const noexcept { return placement; }
    // Each block's state as last read; empty before the first run.
    [[nodiscard]] const std::vector<BlockState>& Shown() const noexcept { return states; }
    // The lines block Block's box shows of its state (StateLines).
    [[nodiscard]] QStringList Lines(std::size_t Block) const;

    static constexpr double BoxWidth = 112.0;
    static constexpr double BoxHeight = 64.0;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void read(LiveReplication& Run);

    std::shared_ptr<const FlowModel> model;
    BlockPlacement placement;
    std::vector<BlockState> states;
};
