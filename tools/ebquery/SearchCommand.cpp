#include "SearchCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "Book.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Codes.h"
#include "CommandSupport.h"
#include "MecabReadings.h"
#include "Search.h"

namespace ebquery {
namespace {

constexpr std::pair<std::string_view, int> kMethodNames[] = {
    {"exact", eb::kMethodExact},
    {"prefix", eb::kMethodPrefix},
    {"suffix", eb::kMethodSuffix},
    {"keyword", eb::kMethodBodyKeyword},
    {"headword-keyword", eb::kMethodHeadingKeyword},
    {"menu", eb::kMethodMenu},
    {"imagemenu", eb::kMethodImageMenu},
    {"fulltext", eb::kMethodFullText},
    {"auto", eb::kMethodAutomatic},
};

// A method by name or by code.
std::optional<int> MethodCode(std::string_view text) {
    const std::optional<int32_t> number = Decimal(text);
    for (const auto& [name, code] : kMethodNames)
        if (text == name || number == code) return code;
    return std::nullopt;
}

std::string_view MethodName(int code) {
    for (const auto& [name, known] : kMethodNames)
        if (known == code) return name;
    return "none";
}

// A book group formed on the command line: its name and its members' titles.
struct GroupArgument {
    std::string name;
    std::vector<std::string> titles;
};

std::optional<GroupArgument> ParseGroup(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    GroupArgument group{std::string(text.substr(0, equals)), {}};
    std::string_view rest = text.substr(equals + 1);
    while (true) {
        const size_t comma = rest.find(',');
        group.titles.emplace_back(rest.substr(0, comma));
        if (group.titles.back().empty()) return std::nullopt;
        if (comma == std::string_view::npos) return group;
        rest.remove_prefix(comma + 1);
    }
}

struct SearchArguments {
    std::string folder;
    std::string book;
    std::optional<int> method;
    std::optional<std::string> word;
    std::vector<GroupArgument> groups;
    eb::SearchOptions options;
    bool json = false;
};

// Switches that turn one search option off.
bool TurnOff(const std::string& arg, eb::SearchOptions& options) {
    const std::pair<const char*, bool eb::SearchOptions::*> switches[] = {
        {"--no-ending-correction", &eb::SearchOptions::englishEndingCorrection},
        {"--no-compound", &eb::SearchOptions::useCompoundIndex},
        {"--no-readings", &eb::SearchOptions::automaticHiraganaConversion},
        {"--no-base-forms", &eb::SearchOptions::japaneseBaseFormCorrection},
    };
    for (const auto& [name, option] : switches) {
        if (arg != name) continue;
        options.*option = false;
        return true;
    }
    return false;
}

// The folder comes first, then the word; after "--" the word may start with "-".
bool TakePositional(const std::string& arg, SearchArguments& parsed) {
    if (parsed.folder.empty() && !arg.empty()) {
        parsed.folder = arg;
    } else if (!parsed.word && !parsed.folder.empty()) {
        parsed.word = arg;
    } else {
        return false;
    }
    return true;
}

std::optional<SearchArguments> ParseSearchArguments(const std::vector<std::string>& args) {
    SearchArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--book" && hasValue) {
            parsed.book = args[++i];
        } else if (arg == "--method" && hasValue) {
            if (!(parsed.method = MethodCode(args[++i]))) return std::nullopt;
        } else if (arg == "--group" && hasValue) {
            const std::optional<GroupArgument> group = ParseGroup(args[++i]);
            if (!group) return std::nullopt;
            parsed.groups.push_back(*group);
        } else if (arg == "--json") {
            parsed.json = true;
        } else if (arg == "--" && hasValue) {
            if (!TakePositional(args[++i], parsed) || i + 1 != args.size()) return std::nullopt;
        } else if (TurnOff(arg, parsed.options)) {
            continue;
        } else if (arg.starts_with("-") || !TakePositional(arg, parsed)) {
            return std::nullopt;
        }
    }
    // Slot 31 holds the hidden books, not a group that can be searched.
    const bool groupsFit = parsed.groups.size() <= eb::kHiddenBooksGroup;
    if (parsed.folder.empty() || parsed.book.empty() || !parsed.method || !groupsFit) return std::nullopt;
    return parsed;
}

int SearchUsage() {
    std::fputs("usage: ebquery search ...\n", stderr);
    std::fputs(kSearchUsage, stderr);
    return 2;
}

// Names the groups before the scan, so every subbook of a member title
// joins them as the scan adds it.
void FormGroups(eb::BookContext& context, const std::vector<GroupArgument>& groups) {
    std::vector<eb::TitleGroup>& memberships = context.subbooks.titleGroups();
    for (size_t slot = 0; slot < groups.size(); ++slot) {
        context.groupNames[slot] = eb::Utf8ToUtf16(groups[slot].name);
        for (const std::string& title : groups[slot].titles) {
            const std::u16string wanted = eb::Utf8ToUtf16(title);
            auto known = std::ranges::find(memberships, wanted, &eb::TitleGroup::title);
            if (known == memberships.end()) known = memberships.insert(memberships.end(), {wanted, 0});
            known->mask |= 1u << slot;
        }
    }
}

