// The group page driven with the mouse and keys, offscreen: groups named,
// renamed, deleted and moved, books made members or hidden, and what the
// book list, the lookups and the options file make of it after OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>
#include <optional>
#include <sstream>

#include "CandidateList.h"
#include "DialogDriver.h"
#include "FrameBooks.h"
#include "PropertyPageGroupOption.h"
#include "SearchMethods.h"
#include "StringInputDialog.h"

namespace {

using frametest::kDictionary;
using frametest::kEnglish;
using settingstest::Answering;
using settingstest::Find;
using settingstest::Press;

// The hidden-books group always occupies the fixed slot kHiddenBooksGroup under this name;
// SetGroups and SlotNames both write it there.
const QString kHidden = QString::fromUtf8(eb::kHiddenBooksGroupName);
const QString kDictionaryName = QString::fromStdU16String(kDictionary);
const QString kEnglishName = QString::fromStdU16String(kEnglish);
// The fill of a member book's row once the list has no focus; a focused member is filled with the
// palette's highlight instead.
const QColor kMemberFill(255, 96, 96);

using Names = std::array<std::u16string, eb::kGroupSlots>;
using Memberships = std::vector<eb::TitleGroup>;

std::string FileText(const std::filesystem::path& path) {
    // Binary mode keeps line endings untranslated, so the options file can be compared byte for
    // byte before and after Cancel.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first column of each top-level row, in display order, so lists compare against a QStringList
// in one check.
QStringList Rows(const QTreeWidget* list) {
    QStringList rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) rows << list->topLevelItem(row)->text(0);
    return rows;
}

QStringList Rows(const QComboBox* list) {
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) rows << list->itemText(row);
    return rows;
}

// Defaulted equality compares caption, text and icon, so a box with the right words but the wrong
// icon still fails.
struct Message {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool operator==(const Message&) const = default;
};

// Lets gtest print a Message, or an optional holding one, when an expectation on it fails.
std::ostream& operator<<(std::ostream& out, const Message& message) {
    return out << message.caption.toStdString() << ": " << message.text.toStdString() << " (icon " << message.icon
               << ")";
}

Message ErrorMessage(const char* text) {
    // Every error box the page shows is expected under the shared error caption with the critical
    // icon.
    return {QString::fromUtf8(eb::kErrorCaption), QString::fromUtf8(text), QMessageBox::Critical};
}

// Japanese text arrives from the input method, committed.
void Type(QWidget* edit, const QString& text) {
    // A commit-only input method event inserts the whole string at once, without one key event per
    // character.
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(edit, &typed);
}

