#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CompressWorker.h"
#include "Messages.h"
#include "Notifier.h"
#include "WorkerNotifier.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace compressor {

class ProgressWindow;

// Compresses one file on the worker thread: CompressWorker in the program,
// stand-ins that pause or make up sizes in tests.
using Worker = std::function<void(CompressionJob&, const CompressorEnvironment&, CompressionListener&)>;

// What the window works with.
struct DialogSetup {
    FileSystem& files;
    // Where the window's notices go, on its own thread; message boxes owned
    // by the window when null.
    eb::Notifier* notices = nullptr;
    Language language = Language::English;
    unsigned jobs = 1;  // threads that compress the slices of one file
    Worker worker = CompressWorker;
};

// The compressor's one window: the list of files to compress (filled by drops
// and the add buttons), the level slider, the results box and the buttons
// that start a run and leave. A run compresses the listed files one after the
// other, each on a worker thread of its own, while a progress window shows
// which file is being done; each file leaves one line in the results box.
class CompressorDialog : public QDialog {
    Q_OBJECT

public:
    explicit CompressorDialog(DialogSetup setup, QWidget* parent = nullptr);
    // Waits for the worker of a file still being compressed: the file is
    // finished, not cut off halfway.
    ~CompressorDialog() override;

    // Adds files, and the files at any depth below directories, as a drop
    // does; ignored while a run is in progress.
    void AddNames(const std::vector<std::string>& names);
    std::vector<std::string> ListedFiles() const;
    bool Running() const { return runState_ != RunState::Idle; }
    // The start button.
    void StartRun();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape asks to close, as the close box does
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Idle; a run without a busy worker; the worker compressing a file.
    enum class RunState { Idle, Running, Compressing };
    class Listener;
    // An entry of the list: a file, or a name the walk could not take and
    // why, which the run reports in its place.
    struct Entry {
        std::string path;
        std::optional<MessageId> problem;
    };

    QLayout* BuildFileArea();
    QLayout* BuildLevelArea();
    QLayout* BuildButtonRow();
    void BuildHelpMenu(QLayout* layout);
    QString Text(WindowText text) const;

    void RemoveSelected();
    void AddFromFileDialog();
    void AddFromFolderDialog();
    void InsertSorted(const Entry& entry);
    std::vector<Entry> ListedEntries() const;

    void StartNextFile();
    bool PrepareJob(const Entry& entry);
    bool MayWrite(const std::string& target);
    void StartWorker();
    void ShowProgress(uint64_t job, int thousandths);
    void FinishFile(uint64_t job);
    void RecordResult();
    void EndRun();
    void ShowResults();
    void EnableRunControls(bool enabled);
    void Tell(MessageId caption, MessageId text, eb::NoticeIcon icon);

    Language language_;
    std::unique_ptr<eb::Notifier> ownNotices_;
    eb::Notifier& notices_;
    WorkerNotifier workerNotices_;
    CompressorEnvironment environment_;
    Worker worker_;

    QListWidget* list_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* level_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* addFiles_ = nullptr;
    QPushButton* addFolder_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* exit_ = nullptr;

    // Only the window's thread touches the run's state: the worker's news
    // arrives as queued calls on this thread, so no lock is needed.
    RunState runState_ = RunState::Idle;
    std::vector<Entry> runFiles_;
    size_t next_ = 0;      // the file of runFiles_ to do next
    int64_t done_ = 0;     // files compressed in this run
    uint64_t jobNumber_ = 0;  // tells a late notification from the current job's
    std::string resultsLog_;
    std::unique_ptr<ProgressWindow> progress_;
    // Left alone by this thread from the worker's start until its Finished.
    CompressionJob job_;
    std::unique_ptr<Listener> listener_;
    std::thread workerThread_;
};

// The names `VarnelwickEBCompressor NAME...` opens the window with, or
// nothing when an argument is an option and the command line takes over.
// "--" ends the options, so that names beginning with "-" can be given.
std::optional<std::vector<std::string>> WindowNames(const std::vector<std::string>& arguments);

}  // namespace compressor
