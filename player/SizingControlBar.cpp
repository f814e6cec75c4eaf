#include "SizingControlBar.h"

#include <algorithm>

#include <QMainWindow>
#include <QResizeEvent>
#include <QSettings>
#include <QToolBar>

namespace eb {
namespace {

using Placement = SizingControlBar::Placement;

constexpr QSize kDefaultBarSize{200, 200};
constexpr QSize kDockedMinimum{33, 32};
constexpr QSize kFloatingMinimum{37, 32};
constexpr QSize kLargestBarSize{SizingControlBar::kMaximumBarExtent, SizingControlBar::kMaximumBarExtent};

// Beside the layout: which bars and toolbars it names. The layout itself is
// the toolkit's own opaque record, so this list is what tells whether it
// still fits the frame.
constexpr const char* kDockStateBarsKey = "DockState-Bars";

struct SizeKeys {
    Placement placement;
    const char* width;
    const char* height;
};
constexpr SizeKeys kSizeKeys[] = {
    {Placement::HorizontalEdge, "sizeHorzCX", "sizeHorzCY"},
    {Placement::VerticalEdge, "sizeVertCX", "sizeVertCY"},
    {Placement::Floating, "sizeFloatCX", "sizeFloatCY"},
};

size_t IndexOf(Placement placement) { return static_cast<size_t>(placement); }

QString SectionName(const QString& profile, int controlId) {
    return QStringLiteral("%1-SCBar-%2").arg(profile).arg(controlId);
}

// A stored width or height, or `current` when there is none or it is no
// number. Negative and huge values are cut to the range a bar can take; the
// placement's minimum is applied by the caller.
int StoredExtent(const QSettings& settings, const char* key, int current) {
    bool isNumber = false;
    const qlonglong value = settings.value(key).toString().trimmed().toLongLong(&isNumber);
    return isNumber ? static_cast<int>(std::clamp<qlonglong>(value, 0, SizingControlBar::kMaximumBarExtent)) : current;
}

// The names the saved layout refers to its bars and toolbars by. Nameless
// ones cannot be found again, so they are not listed.
QStringList LayoutBarNames(const QMainWindow& frame) {
    QStringList names;
    for (const QDockWidget* bar : frame.findChildren<QDockWidget*>()) names << bar->objectName();
    for (const QToolBar* bar : frame.findChildren<QToolBar*>()) names << bar->objectName();
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

}  // namespace

SizingControlBar::SizingControlBar(const QString& title, int controlId, QWidget* parent)
    : QDockWidget(title, parent), controlId_(controlId) {
    sizes_.fill(kDefaultBarSize);
    setObjectName(QStringLiteral("SCBar-%1").arg(controlId));
    connect(this, &QDockWidget::dockLocationChanged, this, &SizingControlBar::FollowPlacement);
    connect(this, &QDockWidget::topLevelChanged, this, &SizingControlBar::FollowPlacement);
}

SizingControlBar::Placement SizingControlBar::CurrentPlacement() const {
    if (isFloating()) return Placement::Floating;
    QMainWindow* frame = Frame();
    const Qt::DockWidgetArea area =
        frame ? frame->dockWidgetArea(const_cast<SizingControlBar*>(this)) : Qt::LeftDockWidgetArea;
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea ? Placement::HorizontalEdge
                                                                               : Placement::VerticalEdge;
}

QSize SizingControlBar::BarSize(Placement placement) const { return sizes_[IndexOf(placement)]; }

QSize SizingControlBar::MinimumBarSize(Placement placement) const {
    return placement == Placement::Floating ? kFloatingMinimum : kDockedMinimum;
}

void SizingControlBar::SetBarSize(Placement placement, QSize size) {
    sizes_[IndexOf(placement)] = size.expandedTo(MinimumBarSize(placement)).boundedTo(kLargestBarSize);
    if (shown_ == placement) ShowPlacementSize();
}

void SizingControlBar::LoadBarSizes(QSettings& settings, const QString& profile) {
    settings.beginGroup(SectionName(profile, controlId_));
    for (const auto& [placement, widthKey, heightKey] : kSizeKeys) {
        const QSize current = BarSize(placement);
        SetBarSize(placement,
                   {StoredExtent(settings, widthKey, current.width()), StoredExtent(settings, heightKey, current.height())});
    }
    settings.endGroup();
}

void SizingControlBar::SaveBarSizes(QSettings& settings, const QString& profile) const {
    settings.beginGroup(SectionName(profile, controlId_));
    for (const auto& [placement, widthKey, heightKey] : kSizeKeys) {
        settings.setValue(widthKey, BarSize(placement).width());
        settings.setValue(heightKey, BarSize(placement).height());
    }
    settings.endGroup();
}

void SizingControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // The frame's splitters and the floating window resize the bar; what it
    // is given is its size in the placement it shows.
    if (shown_ && *shown_ == CurrentPlacement())
        sizes_[IndexOf(*shown_)] = event->size().expandedTo(MinimumBarSize(*shown_)).boundedTo(kLargestBarSize);
}

void SizingControlBar::FollowPlacement() {
    const Placement now = CurrentPlacement();
    if (shown_ == now) return;
    shown_ = now;
    ShowPlacementSize();
}

void SizingControlBar::ShowPlacementSize() {
    const Placement placement = *shown_;
    const QSize size = BarSize(placement);
    setMinimumSize(MinimumBarSize(placement));
    if (placement == Placement::Floating) {
        resize(size);
    } else if (QMainWindow* frame = Frame()) {
        // Across the edge this is the bar's depth, along it its share of the
        // row; the frame's layout keeps both within what fits.
        frame->resizeDocks({this}, {size.width()}, Qt::Horizontal);
        frame->resizeDocks({this}, {size.height()}, Qt::Vertical);
    }
}

QMainWindow* SizingControlBar::Frame() const { return qobject_cast<QMainWindow*>(parentWidget()); }

void LoadAllBarSizes(QMainWindow& frame, QSettings& settings, const QString& profile) {
    for (SizingControlBar* bar : frame.findChildren<SizingControlBar*>()) bar->LoadBarSizes(settings, profile);
}

void SaveAllBarSizes(QMainWindow& frame, QSettings& settings, const QString& profile) {
    for (const SizingControlBar* bar : frame.findChildren<SizingControlBar*>()) bar->SaveBarSizes(settings, profile);
}

bool RestoreDockState(QMainWindow& frame, QSettings& settings) {
    const QByteArray state = settings.value(kDockStateProfile).toByteArray();
    // A layout without its list of names may name anything: it is not used.
    if (state.isEmpty() || !settings.contains(kDockStateBarsKey)) return false;
    const QStringList present = LayoutBarNames(frame);
    const QStringList named = settings.value(kDockStateBarsKey).toStringList();
    if (!std::all_of(named.begin(), named.end(), [&](const QString& name) { return present.contains(name); }))
        return false;
    LoadAllBarSizes(frame, settings, kDockStateProfile);
    return frame.restoreState(state);
}

void SaveDockState(QMainWindow& frame, QSettings& settings) {
    SaveAllBarSizes(frame, settings, kDockStateProfile);
    settings.setValue(kDockStateProfile, frame.saveState());
    settings.setValue(kDockStateBarsKey, LayoutBarNames(frame));
}

}  // namespace eb
