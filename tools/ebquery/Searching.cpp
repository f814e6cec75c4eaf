/*
 * Implements the search helpers the commands share. Method names map to codes in both directions,
 * the word check rejects blank words, and TerminalProgress writes one self-overwriting line on
 * standard error. TerminalSearch wraps a Searcher that receives the MeCab readings, and receives
 * the progress object only when standard error is a terminal. HeadingText decodes a hit's heading
 * into one line.
 */
#include "Searching.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Codes.h"
#include "CommandSupport.h"

namespace ebquery {
namespace {

// MethodOption accepts either column of this table. MethodName returns the name of the first row
// whose code matches.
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

// True when every character is an ASCII space, an ideographic space or a tab. The conversion to
// UTF-16 makes the ideographic space a single unit to compare. An empty word also gives true,
// because all_of holds on an empty range.
bool OnlySpaces(const std::string& word) {
    const std::u16string wide = eb::Utf8ToUtf16(word);
    return std::ranges::all_of(wide, [](char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\t'; });
}

}  // namespace

std::optional<int> MethodOption(const Invocation& invocation) {
    if (!invocation.Has("method")) return std::nullopt;
    const std::string text = invocation.Value("method");
    // Numeric text is matched against the codes, so a method can be given either by name or by its
    // code.
    const std::optional<int32_t> number = Decimal(text);
    for (const auto& [name, code] : kMethodNames)
        if (text == name || number == code) return code;
    // Reached only when neither a name nor a code matched. No return follows, because the command
    // ends here.
    invocation.Fail(invocation.Say("unknown method '%1'; the methods are exact, prefix, suffix, keyword, "
                                   "headword-keyword, menu, imagemenu, fulltext and auto (or their codes 1-7, 126, 127)",
                                   "不明な検索方法 '%1' です。検索方法は exact, prefix, suffix, keyword, "
                                   "headword-keyword, menu, imagemenu, fulltext, auto (またはコード 1-7, 126, 127) です",
                                   {text}));
}

std::string_view MethodName(int method) {
    for (const auto& [name, known] : kMethodNames)
        if (known == method) return name;
    // "none" is returned for any code not in the table.
    return "none";
}

void CheckWord(const Invocation& invocation, const std::string& word, int method) {
    const bool menu = method == eb::kMethodMenu || method == eb::kMethodImageMenu;
    // The automatic method with an empty word stands for the menu, so it needs no word.
    const bool menuByChoice = method == eb::kMethodAutomatic && word.empty();
    if (!menu && !menuByChoice && OnlySpaces(word))
        invocation.Fail(invocation.Say("the search word is empty", "検索語が空です"));
}

TerminalProgress::~TerminalProgress() {
    // Ends the progress line with a newline, so later output starts on a fresh line.
    if (shown_) std::fputc('\n', stderr);
}

void TerminalProgress::SetPercent(int percent) {
    percent_ = percent;
    Show();
}

void TerminalProgress::SetStatusText(std::string_view utf8) {
    text_ = utf8;
    // Status texts that match a known format are rewritten in the run's language. Texts that match
    // no format are shown as given.
    if (const auto title = FilledIn(eb::kSearchingFormat, utf8))
        text_ = invocation_.Say("searching %1", "%1を検索中", {*title});
    else if (const auto count = FilledIn(eb::kHitsFoundFormat, utf8))
        text_ = *count == "1" ? invocation_.Say("1 hit found", "1件見つかりました")
                              : invocation_.Say("%1 hits found", "%1件見つかりました", {*count});
    Show();
}

void TerminalProgress::Show() {
    // \r returns to the start of the line and ESC[K clears the rest, so each update overwrites the
    // last. %3d pads the percentage to three columns.
    std::fprintf(stderr, "\r\033[K%3d%% %s", percent_, text_.c_str());
    std::fflush(stderr);
    shown_ = true;
}

TerminalSearch::TerminalSearch(const Invocation& invocation, eb::Book& book, const eb::SearchOptions& options)
    : progress_(invocation), searcher_(book, options, isatty(STDERR_FILENO) ? &progress_ : nullptr, &readings_) {}

eb::Status TerminalSearch::Run(int target, const std::string& word, int method) {
    return searcher_.Search(target, eb::Utf8ToUtf16(word), method);
}

std::string HeadingText(eb::Book& book, const eb::Hit& hit, const eb::GaijiMap* map) {
    eb::DisplayList list;
    // Returns "" when the subbook cannot be selected or the heading position cannot be reached.
    if (book.SelectSubbook(hit.subbook) != eb::Status::Ok ||
        book.file().Seek(static_cast<int32_t>(hit.headingPosition)) < 0)
        return "";
    book.SetOutputOptions(eb::kOutputAll);
    // The 1 matches what show --heading passes to ReadEntry, so only the heading's first line is
    // decoded.
    if (book.DecodeText(eb::kDecodeDisplay, list, 1) != eb::Status::Ok) return "";
    std::string text = PlainText(list, map);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing newlines are dropped first, then the remaining newlines and tabs become spaces, so
    // the heading cannot break the tab-separated hit line.
    std::ranges::replace_if(text, [](char c) { return c == '\n' || c == '\t'; }, ' ');
    return text;
}

}  // namespace ebquery
