#pragma once
// Books for the lookup view: the sample dictionary and a generated book,
// both members of one group.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BookmarkStore.h"
#include "BookmarkTree.h"
#include "CandidateList.h"
#include "Catalog.h"
#include "EBView.h"
#include "Indexes.h"
#include "MecabReadings.h"
#include "SampleDictionary.h"
#include "TestSupport.h"
#include "ViewHost.h"

namespace viewtest {

inline const std::u16string kDictionary = u"サンプル和英辞典";
inline const std::u16string kGenerated = u"生成辞典";
inline const std::u16string kGroup = u"両方";

inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Words of the generated book: abc, def and w0 … w59, each its own entry
// whose body holds "common".
inline std::vector<ebmake::SearchableEntry> GeneratedEntries() {
    std::vector<std::string> words = {"abc", "def"};
    for (int i = 0; i < 60; ++i) words.push_back("w" + std::to_string(i));
    std::vector<ebmake::SearchableEntry> entries;
    for (const std::string& word : words)
        entries.push_back({{word, word, "common text of " + word}, {}, {}});
    return entries;
}

// The two books scanned, the group of both appended, the view's lists filled.
class ViewTest : public testing::Test {
protected:
    ViewTest() {
        ebmake::Dictionary dictionary = ebmake::ReadDictionary(std::filesystem::path(EB_SAMPLES_DIR) / "dictionary");
        ebmake::WriteBook(dir / "dict", dictionary.book);
        ebmake::WriteSearchableBook(dir / "gen", ebmake::BookKind::EPWING, "生成辞典", "GEN",
                                    GeneratedEntries(), {});
        context.groupNames[0] = kGroup;
        context.subbooks.titleGroups() = {{kDictionary, 1}, {kGenerated, 1}};
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        host.view->FillBookList();
    }

    int Book(const std::u16string& title) const { return context.subbooks.FindByTitle(title); }
    // Picks a book in the book list as the user does.
    void Pick(const std::u16string& title) {
        host.books->setCurrentIndex(host.books->findData(Book(title)));
        host.view->SelectBook(Book(title));
    }
    eb::Status LookUp(const std::u16string& title, int method, const QString& word) {
        Pick(title);
        EXPECT_EQ(host.view->SelectMethod(method), eb::Status::Ok) << method;
        host.search->setEditText(word);
        return host.view->LookUpFromSearchBox();
    }
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (const auto& notice : notifier.notices) texts.push_back(notice.caption + ": " + notice.text);
        notifier.notices.clear();
        return texts;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::OptionValues options;
    eb::BookmarkStore store;
    eb::MecabReadings readings;
    eb::ViewEnvironment environment{context, options, store, &readings};
    Host host{environment};
};

}  // namespace viewtest