bool Near(const QColor& a, const QColor& b) {
    // Sum of the absolute channel differences, alpha ignored; for example (240,10,10) against
    // (255,0,0) gives 15+10+10=35, which counts as near.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

// Runs `act` and reads the message box it shows, if any.
std::optional<Message> MessageOf(const std::function<void()>& act) {
    // Stays empty when act opens no modal window, so a missing box compares as nullopt against the
    // expected Message.
    std::optional<Message> shown;
    Answering(act, [&](QWidget& window) {
        auto* box = dynamic_cast<QMessageBox*>(&window);
        // A failed assertion here returns only from the lambda; shown then stays empty and
        // Answering closes the window.
        ASSERT_NE(box, nullptr);
        shown = Message{box->windowTitle(), box->text(), box->icon()};
        // Clicking OK closes the box, which lets the call inside act return.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    return shown;
}

// The group page of an open settings dialog, as a user works it.
class GroupPage {
public:
    explicit GroupPage(eb::OptionsDialog& dialog) : dialog_(dialog) {
        // The focused row is drawn apart, and only an active window has a focus.
        dialog.activateWindow();
        // Waits until the dialog is the active window, so the focused book row is drawn as focused
        // when its pixels are read.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        settingstest::ShowPage(dialog, QString::fromUtf8(eb::kGroupPageCaption));
        // Find records a failure and returns null when the named child is missing.
        groups_ = Find<QTreeWidget>(dialog, "GroupList");
        books_ = Find<QTreeWidget>(dialog, "GroupBookList");
    }

    QStringList Groups() const { return Rows(groups_); }
    QStringList Books() const { return Rows(books_); }
    QString SelectedGroup() const {
        const QList<QTreeWidgetItem*> selected = groups_->selectedItems();
        // An empty string stands for no selection.
        return selected.isEmpty() ? QString() : selected.front()->text(0);
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(dialog_, name); }
    // Which of add, rename, delete, up and down are enabled, as "ARDUd" with "-" for off.
    QString Buttons() const {
        // For example "ARDU-" means everything but down is enabled, as when the last group above
        // the hidden books is selected.
        QString state;
        for (auto [name, letter] :
             {std::pair{"AddGroup", 'A'}, {"RenameGroup", 'R'}, {"DeleteGroup", 'D'}, {"UP", 'U'}, {"DOWN", 'd'}})
            state += Button(name)->isEnabled() ? QChar(letter) : QChar('-');
        return state;
    }

    void SelectGroup(const QString& name) {
        // Centre fails the test unless exactly one row carries the name.
        QTest::mouseClick(groups_->viewport(), Qt::LeftButton, {}, Centre(groups_, name));
    }
    void Click(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
    // Clicks a button that opens the name prompt, checks the prompt and answers it.
    void Name(const char* button, const char* caption, const char* explanation, const QString& name) {
        // The edit is emptied with Ctrl+A and Delete to check that an empty name can neither be
        // accepted with OK nor with Return; the name is typed only after that. The edit's
        // maxLength is what limits a name to kGroupNameLength.
        const bool asked = Answering([&] { Click(button); },
                                     [&](QWidget& window) {
                                         auto* prompt = dynamic_cast<eb::StringInputDialog*>(&window);
                                         ASSERT_NE(prompt, nullptr);
                                         EXPECT_EQ(prompt->windowTitle(), QString::fromUtf8(caption));
                                         EXPECT_EQ(prompt->prompt()->text(), QString::fromUtf8(explanation));
                                         EXPECT_EQ(prompt->edit()->maxLength(), eb::kGroupNameLength);
                                         QTest::keyClick(prompt->edit(), Qt::Key_A, Qt::ControlModifier);
                                         QTest::keyClick(prompt->edit(), Qt::Key_Delete);
                                         EXPECT_FALSE(prompt->okButton()->isEnabled()) << "OK with no name";
                                         QTest::keyClick(prompt->edit(), Qt::Key_Return);
                                         EXPECT_TRUE(prompt->isVisible()) << "Return with no name closed the prompt";
                                         Type(prompt->edit(), name);
                                         EXPECT_TRUE(prompt->okButton()->isEnabled());
                                         QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
                                     });
        // Answering reports false when the button opened no modal window at all.
        EXPECT_TRUE(asked) << button << " asked for no name";
    }
    void Add(const QString& name) {
        // The prompt's caption and explanation differ between adding and renaming, and Name checks
        // both.
        Name("AddGroup", "ｸﾞﾙｰﾌﾟ名の入力", "新規に作成するｸﾞﾙｰﾌﾟ名を入力してください", name);
    }
    void Rename(const QString& name) {
        Name("RenameGroup", "ｸﾞﾙｰﾌﾟ名の変更", "新しいｸﾞﾙｰﾌﾟ名を入力してください", name);
    }

    void DoubleClickBook(const QString& book) {
        const QPoint at = Centre(books_, book);
        // The single click first selects and focuses the row; the double click then toggles the
        // book's membership in the selected group.
        QTest::mouseClick(books_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(books_->viewport(), Qt::LeftButton, {}, at);
    }
    void SpaceOnBook(const QString& book) {
        // Space on the focused row toggles membership the same way the double click does.
        QTest::mouseClick(books_->viewport(), Qt::LeftButton, {}, Centre(books_, book));
        QTest::keyClick(books_, Qt::Key_Space);
    }
    // The colour a book's row is filled with, away from its text; and whether
    // its text is drawn in `text` (smoothed glyphs may lack a pixel of exactly
    // that colour, so near it).
    QColor Fill(const QString& book) const {
        // Samples three pixels in from the viewport's right edge at the row's vertical centre,
        // where the fill shows but no text is drawn.
        return Picture().pixelColor(books_->viewport()->width() - 3, Centre(books_, book).y());
    }
    bool DrawnIn(const QString& book, const QColor& text) const {
        // Scans every pixel of the row's rectangle and stops at the first one near the wanted text
        // colour.
        const QImage picture = Picture();
        const QRect row = books_->visualItemRect(Item(books_, book));
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (Near(picture.pixelColor(x, y), text)) return true;
        return false;
    }
    QColor Base() const { return books_->palette().color(QPalette::Base); }
    QColor Highlight() const { return books_->palette().color(QPalette::Highlight); }
    QTreeWidget* books() const { return books_; }

private:
    static QTreeWidgetItem* Item(QTreeWidget* list, const QString& text) {
        // Exact, case-sensitive match; value(0) gives null when nothing matched, after the failure
        // has been recorded.
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.value(0);
    }
    static QPoint Centre(QTreeWidget* list, const QString& text) {
        return list->visualItemRect(Item(list, text)).center();
    }
    QImage Picture() const {
        // repaint paints at once, so the grabbed image shows the list as it stands after the last
        // click.
        books_->viewport()->repaint();
        return books_->viewport()->grab().toImage();
    }

    // The page is built inside the dialog's drive callback, so the referenced dialog outlives it.
    eb::OptionsDialog& dialog_;
    QTreeWidget* groups_;
    QTreeWidget* books_;
};

class Groups : public frametest::FrameWithBooks {
protected:
    // New groups and memberships, as the options file would have given them.
    void SetGroups(const Names& named, Memberships memberships) {
        // The hidden slot is forced to its name whatever `named` holds, and the book list is
        // refilled so the frame shows the new groups before the dialog opens.
        eb::BookContext& context = session.books;
        context.groupNames = named;
        context.groupNames[eb::kHiddenBooksGroup] = kHidden.toStdU16String();
        context.subbooks.ReplaceGroups(context.groupNames, std::move(memberships));
        frame->ActiveView()->FillBookList();
    }

    void RunGroupPage(const std::function<void(GroupPage&)>& drive) {
        settingstest::RunDialog(*frame, [&](eb::OptionsDialog& dialog) {
            GroupPage page(dialog);
            drive(page);
            // OK is pressed only when drive left the dialog open, so a drive that cancelled keeps
            // its Cancel.
            if (dialog.isVisible()) Press(dialog, QDialogButtonBox::Ok);
        });
    }

    QStringList BookList() const { return Rows(frame->controls().bookList); }
    Names SlotNames(std::initializer_list<std::pair<int, std::u16string>> named) const {
        // Unlisted slots stay empty; for example {{0, u"零"}, {2, u"二"}} gives slots 0 and 2 plus
        // the hidden slot, all others empty.
        Names names{};
        for (const auto& [slot, name] : named) names[static_cast<size_t>(slot)] = name;
        names[eb::kHiddenBooksGroup] = kHidden.toStdU16String();
        return names;
    }
    uint32_t MaskOf(const std::u16string& title) const {
        // Returns the first membership with that title; bit n of the mask stands for slot n.
        for (const eb::TitleGroup& member : session.books.subbooks.titleGroups())
            if (member.title == title) return member.mask;
        ADD_FAILURE() << "no membership";
        return 0;
    }
    const Memberships& memberships() const { return session.books.subbooks.titleGroups(); }
};

TEST_F(Groups, EdgeCasesOfThePage) {
    struct Case {
        const char* name;
        Names named;
        Memberships memberships;
        std::function<void(GroupPage&)> drive;  // OK follows unless it closed the dialog
        std::function<void()> check;
    };
    const Memberships none = {{kDictionary, 0}, {kEnglish, 0}};
    // Each case starts from its own SetGroups on the same frame, so nothing from an earlier case
    // carries over.
    const Case cases[] = {
        {"a new installation has only the hidden books", SlotNames({}), none,
         [](GroupPage& page) {
             EXPECT_EQ(page.Groups(), QStringList{kHidden});
             EXPECT_EQ(page.Books(), QStringList({kDictionaryName, kEnglishName}));
             EXPECT_EQ(page.Buttons(), "A----");
             // Even with the hidden group selected only Add is enabled: that group cannot be
             // renamed, deleted or moved.
             page.SelectGroup(kHidden);
             EXPECT_EQ(page.SelectedGroup(), kHidden);
             EXPECT_EQ(page.Buttons(), "A----");
         },
         [&] {
             EXPECT_EQ(session.books.groupNames, SlotNames({}));
             EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName}));
         }},
        {"four groups; the deleted slot 1 is used again without its members", SlotNames({}), none,
         [](GroupPage& page) {
             // Each new group takes the lowest free slot, and the page lists groups in slot order.
             for (const char* name : {"一", "二", "三", "四"}) page.Add(name);
             EXPECT_EQ(page.Groups(), QStringList({"一", "二", "三", "四", kHidden}));
             EXPECT_EQ(page.Buttons(), "A----") << "nothing selected after adding";
             page.SelectGroup("二");
             EXPECT_EQ(page.Buttons(), "ARDUd");
             page.DoubleClickBook(kDictionaryName);
             EXPECT_EQ(page.Fill(kEnglishName), page.Base());
             page.SelectGroup("四");
             EXPECT_EQ(page.Buttons(), "ARDU-") << "nothing moves below the hidden books";
             page.SelectGroup("二");
             page.Click("DeleteGroup");
             EXPECT_EQ(page.Groups(), QStringList({"一", "三", "四", kHidden}));
             // 五 takes the freed slot 1, so it appears second, and the dictionary's membership in
             // the deleted group does not pass to it.
             page.Add("五");
             EXPECT_EQ(page.Groups(), QStringList({"一", "五", "三", "四", kHidden}));
             page.SelectGroup("五");
             EXPECT_EQ(page.Fill(kDictionaryName), page.Base());
         },
         [&] {
             EXPECT_EQ(session.books.groupNames, SlotNames({{0, u"一"}, {1, u"五"}, {2, u"三"}, {3, u"四"}}));
             EXPECT_EQ(memberships(), none);
             // The book list holds the books first, then each named group in slot order; the
             // hidden group is not listed.
             EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName, "一", "五", "三", "四"}));
         }},
        {"no 32nd group", SlotNames({}), none,
         [&](GroupPage& page) {
             QStringList all;
             // Fills every slot below the hidden one, so the next Add has no free slot, shows the
             // error and adds nothing.
             for (int slot = 0; slot < eb::kHiddenBooksGroup; ++slot) {
                 all << QString("組%1").arg(slot);
                 page.Add(all.back());
             }
             EXPECT_EQ(MessageOf([&] { page.Click("AddGroup"); }), ErrorMessage(eb::kTooManyGroupsText));
             EXPECT_EQ(page.Groups(), all + QStringList{kHidden});
         },
         [&] {
             EXPECT_EQ(session.books.groupNames[30], u"組30");
             // Two books plus one entry for every named group.
             EXPECT_EQ(BookList().size(), 2 + eb::kHiddenBooksGroup);
         }},
        {"slot 2 moved up past slot 0, slot 1 empty",
         SlotNames({{0, u"零"}, {2, u"二"}}),
         {{kDictionary, 0b001}, {kEnglish, 0b100}},
         [](GroupPage& page) {
             page.SelectGroup("二");
             EXPECT_EQ(page.Buttons(), "ARDU-");
             // Moving up skips the empty slot 1 and swaps slots 2 and 0, taking the membership
             // bits along: the dictionary's 0b001 becomes 0b100 and the english book's 0b100
             // becomes 0b001.
             page.Click("UP");
             EXPECT_EQ(page.Groups(), QStringList({"二", "零", kHidden}));
             EXPECT_EQ(page.SelectedGroup(), "二");
             EXPECT_EQ(page.Fill(kEnglishName), kMemberFill);
             EXPECT_EQ(page.Fill(kDictionaryName), page.Base());
             EXPECT_EQ(page.Buttons(), "ARD-d");
         },
         [&] {
             EXPECT_EQ(session.books.groupNames, SlotNames({{0, u"二"}, {2, u"零"}}));
             EXPECT_EQ(memberships(), Memberships({{kDictionary, 0b100}, {kEnglish, 0b001}}));
             // The swap reaches the book's own record as well as the title list.
             EXPECT_EQ(session.books.subbooks.Get(0)->groupBits, 0b100u) << "the book record's mask";
             EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName, "二", "零"}));
         }},
        {"moved down and renamed, members kept",
         SlotNames({{0, u"上"}, {5, u"下"}}),
         {{kDictionary, 0b1}, {kEnglish, 0}},
         [](GroupPage& page) {
             page.SelectGroup("上");
             // Moving down skips empty slots 1 to 4 and swaps with slot 5, so the dictionary's bit
             // 0 becomes bit 5.
             page.Click("DOWN");
             EXPECT_EQ(page.Groups(), QStringList({"下", "上", kHidden}));
             EXPECT_EQ(page.SelectedGroup(), "上");
             // A 100-character name is typed, and the expected list shows it cut to 80 characters
             // by the edit's length limit.
             page.Rename(QString(100, QChar(u'名')));
             EXPECT_EQ(page.Groups(), QStringList({"下", QString(80, QChar(u'名')), kHidden}));
         },
         [&] {
             EXPECT_EQ(session.books.groupNames[5], std::u16string(80, u'名'));
             EXPECT_EQ(MaskOf(kDictionary), 1u << 5);
         }},
        {"a hidden book leaves the book list and comes back", SlotNames({}), none,
         [](GroupPage& page) {
             page.SelectGroup(kHidden);
             // While the list has focus, a member's row is filled with the highlight colour and
             // its text drawn red, and a non-member's text is grey; once focus leaves, the member
             // fill and black text show.
             page.DoubleClickBook(kEnglishName);
             EXPECT_EQ(page.Fill(kEnglishName), page.Highlight()) << "the focused member";
             EXPECT_TRUE(page.DrawnIn(kEnglishName, QColor(255, 0, 0)));
             EXPECT_EQ(page.Fill(kDictionaryName), page.Base());
             EXPECT_TRUE(page.DrawnIn(kDictionaryName, QColor(128, 128, 128)));
             page.books()->clearFocus();
             EXPECT_EQ(page.Fill(kEnglishName), kMemberFill);
             EXPECT_TRUE(page.DrawnIn(kEnglishName, QColor(0, 0, 0)));
         },
         [&] {
             EXPECT_EQ(MaskOf(kEnglish), 1u << eb::kHiddenBooksGroup);
             EXPECT_EQ(BookList(), QStringList{kDictionaryName});
             // A book in the hidden group leaves the frame's book list; a second run removes it
             // with Space and it returns.
             RunGroupPage([](GroupPage& page) {
                 page.SelectGroup(kHidden);
                 page.SpaceOnBook(kEnglishName);
                 EXPECT_EQ(page.Fill(kEnglishName), page.Base());
             });
             EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName}));
         }},
        {"an absent book stays on the page with its groups",
         SlotNames({{0, u"古"}}),
         {{kDictionary, 0}, {kEnglish, 0}, {u"外された辞典", 0b1}},
         [](GroupPage& page) {
             // A membership whose title matches no loaded book is still listed on the page and
             // kept after OK.
             EXPECT_EQ(page.Books(), QStringList({kDictionaryName, kEnglishName, "外された辞典"}));
             page.SelectGroup("古");
             EXPECT_EQ(page.Fill("外された辞典"), kMemberFill);
         },
         [&] {
             EXPECT_EQ(memberships(), Memberships({{kDictionary, 0}, {kEnglish, 0}, {u"外された辞典", 0b1}}));
             EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName, "古"}));
         }},
        {"double click with no group selected", SlotNames({{0, u"組"}}), none,
         [](GroupPage& page) {
             // With no group selected, both the double click and Space show an error and change no
             // membership.
             EXPECT_EQ(MessageOf([&] { page.DoubleClickBook(kDictionaryName); }),
                       ErrorMessage(eb::kNoGroupSelectedText));
             EXPECT_EQ(MessageOf([&] { page.SpaceOnBook(kEnglishName); }), ErrorMessage(eb::kNoGroupSelectedText));
         },
         [&] { EXPECT_EQ(memberships(), none); }},
        {"a name listed twice in a hand-edited file: shown once, groups merged",
         SlotNames({{0, u"一"}, {2, u"三"}}),
         {{kDictionary, 0b001}, {kEnglish, 0}, {kDictionary, 0b100}},
         [](GroupPage& page) {
             // Two entries with the same title are shown once with their masks ORed: 0b001 | 0b100
             // gives 0b101.
             EXPECT_EQ(page.Books(), QStringList({kDictionaryName, kEnglishName}));
             page.SelectGroup("三");
             EXPECT_EQ(page.Fill(kDictionaryName), kMemberFill);
         },
         [&] {
             EXPECT_EQ(memberships(), Memberships({{kDictionary, 0b101}, {kEnglish, 0}}));
         }},
    };
    for (const Case& test : cases) {
        // SCOPED_TRACE adds the case's name to every failure inside this pass of the loop.
        SCOPED_TRACE(test.name);
        SetGroups(test.named, test.memberships);
        RunGroupPage(test.drive);
        test.check();
    }
}

