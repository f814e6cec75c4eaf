/*
 * Runs the window that compresses the listed files one at a time. Names from the file dialogs,
 * drops and the command line are merged into a sorted list. StartRun walks a copy of that list,
 * asks before replacing an existing target, and starts a thread per file that calls the worker
 * function. The worker's progress and end reach the window through a Listener that queues calls
 * onto the window's thread, tagged with a job number so that stale calls are ignored. FinishFile
 * joins the thread, records the result and moves on, and EndRun writes the closing line and
 * enables the controls again.
 */
#include "CompressorDialog.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <set>
#include <system_error>

#include "AboutBox.h"
#include "EbzipFormat.h"
#include "FileList.h"
#include "MessageBoxNotifier.h"
#include "ProgressWindow.h"
#include "QtText.h"
#include "ResultLines.h"

namespace compressor {

namespace {

// The path's bytes are kept under kPathRole, so a name that does not decode cleanly still reaches
// the file system unchanged. kProblemRole holds a MessageId as an int, and its absence marks a
// file to compress.
constexpr int kPathRole = Qt::UserRole;
constexpr int kProblemRole = Qt::UserRole + 1;  // the message of a name the walk could not take

// Names are the system's bytes; only what the user reads is decoded.
QString Shown(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
// Turns a name from Qt back into the system's bytes, using the encoding QFile uses for file names.
std::string Bytes(const QString& name) { return QFile::encodeName(name).toStdString(); }
// Reads the bytes stored when the item was inserted, not the shown text.
std::string PathOf(const QListWidgetItem* item) { return item->data(kPathRole).toByteArray().toStdString(); }

// Keeps only local files from a drop. A drop of other URLs alone gives an empty list, which the
// drag handlers refuse.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names.push_back(Bytes(url.toLocalFile()));
    return names;
}

// The results lines end in "\r\n"; the box breaks lines at "\n" alone.
QString ResultsText(const std::string& log) {
    QString text = QtText(log);
    text.remove(QLatin1Char('\r'));
    return text;
}

}  // namespace

// Turns the worker's calls, made on its thread, into calls on the window's
// thread, in the order they were made. Each call carries the number of its
// job, so that news arriving after its job or run has ended changes nothing.
class CompressorDialog::Listener final : public CompressionListener {
public:
    Listener(CompressorDialog& window, uint64_t job) : window_(window), job_(job) {}

    void Progress(int thousandths) override {
        // Captures the window pointer, the job number and the value instead of the Listener, so
        // the call stays valid after listener_ is replaced for the next file.
        Post([window = &window_, job = job_, thousandths] { window->ShowProgress(job, thousandths); });
    }
    void Finished() override {
        Post([window = &window_, job = job_] { window->FinishFile(job); });
    }

private:
    template <typename Call>
    void Post(Call call) {
        // A queued connection runs the call later on window_'s thread, in posting order. This
        // holds even when Post is called from that thread itself, as StartWorker does when no
        // thread can be started.
        QMetaObject::invokeMethod(&window_, std::move(call), Qt::QueuedConnection);
    }

