#include "SampleBooks.h"

#include "BookBuilder.h"

namespace ebmake {

void WriteSampleBooks(const std::filesystem::path& directory) {
    BookSpec epwing;
    epwing.welcome = WelcomeFile({});
    SubbookSpec kokugo;
    kokugo.title = "サンプル国語辞典";
    kokugo.directory = "KOKUGO";
    kokugo.narrowGaijiFileName = "GAI16H";
    kokugo.wideGaijiFileName = "GAI16F";
    kokugo.indexes = {{0x00, 3, 2}, {0x91, 5, 1}};
    kokugo.multiSearch = {{"複合検索", {{0xA1, 6, 1}}}};
    kokugo.blocks[6] = std::vector<uint8_t>(2048, 0);
    // A narrow "a" with a macron and a wide circled 1, as dictionaries draw them.
    kokugo.narrowFont = GaijiFontSpec{8, 16, 0xA121, {{
        "", "", "", ".#####.", "", "", "..###..", ".....#.", "..####.", ".#...#.", ".#...#.", "..####.",
    }}};
    kokugo.wideFont = GaijiFontSpec{16, 16, 0xB021, {{
        "", "....#######....", "..##.......##..", ".#...........#.", ".#.....#.....#.", "#.....##......#",
        "#......#......#", "#......#......#", "#......#......#", "#......#......#", "#.....###.....#",
        ".#...........#.", ".#...........#.", "..##.......##..", "....#######....",
    }}};
    SubbookSpec eiwa;
    eiwa.title = "サンプル英和辞典";
    eiwa.directory = "EIWA";
    eiwa.indexes = {{0x00, 2, 1}, {0x91, 3, 1}};
    eiwa.blocks[3] = std::vector<uint8_t>(2048, 0);
    epwing.subbooks = {kokugo, eiwa};
    WriteBook(directory / "epwing", epwing);

    BookSpec eb;
    eb.kind = BookKind::EB;
    SubbookSpec ebSubbook;
    ebSubbook.title = "電子ブック見本";
    ebSubbook.directory = "EBSAMPLE";
    ebSubbook.indexes = {{0x00, 2, 1}};
    ebSubbook.blocks[2] = std::vector<uint8_t>(2048, 0);
    eb.subbooks = {ebSubbook};
    WriteBook(directory / "eb", eb);

    BookSpec latin;
    latin.latin = true;
    latin.lowerCaseNames = true;
    SubbookSpec latinSubbook;
    latinSubbook.title = "Sample Latin Dictionary";
    latinSubbook.directory = "LATIN";
    latin.subbooks = {latinSubbook};
    WriteBook(directory / "latin", latin);

    BookSpec compressed;
    SubbookSpec compressedSubbook;
    compressedSubbook.title = "圧縮された辞書";
    compressedSubbook.directory = "PACKED";
    compressedSubbook.indexes = {{0x00, 2, 1}};
    compressedSubbook.blocks[2] = std::vector<uint8_t>(2048, 0);
    compressedSubbook.ebzipLevel = 2;
    compressed.subbooks = {compressedSubbook};
    WriteBook(directory / "compressed", compressed);
}

}  // namespace ebmake