// The first member title that names no subbook, if any.
std::optional<std::string> UnknownMember(const eb::SubbookTable& table, const std::vector<GroupArgument>& groups) {
    for (const GroupArgument& group : groups)
        for (const std::string& title : group.titles)
            if (!table.IsRealSubbook(table.FindByTitle(eb::Utf8ToUtf16(title)))) return title;
    return std::nullopt;
}

// Shows a full-text search's percentage and status line on one terminal line.
class TerminalProgress final : public eb::SearchProgress {
public:
    ~TerminalProgress() override {
        if (shown_) std::fputc('\n', stderr);
    }
    bool Cancelled() override { return false; }
    void SetPercent(int percent) override {
        percent_ = percent;
        Show();
    }
    void SetStatusText(std::string_view utf8) override {
        text_ = utf8;
        Show();
    }

private:
    void Show() {
        std::fprintf(stderr, "\r\033[K%3d%% %s", percent_, text_.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    int percent_ = 0;
    std::string text_;
    bool shown_ = false;
};

// The first line of the heading, as `show --heading` prints it, on one line.
std::string HeadingText(eb::Book& book, const eb::Hit& hit) {
    eb::DisplayList list;
    if (book.SelectSubbook(hit.subbook) != eb::Status::Ok ||
        book.file().Seek(static_cast<int32_t>(hit.headingPosition)) < 0)
        return "";
    book.SetOutputOptions(eb::kOutputAll & ~eb::kOutputGaiji);
    if (book.DecodeText(eb::kDecodeDisplay, list, 1) != eb::Status::Ok) return "";
    std::string text = PlainText(list);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::ranges::replace_if(text, [](char c) { return c == '\n' || c == '\t'; }, ' ');
    return text;
}

void PrintHits(eb::Book& book, const eb::HitList& hits) {
    for (const eb::Hit& hit : hits.hits())
        std::printf("%d\t%u\t%u\t%s\n", hit.subbook, hit.textPosition, hit.headingPosition,
                    HeadingText(book, hit).c_str());
}

void PrintJson(eb::Book& book, const eb::HitList& hits, int methodUsed) {
    const std::string method = methodUsed == eb::kMethodNone ? "null" : Json(MethodName(methodUsed));
    std::printf("{\"method\": %s, \"hits\": [", method.c_str());
    const char* separator = "\n";
    for (const eb::Hit& hit : hits.hits()) {
        std::printf("%s  {\"subbook\": %d, \"text\": %u, \"heading\": %u, \"headingText\": %s}", separator,
                    hit.subbook, hit.textPosition, hit.headingPosition, Json(HeadingText(book, hit)).c_str());
        separator = ",\n";
    }
    std::puts(hits.Count() > 0 ? "\n]}" : "]}");
}

// The subbook or group to search, after the scan; -1 after telling why not.
int FindTarget(eb::BookContext& context, const SearchArguments& args) {
    if (const eb::Status scanned = eb::ScanBooks(context, args.folder); scanned != eb::Status::Ok) {
        Fail("scan failed", scanned);
        return -1;
    }
    const std::optional<std::string> unknown = UnknownMember(context.subbooks, args.groups);
    const std::string& missing = unknown ? *unknown : args.book;
    const int index = unknown ? -1 : FindSubbook(context.subbooks, args.book, true);
    if (index < 0) std::fprintf(stderr, "ebquery: no subbook \"%s\"\n", missing.c_str());
    return index;
}

}  // namespace

int Search(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<SearchArguments> args = ParseSearchArguments(arguments);
    if (!args) return SearchUsage();
    eb::BookContext context(notifier);
    FormGroups(context, args->groups);
    const int target = FindTarget(context, *args);
    if (target < 0) return 2;
    eb::Book book(context);
    if (const eb::Status available = eb::IsMethodAvailable(book, target, *args->method, args->options);
        available != eb::Status::Ok) {
        // A damaged file was named already; a subbook that cannot be selected
        // for another reason offers nothing either, but not by its own doing.
        if (available == eb::Status::MethodNotOffered) {
            std::fprintf(stderr, "ebquery: \"%s\" does not offer the method %s\n", args->book.c_str(),
                         MethodName(*args->method).data());
        } else if (context.damage.count() == 0) {
            Fail("cannot select the subbook", available);
        }
        return 2;
    }

    eb::MecabReadings readings;
    std::optional<TerminalProgress> progress;
    if (isatty(STDERR_FILENO)) progress.emplace();
    eb::Searcher searcher(book, args->options, progress ? &*progress : nullptr, &readings);
    const eb::Status status = searcher.Search(target, eb::Utf8ToUtf16(args->word.value_or("")), *args->method);
    progress.reset();
    if (status != eb::Status::Ok && status != eb::Status::NothingFound) return Fail("search failed", status);

    const eb::HitList& hits = context.hits;
    args->json ? PrintJson(book, hits, searcher.methodUsed()) : PrintHits(book, hits);
    return hits.Count() > 0 ? 0 : 1;
}

}  // namespace ebquery