// Cancel forgets the page's changes; a dialog closed with OK whose group
// page was never shown keeps the groups as they were.
TEST_F(Groups, CancelAndAnUnshownPageChangeNothing) {
    const Names named = SlotNames({{3, u"三"}});
    // The duplicated dictionary entry is kept as it stands when the page is never shown, unlike
    // the merge the shown page makes.
    const Memberships kept = {{kDictionary, 0b1000}, {kEnglish, 0}, {kDictionary, 0b1}};
    SetGroups(named, kept);
    // A snapshot of the options file, to prove that Cancel writes nothing.
    const std::string file = FileText(settings / "options.ini");
    settingstest::RunDialog(*frame, [](eb::OptionsDialog& dialog) {
        GroupPage page(dialog);
        page.Add("新");
        page.SelectGroup("三");
        page.DoubleClickBook(kEnglishName);
        page.Click("DeleteGroup");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(session.books.groupNames, named);
    EXPECT_EQ(memberships(), kept);
    EXPECT_EQ(FileText(settings / "options.ini"), file);
    // OK is pressed without ever showing the group page, so the groups are left as they were.
    settingstest::RunDialog(*frame, [](eb::OptionsDialog& dialog) { Press(dialog, QDialogButtonBox::Ok); });
    EXPECT_EQ(memberships(), kept);
    EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName, "三"}));
}

