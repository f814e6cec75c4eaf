#pragma once
#include <array>
#include <optional>

#include <QDockWidget>
#include <QSize>
#include <QString>

class QMainWindow;
class QSettings;

namespace eb {

// The profile name under which the frame keeps its bar layout and, in
// "DockState-SCBar-<id>" sections, the sizes of its sizing bars.
inline constexpr const char* kDockStateProfile = "DockState";

// A docking window that remembers its size separately for each placement:
// docked along a horizontal edge (top or bottom), docked along a vertical
// edge (left or right) and floating. Moving it to another placement gives it
// the size it last had there; resizing it (through the frame's splitters
// when docked, through its own window when floating) updates the size of the
// placement it is in.
//
// Every bar needs a stable, unique objectName: the saved layout finds its
// windows by that name. The constructor gives "SCBar-<controlId>"; a caller
// that renames a bar must keep the new name from one run to the next.
class SizingControlBar : public QDockWidget {
    Q_OBJECT
public:
    enum class Placement { HorizontalEdge, VerticalEdge, Floating };

    SizingControlBar(const QString& title, int controlId, QWidget* parent = nullptr);

    int controlId() const { return controlId_; }
    // Where the bar is now. A docked bar that no frame holds yet counts as
    // docked along a vertical edge.
    Placement CurrentPlacement() const;

    QSize BarSize(Placement placement) const;
    QSize MinimumBarSize(Placement placement) const;
    // Raised to the placement's minimum; shown at once when the bar is in
    // that placement.
    void SetBarSize(Placement placement, QSize size);

    // The six sizes in the section "<profile>-SCBar-<controlId>": a value
    // that is missing or no number keeps the current size, every value read
    // is raised to its placement's minimum and lowered to kMaximumBarExtent.
    void LoadBarSizes(QSettings& settings, const QString& profile);
    void SaveBarSizes(QSettings& settings, const QString& profile) const;

    // The settings are edited by hand now and then; no width or height beyond
    // this is taken from them, so a stray digit cannot make a bar larger than
    // any screen.
    static constexpr int kMaximumBarExtent = 10000;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowPlacement();
    void ShowPlacementSize();
    QMainWindow* Frame() const;

    int controlId_;
    std::array<QSize, 3> sizes_;
    // The placement whose size the bar shows; resizes seen while the bar
    // moves to another placement (before it is told so) belong to neither.
    std::optional<Placement> shown_;
};

// LoadBarSizes or SaveBarSizes on every sizing bar of the frame.
void LoadAllBarSizes(QMainWindow& frame, QSettings& settings, const QString& profile);
void SaveAllBarSizes(QMainWindow& frame, QSettings& settings, const QString& profile);

// At start-up, after every bar and toolbar is made: when a layout was saved
// and every bar and toolbar it names is still in the frame, loads the bar
// sizes and then restores the layout. Returns whether it did; otherwise the
// frame keeps the layout it was built with.
bool RestoreDockState(QMainWindow& frame, QSettings& settings);
// At close: the bar sizes, the layout ("DockState") and the names of the bars
// and toolbars it holds ("DockState-Bars").
void SaveDockState(QMainWindow& frame, QSettings& settings);

}  // namespace eb
