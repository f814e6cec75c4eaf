// ebquery search: the hits of a word, one line each.
#include <algorithm>
#include <cstdio>

#include "BookChoice.h"
#include "Catalog.h"
#include "Codes.h"
#include "Commands.h"
#include "Searching.h"

namespace ebquery {
namespace {

// A book group formed on the command line: its name and its members' names.
struct GroupArgument {
    std::string name;
    // Members are kept as typed. JoinMembers resolves each one the way --book names a subbook.
    std::vector<std::string> members;
};

// Splits NAME=A,B into the name NAME and the members A and B. For example, "dict=1,kojien" gives
// the name "dict" and the members "1" and "kojien". Text with no '=' leaves the member list empty.
// "g=", "g=a," and "g=a,,b" each end with an empty member. All of these fail with the usage
// message.
GroupArgument ParseGroup(const Invocation& invocation, std::string_view text) {
    const size_t equals = text.find('=');
    GroupArgument group;
    // An equals sign at position 0 means an empty name, which is treated like a missing '='.
    if (equals != 0 && equals != std::string_view::npos) {
        group.name = text.substr(0, equals);
        for (std::string_view rest = text.substr(equals + 1);;) {
            const size_t comma = rest.find(',');
            group.members.emplace_back(rest.substr(0, comma));
            // The split stops at the first empty member, so the check below sees it as the last
            // one.
            if (group.members.back().empty() || comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (group.members.empty() || group.members.back().empty())
        invocation.Fail(invocation.Say("--group needs NAME=BOOK1,BOOK2..., not '%1'",
                                       "--group には NAME=BOOK1,BOOK2... を指定してください ('%1' は使えません)",
                                       {std::string(text)}));
    return group;
}

// Each --group takes the next slot in the order the options were given, and that slot becomes the
// group's bit.
std::vector<GroupArgument> Groups(const Invocation& invocation) {
    std::vector<GroupArgument> groups;
    for (const std::string& text : invocation.Values("group")) groups.push_back(ParseGroup(invocation, text));
    // Slot 31 holds the hidden books, not a group that can be searched.
    if (groups.size() > eb::kHiddenBooksGroup)
        invocation.Fail(invocation.Say("at most %1 groups can be formed", "グループは %1 個までです",
                                       {std::to_string(eb::kHiddenBooksGroup)}));
    return groups;
}

// Names the groups before the scan, so every subbook of a member joins them
// as the scan adds it.
void NameGroups(eb::BookContext& context, const std::vector<GroupArgument>& groups) {
    // The slot index is the group's bit number, so names and masks line up by index.
    for (size_t slot = 0; slot < groups.size(); ++slot) context.groupNames[slot] = eb::Utf8ToUtf16(groups[slot].name);
}

// Gives each member's title the bit of its group. A member is named as
// --book names a subbook; every subbook of the same title joins, as in the
// viewer.
void JoinMembers(const Invocation& invocation, eb::SubbookTable& table, const std::vector<GroupArgument>& groups) {
    // A reference into the table, so the masks set below change the table itself.
    std::vector<eb::TitleGroup>& memberships = table.titleGroups();
    for (size_t slot = 0; slot < groups.size(); ++slot) {
        for (const std::string& member : groups[slot].members) {
            // FindSubbook resolves the member exactly as --book would.
            const std::u16string& title = table.Get(FindSubbook(invocation, table, member))->title;
            // Sets the slot's bit in the mask of the title's group entry; slot 2, for example,
            // sets 1u << 2, which is 4.
            std::ranges::find(memberships, title, &eb::TitleGroup::title)->mask |= 1u << slot;
            // Walks the indices from 0 while IsRealSubbook holds, and gives every real subbook
            // with this title the same bit, so a title and all of its subbooks join together.
            for (int index = 0; table.IsRealSubbook(index); ++index)
                if (table.Get(index)->title == title) table.Get(index)->groupBits |= 1u << slot;
        }
    }
}

// Switches that turn one search option off.
eb::SearchOptions Options(const Invocation& invocation) {
    // Starts from the SearchOptions defaults. Each switch can only turn its option off.
    eb::SearchOptions options;
    // Maps each switch name to a pointer-to-member. A new --no- switch needs an entry here and one
    // in Declare.
    const std::pair<const char*, bool eb::SearchOptions::*> switches[] = {
        {"no-ending-correction", &eb::SearchOptions::englishEndingCorrection},
        {"no-compound", &eb::SearchOptions::useCompoundIndex},
        {"no-readings", &eb::SearchOptions::automaticHiraganaConversion},
        {"no-base-forms", &eb::SearchOptions::japaneseBaseFormCorrection},
    };
    for (const auto& [name, option] : switches)
        if (invocation.Has(name)) options.*option = false;
    return options;
}

// Uses the gaiji map of the hit's own subbook, since the hits of a group search can come from
// several subbooks.
std::string HitHeading(const Invocation& invocation, eb::Book& book, const eb::Hit& hit) {
    return HeadingText(book, hit, TextGaijiMap(invocation, book.context(), hit.subbook));
}

// One line per hit: subbook, text position, heading position and heading, separated by tabs.
void PrintHits(const Invocation& invocation, eb::Book& book, const eb::HitList& hits) {
    for (const eb::Hit& hit : hits.hits())
        std::printf("%d\t%u\t%u\t%s\n", hit.subbook, hit.textPosition, hit.headingPosition,
                    HitHeading(invocation, book, hit).c_str());
}

// Builds an object with the keys method, searchedWord and hits. method is null for kMethodNone.
// searchedWord appears only when the search used a different word. ordered_json keeps the keys in
// the order they are inserted.
nlohmann::ordered_json HitsJson(const Invocation& invocation, eb::Book& book, const eb::HitList& hits, int methodUsed,
                                const std::u16string& searchedWord) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const eb::Hit& hit : hits.hits())
        list.push_back({{"subbook", hit.subbook},
                        {"text", hit.textPosition},
                        {"heading", hit.headingPosition},
                        {"headingText", HitHeading(invocation, book, hit)}});
    const nlohmann::ordered_json method =
        methodUsed == eb::kMethodNone ? nlohmann::ordered_json() : nlohmann::ordered_json(MethodName(methodUsed));
    nlohmann::ordered_json result = {{"method", method}};
    if (!searchedWord.empty()) result["searchedWord"] = eb::Utf16ToUtf8(searchedWord);
    result["hits"] = list;
    return result;
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclareJson(parser);
    DeclareGaijiMap(parser);
    parser.addOption({"method", "", "M"});
    parser.addOption({"group", "", "NAME=BOOKS"});
    for (const char* flag : {"no-ending-correction", "no-compound", "no-readings", "no-base-forms"})
        parser.addOption({flag, ""});
}

// Parses and checks every option first. It then scans the folder and forms the groups, checks that
// the method is available, searches, and prints the hits. The exit status comes from the number of
// hits.
int Run(Invocation& invocation) {
    const std::vector<std::string> operands = invocation.Operands({"DIR", "WORD"}, 1);
    const std::string book = invocation.Required("book");
    const std::optional<int> method = MethodOption(invocation);
    // Required is called only for its missing-option failure. MethodOption returns nullopt only
    // when --method is absent, so *method is set past this point.
    if (!method) invocation.Required("method");
    // WORD is the second operand. When it is absent the word is empty, which CheckWord accepts
    // only for the menu cases.
    const std::string word = operands.size() > 1 ? operands[1] : "";
    CheckWord(invocation, word, *method);
    // The groups are parsed before any book data is read, so malformed --group text fails early.
    const std::vector<GroupArgument> groups = Groups(invocation);

    eb::BookContext context(invocation.notifier());
    NameGroups(context, groups);
    ScanFolder(invocation, context, operands[0]);
    // The join runs after the scan, because members are resolved against the scanned table. The
    // target is resolved after the join, so that a group named by --book already has its members.
    JoinMembers(invocation, context.subbooks, groups);
    const int target = FindSubbook(invocation, context.subbooks, book, true);
    eb::Book reader(context);
    const eb::SearchOptions options = Options(invocation);
    // Checked before searching, so that an unavailable method or an unselectable subbook gets its
    // own message instead of a search status.
    if (const eb::Status available = eb::IsMethodAvailable(reader, target, *method, options);
        available != eb::Status::Ok) {
        // A damaged file was named already; a subbook that cannot be selected
        // for another reason offers nothing either, but not by its own doing.
        if (available == eb::Status::MethodNotOffered)
            invocation.Fail(invocation.Say("\"%1\" does not offer the method %2", "「%1」では検索方法 %2 は使えません",
                                           {book, std::string(MethodName(*method))}));
        if (context.damage.count() == 0)
            invocation.Fail(invocation.Say("cannot select the subbook (status %1)", "サブブックを選択できません (ステータス %1)",
                                           {std::to_string(eb::StatusNumber(available))}));
        // The message is empty because the damage report has already told the user what went
        // wrong.
        invocation.Fail("");
    }

    TerminalSearch search(invocation, reader, options);
    const eb::Status status = search.Run(target, word, *method);
    // NothingFound is not an error here. The exit status below distinguishes no hits from some
    // hits.
    if (status != eb::Status::Ok && status != eb::Status::NothingFound)
        invocation.Fail(invocation.Say("the search failed (status %1)", "検索に失敗しました (ステータス %1)",
                                       {std::to_string(eb::StatusNumber(status))}));
    // The search wrote its hits into the context's list, not into the TerminalSearch.
    const eb::HitList& hits = context.hits;
    // A corrected word is said, so that hits of another word are not taken for the typed one's.
    if (!search.searchedWord().empty())
        std::fprintf(stderr, "%s\n",
                     invocation.Say("searched for: %1", "検索した語: %1", {eb::Utf16ToUtf8(search.searchedWord())}).c_str());
    if (invocation.Has("json"))
        PrintJson(HitsJson(invocation, reader, hits, search.methodUsed(), search.searchedWord()));
    else
        PrintHits(invocation, reader, hits);
    // Any hit gives kExitDone; an empty list gives kExitNothing, which the help text documents as
    // 1.
    return hits.Count() > 0 ? kExitDone : kExitNothing;
}

}  // namespace

// Registered with the same layout as the other commands. The help text names the tab-separated
// columns that PrintHits writes.
const Command kSearchCommand = {
    "search",
    "search DIR --book B --method M [--group NAME=BOOK1,BOOK2...]... [--json]\n"
    "       [--no-ending-correction] [--no-compound] [--no-readings] [--no-base-forms]\n"
    "       [--no-gaiji-map]\n"
    "       [--] WORD",
    {"list the hits of a word with their positions", "語を検索して候補と位置を一覧表示します"},
    {
        "Searches WORD in subbook or group B with method M and prints one line per hit:\n"
        "SUBBOOK<TAB>TEXTPOS<TAB>HEADINGPOS<TAB>HEADING. show prints a hit's entry;\n"
        "lookup does both in one step.\n"
        "\n"
        "  --book B                 the subbook (its index, title or directory) or a\n"
        "                           group formed with --group\n"
        "  --method M               exact, prefix, suffix, keyword, headword-keyword,\n"
        "                           fulltext, menu, imagemenu, auto, or a method code\n"
        "  --group NAME=BOOKS       form a group of the subbooks named (as --book names\n"
        "                           them, separated by commas) that --book can search\n"
        "  --json                   the method used and the hits as JSON\n"
        "  --no-ending-correction   no English ending correction (studied -> study)\n"
        "  --no-compound            no compound index for keyword searches\n"
        "  --no-readings            no readings of kanji words in EB books\n"
        "  --no-base-forms          no dictionary forms of inflected Japanese words\n"
        "  --no-gaiji-map           headings with external characters as [HA121] even\n"
        "                           where a map names them\n"
        "  --                       what follows is WORD, even when it starts with -\n"
        "\n"
        "Exit status: 0 with hits, 1 with none, 2 on errors or damaged book data.\n",
        "サブブックまたはグループ B で WORD を検索方法 M で検索し、候補を1行に1つずつ\n"
        "表示します: SUBBOOK<TAB>TEXTPOS<TAB>HEADINGPOS<TAB>HEADING。候補の項目は show で\n"
        "表示できます。lookup は検索と表示を一度に行います。\n"
        "\n"
        "  --book B                 サブブック (番号、タイトル、フォルダ名) または --group で\n"
        "                           作ったグループ\n"
        "  --method M               exact, prefix, suffix, keyword, headword-keyword,\n"
        "                           fulltext, menu, imagemenu, auto、または検索方法のコード\n"
        "  --group NAME=BOOKS       指定したサブブック (--book と同じ指定をコンマで区切る) の\n"
        "                           グループを作り、--book で検索できるようにします\n"
        "  --json                   使った検索方法と候補を JSON で表示します\n"
        "  --no-ending-correction   英語の語尾補正をしません (studied -> study)\n"
        "  --no-compound            キーワード検索に複合検索インデックスを使いません\n"
        "  --no-readings            EB の本で漢字の語の読みを使いません\n"
        "  --no-base-forms          活用した日本語の語の基本形を使いません\n"
        "  --no-gaiji-map           見出しの外字はマップがあっても [HA121] の形で表示します\n"
        "  --                       この後は先頭が - でも WORD です\n"
        "\n"
        "終了コード: 候補があれば 0、なければ 1、エラーや本の損傷は 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
