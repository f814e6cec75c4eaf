// The compressor's window: what drops add, what a run leaves in the results
// box, what it refuses while it runs, and its texts in both languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

#include "AboutBox.h"
#include "ByteOrder.h"
#include "EbzipFormat.h"
#include "WindowTestSupport.h"

namespace compressoruitest {
namespace {

using compressor::CompressorDialog;
using compressor::Language;
using eb::NoticeIcon;
using Notice = std::tuple<std::string, std::string, NoticeIcon>;

// Each test gets a fresh temporary directory, a POSIX file system and a notifier that records what
// it is asked to show. Windows are built over these fixture members, so the members must outlive
// every window a test makes.
class CompressorWindow : public testing::Test {
protected:
    // jobs = 1 hands out one file at a time. Tests pass a fake worker here to decide each job's
    // outcome without real compression.
    std::unique_ptr<CompressorDialog> MakeWindow(compressor::Worker worker = compressor::CompressWorker,
                                                 Language language = Language::English) {
        auto window = std::make_unique<CompressorDialog>(compressor::DialogSetup{
            .files = files, .notices = &notices, .language = language, .jobs = 1, .worker = std::move(worker)});
        // Shown so that the visibility checks, close requests and key clicks in the tests act on a
        // real on-screen window.
        window->show();
        return window;
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }
    // Writes `size` bytes of text at the relative path inside the fixture's directory, creating
    // folders as needed, and returns the full path.
    QString Make(const QString& relative, int size = 5000) {
        WriteFile(Path(relative), TextBytes(size));
        return Path(relative);
    }
    // Builds full paths in the byte form ListedFiles returns, in the order given, for comparison
    // as expected lists.
    std::vector<std::string> Listed(std::initializer_list<QString> relatives) const {
        std::vector<std::string> paths;
        for (const QString& relative : relatives) paths.push_back(Bytes(Path(relative)));
        return paths;
    }

    static QString Results(const CompressorDialog& window) {
        return window.findChild<QPlainTextEdit*>("resultsBox")->toPlainText();
    }
    // SkipEmptyParts drops the empty piece after the final newline, so the count is one per file
    // plus the summary.
    static QStringList ResultLines(const CompressorDialog& window) {
        return Results(window).split('\n', Qt::SkipEmptyParts);
    }
    static QPushButton* Button(const CompressorDialog& window, const char* name) {
        return window.findChild<QPushButton*>(name);
    }
    // An ASSERT failure here only returns from this helper; the calling test goes on with the
    // window possibly still running.
    static void RunToTheEnd(CompressorDialog& window) {
        Button(window, "startButton")->click();
        ASSERT_TRUE(Eventually([&] { return !window.Running(); }));
    }
    // Tuples let EXPECT_EQ compare caption, text and icon together and print all three on a
    // mismatch.
    std::vector<Notice> Notices() const {
        std::vector<Notice> seen;
        for (const auto& notice : notices.notices) seen.emplace_back(notice.caption, notice.text, notice.icon);
        return seen;
    }

