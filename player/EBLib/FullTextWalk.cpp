/*
 * Judges the entries of a text area one at a time, skimming the entries whose ends are plain and
 * decoding the rest to test every term. FullTextWalker answers for a single entry and also picks
 * which entry of an EntryMap needs judging next. SecondHalfWalk runs a walker on its own thread
 * from `from` onwards, recording verdicts in order. The caller then reads those verdicts through
 * VerdictOn once the thread has been joined.
 */
#include "FullTextWalk.h"

#include <algorithm>
#include <utility>

#include "Notifier.h"

namespace eb {

FullTextWalker::FullTextWalker(Book& book, const std::vector<std::string>& terms, bool latin)
    : book_(book), terms_(terms), latin_(latin), walk_(book), skim_(book, walk_, terms, latin) {}

EntryVerdict FullTextWalker::Judge(uint32_t position) {
    // Most entries cannot hold the word, and need no decoding to tell.
    const std::optional<TextAreaSkim::Skimmed> skimmed = skim_.Skim(position);
    // An entry with no candidate inside is settled without decoding: it does not hold the terms,
    // and it counts as self-contained.
    if (skimmed && !skimmed->mayHold) return {skimmed->next, false, true};
    // Holds must run before Next, because it leaves in decoded_ the status that Next reads.
    const bool holds = Holds(position);
    return {walk_.Next(static_cast<int32_t>(position), decoded_), holds, skimmed.has_value()};
}

bool FullTextWalker::Holds(uint32_t position) {
    book_.file().Seek(static_cast<int32_t>(position));
    key_.clear();
    // Decoding stops at the area's end at most, and its status decides both the verdict and where
    // the next entry starts.
    decoded_ = book_.DecodeKeyText(key_, 0, static_cast<int32_t>(walk_.end()));
    return decoded_ == Status::Ok &&
           std::ranges::all_of(terms_, [&](const std::string& t) { return ContainsTerm(key_, t, latin_); });
}

size_t FullTextWalker::NextToJudge(const EntryMap& map, size_t entry) {
    if (entry >= map.size()) return map.size();
    const size_t decoded = map.NextDecoded(entry);
    const std::optional<uint64_t> candidate = skim_.NextCandidate(map.start(entry));
    // Entries before the lesser of these two can be passed over; for example, with starts 0, 100,
    // 250, 400, an always-decoded entry at 3 and a candidate at 260, entry 2 comes next.
    return candidate ? std::min(decoded, map.EntryHolding(*candidate, entry)) : decoded;
}

SecondHalfWalk::SecondHalfWalk(const SubbookTable& subbooks, std::shared_ptr<SliceCache> slices, int subbook,
                               const std::vector<std::string>& terms, bool latin, uint32_t from)
    : from_(from), slices_(std::move(slices)), after_(static_cast<int32_t>(from)) {
    // The thread starts only after every member is initialised, and it works on its own copies of
    // the table and the terms.
    thread_ = std::thread(&SecondHalfWalk::Walk, this, subbooks, subbook, terms, latin);
}

SecondHalfWalk::~SecondHalfWalk() {
    // The walk checks stop_ before each entry, so it ends after the entry under way.
    stop_ = true;
    Finish();
}

void SecondHalfWalk::Finish() {
    if (thread_.joinable()) thread_.join();
}

void SecondHalfWalk::Walk(SubbookTable subbooks, int subbook, std::vector<std::string> terms, bool latin) {
    try {
        JudgeEntries(subbooks, subbook, terms, latin);
    } catch (...) {
        // Whatever was judged before stands; the caller walks on from after_.
    }
    {
        const std::lock_guard lock(mutex_);
        // done_ is set under the mutex, so Wait cannot miss the notification.
        done_ = true;
    }
    ended_.notify_all();
}

// Runs on the walk's own thread, touching nothing the caller's thread uses:
// its own book over its own copy of the subbook table, and a notifier that
// only tells whether anything was reported.
void SecondHalfWalk::JudgeEntries(const SubbookTable& subbooks, int subbook, const std::vector<std::string>& terms,
                                  bool latin) {
    RecordingNotifier notifier;
    BookContext context(notifier);
    context.subbooks = subbooks;
    context.slices = slices_;
    Book book(context);
    // A notice from the book ends the walk, and only the entries judged before it count.
    if (book.SelectSubbook(subbook) != Status::Ok || !notifier.notices.empty()) return;
    FullTextWalker walker(book, terms, latin);
    for (int32_t position = after_; position >= 0 && !stop_; position = after_) {
        const EntryVerdict verdict = walker.Judge(static_cast<uint32_t>(position));
        if (!notifier.notices.empty()) return;
        judged_.push_back({static_cast<uint32_t>(position), verdict.holds, verdict.selfContained});
        after_ = verdict.next;
    }
}

void SecondHalfWalk::Wait(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    // Returns when the walk ends or the time passes, whichever comes first.
    ended_.wait_for(lock, time, [this] { return done_.load(); });
}

std::optional<EntryVerdict> SecondHalfWalk::VerdictOn(uint32_t position) {
    if (position < from_) return std::nullopt;
    // Joining first means judged_ and after_ are read only after the thread has stopped writing
    // them.
    Finish();
    while (cursor_ < judged_.size() && judged_[cursor_].position < position) ++cursor_;
    // cursor_ only moves forward, so positions must be asked for in ascending order.
    if (cursor_ == judged_.size() || judged_[cursor_].position != position) return std::nullopt;
    // The last verdict's next entry is wherever the walk stopped, that is after_.
    const int32_t next = cursor_ + 1 < judged_.size() ? static_cast<int32_t>(judged_[cursor_ + 1].position) : after_;
    return EntryVerdict{next, judged_[cursor_].holds, judged_[cursor_].selfContained};
}

}  // namespace eb
