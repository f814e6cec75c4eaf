// Entries of the book that FreePWING builds from tests/freepwing/test.txt
// decode to the text of their source: headings, bodies, references, in both
// of its text contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "DisplayList.h"
#include "Search.h"
#include "TextAreaWalk.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

struct SourceEntry {
    std::string tag;
    std::string heading;              // "reading 【written】", as the parser writes it
    std::string body;                 // references as their label
    std::vector<std::string> targets;  // the tags the references name
    bool endsContext = false;          // the last entry of its text context
};

std::vector<SourceEntry> ReadSource() {
    std::ifstream in(std::string(EB_FREEPWING_SOURCE_DIR) + "/test.txt");
    std::vector<SourceEntry> entries;
    const std::regex reference(R"(\{([^|}]*)\|([A-Za-z0-9_-]+)\})");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line == "=context") {
            if (!entries.empty()) entries.back().endsContext = true;
            continue;
        }
        std::istringstream fields(line);
        std::string tag, reading, written, body;
        std::getline(fields, tag, '\t');
        std::getline(fields, reading, '\t');
        std::getline(fields, written, '\t');
        std::getline(fields, body);
        SourceEntry entry{tag, reading + " 【" + written + "】", std::regex_replace(body, reference, "$1"), {}};
        for (std::sregex_iterator it(body.begin(), body.end(), reference), end; it != end; ++it) {
            entry.targets.push_back((*it)[2]);
        }
        entries.push_back(entry);
    }
    if (!entries.empty()) entries.back().endsContext = true;
    return entries;
}

std::string PlainText(const eb::DisplayList& list) {
    std::u16string text;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (item.IsText()) text += item.Text();
        if (!item.IsText() && item.Type() == eb::RecordType::LineBreak) text += u'\n';
    }
    return eb::Utf16ToUtf8(text);
}

std::vector<uint32_t> ReferenceTargets(const eb::DisplayList& list) {
    std::vector<uint32_t> targets;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (!item.IsText() && item.Type() == eb::RecordType::ReferenceStart)
            targets.push_back(item.Get(eb::record::ReferenceStart::kTarget));
    }
    return targets;
}

class FreePwingDecode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ebtest::BuildFreePwingBook(EB_FREEPWING_SOURCE_DIR, dir / "book"), "");
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    }

    struct Decoded {
        uint32_t position;
        std::string text;
        std::vector<uint32_t> targets;
    };

    // Entry by entry through the text area, every context of it.
    std::vector<Decoded> Walk() {
        eb::TextAreaWalk walk(book);
        EXPECT_FALSE(walk.empty());
        std::vector<Decoded> entries;
        book.SetOutputOptions(eb::kOutputReferences);
        for (int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start());
             position >= 0 && entries.size() < 100;) {
            book.file().Seek(position);
            eb::DisplayList list;
            const eb::Status decoded = book.DecodeText(eb::kDecodeDisplay, list);
            EXPECT_EQ(decoded, eb::Status::Ok);
            entries.push_back({static_cast<uint32_t>(position), PlainText(list), ReferenceTargets(list)});
            position = walk.Next(position, decoded);
        }
        return entries;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
};