    QTemporaryDir dir;
    compressor::PosixFileSystem files;
    eb::RecordingNotifier notices;
};

const Notice kCompleted{"Information", "Processing has been completed.", NoticeIcon::Information};

// Covers several rules at once. The second drop repeats the folder, a file inside it and a hard
// link to CATALOGS, and none of these is added twice. Only a folder named exactly "Recycled" is
// skipped. In the expected order, "recycled/kept" comes before "RECYCLED/kept too" and "SOUND"
// before "Sound".
TEST_F(CompressorWindow, DropsAddEveryFileBelowAFolderOnceInTheListOrder) {
    for (const char* name : {"book/CATALOGS", "book/KOKUGO/DATA/HONMON", "book/KOKUGO/GAIJI/GA16FULL",
                             "book/Recycled/HONMON", "book/Recycled/deeper/GA16HALF", "book/recycled/kept",
                             "book/RECYCLED/kept too", "book/Sound", "book/SOUND"})
        Make(name, 10);
    // The same file under a name that differs in case: what a disk that
    // ignores case shows, made here with a second link.
    ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    // A second hard link gives the same file another name differing only in case; it is not listed
    // again because it is the same file.
    ASSERT_EQ(link(QFile::encodeName(Path("book/CATALOGS")).constData(),
                   QFile::encodeName(Path("elsewhere/catalogs")).constData()),
              0);
    auto window = MakeWindow();

    Drop(*window, {Path("book")});
    Drop(*window, {Path("book"), Path("book/KOKUGO/DATA/HONMON"), Path("elsewhere/catalogs")});

    EXPECT_EQ(window->ListedFiles(),
              Listed({"book/CATALOGS", "book/KOKUGO/DATA/HONMON", "book/KOKUGO/GAIJI/GA16FULL", "book/recycled/kept",
                      "book/RECYCLED/kept too", "book/SOUND", "book/Sound"}))
        << "only \"Recycled\" itself is passed over; two files whose names differ in case are two files";
}

TEST_F(CompressorWindow, RemoveTakesTheSelectedEntriesOut) {
    auto window = MakeWindow();
    window->AddNames(Listed({"a", "b", "c"}));
    auto* list = window->findChild<QListWidget*>("fileList");
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);

    Button(*window, "removeButton")->click();

    EXPECT_EQ(window->ListedFiles(), Listed({"b"}));
    window->AddNames(Listed({"a"}));
    EXPECT_EQ(window->ListedFiles(), Listed({"a", "b"})) << "a removed entry can be added again";
}

// Answers the file dialog the window opens next: it is shown `directory`,
// and once it lists the directory's `entries` entries they are all chosen
// (with none, the directory itself is), and the dialog ends as by its Open
// or Choose button.
void AnswerFileDialog(const QString& directory, int entries) {
    // Clicking an add button opens a modal dialog and blocks, so the answer must be armed before
    // the click. It runs as a 10 ms poll inside the dialog's event loop. The timer deletes itself
    // only once it has answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // The poll moves the dialog to the wanted directory, then waits for the listing to fill.
        if (dialog->directory().absolutePath() != directory) dialog->setDirectory(directory);
        // The dialog reads the directory in the background; what it has not
        // listed yet it cannot choose.
        auto* view = dialog->findChild<QListView*>("listView");
        if (view->model()->rowCount(view->rootIndex()) < entries) return;
        poll->deleteLater();
        if (entries > 0) view->selectAll();
        // done(Accepted) ends the dialog as its Open or Choose button would. With nothing selected
        // in folder mode, the shown directory is the choice.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    poll->start(10);
}

// The chosen folder goes through the same walk as a drop, so book/Recycled is skipped. The two
// chosen files are added after the folder's files.
TEST_F(CompressorWindow, AddButtonsAddAsADropDoes) {
    for (const char* name : {"book/CATALOGS", "book/KOKUGO/DATA/HONMON", "book/Recycled/HONMON", "loose/a", "loose/b"})
        Make(name, 10);
    auto window = MakeWindow();

    AnswerFileDialog(Path("book"), 0);
    Button(*window, "addFolderButton")->click();
    AnswerFileDialog(Path("loose"), 2);
    Button(*window, "addFilesButton")->click();

    EXPECT_EQ(window->ListedFiles(), Listed({"book/CATALOGS", "book/KOKUGO/DATA/HONMON", "loose/a", "loose/b"}));
}

// The run is held before its first job starts. Both adding paths are ignored, and every button is
// disabled until the worker is released.
TEST_F(CompressorWindow, DropsAndAddButtonsDoNothingDuringARun) {
    Make("first");
    const QString late = Make("late");
    PausingWorker pausing(0, PausingWorker::kBeforeStart);
    auto window = MakeWindow(pausing.worker());
    window->AddNames({Bytes(Path("first"))});
    Button(*window, "startButton")->click();
    ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));

    Drop(*window, {late});
    window->AddNames({Bytes(late)});

    EXPECT_EQ(window->ListedFiles(), Listed({"first"}));
    for (const char* name : {"startButton", "exitButton", "removeButton", "addFilesButton", "addFolderButton"})
        EXPECT_FALSE(Button(*window, name)->isEnabled()) << name;
    pausing.Release();
    ASSERT_TRUE(Eventually([&] { return !window->Running(); }));
    for (const char* name : {"startButton", "exitButton", "removeButton", "addFilesButton", "addFolderButton"})
        EXPECT_TRUE(Button(*window, name)->isEnabled()) << name;
    // After the run, a drop adds again, and the new file joins the list.
    Drop(*window, {late});
    EXPECT_EQ(window->ListedFiles(), Listed({"first", "late"}));
}

