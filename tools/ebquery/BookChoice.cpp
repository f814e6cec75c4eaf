/*
 * Settles which book and subbook a query works on and reads entries from it, stopping through
 * invocation.Fail with an English or Japanese message; code after each Fail relies on it not
 * returning. ScanFolder checks the folder and fills the context's subbook table, FindSubbook turns
 * what the user typed into a table index, and OpenSubbook chains the two and selects that subbook.
 * SeekEntry then checks a position against the subbook's text and page areas before ReadEntry
 * decodes the entry there.
 */
#include "BookChoice.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <QString>

#include "Catalog.h"
#include "Codes.h"

namespace ebquery {
namespace {

// What a typed name and a title are compared as: full-width forms and the
// ideographic space become their plain forms, and case is folded.
QString Folded(const std::u16string& text) {
    // NFKC turns full-width letters into ASCII and the ideographic space into a plain space, so
    // "ＫＯＫＵＧＯ" and "kokugo" fold alike.
    return QString::fromStdU16String(text).normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool Usable(const eb::SubbookTable& table, int index, bool withGroups) {
    // Real subbooks always count; group entries count only when `withGroups` asks for them.
    return table.IsRealSubbook(index) || (withGroups && table.Get(index) && table.Get(index)->isGroupEntry());
}

// "0 国語 (KOKUGO), 1 英和 (EIWA)": what the user can type for each.
std::string Listing(const Invocation& invocation, const eb::SubbookTable& table, const std::vector<int>& indexes) {
    std::string list;
    for (const int index : indexes) {
        const eb::SubbookRecord& record = *table.Get(index);
        // Group entries have no folder of their own, so the word "group" stands in its place.
        const std::string place = record.isGroupEntry() ? invocation.Say("group", "グループ")
                                                        : eb::Utf16ToUtf8(record.directoryName);
        list += (list.empty() ? "" : ", ") + std::to_string(index) + " " + eb::Utf16ToUtf8(record.title) + " (" +
                place + ")";
    }
    return list;
}

}  // namespace

void ScanFolder(const Invocation& invocation, eb::BookContext& context, const std::string& folder) {
    std::error_code error;
    // The error_code form gives not_found for a missing path instead of throwing; other failures
    // leave a type that is not directory, so they get the second message.
    const auto kind = std::filesystem::status(folder, error).type();
    if (kind == std::filesystem::file_type::not_found)
        invocation.Fail(invocation.Say("%1: no such directory", "%1: そのようなフォルダはありません", {folder}));
    if (kind != std::filesystem::file_type::directory)
        invocation.Fail(invocation.Say("%1 is not a directory", "%1 はフォルダではありません", {folder}));
    if (const eb::Status scanned = eb::ScanBooks(context, folder); scanned != eb::Status::Ok)
        invocation.Fail(invocation.Say("the scan of %1 failed (status %2)", "%1 の検索に失敗しました (ステータス %2)",
                                       {folder, std::to_string(eb::StatusNumber(scanned))}));
    // The scan must have put a real subbook in slot 0.
    if (!context.subbooks.IsRealSubbook(0))
        invocation.Fail(invocation.Say("no book found below %1", "%1 の下に本が見つかりません", {folder}));
}

int FindSubbook(const Invocation& invocation, const eb::SubbookTable& table, const std::string& name, bool withGroups) {
    // A number is tried as an index first; if no usable subbook has it, the text is matched as a
    // title or folder name, so a subbook titled "2" can still be found.
    if (const std::optional<int32_t> index = Decimal(name); index && Usable(table, *index, withGroups)) return *index;
    const QString wanted = Folded(eb::Utf8ToUtf16(name));
    std::vector<int> matches;
    std::vector<int> usable;
    for (int index = 0; index < table.Count(); ++index) {
        if (!Usable(table, index, withGroups)) continue;
        usable.push_back(index);
        const eb::SubbookRecord& record = *table.Get(index);
        // Group entries are matched by title only.
        const bool byDirectory = !record.isGroupEntry() && Folded(record.directoryName) == wanted;
        if (Folded(record.title) == wanted || byDirectory) matches.push_back(index);
    }
    // Exactly one match wins; none lists every usable subbook, several lists only the matches and
    // asks for an index.
    if (matches.size() == 1) return matches.front();
    if (matches.empty())
        invocation.Fail(invocation.Say("no subbook \"%1\"; the subbooks are %2", "サブブック「%1」はありません。サブブック: %2",
                                       {name, Listing(invocation, table, usable)}));
    invocation.Fail(invocation.Say("\"%1\" names several subbooks: %2; give its index",
                                   "「%1」に当てはまるサブブックが複数あります: %2。番号で指定してください",
                                   {name, Listing(invocation, table, matches)}));
}

int OpenSubbook(const Invocation& invocation, eb::BookContext& context, eb::Book& book, const std::string& folder) {
    const std::string name = invocation.Required("book");
    ScanFolder(invocation, context, folder);
    const int index = FindSubbook(invocation, context.subbooks, name);
    if (const eb::Status selected = book.SelectSubbook(index); selected != eb::Status::Ok) {
        // Damage was told with the file it lies in; anything else is told here.
        const std::string why = context.damage.count() == 0
                                    ? invocation.Say("cannot select the subbook (status %1)",
                                                     "サブブックを選択できません (ステータス %1)",
                                                     {std::to_string(eb::StatusNumber(selected))})
                                    : std::string();
        invocation.Fail(why);
    }
    return index;
}

const eb::SubbookIndexEntry& TextArea(const Invocation& invocation, const eb::Book& book) {
    const eb::SubbookIndexEntry* area = book.FindIndex(eb::kIndexText);
    if (!area) invocation.Fail(invocation.Say("the subbook has no text area", "サブブックに本文がありません"));
    return *area;
}

void SeekEntry(const Invocation& invocation, eb::Book& book, int32_t position) {
    const eb::SubbookIndexEntry* area = &TextArea(invocation, book);
    // Besides the text area, positions inside the menu, image menu and start page areas are
    // accepted.
    constexpr uint16_t kPages[] = {eb::kIndexText,         eb::kIndexMenu,      eb::kIndexMenu20,
                                   eb::kIndexImageMenu0E, eb::kIndexImageMenu, eb::kIndexStartPage};
    const eb::SubbookIndexEntry* holder = book.IndexAt(static_cast<uint32_t>(position));
    if (!holder || std::ranges::find(kPages, holder->id) == std::end(kPages)) {
        const uint32_t start = eb::BlockPosition(area->startBlock);
        // The last byte of the area, one before the position of the block just past it.
        const uint32_t end = eb::BlockPosition(area->startBlock + area->blockCount) - 1;
        invocation.Fail(invocation.Say("position %1 lies outside the text area (%2 to %3)",
                                       "位置 %1 は本文の範囲 (%2〜%3) の外です",
                                       {std::to_string(position), std::to_string(start), std::to_string(end)}));
    }
    if (book.SeekText(position) == eb::Status::Ok) return;
    // A file cut short inside its area was told as damage.
    if (book.context().damage.count() != 0) invocation.Fail("");
    invocation.Fail(invocation.Say("cannot read position %1", "位置 %1 を読めません", {std::to_string(position)}));
}


eb::DisplayList ReadEntry(const Invocation& invocation, eb::Book& book, int32_t position, int newlineBudget) {
    SeekEntry(invocation, book, position);
    eb::DisplayList entry;
    // `newlineBudget` is passed on unchanged to bound how much the decoder shows.
    const eb::Status status = book.DecodeText(eb::kDecodeDisplay, entry, newlineBudget);
    if (status != eb::Status::Ok)
        invocation.Fail(invocation.Say("nothing to show at position %1 (status %2)",
                                       "位置 %1 に表示するものがありません (ステータス %2)",
                                       {std::to_string(position), std::to_string(eb::StatusNumber(status))}));
    return entry;
}

const eb::GaijiMap* TextGaijiMap(const Invocation& invocation, const eb::BookContext& context, int subbook) {
    // The "no-gaiji-map" option turns the map off; otherwise the context's map for `subbook` is
    // used, which may itself be null.
    return invocation.Has("no-gaiji-map") ? nullptr : context.gaijiMaps.For(subbook);
}

}  // namespace ebquery