    CompressorDialog& window_;
    const uint64_t job_;
};

// notices_ refers to setup's notifier when one is given, and otherwise to the MessageBoxNotifier
// the dialog owns. The worker reaches it through workerNotices_ inside environment_.
CompressorDialog::CompressorDialog(DialogSetup setup, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      language_(setup.language),
      ownNotices_(setup.notices ? nullptr : std::make_unique<MessageBoxNotifier>(this)),
      notices_(setup.notices ? *setup.notices : *ownNotices_),
      workerNotices_(*this, notices_),
      environment_{workerNotices_, setup.files, setup.language, setup.jobs},
      worker_(std::move(setup.worker)) {
    setWindowTitle(Text(WindowText::Caption));
    setWindowIcon(ProgramIcon());
    // Drops anywhere on the window reach dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    // The layout is parented to the dialog, and Qt's parent ownership deletes the widgets and
    // layouts created with new below.
    auto* layout = new QVBoxLayout(this);
    BuildHelpMenu(layout);
    layout->addLayout(BuildFileArea());
    layout->addLayout(BuildLevelArea());
    layout->addLayout(BuildButtonRow());
    // A dialog of fixed size, as the layout makes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Closing is refused during a run, but the window can still be destroyed while a worker runs; the
// destructor then waits for that thread to end.
CompressorDialog::~CompressorDialog() {
    workerNotices_.Abandon();
    if (workerThread_.joinable()) workerThread_.join();
}

QString CompressorDialog::Text(WindowText text) const { return QtText(language_, text); }

// Without a system menu to put it in, the about entry goes into a Help menu.
void CompressorDialog::BuildHelpMenu(QLayout* layout) {
    const QString aboutText = QtText(language_, MessageId::About);
    // An empty About text for the language means no Help menu is built at all.
    if (aboutText.isEmpty()) return;
    auto* menuBar = new QMenuBar(this);
    QMenu* help = menuBar->addMenu(Text(WindowText::HelpMenu));
    QAction* about = help->addAction(aboutText);
    about->setObjectName("aboutAction");
    // The box is shown modally and deleted when the temporary unique_ptr goes out of scope after
    // exec returns.
    connect(about, &QAction::triggered, this, [this] { AboutBox(language_, this)->exec(); });
    layout->setMenuBar(menuBar);
}

QLayout* CompressorDialog::BuildFileArea() {
    auto* filesLabel = new QLabel(Text(WindowText::FilesLabel), this);
    remove_ = new QPushButton(Text(WindowText::RemoveButton), this);
    remove_->setObjectName("removeButton");
    connect(remove_, &QPushButton::clicked, this, &CompressorDialog::RemoveSelected);

    list_ = new QListWidget(this);
    list_->setObjectName("fileList");
    // Extended selection lets RemoveSelected remove several entries at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setMinimumSize(560, 150);

    addFiles_ = new QPushButton(Text(WindowText::AddFilesButton), this);
    addFiles_->setObjectName("addFilesButton");
    connect(addFiles_, &QPushButton::clicked, this, &CompressorDialog::AddFromFileDialog);
    addFolder_ = new QPushButton(Text(WindowText::AddFolderButton), this);
    addFolder_->setObjectName("addFolderButton");
    connect(addFolder_, &QPushButton::clicked, this, &CompressorDialog::AddFromFolderDialog);

    results_ = new QPlainTextEdit(this);
    results_->setObjectName("resultsBox");
    results_->setReadOnly(true);
    results_->setAcceptDrops(false);  // a drop on it adds files, as anywhere on the window
    // Without wrapping, each result line stays on one row and the horizontal scroll bar shows the
    // rest.
    results_->setLineWrapMode(QPlainTextEdit::NoWrap);
    results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    results_->setMinimumHeight(130);

    auto* grid = new QGridLayout;
    grid->addWidget(filesLabel, 0, 0);
    grid->addWidget(remove_, 0, 1);
    grid->addWidget(list_, 1, 0);
    auto* addButtons = new QVBoxLayout;
    addButtons->addWidget(addFiles_);
    addButtons->addWidget(addFolder_);
    addButtons->addStretch();
    grid->addLayout(addButtons, 1, 1);
    grid->addWidget(new QLabel(Text(WindowText::ResultsLabel), this), 2, 0);
    // The results box spans both columns, under the list and the add buttons.
    grid->addWidget(results_, 3, 0, 1, 2);
    return grid;
}

QLayout* CompressorDialog::BuildLevelArea() {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("levelSlider");
    // Levels run from 0 to ebzip::kHighestLevel, and one page step moves one level.
    slider_->setRange(0, ebzip::kHighestLevel);
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::NoTicks);
    // Starts at 0 to match the slider's starting value, then follows it through valueChanged.
    level_ = new QLabel(QStringLiteral("0"), this);
    level_->setObjectName("levelLabel");
    connect(slider_, &QSlider::valueChanged, level_, [this](int level) { level_->setNum(level); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Text(WindowText::LowLabel), this), 0, 0, Qt::AlignRight);
    grid->addWidget(slider_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(Text(WindowText::HighLabel), this), 0, 4);
    grid->addWidget(new QLabel(Text(WindowText::LowDescription), this), 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    auto* levelLine = new QHBoxLayout;
    levelLine->addWidget(new QLabel(Text(WindowText::LevelLabel), this));
    levelLine->addWidget(level_);
    grid->addLayout(levelLine, 1, 2, Qt::AlignHCenter | Qt::AlignTop);
    auto* highDescription = new QLabel(Text(WindowText::HighDescription), this);
    highDescription->setAlignment(Qt::AlignRight);
    grid->addWidget(highDescription, 1, 3, 1, 2, Qt::AlignRight | Qt::AlignTop);
    // Columns 1 and 3 take the spare width, which keeps the level number between the two
    // descriptions.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

QLayout* CompressorDialog::BuildButtonRow() {
    start_ = new QPushButton(Text(WindowText::StartButton), this);
    start_->setObjectName("startButton");
    connect(start_, &QPushButton::clicked, this, &CompressorDialog::StartRun);
    exit_ = new QPushButton(Text(WindowText::ExitButton), this);
    exit_->setObjectName("exitButton");
    // Exit goes through close, so closeEvent can refuse it during a run.
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(start_);
    row->addWidget(exit_);
    return row;
}

void CompressorDialog::AddNames(const std::vector<std::string>& names) {
    // Names are ignored during a run, so the list stays as StartRun copied it.
    if (Running()) return;
    // The list gathers the listed files and the new names together, so that
    // a file already listed, under whatever name, is not listed twice.
    const std::vector<std::string> listed = ListedFiles();
    FileList gathered;
    for (const std::string& file : listed) gathered.Add(file);
    for (const std::string& name : names) gathered.Add(name);
    // known holds what was listed before. Only files and problems new to the list are inserted, so
    // existing items and their problem marks stay as they are.
    const std::set<std::string> known(listed.begin(), listed.end());
    for (const std::string& file : gathered.files())
        if (!known.contains(file)) InsertSorted({file, std::nullopt});
    for (const ListProblem& problem : gathered.problems())
        if (!known.contains(problem.path)) InsertSorted({problem.path, problem.reason});
}

void CompressorDialog::InsertSorted(const Entry& entry) {
    int row = 0;
    while (row < list_->count() && !ComesBefore(entry.path, PathOf(list_->item(row)))) ++row;
    auto* item = new QListWidgetItem(Shown(entry.path));
    item->setData(kPathRole, QByteArray::fromStdString(entry.path));
    // Only entries with a problem get this role; ListedEntries tells them apart by whether the
    // data is valid.
    if (entry.problem) item->setData(kProblemRole, static_cast<int>(*entry.problem));
    list_->insertItem(row, item);
}

std::vector<CompressorDialog::Entry> CompressorDialog::ListedEntries() const {
    std::vector<Entry> entries;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        // An unset role gives an invalid QVariant, which is read back as no problem.
        const QVariant problem = item->data(kProblemRole);
        entries.push_back({PathOf(item), problem.isValid() ? std::optional(static_cast<MessageId>(problem.toInt()))
                                                           : std::nullopt});
    }
    return entries;
}

std::vector<std::string> CompressorDialog::ListedFiles() const {
    std::vector<std::string> files;
    for (const Entry& entry : ListedEntries()) files.push_back(entry.path);
    return files;
}

// Deleting a QListWidgetItem takes it out of its list, so deleting the selection is the whole
// removal.
void CompressorDialog::RemoveSelected() { qDeleteAll(list_->selectedItems()); }

void CompressorDialog::AddFromFileDialog() {
    // The '&' that marks the button's shortcut key is taken out for the dialog's title.
    const QStringList chosen = QFileDialog::getOpenFileNames(this, Text(WindowText::AddFilesButton).remove('&'));
    std::vector<std::string> names;
    for (const QString& name : chosen) names.push_back(Bytes(name));
    AddNames(names);
}

void CompressorDialog::AddFromFolderDialog() {
    const QString folder = QFileDialog::getExistingDirectory(this, Text(WindowText::AddFolderButton).remove('&'));
    // A cancelled folder dialog returns an empty name, and nothing is added.
    if (!folder.isEmpty()) AddNames({Bytes(folder)});
}

void CompressorDialog::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting here is what lets the drop reach dropEvent. A drag with no local file, or one
    // during a run, shows as refused.
    if (!Running() && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CompressorDialog::dragMoveEvent(QDragMoveEvent* event) {
    if (!Running() && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CompressorDialog::dropEvent(QDropEvent* event) {
    if (Running()) return;
    AddNames(LocalFiles(event->mimeData()));
    event->acceptProposedAction();
}

void CompressorDialog::StartRun() {
    if (Running()) return;
    // The run works on a copy taken now. The controls that would change the list are disabled
    // below.
    runFiles_ = ListedEntries();
    if (runFiles_.empty()) {
        // An empty list ends here and leaves the previous results as they are.
        Tell(MessageId::InformationCaption, MessageId::NoFilesGiven, eb::NoticeIcon::Information);
        return;
    }
    resultsLog_.clear();
    results_->clear();
    // Each run gets a new progress window, which EndRun resets.
    progress_ = std::make_unique<ProgressWindow>(language_, this);
    EnableRunControls(false);
    runState_ = RunState::Running;
    next_ = 0;
    done_ = 0;
    StartNextFile();
}

void CompressorDialog::StartNextFile() {
    // Entries that PrepareJob declines are recorded as failed at once and skipped. The loop
    // returns after starting one worker, and FinishFile resumes it at the next entry. When no
    // entry is left, EndRun closes the run, including when every entry was declined.
    for (; next_ < runFiles_.size(); ++next_) {
        if (PrepareJob(runFiles_[next_])) {
            // next_ counts from zero, so the third of five files is shown with the numbers 3 and
            // 5.
            const std::string line = FormatMessage(
                MessageText(language_, MessageId::NowProcessing),
                {MessageText(language_, MessageId::VerbCompress), static_cast<int64_t>(next_ + 1),
                 static_cast<int64_t>(runFiles_.size())});
            progress_->ShowFile(QtText(line), Shown(job_.path));
            runState_ = RunState::Compressing;
            StartWorker();
            return;
        }
        // PrepareJob has just rebuilt job_ for this entry, so the line recorded names this entry.
        RecordResult();
    }
    EndRun();
}

// False for an entry that is not to be compressed: one the walk could not
// take (told here, as the worker tells its failures), or a file whose X.ebz
// the user wants kept.
bool CompressorDialog::PrepareJob(const Entry& entry) {
    // The slider is read for each file, so a level chosen during a run
    // applies to the files not yet started.
    job_ = CompressionJob{entry.path, slider_->value()};
    // Problem entries are reported as the run reaches them, then fail like a file the worker could
    // not compress.
    if (entry.problem) {
        notices_.Notify(MessageText(language_, MessageId::ErrorCaption),
                        FormatMessage(MessageText(language_, *entry.problem), {entry.path}), eb::NoticeIcon::Error);
        return false;
    }
    // E.g. book.dat targets book.dat.ebz.
    const std::string target = entry.path + ".ebz";
    FileStatus existing;
    // A name that already has the compressed suffix, or a target NameStatus does not find, goes
    // ahead without asking. Otherwise the user decides.
    if (HasCompressedSuffix(entry.path) || !environment_.files.NameStatus(target, existing)) return true;
    if (!MayWrite(target)) return false;
    // Only after a yes does the job carry Existing::Replace; a no skips the file, which is then
    // recorded as not done.
    job_.existing = Existing::Replace;
    return true;
}

// Asks whether what stands at `target` may be replaced; No is the default.
bool CompressorDialog::MayWrite(const std::string& target) {
    QMessageBox question(QMessageBox::Question, QtText(language_, MessageId::WarningCaption),
                         QtText(FormatMessage(MessageText(language_, MessageId::ReplaceQuestion), {target})),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName("replaceQuestion");
    // The button texts come from the language tables instead of Qt's own translations.
    question.button(QMessageBox::Yes)->setText(Text(WindowText::YesButton));
    question.button(QMessageBox::No)->setText(Text(WindowText::NoButton));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void CompressorDialog::StartWorker() {
    // Each file gets a new job number and Listener. Calls still queued from an earlier job carry
    // the old number, and ShowProgress and FinishFile drop them.
    listener_ = std::make_unique<Listener>(*this, ++jobNumber_);
    try {
        // The thread reaches job_, environment_ and listener_ through this. The window changes
        // job_ again only after FinishFile has joined the thread.
        workerThread_ = std::thread([this] { worker_(job_, environment_, *listener_); });
    } catch (const std::system_error&) {
        // Without a thread the file cannot be done; it counts as not
        // processed and the run goes on, instead of waiting for ever.
        Tell(MessageId::ErrorCaption, MessageId::CompressionFailed, eb::NoticeIcon::Error);
        // This runs on the window's thread, but Post queues the call. So FinishFile runs after
        // StartWorker and StartNextFile have returned, instead of recursing into them.
        listener_->Finished();
    }
}

void CompressorDialog::ShowProgress(uint64_t job, int thousandths) {
    // progress_ is null between runs, when a late call can still arrive.
    if (job == jobNumber_ && progress_) progress_->ShowProgress(thousandths);
}

void CompressorDialog::FinishFile(uint64_t job) {
    // Checking the state too keeps a second Finished for the current job from recording the file
    // twice.
    if (job != jobNumber_ || runState_ != RunState::Compressing) return;
    // Finished is the worker's last call: the thread is ending.
    if (workerThread_.joinable()) workerThread_.join();
    runState_ = RunState::Running;
    RecordResult();
    // next_ moves past the finished entry before the loop looks for the next one.
    ++next_;
    StartNextFile();
}

void CompressorDialog::RecordResult() {
    if (job_.succeeded) {
        // done_ counts only successes; EndRun works out the failures from the run's size.
        resultsLog_ += FileDoneLine(language_, MessageId::VerbCompress, job_.path, job_.sourceSize, job_.compressedSize);
        ++done_;
    } else {
        resultsLog_ += FileFailedLine(language_, MessageId::VerbCompress, job_.path);
    }
    ShowResults();
}

void CompressorDialog::EndRun() {
    // E.g. 5 entries with 3 done give a closing line of 3 done and 2 failed. Declined and problem
    // entries count among the failed.
    const auto failed = static_cast<int64_t>(runFiles_.size()) - done_;
    resultsLog_ += ClosingLine(language_, done_, failed);
    ShowResults();
    runState_ = RunState::Idle;
    progress_.reset();
    EnableRunControls(true);
    Tell(MessageId::InformationCaption, MessageId::ProcessingCompleted, eb::NoticeIcon::Information);
}

void CompressorDialog::ShowResults() {
    results_->setPlainText(ResultsText(resultsLog_));
    // Keeps the newest line in view after the whole text is replaced.
    results_->verticalScrollBar()->setValue(results_->verticalScrollBar()->maximum());
}

// The list does not change during a run: drops are ignored then, and so are
// the buttons that add and remove.
void CompressorDialog::EnableRunControls(bool enabled) {
    // Exit is disabled along with the list controls, in step with closeEvent's refusal during a
    // run.
    for (QPushButton* button : {start_, exit_, remove_, addFiles_, addFolder_}) button->setEnabled(enabled);
}

void CompressorDialog::Tell(MessageId caption, MessageId text, eb::NoticeIcon icon) {
    notices_.Notify(MessageText(language_, caption), MessageText(language_, text), icon);
}

void CompressorDialog::closeEvent(QCloseEvent* event) {
    // While Running() holds, the user is warned and the window stays open.
    if (Running()) {
        Tell(MessageId::WarningCaption, MessageId::StillProcessing, eb::NoticeIcon::Warning);
        event->ignore();
        return;
    }
    event->accept();
}

// Escape and other rejects go through close, so they meet the same refusal during a run instead of
// hiding the dialog.
void CompressorDialog::reject() { close(); }

// nullopt means the arguments hold an option and belong to the command line; otherwise the names,
// possibly none, go to the window. Everything after the first "--" is a name, even "-x" or another
// "--". E.g. {"a", "--", "-b"} gives {"a", "-b"}, and {"-v", "a"} gives nullopt.
std::optional<std::vector<std::string>> WindowNames(const std::vector<std::string>& arguments) {
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.starts_with("-"))
            return std::nullopt;
        else
            names.push_back(argument);
    }
    return names;
}

}  // namespace compressor