TEST_F(CompressorWindow, StartingWithAnEmptyListTellsSoAndLeavesTheResultsAlone) {
    Make("a");
    auto window = MakeWindow();
    window->AddNames(Listed({"a"}));
    RunToTheEnd(*window);
    const QString results = Results(*window);
    // Removing every entry after a finished run leaves results from that run in the box to compare
    // against.
    window->findChild<QListWidget*>("fileList")->selectAll();
    Button(*window, "removeButton")->click();
    // Cleared so that only the notice from the empty start is compared.
    notices.notices.clear();

    Button(*window, "startButton")->click();

    EXPECT_FALSE(window->Running());
    const std::vector<Notice> expected = {
        {"Information", "There are no files to be processed.", NoticeIcon::Information}};
    EXPECT_EQ(Notices(), expected);
    EXPECT_EQ(Results(*window), results);
    // Makes sure the equality above compares real text rather than two empty boxes.
    EXPECT_FALSE(results.isEmpty());
    EXPECT_EQ(window->findChild<QWidget*>("progressWindow"), nullptr);
}

// The second case gives the middle file the name "b.ebz". It is not compressed, raises no error
// notice and is counted as not processed, yet it still leaves a line, so there are always four
// lines.
TEST_F(CompressorWindow, EachFileLeavesALineAndTheRunASummary) {
    struct Case {
        const char* name;
        QString middle;  // the second of three files
        std::vector<Notice> notices;
        QString summary;
    };
    const std::vector<Case> cases = {
        {"all three compressed", "b", {kCompleted}, "All 3 files have been processed."},
        {"the middle one already compressed", "b.ebz", {kCompleted},
         "2 files have been processed, but 1 file has NOT been processed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString first = caseDir.filePath("a"), middle = caseDir.filePath(c.middle), last = caseDir.filePath("c");
        for (const QString& path : {first, middle, last}) WriteFile(path, TextBytes(5000));
        notices.notices.clear();
        auto window = MakeWindow();
        window->AddNames({Bytes(first), Bytes(middle), Bytes(last)});

        RunToTheEnd(*window);

        const QStringList lines = ResultLines(*window);
        ASSERT_EQ(lines.size(), 4) << Results(*window).toStdString();
        // Row 1 differs between the cases and is not checked here.
        for (const auto& [row, path] : {std::pair{0, first}, std::pair{2, last}}) {
            // Only the part before the parenthesis is compared; the percentage is checked in its
            // own test.
            const QString expected = QString("%1 has been compressed from 5000 bytes to %2 bytes (")
                                         .arg(path)
                                         .arg(QFileInfo(path + ".ebz").size());
            EXPECT_TRUE(lines[row].startsWith(expected)) << lines[row].toStdString();
            EXPECT_FALSE(QFile::exists(path)) << "the plain file has been replaced";
        }
        EXPECT_EQ(lines[3], c.summary);
        EXPECT_EQ(Notices(), c.notices);
        EXPECT_FALSE(window->findChild<QWidget*>("progressWindow")) << "gone at the end of the run";
    }
}

TEST_F(CompressorWindow, AFileThatFailsIsToldByTheWorkerAndCountedAsNotProcessed) {
    const QString first = Make("a"), middle = Make("b"), last = Make("c");
    auto window = MakeWindow();
    window->AddNames({Bytes(first), Bytes(middle), Bytes(last)});
    // Removed after being listed, so the worker cannot find it when its turn comes.
    ASSERT_TRUE(QFile::remove(middle));

    RunToTheEnd(*window);

    const QStringList lines = ResultLines(*window);
    ASSERT_EQ(lines.size(), 4) << Results(*window).toStdString();
    EXPECT_EQ(lines[1], QString("The file %1 could not be compressed.").arg(middle));
    EXPECT_EQ(lines[3], "2 files have been processed, but 1 file has NOT been processed.");
    const std::vector<Notice> expected = {{"Error", "Unable to find the file " + Bytes(middle), NoticeIcon::Error},
                                          kCompleted};
    // The worker's error notice comes before the completion notice, so it was shown while the run
    // was still going.
    EXPECT_EQ(Notices(), expected) << "the worker's notice is shown on the window's thread, before the end";
    EXPECT_EQ(window->ListedFiles(), (std::vector{Bytes(first), Bytes(middle), Bytes(last)}))
        << "the list keeps its entries after the run";
}

// Answers the question the window asks next by clicking `answer`, and keeps
// the question's caption and text in `asked`.
void AnswerQuestion(QMessageBox::StandardButton answer, std::pair<QString, QString>& asked) {
    // Waits for the box named "replaceQuestion" and ignores any other modal window. `asked` is
    // captured by reference, so it must stay alive until the box has been answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "replaceQuestion") return;
        poll->deleteLater();
        asked = {box->windowTitle(), box->text()};
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    poll->start(10);
}

// An X.ebz already there is replaced only when the user says so; either
// way the other files go on.
TEST_F(CompressorWindow, AnExistingCompressedFileIsReplacedOnlyWhenTheUserSaysSo) {
    const struct {
        Language language;
        QMessageBox::StandardButton answer;
        const char* question;  // %1 is the X.ebz
        const char* yes;
        const char* no;
    } cases[] = {
        {Language::English, QMessageBox::No, "%1 already exists. Replace it?", "&Yes", "&No"},
        {Language::English, QMessageBox::Yes, "%1 already exists. Replace it?", "&Yes", "&No"},
        {Language::Japanese, QMessageBox::No, "%1 は既に存在します。置き換えますか？", "はい (&Y)", "いいえ (&N)"},
        {Language::Japanese, QMessageBox::Yes, "%1 は既に存在します。置き換えますか？", "はい (&Y)", "いいえ (&N)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.question) + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        QTemporaryDir here;
        const QString a = here.filePath("a"), b = here.filePath("b");
        WriteFile(a, TextBytes(5000));
        WriteFile(b, TextBytes(3000));
        const QByteArray earlier(777, 'e');
        WriteFile(a + ".ebz", earlier);
        auto window = MakeWindow(compressor::CompressWorker, c.language);
        window->AddNames({Bytes(a), Bytes(b)});

        std::pair<QString, QString> asked;
        QString yes, no;
        // A separate poll with a shorter interval than the answering one reads the Yes and No
        // labels of the first modal box, then deletes its own timer.
        auto* buttons = new QTimer;
        // yes and no are captured by reference and written from the poll; the timer pointer is
        // captured by value so the lambda can delete it.
        QObject::connect(buttons, &QTimer::timeout, buttons, [&, buttons] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            buttons->deleteLater();
        });
        buttons->start(5);
        AnswerQuestion(c.answer, asked);
        RunToTheEnd(*window);

        EXPECT_EQ(asked.first, c.language == Language::English ? "Warning" : "警告");
        EXPECT_EQ(asked.second, QString::fromUtf8(c.question).arg(a + ".ebz"));
        EXPECT_EQ(yes, QString::fromUtf8(c.yes));
        EXPECT_EQ(no, QString::fromUtf8(c.no));
        // b has no compressed file in its way and is handled whatever the answer about a.
        EXPECT_FALSE(QFile::exists(b)) << "the file without an X.ebz is compressed either way";
        const QStringList lines = ResultLines(*window);
        // Three lines: one for a, one for b and the summary.
        ASSERT_EQ(lines.size(), 3) << Results(*window).toStdString();
        // On "No", a keeps its 5000 bytes and the earlier 777-byte X.ebz stays byte for byte.
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(QFile(a).size(), 5000);
            QFile kept(a + ".ebz");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), earlier);
            EXPECT_EQ(lines[2], c.language == Language::English
                                    ? QString("1 file has been processed, but 1 file has NOT been processed.")
                                    : QString("1ﾌｧｲﾙが処理されましたが、1ﾌｧｲﾙは処理できませんでした。"));
        } else {
            EXPECT_FALSE(QFile::exists(a));
            QFile replaced(a + ".ebz");
            ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
            // Only the header is read; its size field tells the compressed a apart from the 777
            // bytes that stood there before.
            const QByteArray head = replaced.read(ebzip::kHeaderSize);
            ASSERT_EQ(head.size(), static_cast<qsizetype>(ebzip::kHeaderSize));
            const auto header = ebzip::DecodeHeader(
                std::span<const uint8_t, ebzip::kHeaderSize>(reinterpret_cast<const uint8_t*>(head.data()),
                                                             ebzip::kHeaderSize));
            ASSERT_TRUE(header.has_value());
            EXPECT_EQ(header->size, 5000u) << "the earlier file is replaced by the compressed a";
            EXPECT_EQ(lines[2], c.language == Language::English ? QString("All 2 files have been processed.")
                                                                 : QString("全2ファイルが処理されました。"));
        }
        // Whatever the answer, the only notice is the completion notice in the chosen language;
        // the replace question is not recorded as a notice.
        const Notice completed = c.language == Language::English
                                     ? kCompleted
                                     : Notice{"情報", "処理が完了しました.", NoticeIcon::Information};
        EXPECT_EQ(Notices(), std::vector<Notice>{completed});
        notices.notices.clear();
    }
}

