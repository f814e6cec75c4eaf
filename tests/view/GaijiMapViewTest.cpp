// External characters leave the viewer as the subbook's map gives them: in
// candidate headings and in what copying the content gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "BookContext.h"
#include "CandidateList.h"
#include "Catalog.h"
#include "EBDisplay.h"
#include "Indexes.h"
#include "Search.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

// Fixed at 600 by 400 pixels.
class Window : public eb::DisplayWindow {
public:
    QSize ClientSize() const override { return {600, 400}; }
    qreal DevicePixelRatio() const override { return 1.0; }
};

// "ō外" written with the full-width gaiji A121 beside "外" alone; the map
// names A121, and B021 is a code of the book no map line names.
class GaijiMapView : public ::testing::Test {
protected:
    void SetUp() override {
        area_ = ebmake::WriteSearchableBook(dir_ / "book", ebmake::BookKind::EPWING, "辞典", "JITEN",
                                            {{{"ou", "{gaiji A121}外", "本文{gaiji A121}{gaiji B021}"}, {"外"}, {}}},
                                            {});
    }

    void Scan(bool withMap) {
        const fs::path map = dir_ / "book" / "JITEN.map";
        if (withMap) ebmake::WriteFile(map, {'z', 'A', '1', '2', '1', '\t', 'u', '0', '1', '4', 'D', '\n'});
        else fs::remove(map);
        ASSERT_EQ(eb::ScanBooks(context_, dir_.path()), eb::Status::Ok);
    }

    ebtest::TempDir dir_;
    ebmake::TextArea area_;
    eb::RecordingNotifier notifier_;
    eb::BookContext context_{notifier_};
};

TEST_F(GaijiMapView, HeadingsAndCopiedTextUseTheMap) {
    const struct {
        bool withMap;
        QString heading, copied;
    } cases[] = {
        {true, QString::fromUtf16(u"ō外"), QString::fromUtf16(u"ō外\r\n本文ō\u25A0\r\n")},
        {false, QString::fromUtf16(u"\u25A0外"), QString::fromUtf16(u"\u25A0外\r\n本文\u25A0\u25A0\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withMap ? "with a map" : "without");
        Scan(c.withMap);
        eb::Book book(context_);
        eb::Searcher searcher(book);
        ASSERT_EQ(searcher.Search(0, u"外", eb::kMethodExact), eb::Status::Ok);
        eb::CandidateModel candidates(context_);
        candidates.ShowHits();
        EXPECT_EQ(candidates.data(candidates.index(0, 1), Qt::DisplayRole).toString(), c.heading);

        eb::EBDisplay display(context_);
        Window window;
        display.SetWindow(&window);
        display.book().SetOutputOptions(eb::kOutputAll);  // as a lookup view decodes
        ASSERT_EQ(display.ShowPosition(0, static_cast<int32_t>(area_.Position("ou"))), eb::Status::Ok);
        display.SelectAll();
        EXPECT_EQ(display.CopyText(), c.copied);
    }
}

}  // namespace