// A group is searched as one book: its hits come from every member, each
// under its own book's title.
TEST_F(Groups, ALookUpInAGroupFindsInEveryMember) {
    std::vector<ebmake::SearchableEntry> entries = {{{"apple", "apple", "ringo"}, {}, {}}};
    // A third book containing "apple" is written and the folder scanned again, so it joins the
    // book list.
    ebmake::WriteSearchableBook(books / "more", ebmake::BookKind::EB, "林檎辞典", "RINGO", entries, {});
    ASSERT_EQ(frame->ScanFolder(QString::fromStdString(books.path().string())), eb::Status::Ok);
    RunGroupPage([](GroupPage& page) {
        page.Add("林檎");
        page.SelectGroup("林檎");
        page.DoubleClickBook(kEnglishName);
        page.DoubleClickBook("林檎辞典");
    });
    QComboBox* list = frame->controls().bookList;
    EXPECT_EQ(Rows(list), QStringList({kDictionaryName, "林檎辞典", kEnglishName, "林檎"}));
    QTest::keyClick(list, Qt::Key_End);  // the list's own keys pick the group
    ASSERT_EQ(list->currentText(), "林檎");
    ASSERT_EQ(frame->ActiveView()->SelectMethod(eb::kMethodExact), eb::Status::Ok);
    frame->controls().searchBox->setEditText("apple");
    QTest::mouseClick(frame->controls().searchButton, Qt::LeftButton);
    eb::CandidateModel& candidates = frame->controls().candidateList->candidates();
    QStringList titles;
    // Sorted, because only which titles were hit is checked, not the order of the hits.
    for (int row = 0; row < candidates.rowCount(); ++row) titles << candidates.Row(row).title;
    titles.sort();
    EXPECT_EQ(titles, QStringList({"林檎辞典", kEnglishName})) << "one hit from each member";
}