// A file left by a killed run is listed, so the user sees it, and told and
// counted as not processed when the run comes to it.
TEST_F(CompressorWindow, ALeftoverTemporaryFileIsReportedAndNotCompressed) {
    Make("book/HONMON");
    // A hidden name of this form is treated as a temporary file left by an interrupted run. It is
    // listed first, ahead of "HONMON".
    const QString leftover = Make("book/.HONMON.ebz-Ab12Cd", 700);
    auto window = MakeWindow();
    Drop(*window, {Path("book")});
    EXPECT_EQ(window->ListedFiles(), Listed({"book/.HONMON.ebz-Ab12Cd", "book/HONMON"}));

    RunToTheEnd(*window);

    const QStringList lines = ResultLines(*window);
    ASSERT_EQ(lines.size(), 3) << Results(*window).toStdString();
    EXPECT_EQ(lines[0], QString("The file %1 could not be compressed.").arg(leftover));
    EXPECT_EQ(lines[2], "1 file has been processed, but 1 file has NOT been processed.");
    const std::vector<Notice> expected = {
        {"Error",
         "The file " + Bytes(leftover) + " was left by an interrupted run and has not been processed; remove it",
         NoticeIcon::Error},
        kCompleted};
    EXPECT_EQ(Notices(), expected);
    // The leftover keeps its 700 bytes, while HONMON beside it is compressed.
    EXPECT_EQ(QFile(leftover).size(), 700);
    EXPECT_TRUE(QFile::exists(Path("book/HONMON.ebz")));
}

