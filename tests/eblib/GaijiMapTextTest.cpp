// External characters as the map gives them wherever text leaves the book
// (ebquery show, dump and search, with and without a map), and search words
// holding mapped characters, on a book whose keys hold gaiji codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BookContext.h"
#include "Catalog.h"
#include "Codes.h"
#include "Indexes.h"
#include "SampleDictionary.h"
#include "Search.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

// "ō外" is written with the full-width gaiji A121, which the map names; "外"
// alone is an entry of its own; "æ" is mapped from a code the book never uses.
class GaijiMapText : public ::testing::Test {
protected:
    void SetUp() override {
        area_ = ebmake::WriteSearchableBook(
            dir_ / "book", ebmake::BookKind::EPWING, "辞典", "JITEN",
            {{{"ou", "{gaiji A121}外", "本文{gaiji A121}"}, {"{gaiji A121}外"}, {}},
             {{"soto", "外", "そと"}, {"外"}, {}}},
            {});
        ebmake::WriteFile(dir_ / "book" / "jiten.map",
                          {std::begin(kMap), std::end(kMap) - 1});
    }

    ebtest::CommandRun Ebquery(const std::string& command, const std::string& more) {
        return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " " + command + " " + (dir_ / "book").string() +
                                  " --book 0 " + more);
    }

    static constexpr char kMap[] = "zA121\tu014D\nzA122\tu00E6\n";
    ebtest::TempDir dir_;
    ebmake::TextArea area_;
};

TEST_F(GaijiMapText, EbqueryPrintsMappedCharactersUnlessToldNot) {
    const std::string ou = std::to_string(area_.Position("ou"));
    const std::string heading = std::to_string(area_.entries[0].headingPosition);
    const std::string areaStart = std::to_string((area_.startBlock - 1) * 2048);
    const struct {
        std::string command, more, output;
    } cases[] = {
        {"show", "--position " + ou, "ō外\n本文ō\n"},
        {"show", "--position " + ou + " --no-gaiji-map", "[FA121]外\n本文[FA121]\n"},
        {"dump", "", "@" + areaStart + "\nō外\n本文ō\n\f\n@" + std::to_string(area_.Position("soto")) + "\n外\nそと\n\f\n"},
        {"dump", "--no-gaiji-map", "@" + areaStart + "\n[FA121]外\n本文[FA121]\n\f\n@" +
                                       std::to_string(area_.Position("soto")) + "\n外\nそと\n\f\n"},
        {"search", "--method exact ō外", "0\t" + ou + "\t" + heading + "\tō外\n"},
        {"search", "--method exact ō外 --no-gaiji-map", "0\t" + ou + "\t" + heading + "\t[FA121]外\n"},
    };
    for (const auto& c : cases) {
        const ebtest::CommandRun run = Ebquery(c.command, c.more);
        EXPECT_EQ(run.exitStatus, 0) << c.command << " " << c.more << ": " << run.errors;
        EXPECT_EQ(run.output, c.output) << c.command << " " << c.more;
    }
    fs::remove(dir_ / "book" / "jiten.map");
    EXPECT_EQ(Ebquery("show", "--position " + ou).output, "[FA121]外\n本文[FA121]\n");
}

TEST_F(GaijiMapText, AMappedCharacterIsSearchedAsItsCode) {
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir_.path()), eb::Status::Ok);
    eb::Book book(context);
    eb::Searcher searcher(book);
    const struct {
        std::u16string word;
        int method;
        std::vector<uint32_t> found;
    } cases[] = {
        {u"ō外", eb::kMethodExact, {area_.Position("ou")}},
        {u"ō", eb::kMethodPrefix, {area_.Position("ou")}},
        {u"外", eb::kMethodExact, {area_.Position("soto")}},
        {u"外", eb::kMethodSuffix, {area_.Position("soto"), area_.Position("ou")}},
        {u"æ外", eb::kMethodExact, {}},  // mapped, but no key holds its code
        {u"ø外", eb::kMethodExact, {}},  // in no map: cannot be searched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(eb::Utf16ToUtf8(c.word));
        notifier.notices.clear();
        searcher.Search(0, c.word, c.method);
        std::vector<uint32_t> found;
        for (const eb::Hit& hit : context.hits.hits()) found.push_back(hit.textPosition);
        std::ranges::sort(found);
        std::vector<uint32_t> expected = c.found;
        std::ranges::sort(expected);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(notifier.notices.size(), c.word == u"ø外" ? 1u : 0u);
    }
}

// The sheet of the sample dictionary's nine characters: a row of five
// half-width, a row of four full-width ones; the template lists them all.
TEST(GaijiSheet, DrawsEveryCodeAndWritesTheTemplate) {
    ebtest::TempDir dir;
    ebmake::BuildDictionary(fs::path(EB_SAMPLES_DIR) / "dictionary", dir / "book");
    const auto sheet = [&](int size) {
        const std::string command = std::string(EB_EBQUERY_PATH) + " gaiji-sheet " + (dir / "book").string() +
                                    " --book 0 --size " + std::to_string(size) + " -o " + (dir / "sheet.png").string() +
                                    " --map-template " + (dir / "template.map").string();
        EXPECT_EQ(ebtest::RunCommand(command).exitStatus, 0);
        // The picture's size, from its IHDR chunk.
        const std::vector<uint8_t> png = ebtest::ReadBytes(dir / "sheet.png");
        EXPECT_GE(png.size(), 24u);
        const auto number = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
        return std::make_pair(number(16), number(20));
    };
    const auto [width16, height16] = sheet(16);
    const auto [width40, height40] = sheet(40);
    EXPECT_GT(width40, width16);
    EXPECT_EQ(height40 - height16, 2 * 24);  // two rows, each 24 pixels taller

    const std::vector<uint8_t> bytes = ebtest::ReadBytes(dir / "template.map");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.ends_with("hA121\t-\nhA122\t-\nhA123\t-\nhA124\t-\nhA125\t-\n"
                               "zB021\t-\nzB022\t-\nzB023\t-\nzB024\t-\n"))
        << text;
    std::vector<std::string> warnings;
    EXPECT_TRUE(eb::ParseGaijiMap(bytes, "template.map", warnings).empty());
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
