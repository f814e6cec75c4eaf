/*
 * Runs the compressor without its window: the arguments are parsed into one mode and its options,
 * then each gathered file is compressed, uncompressed or described, or the help or version is
 * printed. ParseArguments throws UsageError for a wrong command line, and RunCommandLine turns it
 * into a single message on the error stream, in the run's language, with the status kExitUsage.
 * The batch and uncompress runs gather files through FileList, tell what the walk refused first,
 * then write one result line per file and a closing line through ResultLog, whose counts choose
 * the exit status. Notices go to the error stream through StreamNotifier, and result lines and
 * summaries go to the output stream.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <ostream>
#include <thread>

#include "BuildVersion.h"
#include "CompressWorker.h"
#include "FileExpander.h"
#include "FileList.h"
#include "ResultLines.h"

namespace compressor {

namespace {

// Upper bound of --jobs: 64 is accepted, and 65 is a usage error.
constexpr unsigned kMostJobs = 64;

// None means no mode option was given. RunCommandLine then prints the help to the error stream and
// returns kExitUsage.
enum class Mode { None, Help, Version, Batch, Uncompress, Info };

struct Options {
    Mode mode = Mode::None;
    int level = 0;
    Existing existing = Existing::Keep;  // --force replaces
    // hardware_concurrency can return 0 when the count is unknown; max keeps the default at one
    // thread or more.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    Packing packing = Packing::Zlib;  // --best: Packing::Best
    // The arguments that are not options, in the order given, including a lone "-" and everything
    // after "--".
    std::vector<std::string> operands;
};

// A wrong command line, told in both languages; the run picks one.
struct UsageError {
    std::string english;
    std::string japanese;
};

// Prints what the user must see as "caption: text" on the error stream.
class StreamNotifier final : public eb::Notifier {
public:
    explicit StreamNotifier(std::ostream& stream) : stream_(stream) {}
    // The icon is ignored; a terminal only gets the text.
    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) override {
        stream_ << caption << ": " << text << '\n';
    }

private:
    std::ostream& stream_;
};

// Nobody watches a bar here; the result line tells the outcome.
class QuietListener final : public CompressionListener {
public:
    void Progress(int) override {}
    void Finished() override {}
};

// Accepts only the whole text as a decimal number within lowest..highest. "3x" fails the end
// check; an empty text, a sign or a value beyond unsigned fails in from_chars.
std::optional<unsigned> NumberIn(std::string_view text, unsigned lowest, unsigned highest) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Takes the value of "--name N" or "--name=N"; `next` moves past what was used.
std::optional<unsigned> OptionValue(const std::vector<std::string>& arguments, size_t& next, std::string_view name,
                                    unsigned lowest, unsigned highest) {
    const std::string& argument = arguments[next];
    std::string_view text;
    // For "--level=2", name has 7 characters, argument[7] is '=' and the text is "2". Otherwise
    // the next argument is taken as the value and skipped by the caller's loop, even when it
    // proves not to be a number.
    if (argument.size() > name.size() && argument[name.size()] == '=') {
        text = std::string_view(argument).substr(name.size() + 1);
    } else if (next + 1 < arguments.size()) {
        text = arguments[++next];
    }
    // When the option is the last argument, text stays empty and the check below reports the
    // option as lacking its number.
    const std::optional<unsigned> value = NumberIn(text, lowest, highest);
    const std::string range = std::to_string(lowest);
    const std::string top = std::to_string(highest);
    if (!value)
        throw UsageError{std::string(name) + " needs a number from " + range + " to " + top,
                         std::string(name) + " には " + range + " から " + top + " までの数を指定してください"};
    // Only returns with a value, so callers dereference it without a check.
    return value;
}

bool IsOption(const std::string& argument, std::string_view name) {
    // Matches the bare name or the name followed by '=', so "--levels" is not taken for --level
    // and ends up as an unknown option. The index name.size() is within the string, because a
    // match of starts_with that is not equal means the argument is longer.
    return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
}

void SetMode(Options& options, Mode mode) {
    // Giving the same mode twice is allowed; "--batch --info" is not.
    if (options.mode != Mode::None && options.mode != mode)
        throw UsageError{"choose one of --batch, --uncompress, --info, --help and --version",
                         "--batch, --uncompress, --info, --help, --version のどれか1つを指定してください"};
    options.mode = mode;
}

Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    bool tuned = false;   // --level, --jobs or --best given
    bool forced = false;  // --force given
    for (size_t next = 0; next < arguments.size(); ++next) {
        const std::string& argument = arguments[next];
        // A lone "-" counts as an operand, and so does every argument after "--", even one
        // starting with '-'.
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            options.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Options may stand anywhere, so a mode given after the operands works as well.
            SetMode(options, Mode::Help);
        } else if (argument == "--version") {
            SetMode(options, Mode::Version);
        } else if (argument == "--batch") {
            SetMode(options, Mode::Batch);
        } else if (argument == "--uncompress") {
            SetMode(options, Mode::Uncompress);
        } else if (argument == "--info") {
            SetMode(options, Mode::Info);
        } else if (argument == "--force" || argument == "-f") {
            options.existing = Existing::Replace;
            forced = true;
        } else if (IsOption(argument, "--level")) {
            options.level = static_cast<int>(*OptionValue(arguments, next, "--level", 0, ebzip::kHighestLevel));
            tuned = true;
        } else if (IsOption(argument, "--jobs")) {
            options.jobs = *OptionValue(arguments, next, "--jobs", 1, kMostJobs);
            tuned = true;
        } else if (argument == "--best") {
            options.packing = Packing::Best;
            tuned = true;
        } else {
            throw UsageError{"unknown option " + argument, "不明なオプション " + argument + " です"};
        }
    }
    // Checked after the loop, so "--level 2 --batch" is as valid as "--batch --level 2".
    if (tuned && options.mode != Mode::Batch)
        throw UsageError{"--level, --jobs and --best belong to --batch",
                         "--level と --jobs と --best は --batch とともに指定してください"};
    if (forced && options.mode != Mode::Batch && options.mode != Mode::Uncompress)
        throw UsageError{"--force belongs to --batch and --uncompress",
                         "--force は --batch か --uncompress とともに指定してください"};
    // Batch, Uncompress and Info need operands. Mode None with operands passes, and RunCommandLine
    // handles it.
    const bool takesFiles = options.mode != Mode::None && options.mode != Mode::Help && options.mode != Mode::Version;
    if (takesFiles && options.operands.empty())
        throw UsageError{"name at least one file or directory", "ファイルかフォルダを1つ以上指定してください"};
    return options;
}

// The window's results box turned into lines on a terminal.
std::string AsLine(std::string text) {
    // Only a CRLF at the very end becomes LF; any other text passes unchanged.
    if (text.ends_with("\r\n")) text.replace(text.size() - 2, 2, "\n");
    return text;
}

// One result line per file and the closing line, as the window's results box
// has them.
class ResultLog {
public:
    ResultLog(std::ostream& out, Language language, MessageId verb) : out_(out), language_(language), verb_(verb) {}

    // from and to go to FileDoneLine as given; the uncompress run passes the compressed size first
    // and the restored size second.
    void Succeeded(const std::string& path, int64_t from, int64_t to) {
        Write(FileDoneLine(language_, verb_, path, from, to));
        ++processed_;
    }
    void Failed(const std::string& path) {
        Write(FileFailedLine(language_, verb_, path));
        ++failed_;
    }
    // What the walk could not take is told, and counts as not processed.
    void Refused(const ListProblem& problem, const CompressorEnvironment& environment) {
        NotifyFailure(environment, problem.reason, problem.path);
        Failed(problem.path);
    }
    // Any failure, including entries that were refused, gives kExitSomeFailed.
    int Close() {
        Write(ClosingLine(language_, processed_, failed_));
        return failed_ == 0 ? kExitAllProcessed : kExitSomeFailed;
    }

private:
    // Flushed after each line, so every file's line shows as soon as that file is done, even when
    // the output is piped.
    void Write(const std::string& line) { out_ << AsLine(line) << std::flush; }

    std::ostream& out_;
    Language language_;
    MessageId verb_;
    int64_t processed_ = 0;
    int64_t failed_ = 0;
};

// take chooses which files a folder yields. Operands that cannot be taken end up in problems(),
// not in files().
FileList GatherFiles(const std::vector<std::string>& operands, FileList::Take take) {
    FileList list(take);
    for (const std::string& operand : operands) list.Add(operand);
    return list;
}

// A list that came out empty is told the way the window tells it.
int NothingToDo(const CompressorEnvironment& environment) {
    environment.notifier.Notify(MessageText(environment.language, MessageId::InformationCaption),
                                MessageText(environment.language, MessageId::NoFilesGiven),
                                eb::NoticeIcon::Information);
    return kExitAllProcessed;
}

int RunBatch(const Options& options, const CompressorEnvironment& environment, std::ostream& out) {
    const FileList list = GatherFiles(options.operands, FileList::Take::AllFiles);
    // Only a list with neither files nor problems counts as nothing to do. A list with only
    // problems goes on, is logged and closes as failed.
    if (list.files().empty() && list.problems().empty()) return NothingToDo(environment);
    ResultLog log(out, environment.language, MessageId::VerbCompress);
    // Refused entries are logged before any file is worked on, so their lines come first.
    for (const ListProblem& problem : list.problems()) log.Refused(problem, environment);
    QuietListener listener;
    for (const std::string& file : list.files()) {
        // The window passes such a name over with its line alone; on a
        // terminal the reason goes with it.
        if (HasCompressedSuffix(file)) NotifyFailure(environment, MessageId::AlreadyCompressed, file);
        // A job is made for every listed file, including a name that was just reported;
        // job.succeeded alone picks its line.
        CompressionJob job{file, options.level, options.existing};
        // Its results are read from job right after the call, so the outcome and size fields are
        // set by the time it returns.
        CompressWorker(job, environment, listener);
        if (job.succeeded)
            log.Succeeded(file, job.sourceSize, job.compressedSize);
        else
            log.Failed(file);
    }
    return log.Close();
}

int RunUncompress(const Options& options, const CompressorEnvironment& environment, std::ostream& out) {
    const FileList list = GatherFiles(options.operands, FileList::Take::CompressedFiles);
    if (list.files().empty() && list.problems().empty()) return NothingToDo(environment);
    ResultLog log(out, environment.language, MessageId::VerbUncompress);
    for (const ListProblem& problem : list.problems()) log.Refused(problem, environment);
    for (const std::string& file : list.files()) {
        // A fresh expander for each file, so the sizes read after Uncompress belong to that file.
        FileExpander expander(environment);
        // A return of 0 is success; any other value is logged as failed.
        if (expander.Uncompress(file, options.existing) == 0)
            log.Succeeded(file, expander.compressedSize(), expander.restoredSize());
        else
            log.Failed(file);
    }
    return log.Close();
}

std::string UtcTime(uint32_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    char text[32] = "";
    // When gmtime_r cannot convert the time, text stays empty and the summary shows only the
    // number of seconds.
    if (gmtime_r(&time, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string Hexadecimal(uint32_t value) {
    char text[16];
    // For 0x1A, to_chars writes the two lowercase digits "1a", and the padding makes "0x0000001a".
    // A uint32_t never needs more than 8 digits, so the pad count is never negative.
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value, 16);
    return "0x" + std::string(8 - (end - text), '0') + std::string(text, end);
}

void PrintSummary(std::ostream& out, const std::string& path, const EbzipSummary& summary) {
    // The index is printed with one entry more than there are slices. The stored share uses
    // integer division: 3 of 8 slices gives 37%, and zero slices print 0% instead of dividing by
    // zero.
    const uint64_t slices = summary.layout.sliceCount;
    out << path << ":\n"
        << "  mode: " << int{summary.header.mode} << "\n"
        << "  level: " << int{summary.header.level} << " (slices of " << summary.layout.sliceSize << " bytes)\n"
        << "  size: " << summary.header.size << " bytes\n"
        << "  compressed size: " << summary.fileSize << " bytes\n"
        << "  checksum: " << Hexadecimal(summary.header.checksum) << " (Adler-32)\n"
        << "  modified: " << UtcTime(summary.header.modificationTime) << " (" << summary.header.modificationTime
        << ")\n"
        << "  index: " << slices + 1 << " entries of " << summary.layout.indexWidth << " bytes\n"
        << "  slices: " << slices << "\n"
        << "  stored slices: " << summary.storedSlices << " (" << (slices == 0 ? 0 : summary.storedSlices * 100 / slices)
        << "%)\n";
}

int RunInfo(const Options& options, const CompressorEnvironment& environment, std::ostream& out) {
    const FileList list = GatherFiles(options.operands, FileList::Take::CompressedFiles);
    if (list.files().empty() && list.problems().empty()) return NothingToDo(environment);
    // Any refused operand already makes the run a failure. Info mode writes no result or closing
    // lines.
    int status = list.problems().empty() ? kExitAllProcessed : kExitSomeFailed;
    for (const ListProblem& problem : list.problems()) NotifyFailure(environment, problem.reason, problem.path);
    for (const std::string& file : list.files()) {
        EbzipSummary summary;
        // A file that cannot be inspected prints nothing here and only changes the status.
        if (FileExpander(environment).Inspect(file, summary))
            PrintSummary(out, file, summary);
        else
            status = kExitSomeFailed;
    }
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   Language language, FileSystem& files) {
    // Default-constructed outside the try block, so it is still in scope after the catch; it only
    // holds parsed values once parsing succeeds.
    Options options;
    try {
        options = ParseArguments(arguments);
    } catch (const UsageError& error) {
        const bool japanese = language == Language::Japanese;
        // The hint at the end points to --help, in the same language as the message.
        err << "VarnelwickEBCompressor: " << (japanese ? error.japanese : error.english)
            << (japanese ? " (VarnelwickEBCompressor --help)\n" : " (see VarnelwickEBCompressor --help)\n");
        return kExitUsage;
    }
    StreamNotifier notifier(err);
    // The environment holds the notifier and files given to it; both stay alive until this
    // function returns, which covers every run below.
    const CompressorEnvironment environment{notifier, files, language, options.jobs, options.packing};
    switch (options.mode) {
        // Help and version go to standard output and count as a successful run.
        case Mode::Help: out << HelpText(language); return kExitAllProcessed;
        case Mode::Version: out << VersionLine("VarnelwickEBCompressor") << "\n"; return kExitAllProcessed;
        case Mode::Batch: return RunBatch(options, environment, out);
        case Mode::Uncompress: return RunUncompress(options, environment, out);
        case Mode::Info: return RunInfo(options, environment, out);
        case Mode::None: break;
    }
    // The window is what the program opens without one of the modes; until
    // it is there, the help shows what can be done.
    err << HelpText(language);
    // The help goes to the error stream here, because the command line named no mode.
    return kExitUsage;
}

std::string HelpText(Language language) {
    // Japanese gets the Japanese text; any other language gets the English one below.
    if (language == Language::Japanese)
        return "使い方:\n"
               "  VarnelwickEBCompressor --batch [--force] [--level N] [--jobs N] [--best] ファイル|フォルダ...\n"
               "  VarnelwickEBCompressor --uncompress [--force] ファイル.ebz|フォルダ...\n"
               "  VarnelwickEBCompressor --info ファイル.ebz|フォルダ...\n"
               "  VarnelwickEBCompressor --help | --version\n"
               "  VarnelwickEBCompressor [ファイル|フォルダ...]   ウィンドウを開きます (ディスプレイが必要です)\n"
               "\n"
               "--batch       各ファイルを圧縮して「ファイル.ebz」を作り、それが完全に書き込まれてから\n"
               "              元のファイルを削除します。ビューアは元のファイルの代わりに .ebz を読みます。\n"
               "              フォルダを指定すると、その下のすべてのファイルを圧縮します (\"Recycled\" と\n"
               "              いう名前のフォルダの中は除きます)。名前が .ebz で終わるファイルは圧縮しません。\n"
               "              「ファイル.ebz」が既にあるときはそのファイルを処理しません。圧縮中に\n"
               "              元のファイルが変更されたときは元のファイルを残します。\n"
               "--force       既にある「ファイル.ebz」(--uncompress では「ファイル」) を、完全に\n"
               "              書き込んだ新しいファイルで置き換えます。フォルダは置き換えません。\n"
               "--level N     圧縮レベル 0〜3 (既定値 0)。スライスは 2048, 4096, 8192, 16384 バイト。\n"
               "              高いほどファイルは小さくなりますが、辞書アクセスは遅くなります。\n"
               "--jobs N      同時に圧縮するスレッド数 (既定値: プロセッサ数)。結果は N によらず同じです。\n"
               "--best        libdeflate の最高レベルで圧縮します。ファイルは数パーセント小さくなり、\n"
               "              圧縮に時間がかかります。どのリーダーでも既定の圧縮と同じように読めます。\n"
               "--uncompress  各「ファイル.ebz」を元の「ファイル」に戻します。サイズとチェックサムを確かめ、\n"
               "              戻したファイルが完全に書き込まれてから .ebz を削除します。同じ名前の\n"
               "              ファイルが既にあるときは何もしません。フォルダはその下のすべての .ebz です。\n"
               "              結果の行の割合は、どちらの向きでも元のサイズに対する圧縮ファイルの割合です。\n"
               "--info        各 .ebz のヘッダ、スライス数、圧縮せずに格納したスライスの割合を表示します。\n"
               "--help        この説明を表示します。\n"
               "--version     プログラムの名前、バージョン、ビルドした日を表示します。\n"
               "\n"
               "ファイルごとの結果と最後のまとめの行は標準出力に、メッセージは標準エラー出力に出ます。\n"
               "読めないフォルダと、中断された処理が残した一時ファイル (.名前.ebz-XXXXXX) は\n"
               "処理できなかったものとして数えます。\n"
               "終了コード: 0 すべて処理できた、1 処理できなかったファイルがある、2 使い方の誤り。\n";
    return "Usage:\n"
           "  VarnelwickEBCompressor --batch [--force] [--level N] [--jobs N] [--best] FILE|DIR...\n"
           "  VarnelwickEBCompressor --uncompress [--force] FILE.ebz|DIR...\n"
           "  VarnelwickEBCompressor --info FILE.ebz|DIR...\n"
           "  VarnelwickEBCompressor --help | --version\n"
           "  VarnelwickEBCompressor [FILE|DIR...]   open the window (needs a display)\n"
           "\n"
           "--batch       Compress each FILE into FILE.ebz and remove FILE once FILE.ebz is\n"
           "              completely written; the viewer reads FILE.ebz in place of FILE.\n"
           "              A DIR stands for every file at any depth below it, except inside\n"
           "              directories named \"Recycled\". Files whose names end in .ebz are\n"
           "              not compressed again (each is named as already compressed). A\n"
           "              FILE whose FILE.ebz already exists is\n"
           "              refused; a FILE changed during its compression is kept.\n"
           "--force       Replace an existing FILE.ebz (with --uncompress, FILE) by the\n"
           "              completely written new file. A directory is never replaced.\n"
           "--level N     Compression level 0 to 3 (default 0): slices of 2048, 4096, 8192\n"
           "              or 16384 bytes. Higher levels give smaller files, slower access.\n"
           "--jobs N      Threads that compress at the same time (default: the number of\n"
           "              processors). Every N writes the same file.\n"
           "--best        Compress with libdeflate at its highest level: a few per cent\n"
           "              smaller files for more time, read as any other.\n"
           "--uncompress  Turn each FILE.ebz back into FILE, checking its size and checksum,\n"
           "              and remove FILE.ebz once FILE is completely written. An existing\n"
           "              FILE is refused. A DIR stands for every .ebz file below it. The\n"
           "              share a result line gives is the compressed file's size as a\n"
           "              part of the original's, whichever the direction.\n"
           "--info        Show the header of each FILE.ebz, its number of slices and the\n"
           "              share of slices stored without compression.\n"
           "--help        Show this text.\n"
           "--version     Show the program's name, version and build date.\n"
           "\n"
           "One line per file and a closing line go to standard output, messages to\n"
           "standard error. A folder that cannot be read and a temporary file left by an\n"
           "interrupted run (.NAME.ebz-XXXXXX) count as not processed. Exit status: 0\n"
           "when every file was processed, 1 when some were not, 2 for a usage error.\n";
}

}  // namespace compressor
