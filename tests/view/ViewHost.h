/*
 * Builds a shown, active window that lays out the book, search and method boxes, the buttons, the
 * candidate list and an EBView, and hands all of them to the view through SetControls and
 * ConnectControls. Tests drive the controls and read results back through the helpers: the
 * candidate rows, the text a copy of the whole content gives, and the search box's items as the
 * lookup history.
 */
#pragma once
// A window holding the controls a frame hands its lookup view, and the view.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>
#include <vector>

#include "BookmarkTree.h"
#include "CandidateList.h"
#include "EBView.h"

namespace viewtest {

struct Host {
    // The member list's order matters: window is declared before candidates and view, so it exists
    // when they are built with &window as parent, as do the boxes and buttons in their own
    // initializers.
    explicit Host(eb::ViewEnvironment& environment)
        : candidates(new eb::CandidateList(environment.books, &window)), view(new eb::EBView(environment, &window)) {
        // Only an editable combo box has a lineEdit, which the tests type into and send Return and
        // Backspace to.
        search->setEditable(true);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* control : std::initializer_list<QWidget*>{books, search, methods, searchButton, back, forward,
                                                                candidates, view})
            layout->addWidget(control);
        view->setMinimumSize(400, 300);
        // The bookmark model goes into the controls but not into the layout, since it is a model
        // and not a widget.
        controls = {books, search, methods, searchButton, back, forward, candidates, &tree};
        view->SetControls(controls);
        eb::ConnectControls(controls, [this] { return view; });
        window.resize(500, 700);
        window.show();
        window.activateWindow();
        // A window that never becomes active only logs a warning, so the fixture still runs and
        // focus-dependent checks decide the outcome.
        if (!QTest::qWaitForWindowActive(&window)) qWarning("the host window did not become active");
    }

    // The rows of the candidate list as their two columns' texts.
    std::vector<std::pair<QString, QString>> Rows() const {
        std::vector<std::pair<QString, QString>> rows;
        const eb::CandidateModel& model = candidates->candidates();
        for (int row = 0; row < model.rowCount(); ++row)
            rows.emplace_back(model.index(row, 0).data().toString(), model.index(row, 1).data().toString());
        return rows;
    }
    // Everything the content area shows, as the copy command gives it.
    QString ShownText() const {
        // Copying needs a selection, so everything is selected first and the selection cleared
        // afterwards to leave the display as it was.
        view->display().SelectAll();
        const QString text = view->display().CopyText();
        view->display().ClearSelection();
        return text;
    }
    QStringList HistoryList() const {
        QStringList words;
        // Every item the search box holds counts as history, in the box's own order.
        for (int i = 0; i < search->count(); ++i) words << search->itemText(i);
        return words;
    }

    QWidget window;
    QComboBox* books = new QComboBox(&window);
    QComboBox* search = new QComboBox(&window);
    QComboBox* methods = new QComboBox(&window);
    QPushButton* searchButton = new QPushButton("検索", &window);
    QPushButton* back = new QPushButton("戻る", &window);
    QPushButton* forward = new QPushButton("進む", &window);
    eb::CandidateList* candidates;
    eb::BookmarkModel tree;
    eb::EBView* view;
    eb::ViewControls controls;
};

}  // namespace viewtest
