/*
 * Presents the context's hit list as a two-column Qt model and draws each row itself.
 * CandidateModel has three states, each set inside a model reset: ShowHits gives one row per hit,
 * ShowNothingFound gives a single message row naming the subbook, and Clear gives no rows. Row
 * decodes a hit's heading the first time it is asked for and keeps it in the hit; both data and
 * drawRow go through Row. CandidateList paints rows with DrawCandidateRow and signals
 * candidateChosen on a click or Enter. A left-button press on a candidate that then moves past the
 * drag distance becomes one candidateDragged.
 */
#include "CandidateList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "CandidateRow.h"

namespace eb {
namespace {

// Rows take the height of the list's font, the content font.
class RowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Width 0 because the view sizes the columns itself; a 12-pixel font gives 14-pixel rows.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {0, option.fontMetrics.height() + 2};
    }
};

// A heading as text: its runs, and for each external character what the
// subbook's map gives it, else the copy character.
QString HeadingText(const DisplayList& heading, const GaijiMap* map) {
    // An external character is wide when its width class is 2; GaijiText falls back to a black
    // square when the map has nothing for it.
    std::u16string text;
    for (const DisplayItem& item : DisplayItems(heading)) {
        if (item.IsText()) {
            text += item.Text();
        } else if (item.Type() == RecordType::GaijiChar) {
            text += GaijiText(map, item.Get(record::GaijiChar::kCode), item.Get(record::GaijiChar::kWidthClass) == 2,
                              u"\u25A0");
        }
    }
    return QString::fromStdU16String(text);
}

}  // namespace

void CandidateModel::ShowHits() {
    beginResetModel();
    // The hit count is clamped so it fits the int row numbers that Qt uses.
    hitRows_ = static_cast<int>(std::min<size_t>(books_.hits.Count(), INT32_MAX));
    nothingFoundSubbook_ = -1;
    endResetModel();
}

void CandidateModel::ShowNothingFound(int subbook) {
    beginResetModel();
    hitRows_ = 0;
    // With hitRows_ at 0, this subbook makes rowCount answer 1.
    nothingFoundSubbook_ = subbook;
    endResetModel();
}

void CandidateModel::Clear() {
    beginResetModel();
    hitRows_ = 0;
    nothingFoundSubbook_ = -1;
    endResetModel();
}

// A row number is its candidate number. The message row is row 0 with hitRows_ at 0, so it gives
// -1.
int CandidateModel::CandidateAt(int row) const { return row >= 0 && row < hitRows_ ? row : -1; }

QString CandidateModel::TitleOf(int subbook) const {
    const SubbookRecord* record = books_.subbooks.Get(subbook);
    return record ? QString::fromStdU16String(record->title) : QString();
}

CandidateModel::RowText CandidateModel::Row(int row) {
    if (CandidateAt(row) < 0) {
        // Only row 0 exists in the nothing-found state; every other row is empty.
        if (row == 0 && nothingFoundSubbook_ >= 0)
            return {TitleOf(nothingFoundSubbook_), nullptr, QString::fromUtf8(kNoCandidatesText), nothingFoundSubbook_};
        return {};
    }
    // The list may have outlived its hits (another view searched since).
    if (size_t(row) >= books_.hits.Count()) return {};
    Hit& hit = books_.hits.Get(size_t(row));
    // The decoded heading is stored in the hit, so later paints and data calls reuse it until the
    // hit list is replaced.
    if (!hit.heading) {
        auto heading = std::make_unique<DisplayList>();
        headings_.DecodeHeading(hit.subbook, static_cast<int32_t>(hit.headingPosition), true, *heading);
        hit.heading = std::move(heading);
    }
    return {TitleOf(hit.subbook), hit.heading.get(), {}, hit.subbook};
}

int CandidateModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Hits take precedence; the message row shows only when there are no hits.
    return hitRows_ > 0 ? hitRows_ : nothingFoundSubbook_ >= 0 ? 1 : 0;
}

int CandidateModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CandidateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // UserRole gives the candidate number, -1 for the message row.
    if (role == Qt::UserRole) return CandidateAt(index.row());
    if (role != Qt::DisplayRole) return {};
    // data is const, but Row may decode a heading and store it in the hit.
    auto& self = const_cast<CandidateModel&>(*this);
    const RowText row = self.Row(index.row());
    if (index.column() == 0) return row.title;
    // Column 1 as plain text is the heading, and mouseMoveEvent reads it for a drag.
    return row.heading ? HeadingText(*row.heading, books_.gaijiMaps.For(row.subbook)) : row.text;
}