// The share is compressed over source size: 250 / 1000 gives 25% and 60000000 / 100000000 gives
// 60%. The fake worker only reports these sizes and touches no file.
TEST_F(CompressorWindow, TheShareIsTheCompressedSizeInWholePercent) {
    const std::map<std::string, std::pair<int64_t, int64_t>> sizes = {
        {Bytes(Path("small")), {1000, 250}}, {Bytes(Path("large")), {100000000, 60000000}}};
    auto reportSizes = [&sizes](compressor::CompressionJob& job, const compressor::CompressorEnvironment&,
                                compressor::CompressionListener& listener) {
        std::tie(job.sourceSize, job.compressedSize) = sizes.at(job.path);
        job.succeeded = true;
        // Reports full progress before finishing, as a real job would.
        listener.Progress(1000);
        listener.Finished();
    };
    auto window = MakeWindow(reportSizes);
    window->AddNames(Listed({"small", "large"}));

    RunToTheEnd(*window);

    EXPECT_EQ(ResultLines(*window),
              (QStringList{Path("large") + " has been compressed from 100000000 bytes to 60000000 bytes (60%)",
                           Path("small") + " has been compressed from 1000 bytes to 250 bytes (25%)",
                           "All 2 files have been processed."}));
}

// The first index entry is where the first slice starts, right after the
// header and an index of one 2-byte entry per slice and one for the end.
TEST_F(CompressorWindow, ALevelChosenDuringARunAppliesToTheFilesStartedAfterwards) {
    // At 40000 bytes, level 0 gives 20 slices and level 3 gives 3 slices. The first index entries
    // are therefore 22 + 2 × 21 = 64 and 22 + 2 × 4 = 30.
    const QString first = Make("a", 40000), second = Make("b", 40000);
    PausingWorker pausing(0, 0);
    auto window = MakeWindow(pausing.worker());
    window->AddNames({Bytes(first), Bytes(second)});
    Button(*window, "startButton")->click();
    ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));

    // The level is changed while the first file's job is held, so only the second file is made at
    // level 3.
    window->findChild<QSlider*>("levelSlider")->setValue(3);
    EXPECT_EQ(window->findChild<QLabel*>("levelLabel")->text(), "3");
    pausing.Release();
    ASSERT_TRUE(Eventually([&] { return !window->Running(); }));

    struct Expected {
        QString file;
        int level;
        unsigned firstSlice;  // 22 + 2 × (slices + 1)
    };
    for (const Expected& e : {Expected{first, 0, 22 + 2 * (20 + 1)}, Expected{second, 3, 22 + 2 * (3 + 1)}}) {
        QFile compressed(e.file + ".ebz");
        ASSERT_TRUE(compressed.open(QIODevice::ReadOnly));
        // 24 bytes are the 22-byte header followed by the first 2-byte index entry.
        const QByteArray bytes = compressed.read(24);
        ASSERT_EQ(bytes.size(), 24);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const auto header = ebzip::DecodeHeader(std::span<const uint8_t, ebzip::kHeaderSize>(data, 22));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->level, e.level) << e.file.toStdString();
        // The index entry is a 2-byte big-endian offset from the start of the file.
        EXPECT_EQ(format::ReadBigEndian(data + 22, 2), e.firstSlice) << e.file.toStdString();
    }
}

