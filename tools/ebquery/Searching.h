#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Book.h"
#include "Command.h"
#include "HitList.h"
#include "MecabReadings.h"
#include "Search.h"

// What the commands that search share: the method names, the word's checks,
// the search itself with its progress line, and the headings of hits.
namespace ebquery {

// --method by name or code; nullopt when it is not given. Stops naming the
// methods for anything else.
std::optional<int> MethodOption(const Invocation& invocation);
std::string_view MethodName(int method);

// Stops when `word` is empty or only spaces and `method` needs a word (the
// menus do not; the automatic method takes an empty word for the menu).
void CheckWord(const Invocation& invocation, const std::string& word, int method);

// Shows a full-text search's percentage and status line on one terminal
// line. The search reports in Japanese; an English run gets its texts in
// English.
class TerminalProgress final : public eb::SearchProgress {
public:
    explicit TerminalProgress(const Invocation& invocation) : invocation_(invocation) {}
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    bool Cancelled() override { return false; }
    void SetPercent(int percent) override;
    void SetStatusText(std::string_view utf8) override;

private:
    void Show();
    const Invocation& invocation_;
    int percent_ = 0;
    std::string text_;
    bool shown_ = false;
};

// Searches as the viewer does: with the readings MeCab gives and, on a
// terminal, a progress line while a full-text search runs.
class TerminalSearch {
public:
    TerminalSearch(const Invocation& invocation, eb::Book& book, const eb::SearchOptions& options = {});
    // Searches `word` over `target` (a subbook or a group entry) into the
    // context's hit list; the search's status.
    eb::Status Run(int target, const std::string& word, int method);
    // The method that gave the hits (the automatic choice resolved).
    int methodUsed() const { return searcher_.methodUsed(); }
    // The word that found the hits when it was not the word typed; empty else.
    const std::u16string& searchedWord() const { return searcher_.searchedWord(); }

private:
    eb::MecabReadings readings_;
    TerminalProgress progress_;
    eb::Searcher searcher_;
};

// The first line of the hit's heading on one line, as `show --heading`
// prints it; "" when it cannot be read.
std::string HeadingText(eb::Book& book, const eb::Hit& hit, const eb::GaijiMap* map);

}  // namespace ebquery