// Groups change places when moved; a view searching one keeps it by name,
// and a view whose group was deleted takes the first book.
TEST_F(Groups, AViewKeepsItsGroupWhereverItMoves) {
    // Three groups, each containing both books; two new windows are given 後 and 消 before the page
    // moves one group and deletes the other.
    SetGroups(SlotNames({{0, u"前"}, {1, u"後"}, {2, u"消"}}), {{kDictionary, 0b111}, {kEnglish, 0b111}});
    const eb::SubbookTable& table = session.books.subbooks;
    eb::EBView* moved = frame->NewDocumentWindow();
    ASSERT_EQ(moved->SelectBook(table.FindByTitle(u"後")), eb::Status::Ok);
    eb::EBView* deleted = frame->NewDocumentWindow();
    ASSERT_EQ(deleted->SelectBook(table.FindByTitle(u"消")), eb::Status::Ok);
    RunGroupPage([](GroupPage& page) {
        page.SelectGroup("後");
        page.Click("UP");
        page.SelectGroup("消");
        page.Click("DeleteGroup");
    });
    EXPECT_EQ(BookList(), QStringList({kDictionaryName, kEnglishName, "後", "前"}));
    // The moved view still shows 後, found by title, although 後 now sits in a different slot.
    EXPECT_EQ(table.Get(moved->display().book().selectedSubbook())->title, u"後");
    // The view whose group was deleted falls back to subbook 0.
    EXPECT_EQ(deleted->display().book().selectedSubbook(), 0);
    EXPECT_EQ(frame->controls().bookList->currentText(), kDictionaryName) << "the active view's book";
}