TEST_F(CompressorWindow, ClosingDuringARunIsRefusedAndAllowedAfterwards) {
    const QString file = Make("a");
    PausingWorker pausing(0, PausingWorker::kBeforeStart);
    auto window = MakeWindow(pausing.worker());
    window->AddNames({Bytes(file)});
    Button(*window, "startButton")->click();
    ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));

    // Both the close request and Escape are refused while the run goes on, and each refusal leaves
    // one warning notice.
    EXPECT_FALSE(window->close());
    QTest::keyClick(window.get(), Qt::Key_Escape);

    EXPECT_TRUE(window->isVisible());
    const Notice refusal{"Warning", "Now processing. Please wait until it has been completed.", NoticeIcon::Warning};
    EXPECT_EQ(Notices(), (std::vector<Notice>{refusal, refusal})) << "the close box and Escape alike";
    pausing.Release();
    ASSERT_TRUE(Eventually([&] { return !window->Running(); }));
    EXPECT_TRUE(QFile::exists(file + ".ebz")) << "the run went on";
    // After the run, Exit closes the window.
    Button(*window, "exitButton")->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CompressorWindow, TheProgressWindowShowsWhichFileAndHowFar) {
    const QString first = Make("a", 200000), second = Make("b", 200000);
    PausingWorker pausing(1, 500);
    auto window = MakeWindow(pausing.worker());
    window->AddNames({Bytes(first), Bytes(second)});
    Button(*window, "startButton")->click();
    ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));
    // Lets the worker's queued updates reach the window's thread before the progress widgets are
    // read.
    QCoreApplication::processEvents();

    auto* progress = window->findChild<QWidget*>("progressWindow");
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    // "(2/2)" is the current file's position counted from 1, followed by the number of files.
    EXPECT_EQ(progress->findChild<QLabel*>("nowProcessing")->text(),
              "Now compressing the following file (2/2). Please wait for a while...");
    EXPECT_EQ(progress->findChild<QLabel*>("fileName")->toolTip(), second);
    // The label may shorten the path, but the tooltip carries it whole.
    EXPECT_TRUE(progress->findChild<QLabel*>("fileName")->text().endsWith("/b"));
    const int value = progress->findChild<QProgressBar*>("progressBar")->value();
    EXPECT_GE(value, 500);
    EXPECT_LT(value, 1000);
    EXPECT_EQ(ResultLines(*window).size(), 1) << "the first file's line is in already";
    pausing.Release();
    ASSERT_TRUE(Eventually([&] { return !window->Running(); }));
}

