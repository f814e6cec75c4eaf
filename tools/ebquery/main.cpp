// ebquery: looks things up in books from the command line.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Book.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Codes.h"

namespace {

constexpr const char* kUsage =
    "usage: ebquery COMMAND ...\n"
    "\n"
    "  books DIR [--json]   list every subbook of the books found below DIR:\n"
    "                       INDEX<TAB>KIND<TAB>TITLE<TAB>DIRECTORY, or a JSON array\n"
    "                       with each subbook's files and index table\n";

// Prints what the book layer wants the user to see, with its status number
// when the command fails.
class StderrNotifier final : public eb::Notifier {
public:
    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) override {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
    }
};

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::string Utf8(const std::u16string& text) { return eb::Utf16ToUtf8(text); }

std::string KindName(const eb::SubbookRecord& record) {
    std::string kind = record.isEB() ? "EB" : "EPWING";
    if (record.isLatin()) kind += "+Latin";
    return kind;
}

std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    quoted += escaped;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

std::string IndexTableJson(eb::Book& book, int index) {
    std::string json = "[";
    if (book.SelectSubbook(index) == eb::Status::Ok) {
        const char* separator = "";
        for (const eb::SubbookIndexEntry& entry : book.indexTable()) {
            json += separator;
            json += "{\"id\": " + std::to_string(entry.id) + ", \"serial\": " + std::to_string(entry.serial) +
                    ", \"startBlock\": " + std::to_string(entry.startBlock) +
                    ", \"blockCount\": " + std::to_string(entry.blockCount) + "}";
            separator = ", ";
        }
    }
    return json + "]";
}

std::string SubbookJson(eb::BookContext& context, eb::Book& book, int index) {
    const eb::SubbookRecord& record = *context.subbooks.Get(index);
    const eb::SubbookTable& table = context.subbooks;
    auto path = [](const std::optional<std::string>& p) { return Json(p.value_or("")); };
    return "  {\"index\": " + std::to_string(index) + ", \"kind\": " + Json(record.isEB() ? "EB" : "EPWING") +
           ", \"latin\": " + (record.isLatin() ? "true" : "false") +
           ", \"welcome\": " + ((record.flags & eb::kHasWelcome) ? "true" : "false") +
           ", \"title\": " + Json(Utf8(record.title)) + ", \"directory\": " + Json(Utf8(record.directoryName)) +
           ", \"textFile\": " + path(table.TextFilePath(index)) +
           ", \"graphicsFile\": " + path(table.GraphicsFilePath(index)) +
           ", \"soundFile\": " + path(table.SoundFilePath(index)) +
           ", \"narrowGaijiFile\": " + Json(Utf8(record.narrowGaijiFileName)) +
           ", \"wideGaijiFile\": " + Json(Utf8(record.wideGaijiFileName)) +
           ", \"indexes\": " + IndexTableJson(book, index) + "}";
}

int Books(const std::vector<std::string>& args) {
    bool json = false;
    std::string folder;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (folder.empty() && !arg.starts_with("--")) {
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (folder.empty()) return Usage();

    StderrNotifier notifier;
    eb::BookContext context(notifier);
    const eb::Status status = eb::ScanBooks(context, folder);
    if (status != eb::Status::Ok) {
        std::fprintf(stderr, "ebquery: scan failed (status %d)\n", eb::StatusNumber(status));
        return 2;
    }
    eb::Book book(context);
    const eb::SubbookTable& table = context.subbooks;
    if (json) std::puts("[");
    for (int i = 0; i < table.Count() && table.IsRealSubbook(i); ++i) {
        const eb::SubbookRecord& record = *table.Get(i);
        if (json) {
            const bool last = i + 1 == table.Count() || !table.IsRealSubbook(i + 1);
            std::printf("%s%s\n", SubbookJson(context, book, i).c_str(), last ? "" : ",");
        } else {
            std::printf("%d\t%s\t%s\t%s\n", i, KindName(record).c_str(), Utf8(record.title).c_str(),
                        Utf8(record.directoryName).c_str());
        }
    }
    if (json) std::puts("]");
    return 0;
}

struct Command {
    const char* name;
    std::function<int(const std::vector<std::string>&)> run;
};

}  // namespace

int main(int argc, char** argv) {
    // Later commands join this table.
    const Command commands[] = {
        {"books", Books},
    };
    if (argc < 2) return Usage();
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& command : commands) {
        if (argv[1] == std::string_view(command.name)) return command.run(args);
    }
    return Usage();
}