TEST_F(FreePwingDecode, EntriesDecodeToTheirSourceText) {
    const std::vector<SourceEntry> source = ReadSource();
    const std::vector<Decoded> decoded = Walk();
    ASSERT_EQ(decoded.size(), source.size());

    for (size_t i = 0; i < source.size(); ++i) {
        // The final line break of a context's last entry is followed by the
        // end code, not by another entry, so it stays.
        const std::string ending = source[i].endsContext ? "\n" : "";
        EXPECT_EQ(decoded[i].text, source[i].heading + "\n" + source[i].body + ending) << source[i].tag;
        // A reference leads to the entry its source names.
        ASSERT_EQ(decoded[i].targets.size(), source[i].targets.size()) << source[i].tag;
        for (size_t r = 0; r < source[i].targets.size(); ++r) {
            eb::DisplayList target;
            ASSERT_EQ(book.DecodeEntryAt(0, static_cast<int32_t>(decoded[i].targets[r]), target), eb::Status::Ok);
            const size_t named = static_cast<size_t>(std::find_if(source.begin(), source.end(), [&](const SourceEntry& e) {
                                                         return e.tag == source[i].targets[r];
                                                     }) - source.begin());
            EXPECT_EQ(PlainText(target), decoded[named].text) << source[i].tag;
        }
    }
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(FreePwingDecode, IndexPositionsGiveHeadingsAndEntries) {
    const std::vector<SourceEntry> source = ReadSource();
    const std::vector<Decoded> decoded = Walk();
    ASSERT_EQ(decoded.size(), source.size());

    // The prefix index is one leaf page: flags, key length, entry count, then
    // per word its key and the text and heading positions.
    const eb::SubbookIndexEntry* index = book.FindIndex(eb::kIndexHeadingB);
    ASSERT_NE(index, nullptr);
    eb::BookFile& file = book.file();
    file.SeekBlock(index->startBlock);
    file.ReadUInt8();
    file.ReadUInt8();
    const uint16_t count = file.ReadUInt16();
    std::vector<std::pair<uint32_t, uint32_t>> words;
    for (uint16_t i = 0; i < count; ++i) {
        file.Seek(file.ReadUInt8(), eb::SeekOrigin::Current);
        const uint32_t text = file.ReadPosition();
        const uint32_t heading = file.ReadPosition();
        words.emplace_back(text, heading);
    }

    // Every word leads to one of the entries and to that entry's heading;
    // every entry is found by its reading and its written form.
    ASSERT_GE(words.size(), 2 * source.size());
    std::map<size_t, int> wordsPerEntry;
    book.SetOutputOptions(eb::kOutputReferences);
    for (const auto& [text, heading] : words) {
        eb::DisplayList list;
        ASSERT_EQ(book.DecodeEntryAt(0, static_cast<int32_t>(text), list), eb::Status::Ok);
        const auto entry = std::find_if(decoded.begin(), decoded.end(),
                                        [&](const Decoded& d) { return d.text == PlainText(list); });
        ASSERT_NE(entry, decoded.end()) << text;
        const size_t i = static_cast<size_t>(entry - decoded.begin());
        ++wordsPerEntry[i];
        ASSERT_EQ(book.DecodeHeading(0, static_cast<int32_t>(heading), true, list), eb::Status::Ok);
        EXPECT_EQ(PlainText(list), source[i].heading) << heading;
    }
    EXPECT_EQ(wordsPerEntry.size(), source.size());
}

// `ebquery dump`, the continuous view and full-text search step through the
// text area alike: each reaches the entries of the second context.
TEST_F(FreePwingDecode, DumpContinuousViewAndFullTextReachEveryContext) {
    std::vector<uint32_t> walked;
    for (const Decoded& entry : Walk()) walked.push_back(entry.position);
    const std::string ebquery = std::string(EB_EBQUERY_PATH) + " ";
    const std::string subbook = "'" + dir.path().string() + "' --book 0";

    const ebtest::CommandRun dump = ebtest::RunCommand(ebquery + "dump " + subbook);
    EXPECT_EQ(dump.exitStatus, 0) << dump.errors;
    std::vector<uint32_t> dumped;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("@")) dumped.push_back(static_cast<uint32_t>(std::stoul(line.substr(1))));
    EXPECT_EQ(dumped, walked);
    for (const SourceEntry& entry : ReadSource()) EXPECT_NE(dump.output.find(entry.heading), std::string::npos);

    // From the first context's last entry on, the view goes on into the second.
    const ebtest::CommandRun view = ebtest::RunCommand(ebquery + "render " + subbook + " --position " +
                                                       std::to_string(walked.at(1)) +
                                                       " --continuous --height 5000 --select-all --copy");
    EXPECT_EQ(view.exitStatus, 0) << view.errors;
    for (const char* heading : {"こい 【恋】", "いぬ 【犬】", "カタカナ 【片仮名】"})
        EXPECT_NE(view.output.find(heading), std::string::npos) << heading << " in " << view.output;

    // Every heading holds 【, so full text finds every entry the walk does.
    eb::Searcher searcher(book);
    ASSERT_EQ(searcher.Search(0, u"【", eb::kMethodFullText), eb::Status::Ok);
    std::vector<uint32_t> found;
    for (const eb::Hit& hit : context.hits.hits()) found.push_back(hit.textPosition);
    EXPECT_EQ(found, walked);
}

}  // namespace