TEST_F(CompressorWindow, NewsOfAFinishedJobChangesNothing) {
    // Holds the second job before it starts. The first job is handled by the lambda below, so file
    // a is never created.
    PausingWorker pausing(0, PausingWorker::kBeforeStart);  // counts only the jobs handed to it
    int jobs = 0;
    auto lateProgress = [&](compressor::CompressionJob& job, const compressor::CompressorEnvironment& environment,
                            compressor::CompressionListener& listener) {
        // The first call, when jobs is still 0, is the talkative fake; every later call goes to
        // the holding worker.
        if (jobs++ > 0) return pausing.worker()(job, environment, listener);
        listener.Finished();
        listener.Progress(999);  // a worker that talks after its end
    };
    Make("b");
    auto window = MakeWindow(lateProgress);
    window->AddNames(Listed({"a", "b"}));
    Button(*window, "startButton")->click();
    ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));
    QCoreApplication::processEvents();

    auto* progress = window->findChild<QWidget*>("progressWindow");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->findChild<QLabel*>("nowProcessing")->text(),
              "Now compressing the following file (2/2). Please wait for a while...");
    // The 999 reported after the first job finished did not reach the bar shown for the second
    // file.
    EXPECT_EQ(progress->findChild<QProgressBar*>("progressBar")->value(), 0);
    pausing.Release();
    ASSERT_TRUE(Eventually([&] { return !window->Running(); }));
}

