// ebquery books: the subbooks found below a folder.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "BookChoice.h"
#include "Catalog.h"
#include "Codes.h"
#include "Commands.h"
#include "FileNames.h"

namespace ebquery {
namespace {

// Converts through eb::Utf16ToUtf8 so that titles, directory names and file names print as UTF-8.
std::string Utf8(const std::u16string& text) { return eb::Utf16ToUtf8(text); }

// Gives "EB" or "EPWING", with "+Latin" added for a Latin subbook. For example, an EPWING Latin
// subbook prints "EPWING+Latin", while the JSON form keeps kind and latin as separate fields.
std::string KindName(const eb::SubbookRecord& record) {
    std::string kind = record.isEB() ? "EB" : "EPWING";
    if (record.isLatin()) kind += "+Latin";
    return kind;
}

// The file the reader opens for a catalog's name (its EBZIP form where only
// that exists), or "" when the subbook has no such file.
std::string FileRead(const std::optional<std::string>& named) {
    // An absent catalog name gives "" without touching the disk, the same result as a name whose
    // file cannot be found.
    if (!named) return "";
    const std::optional<std::filesystem::path> found = eb::FindDataFile(*named);
    return found ? found->string() : "";
}

// The index table of the subbook selected last, if any.
nlohmann::ordered_json IndexTableJson(const eb::Book& book, int index) {
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    // book.indexTable() belongs to the selected subbook, so any other index gets an empty array
    // rather than a table that is not its own.
    if (book.selectedSubbook() != index) return table;
    for (const eb::SubbookIndexEntry& entry : book.indexTable())
        table.push_back({{"id", entry.id},
                         {"serial", entry.serial},
                         {"startBlock", entry.startBlock},
                         {"blockCount", entry.blockCount}});
    return table;
}

nlohmann::ordered_json SubbookJson(const eb::SubbookTable& table, const eb::Book& book, int index,
                                   const std::optional<std::string>& damage) {
    // Get is dereferenced without a check; Run calls this only for indexes where IsRealSubbook
    // held.
    const eb::SubbookRecord& record = *table.Get(index);
    // Fields come out in this order because the JSON is ordered. Files the subbook lacks are "",
    // and damage is JSON null when SubbookDamage found nothing.
    return {{"index", index},
            {"kind", record.isEB() ? "EB" : "EPWING"},
            {"latin", record.isLatin()},
            {"welcome", (record.flags & eb::kHasWelcome) != 0},
            {"title", Utf8(record.title)},
            {"directory", Utf8(record.directoryName)},
            {"textFile", FileRead(table.TextFilePath(index))},
            {"graphicsFile", FileRead(table.GraphicsFilePath(index))},
            {"soundFile", FileRead(table.SoundFilePath(index))},
            {"narrowGaijiFile", Utf8(record.narrowGaijiFileName)},
            {"wideGaijiFile", Utf8(record.wideGaijiFileName)},
            {"indexes", IndexTableJson(book, index)},
            {"damage", damage ? nlohmann::ordered_json(*damage) : nlohmann::ordered_json()}};
}

// What keeps subbook `index` from being read, checked as a subbook of its
// own (its damage is told even when another was told before); nothing when
// every file of it opens and passes its checks.
std::optional<std::string> SubbookDamage(const StderrNotifier& notifier, eb::BookContext& context, eb::Book& book,
                                        int index) {
    context.damage.BeginOperation();
    // Recorded damage wins over the status. If the damage count rose during the check, the latest
    // damage is returned in the run's language. Only when it did not rise does a non-Ok status
    // give the "cannot be selected" text with its status number.
    const unsigned before = context.damage.count();
    const eb::Status checked = book.CheckSubbookFiles(index);
    if (context.damage.count() != before) return notifier.DamageText(context.damage.last());
    if (checked != eb::Status::Ok) return "cannot be selected (status " + std::to_string(eb::StatusNumber(checked)) + ")";
    return std::nullopt;
}

void Declare(QCommandLineParser& parser) { DeclareJson(parser); }

int Run(Invocation& invocation) {
    // With one name and one required operand, a missing DIR stops with "DIR is missing" and a
    // second operand stops with "unexpected argument".
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    eb::BookContext context(invocation.notifier());
    // ScanFolder throws a Stop itself when the folder is missing or holds no book, so the code
    // below runs only after a successful scan.
    ScanFolder(invocation, context, folder);
    eb::Book book(context);
    const eb::SubbookTable& table = context.subbooks;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Indexes are walked from 0 and the loop ends at the first index that IsRealSubbook rejects.
    for (int i = 0; table.IsRealSubbook(i); ++i) {
        // The check runs for every subbook in both output modes, and before SubbookJson, whose
        // index table is read from whichever subbook the book has selected at that moment.
        const std::optional<std::string> damage = SubbookDamage(invocation.notifier(), context, book, i);
        if (invocation.Has("json")) {
            list.push_back(SubbookJson(table, book, i, damage));
            continue;
        }
        const eb::SubbookRecord& record = *table.Get(i);
        // One tab-separated line per subbook, e.g. "0\tEPWING\tTITLE\tDIR\tdamaged" for a damaged
        // one.
        std::printf("%d\t%s\t%s\t%s%s\n", i, KindName(record).c_str(), Utf8(record.title).c_str(),
                    Utf8(record.directoryName).c_str(), damage ? "\tdamaged" : "");
    }
    if (invocation.Has("json")) PrintJson(list);
    // Damage told through the notifier sets its damaged() flag, which the header ties to exit
    // status 2.
    return kExitDone;
}

}  // namespace

// Name, synopsis, one-line summary and help in both languages, then the option declarer and the
// runner.
const Command kBooksCommand = {
    "books",
    "books DIR [--json]",
    {"list the subbooks of the books found below DIR", "DIR の下にある本のサブブックを一覧表示します"},
    {
        "Lists every subbook of the books found below DIR, one line each:\n"
        "INDEX<TAB>KIND<TAB>TITLE<TAB>DIRECTORY, then <TAB>damaged when its files cannot\n"
        "be read. Any of INDEX, TITLE and DIRECTORY can be given to --book.\n"
        "\n"
        "  --json   a JSON array instead: each subbook's kind, title, directory, the\n"
        "           files it reads (\"\" for a file it does not have), its index table\n"
        "           and its damage (null when there is none)\n"
        "\n"
        "Exit status: 0, or 2 when DIR holds no book or a subbook is damaged.\n",
        "DIR の下にある本のサブブックを1行に1つずつ表示します:\n"
        "INDEX<TAB>KIND<TAB>TITLE<TAB>DIRECTORY。ファイルを読めないサブブックには\n"
        "<TAB>damaged が付きます。INDEX、TITLE、DIRECTORY のどれでも --book に指定できます。\n"
        "\n"
        "  --json   JSON の配列で表示します: 各サブブックの種類、タイトル、フォルダ、読む\n"
        "           ファイル (ないファイルは \"\")、インデックス表、損傷 (なければ null)\n"
        "\n"
        "終了コード: 0、DIR に本がないときやサブブックが壊れているときは 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
