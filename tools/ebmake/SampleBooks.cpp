/*
 * Writes the sample books, each into its own subdirectory of `directory`. The EPWING book has two
 * subbooks: KOKUGO is assembled block by block and EIWA is built through AddSearchableEntries.
 * KOKUGO's text starts at block 3, its monochrome picture sits at block 7 and its indexes start at
 * block 8; it also has narrow and wide gaiji fonts and a bitmap in the graphics file. The graphics
 * position and the mono picture exist before KOKUGO's entry text is written, because that text
 * names them. The text is laid out before the indexes because they take their positions from it.
 * Small EB, Latin, compressed and sound books follow.
 */
#include "SampleBooks.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include "BookBuilder.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Pictures.h"
#include "Sounds.h"

namespace ebmake {
namespace {

constexpr uint32_t kKokugoTextBlock = 3;
constexpr uint32_t kKokugoMonoBlock = 7;  // behind the multi-search table
// Block numbers start at 1, so block 7 begins at byte (7 - 1) × 2048 = 12288; the {mono} tag in
// the "e" entry names this offset.
constexpr uint32_t kKokugoMonoPosition = (kKokugoMonoBlock - 1) * 2048;
// The indexes take the blocks after the picture, so AddKokugoIndexes starts its nextBlock here.
constexpr uint32_t kKokugoIndexBlock = kKokugoMonoBlock + 1;

// A sun over a sea: a colour picture for the sample graphics file.
std::vector<uint8_t> SunsetBmp() {
    constexpr uint32_t width = 48, height = 32;
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The circle is centred on (24, 18); dx² + dy² < 64 picks the pixels within radius 8
            // of it.
            const int dx = int(x) - 24, dy = int(y) - 18;
            // Rows from 20 down, outside the circle, step the value up by 4 a row; rows above them
            // step it up by 0x400 a row.
            if (dx * dx + dy * dy < 64) pixels.push_back(0xE04020);
            else if (y >= 20) pixels.push_back(0x203080 + (y - 20) * 4);
            else pixels.push_back(0xF0A000 + y * 0x000400);
        }
    }
    // 48 × 32 pixels are pushed in row order, matching the count MakeBmpFile requires.
    return MakeBmpFile(width, height, pixels);
}

// A small house drawn in ink, for the monochrome picture.
MonoPicture HousePicture() {
    // The longest row is 16 characters, so the picture is 16 × 12 with 2 bytes a row.
    return MakeMonoPicture({
        ".......##.......", "......####......", ".....##..##.....", "....##....##....", "...##......##...",
        "..############..", "..#..........#..", "..#..###.....#..", "..#..#.#..##.#..", "..#..#.#..##.#..",
        "..#..#.#.....#..", "..############..",
    });
}

// The KOKUGO subbook's entries: external characters, emphasis and colour, a
// reference and pictures, so that dumping and rendering have something to show.
std::vector<EntrySource> KokugoEntries(uint32_t picturePosition, const MonoPicture& mono) {
    // `picturePosition` goes into the {bmp} tag, and the mono picture's size and fixed offset go
    // into the {mono} tags. Each entry's first field is the name that {ref maru} uses.
    return {
        {"maru", "まる【丸】", "{gaiji B021}　丸で囲んだ数字の一。\n発音を示すとき、「{half}ｍ{gaiji A121}ｒｕ{/half}」と書く。"},
        {"kyouchou", "きょうちょう【強調】",
         "{em}強く{/em}示すこと。{b}太字{/b}や{u}下線{/u}、\n{color 1119}色のついた文字{/color}で表す。"},
        {"sanshou", "さんしょう【参照】", "ほかの項目を見ること。\n→{ref maru}まる{/ref}"},
        {"e", "え【絵】",
         "物の形を描いたもの。\n{bmp " + std::to_string(picturePosition) + "}夕日{/bmp}\n{mono " +
             std::to_string(mono.width) + " " + std::to_string(mono.height) + "}家{/mono " +
             std::to_string(kKokugoMonoPosition) + "}"},
    };
}

// Every headword of KOKUGO (the reading and the word in brackets) by prefix,
// exact and suffix match, and its reading again through a one-field compound
// search, on the blocks after the pictures.
void AddKokugoIndexes(SubbookSpec& kokugo, const std::vector<EntrySource>& entries, const TextArea& text) {
    // `headwords` gets both the reading and the bracketed form of each heading; `readings` gets
    // only the reading, for the compound index.
    std::vector<IndexWord> headwords, readings;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string heading = PlainHeading(entries[i].heading);
        const size_t open = heading.find("【"), close = heading.find("】");
        // If there is no 【, `open` is npos and the whole heading becomes the reading: "まる【丸】"
        // gives "まる", while a heading without brackets is taken whole.
        const std::string reading = heading.substr(0, open);
        // Entries and laid-out entries share an order, so index i links a source entry to its
        // position.
        const uint32_t position = text.entries[i].position, headingPosition = text.entries[i].headingPosition;
        headwords.push_back({reading, position, headingPosition});
        readings.push_back({reading, position, headingPosition});
        if (open != std::string::npos && close != std::string::npos) {
            // The form starts after the full UTF-8 length of 【: "まる【丸】" yields "丸".
            const size_t first = open + std::string("【").size();
            headwords.push_back({heading.substr(first, close - first), position, headingPosition});
        }
    }
    uint32_t nextBlock = kKokugoIndexBlock;
    AddHeadwordIndexes(kokugo, headwords, nextBlock, {});
    // A single list gives one compound index with serial 1; both index kinds continue from the
    // same nextBlock.
    AddCompoundIndexes(kokugo, {readings}, nextBlock, {});
}

