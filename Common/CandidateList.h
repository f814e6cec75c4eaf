#pragma once
#include <vector>

#include <QAbstractTableModel>
#include <QTreeView>

#include "Book.h"
#include "BookContext.h"

namespace eb {

inline constexpr const char* kNoCandidatesText = "候補がありません";
inline constexpr int kBookColumnWidth = 64;

// The rows of the candidate list: one per hit of the last search, or the
// single row that says there was none.
class CandidateModel : public QAbstractTableModel {
public:
    explicit CandidateModel(BookContext& books, QObject* parent = nullptr) : QAbstractTableModel(parent), books_(books) {}

    // One row per hit of the context's hit list, in its order.
    void ShowHits();
    // The single row telling that `subbook` (a book or group) gave nothing.
    void ShowNothingFound(int subbook);
    void Clear();

    // The candidate number of a row; -1 for the row that is no candidate.
    int CandidateAt(int row) const;
    // What the row draws: the book's title and the hit's heading (decoded
    // when first asked for and kept with the hit).
    struct RowText {
        QString title;
        const DisplayList* heading = nullptr;
        QString text;  // the row that is no candidate
        int subbook = -1;
    };
    RowText Row(int row);
    BookContext& books() const { return books_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString TitleOf(int subbook) const;

    BookContext& books_;
    Book headings_{books_};  // its own book, so drawing never moves a lookup's file
    int hitRows_ = 0;
    int nothingFoundSubbook_ = -1;  // >= 0: the single row of an empty result
};

// The hits of the last lookup in two columns, "ﾌﾞｯｸ" and "候補", each row
// drawn whole with the heading's external characters. A click or Enter on
// a row asks for its content.
class CandidateList : public QTreeView {
    Q_OBJECT
public:
    explicit CandidateList(BookContext& books, QWidget* parent = nullptr);

    CandidateModel& candidates() { return model_; }
    // The candidate number of the selected row; -1 without one.
    int SelectedCandidate() const;
    int SelectedRow() const;
    void SelectRow(int row);
    // The book column back at its first width, the heading column filling the rest.
    void ResetColumns();
    // Rows are drawn smooth when the content is.
    void SetAntialias(bool antialias) { antialias_ = antialias; }

signals:
    void candidateChosen();
    // A candidate's row was dragged away with the left button still held;
    // a drop target takes the drag over from here.
    void candidateDragged(const QString& heading, const QString& bookTitle, quint32 position);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CandidateModel model_;
    bool antialias_ = true;
    int dragCandidate_ = -1;  // pressed with the left button, not yet dragged
    QPoint pressPosition_;
};

}  // namespace eb