// What the page sets is what the next start reads.
TEST_F(Groups, TheOptionsFileKeepsTheGroups) {
    RunGroupPage([](GroupPage& page) {
        for (const char* name : {"甲", "乙", "丙"}) page.Add(name);
        page.SelectGroup("乙");
        page.DoubleClickBook(kDictionaryName);
        page.Click("DeleteGroup");
        page.SelectGroup(kHidden);
        page.DoubleClickBook(kEnglishName);
    });
    // What the session holds after OK is captured, to compare with what a new session reads from
    // the same settings directory.
    const Names names = session.books.groupNames;
    const Memberships kept = memberships();
    EXPECT_EQ(names, SlotNames({{0, u"甲"}, {2, u"丙"}}));
    EXPECT_EQ(kept, Memberships({{kDictionary, 0b10}, {kEnglish, 1u << eb::kHiddenBooksGroup}}));
    const QStringList list = BookList();
    // The english book sits in the hidden group, so it is missing from the book list.
    EXPECT_EQ(list, QStringList({kDictionaryName, "甲", "丙"}));

    // The first frame is destroyed before a second session and frame are built on the same
    // settings directory, and these must show the same names, memberships and book list.
    frame.reset();
    eb::ViewerSession next(settings.path(), notifier);
    eb::MainFrame again(next, layout);
    EXPECT_EQ(next.books.groupNames, names);
    EXPECT_EQ(next.books.subbooks.titleGroups(), kept);
    EXPECT_EQ(Rows(again.controls().bookList), list);
}

}  // namespace