// A few words of English with their Japanese, searchable by headword and keyword.
std::vector<SearchableEntry> EiwaEntries() {
    return {
        {{"apple", "{half}apple{/half}", "りんご。バラ科の果物。"}, {}, {"果物"}},
        {{"book", "{half}book{/half}", "本。書物。\n（動詞）帳簿に記入する。"}, {}, {"本"}},
        {{"read", "{half}read{/half}", "読む。"}, {}, {}},
    };
}

// A bell-like tone that fades out, as 16-bit samples.
std::vector<int16_t> Tone(double frequency, uint32_t rate, size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // The fade runs linearly from 1 at the first sample toward 0 at the last, so the peak
        // stays within ±12000 and fits int16.
        const double fading = 1 - double(i) / double(count);
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * frequency * t) * fading);
    }
    return samples;
}

// The SOUNDS subbook: one entry with a PCM clip (a WAVE file in the sound
// file), one with a one-channel XA clip in sectors 0 and 16.
void WriteSoundSample(const std::filesystem::path& directory) {
    SoundFile sound;
    // The clip goes into sector 0, and 2 × 4032 samples at the XA rate are encoded into groups.
    sound.PutXaClip(0, EncodeXaGroups(Tone(660, eb::kXaSampleRate, 2 * 4032)));
    std::vector<uint8_t> pcm;
    // 6615 samples at 22050 Hz last 0.3 s. Each sample is split into two bytes, low byte first,
    // for the 16-bit WAVE data.
    for (const int16_t sample : Tone(880, 22050, 6615)) {
        pcm.push_back(static_cast<uint8_t>(sample));
        pcm.push_back(static_cast<uint8_t>(sample >> 8));
    }
    const std::vector<uint8_t> wave = MakeWaveFile(1, 22050, 16, pcm);
    // The returned start and start + wave.size() bound the WAVE file in the sound file, and the
    // {pcm} tag of "kane" carries them.
    const uint32_t start = sound.AddPcm(wave);
    const std::string range = std::to_string(start) + " " + std::to_string(start + wave.size());
    // The two entries are laid out from block 2.
    WriteSoundBook(directory, LayOutTextArea({{"kane", "かね【鐘】", "{pcm 1 1 " + range + "}♪{/pcm}鐘の音。"},
                                              {"fue", "ふえ【笛】", "{xa}♪{/xa 1 0 0 1 0 0 17}笛の音。"}},
                                             2),
                   sound);
}

}  // namespace

void WriteSampleBooks(const std::filesystem::path& directory) {
    BookSpec epwing;
    // The EPWING catalog names the text and graphics files through these extended names; the
    // graphics file below is written under "GAZOU".
    epwing.welcome = WelcomeFile({});
    epwing.extendedTextFileName = "HONMON";
    epwing.extendedGraphicsFileName = "GAZOU";
    GraphicsFile graphics;
    // The bitmap goes in first, so its position is known before KOKUGO's entries are written.
    const uint32_t sunset = graphics.AddBmp(SunsetBmp());
    const MonoPicture house = HousePicture();
    SubbookSpec kokugo;
    kokugo.title = "サンプル国語辞典";
    kokugo.directory = "KOKUGO";
    kokugo.narrowGaijiFileName = "GAI16H";
    kokugo.wideGaijiFileName = "GAI16F";
    const std::vector<EntrySource> kokugoEntries = KokugoEntries(sunset, house);
    const TextArea kokugoText = LayOutTextArea(kokugoEntries, kKokugoTextBlock);
    // The picture block is put in after the text area and the indexes after that; the fixed block
    // numbers above assume the four entries' text stays before block 7.
    AddTextArea(kokugo, kokugoText);
    kokugo.blocks[kKokugoMonoBlock] = house.bytes;
    AddKokugoIndexes(kokugo, kokugoEntries, kokugoText);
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
    // AddSearchableEntries lays EIWA out from block 3 itself and leaves this past its last index;
    // the value is not used afterwards.
    uint32_t eiwaNextBlock = 0;
    AddSearchableEntries(eiwa, EiwaEntries(), {}, eiwaNextBlock);
    epwing.subbooks = {kokugo, eiwa};
    WriteBook(directory / "epwing", epwing);
    // The graphics file goes inside KOKUGO's directory, whose entries are the only ones that refer
    // to the bitmap.
    WriteGraphicsFile(directory / "epwing", kokugo.directory, epwing.extendedGraphicsFileName, graphics);

    BookSpec eb;
    eb.kind = BookKind::EB;
    SubbookSpec ebSubbook;
    ebSubbook.title = "電子ブック見本";
    ebSubbook.directory = "EBSAMPLE";
    // These EB and compressed books carry one index entry pointing at a zeroed block 2 and no
    // entries.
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
    // ebzipLevel 2 is applied to this subbook's files when WriteBook writes them.
    compressedSubbook.ebzipLevel = 2;
    compressed.subbooks = {compressedSubbook};
    WriteBook(directory / "compressed", compressed);

    WriteSoundSample(directory / "sound");
}

// Each line is a gaiji code, its Unicode code point, a plain-text fallback and a comment,
// separated by tabs. A121 lies in KOKUGO's narrow font and B021 in its wide one, and the map is
// written beside the book's catalog.
void WriteSampleGaijiMap(const std::filesystem::path& directory) {
    const std::string_view map = "# The gaiji of サンプル国語辞典 as Unicode characters.\n"
                                 "hA121\tu0101\ta-\t# a with a macron\n"
                                 "zB021\tu2460\t(1)\t# circled 1\n";
    WriteFile(directory / "epwing" / "KOKUGO.map", {map.begin(), map.end()});
}

}  // namespace ebmake
