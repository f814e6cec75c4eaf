#pragma once
// The books the main window's tests scan (the sample dictionary and a small
// book of English words), and a main window that has found them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QSettings>

#include "Indexes.h"
#include "MainFrame.h"
#include "SampleDictionary.h"
#include "TestSupport.h"

namespace frametest {

inline const std::u16string kDictionary = u"サンプル和英辞典";
inline const std::u16string kEnglish = u"果物辞典";  // of English words

inline void WriteBooks(const std::filesystem::path& folder) {
    ebmake::WriteBook(folder / "dict", ebmake::ReadDictionary(std::filesystem::path(EB_SAMPLES_DIR) / "dictionary").book);
    std::vector<ebmake::SearchableEntry> entries;
    for (const char* word : {"apple", "banana", "cherry"}) entries.push_back({{word, word, std::string("fruit ") + word}, {}, {}});
    ebmake::WriteSearchableBook(folder / "words", ebmake::BookKind::EPWING, "果物辞典", "WORDS", entries, {});
}

// A main window over temporary settings, with a temporary folder for its books.
struct TemporaryFrame {
    void Show(QSize size) {
        frame = std::make_unique<eb::MainFrame>(session, layout);
        frame->resize(size);
        frame->show();
    }
    eb::Status ScanBooks() { return frame->ScanFolder(QString::fromStdString(books.path().string())); }

    ebtest::TempDir settings;
    ebtest::TempDir books;
    QSettings layout{QString::fromStdString((settings / "layout.ini").string()), QSettings::IniFormat};
    eb::RecordingNotifier notifier;
    eb::ViewerSession session{settings.path(), notifier};
    std::unique_ptr<eb::MainFrame> frame;
};

// A shown main window whose book list a scan of the two books has filled.
class FrameWithBooks : public testing::Test, protected TemporaryFrame {
protected:
    FrameWithBooks() {
        WriteBooks(books.path());
        Show({900, 700});
        EXPECT_EQ(ScanBooks(), eb::Status::Ok);
    }
};

}  // namespace frametest