QVariant CandidateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("ﾌﾞｯｸ") : QStringLiteral("候補");
}

CandidateList::CandidateList(BookContext& books, QWidget* parent) : QTreeView(parent), model_(books) {
    setModel(&model_);
    // The delegate has the view as its parent, so the view deletes it.
    setItemDelegate(new RowHeight(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Uniform heights let the view take one row's height for all, matching RowHeight.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    // Called after the header is set up so the stretch applies to column 1 only.
    ResetColumns();
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit candidateChosen();
    });
}

void CandidateList::ResetColumns() { header()->resizeSection(0, kBookColumnWidth); }

int CandidateList::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Selection is single, so there is at most one selected row.
    return rows.isEmpty() ? -1 : rows.front().row();
}

int CandidateList::SelectedCandidate() const { return model_.CandidateAt(SelectedRow()); }

void CandidateList::SelectRow(int row) {
    const QModelIndex index = model_.index(row, 0);
    if (!index.isValid()) return;
    // The whole row becomes current and selected; a row outside the model was already rejected
    // above.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void CandidateList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto& model = const_cast<CandidateModel&>(model_);
    // Row may decode the heading, hence the const_cast of the const member.
    const CandidateModel::RowText text = model.Row(index.row());
    CandidateRow row{text.title, std::nullopt, text.text};
    // The heading is copied into the row's optional, and the message row keeps its fallback text.
    if (text.heading) row.heading = *text.heading;
    const bool selected = selectionModel()->isSelected(index);
    // A selected row is drawn as active only while the list has the input focus; otherwise it gets
    // the grey selection.
    const CandidateRowState state{selected, selected && hasFocus()};
    const CandidateRowColours colours{palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText),
                                      palette().color(QPalette::Base)};
    BookContext& books = model_.books();
    const int subbook = text.subbook;
    // The subbook is captured by value and looked up on each call. A missing glyph block or
    // record, for example with subbook -1, yields no glyph.
    const GlyphFinder glyphs = [&books, subbook](uint16_t code, bool wide) -> std::optional<GaijiGlyph> {
        const std::vector<uint8_t>* block = books.gaiji.FindGaijiBlock(subbook);
        const SubbookRecord* record = books.subbooks.Get(subbook);
        if (!block || !record) return std::nullopt;
        return FindGlyph(*block, code, wide, record->isLatin());
    };
    // The row spans the viewport from x 0; only column 0's width comes from the header, and column
    // 1 takes the rest.
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    DrawCandidateRow(*painter, bounds, header()->sectionSize(0), row, state, colours, glyphs, antialias_);
}

// Enter shows the selected row's content; the list itself has no use for it.
void CandidateList::keyPressEvent(QKeyEvent* event) {
    // Enter with no selected row falls through to the normal key handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && SelectedRow() >= 0) {
        emit candidateChosen();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CandidateList::mousePressEvent(QMouseEvent* event) {
    // The base class runs first so the press also selects the row.
    QTreeView::mousePressEvent(event);
    const QModelIndex row = indexAt(event->position().toPoint());
    // Only a left-button press on a candidate row arms a drag; the message row and empty space
    // give -1.
    dragCandidate_ = event->button() == Qt::LeftButton && row.isValid() ? model_.CandidateAt(row.row()) : -1;
    pressPosition_ = event->position().toPoint();
}

// A pressed candidate row that moves far enough is dragged off: its
// heading (or nothing when it has none), its book's title and its place.
void CandidateList::mouseMoveEvent(QMouseEvent* event) {
    // Without an armed drag, or once the button is up, the move is handled as usual.
    if (dragCandidate_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // Short moves keep the drag armed without emitting anything.
    if ((event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    // Disarming here means one press emits at most one candidateDragged.
    const int candidate = std::exchange(dragCandidate_, -1);
    // The hit list may have been replaced since the press.
    if (size_t(candidate) >= model_.books().hits.Count()) return;
    const Hit& hit = model_.books().hits.Get(size_t(candidate));
    emit candidateDragged(model_.index(candidate, 1).data().toString(), model_.index(candidate, 0).data().toString(),
                          hit.textPosition);
}

void CandidateList::mouseReleaseEvent(QMouseEvent* event) {
    // A release ends any armed drag that never moved far enough.
    dragCandidate_ = -1;
    QTreeView::mouseReleaseEvent(event);
}

}  // namespace eb
