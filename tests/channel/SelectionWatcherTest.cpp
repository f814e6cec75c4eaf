// The primary selection as the pop-up source: which selections are looked
// up, and that a selection is read only once it stopped growing. The real
// selection of an X server is tested with the whole program.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include "SelectionWatcher.h"

namespace {

using eb::SelectionLookUpWord;
using eb::SelectionWatcher;
using namespace std::chrono_literals;

TEST(SelectionWatcher, OnlyShortForeignNewSelectionsAreLookedUp) {
    const QString longest(64, u'x');
    const struct {
        const char* text;
        bool ownedHere;
        const char* lastSeen;
        std::optional<QString> word;
    } cases[] = {
        {"apple", false, "", "apple"},
        {"  apple pie\n", false, "", "apple pie"},
        {"食べる", false, "", "食べる"},
        {"apple", true, "", std::nullopt},
        {"", false, "", std::nullopt},
        {" \t\n　", false, "", std::nullopt},
        {"apple", false, "apple", std::nullopt},
        {" apple ", false, "apple", std::nullopt},
        {"apple", false, "pear", "apple"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectionLookUpWord(QString::fromUtf8(c.text), c.ownedHere, QString::fromUtf8(c.lastSeen)), c.word)
            << c.text << " owned " << c.ownedHere << " last " << c.lastSeen;
    }
    EXPECT_EQ(SelectionLookUpWord(longest, false, ""), longest);
    EXPECT_EQ(SelectionLookUpWord(longest + u'x', false, ""), std::nullopt);
    // Characters, not UTF-16 units: 64 characters beyond the first plane fit.
    const QString wide = QString::fromUcs4(std::u32string(64, U'𠮷').c_str(), 64);
    EXPECT_EQ(SelectionLookUpWord(wide, false, ""), wide);
}

TEST(SelectionWatcher, ThePlatformWithoutASelectionIsLeftAlone) {
    ASSERT_FALSE(QGuiApplication::clipboard()->supportsSelection());  // offscreen
    SelectionWatcher watcher;
    QSignalSpy requests(&watcher, &SelectionWatcher::lookUpRequested);
    watcher.Start();
    EXPECT_TRUE(watcher.IsStarted());
    watcher.Stop();
    EXPECT_FALSE(watcher.IsStarted());
    EXPECT_EQ(requests.count(), 0);
}

// A selection the test changes by hand; every read of it is counted.
class SelectionSettling : public testing::Test {
protected:
    // Lets the watcher's timers run for `time`.
    static void Wait(std::chrono::milliseconds time) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Lets the watcher's timers run until it read the selection `count`
    // times in all; whether it did within 5 seconds.
    bool WaitForReads(int count) {
        QElapsedTimer clock;
        clock.start();
        while (reads_ < count && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return reads_ >= count;
    }
    // Selects `text` and waits until the watcher has read it again after
    // its settle time, and so has decided.
    void SelectAndSettle(const char* text, bool ownedHere = false) {
        texts_ = {QString::fromUtf8(text)};
        ownedHere_ = ownedHere;
        const int before = reads_;
        watcher_.SelectionChanged();
        ASSERT_TRUE(WaitForReads(before + 2)) << text;
    }
    QStringList Requested() {
        QStringList words;
        for (const QList<QVariant>& request : requests_) words.append(request.at(0).toString());
        requests_.clear();
        return words;
    }
    // The selection's texts in the order reads see them; the last one stays.
    SelectionWatcher::Selection Read() {
        ++reads_;
        return {texts_.size() > 1 ? texts_.takeFirst() : texts_.first(), ownedHere_};
    }

    QStringList texts_{""};
    bool ownedHere_ = false;
    int reads_ = 0;
    SelectionWatcher watcher_{[this] { return Read(); }, 30ms};
    QSignalSpy requests_{&watcher_, &SelectionWatcher::lookUpRequested};
};

TEST_F(SelectionSettling, ASelectionIsLookedUpOnceItStoppedGrowing) {
    watcher_.Start();
    // The owner keeps its selection while the drag makes its text longer:
    // every read finds more, until two reads in a row find the same.
    texts_ = {"a", "ap", "app", "appl", "apple"};
    watcher_.SelectionChanged();
    ASSERT_TRUE(WaitForReads(6));
    EXPECT_EQ(Requested(), QStringList{"apple"});
}

TEST_F(SelectionSettling, TheSameSelectionIsLookedUpAgainOnlyAfterAnother) {
    watcher_.Start();
    const std::pair<const char*, QStringList> steps[] = {
        {"apple", {"apple"}},
        {"apple ", {}},
        {"this selection is far too long to be a word that anybody would look up", {}},
        {"apple", {"apple"}},
        {"pear", {"pear"}},
    };
    for (const auto& [text, requested] : steps) {
        SelectAndSettle(text);
        EXPECT_EQ(Requested(), requested) << text;
    }
    // The viewer's own selection is never looked up, but it is another one.
    SelectAndSettle("banana", true);
    SelectAndSettle("pear");
    EXPECT_EQ(Requested(), QStringList{"pear"});
}

TEST_F(SelectionSettling, AStoppedWatcherRequestsNothing) {
    watcher_.SelectionChanged();
    EXPECT_EQ(reads_, 0);
    watcher_.Start();
    texts_ = {"pear"};
    watcher_.SelectionChanged();
    watcher_.Stop();
    Wait(120ms);
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(Requested(), QStringList());
}

}  // namespace