TEST_F(CompressorWindow, AWindowGoingAwayDuringARunReleasesAWorkerWaitingForANotice) {
    std::atomic<bool> asking = false, released = false;
    auto failing = [&](compressor::CompressionJob&, const compressor::CompressorEnvironment& environment,
                       compressor::CompressionListener& listener) {
        // Set before Notify, which blocks until the window's thread serves the notice; released is
        // set only once Notify returns.
        asking = true;
        environment.notifier.Notify("Error", "not shown", NoticeIcon::Error);
        released = true;
        listener.Finished();
    };
    Make("a");
    auto window = MakeWindow(failing);
    window->AddNames(Listed({"a"}));
    Button(*window, "startButton")->click();
    // The window's thread serves no event here, so the worker's notice
    // cannot be shown: once the worker asks, it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!asking && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The test spins with yield rather than processing events, so the notice request stays
    // unserved and the worker stays blocked.
    ASSERT_TRUE(asking) << "the worker never ran";

    // Destroying the window must let the blocked Notify return. released being true right
    // afterwards shows the worker got past Notify before the destructor finished.
    window.reset();
    EXPECT_TRUE(released) << "the window went away before its worker came back from the notice";
    QCoreApplication::processEvents();
    // The notice that was asked for was never passed on to the recorder.
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CompressorWindow, TextsFollowTheUserLocale) {
    struct Case {
        const char* locale;
        std::string start, exit, remove, about, aboutCaption;
        Notice empty, refusal;
        QString progressLine, summary;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "&Start Compression", "&Exit", "&Remove selected files from list",
         "&About Varnelwick EB Compressor...", "About Varnelwick EB Compressor",
         {"Information", "There are no files to be processed.", NoticeIcon::Information},
         {"Warning", "Now processing. Please wait until it has been completed.", NoticeIcon::Warning},
         "Now compressing the following file (1/1). Please wait for a while...", "1 file has been processed."},
        {"ja_JP.UTF-8", "圧縮実行 (&S)", "終了 (&E)", "選択ﾌｧｲﾙをﾘｽﾄから消去 (&R)", "&Varnelwick EB Compressorについて...",
         "Varnelwick EB Compressorについて",
         {"情報", "処理するﾌｧｲﾙが指定されていません.", NoticeIcon::Information},
         {"警告", "処理中です. 終了するまでしばらくお待ちください.", NoticeIcon::Warning},
         "次のﾌｧｲﾙを圧縮しています (1/1). しばらくお待ちください...", "全1ファイルが処理されました。"},
    };
    // qgetenv gives a null array for an unset variable; this is used at the end to unset it rather
    // than set it empty.
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // With both unset, LANG alone decides the language.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", c.locale);
        notices.notices.clear();
        PausingWorker pausing(0, PausingWorker::kBeforeStart);
        auto window = MakeWindow(pausing.worker(), compressor::UserLanguage());

        EXPECT_EQ(window->windowTitle(), "Varnelwick EB Compressor");
        EXPECT_EQ(Button(*window, "startButton")->text().toStdString(), c.start);
        EXPECT_EQ(Button(*window, "exitButton")->text().toStdString(), c.exit);
        EXPECT_EQ(Button(*window, "removeButton")->text().toStdString(), c.remove);
        EXPECT_EQ(window->findChild<QAction*>("aboutAction")->text().toStdString(), c.about);
        EXPECT_EQ(compressor::AboutBox(compressor::UserLanguage(), window.get())->windowTitle().toStdString(),
                  c.aboutCaption);
        // Starting with an empty list records the first notice, the empty-list information.
        Button(*window, "startButton")->click();
        const QString file = Make(QString("file-") + c.locale);
        window->AddNames({Bytes(file)});
        Button(*window, "startButton")->click();
        ASSERT_TRUE(Eventually([&] { return pausing.Paused(); }));
        EXPECT_EQ(window->findChild<QLabel*>("nowProcessing")->text(), c.progressLine);
        // Closing during the run records the second notice, the refusal. The third is the
        // completion notice.
        window->close();
        pausing.Release();
        ASSERT_TRUE(Eventually([&] { return !window->Running(); }));

        ASSERT_EQ(Notices().size(), 3u);
        EXPECT_EQ(Notices()[0], c.empty);
        EXPECT_EQ(Notices()[1], c.refusal);
        EXPECT_EQ(ResultLines(*window).last(), c.summary);
    }
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
}

TEST(CompressorWindowAbout, ShowsTheIconTheNameWithVersionAndOk) {
    const auto box = compressor::AboutBox(Language::English, nullptr);
    // The box text is the product name followed by its version.
    EXPECT_EQ(box->text(), "Varnelwick EB Compressor v1.00");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), "OK");
    EXPECT_FALSE(box->iconPixmap().isNull());
}

// Only plain names open the window, and no arguments open an empty one. "--" makes everything
// after it a name, even text that starts with "-". Any option anywhere gives nullopt.
TEST(CompressorWindowArguments, OnlyNamesOpenTheWindow) {
    using Names = std::optional<std::vector<std::string>>;
    const std::pair<std::vector<std::string>, Names> cases[] = {
        {{}, std::vector<std::string>{}},
        {{"HONMON", "book/"}, std::vector<std::string>{"HONMON", "book/"}},
        {{"--", "-odd name", "--batch"}, std::vector<std::string>{"-odd name", "--batch"}},
        {{"--batch", "HONMON"}, std::nullopt},
        {{"HONMON", "--level", "2"}, std::nullopt},
        {{"--help"}, std::nullopt},
    };
    for (const auto& [arguments, names] : cases) EXPECT_EQ(compressor::WindowNames(arguments), names);
}

}  // namespace
}  // namespace compressoruitest
