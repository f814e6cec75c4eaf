// The text stream decoder: code streams in, display-list items and key bytes out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Book.h"
#include "Codes.h"
#include "DecoderTestSupport.h"

namespace {

using dectest::BookOnDisk;
using dectest::Describe;
using dectest::KeyOf;
using dectest::StreamBook;
using dectest::StreamPosition;

constexpr uint32_t kAll = eb::kOutputAll;
// Every output option except gaiji records, so gaiji come out as bracketed substitute text: "[F…]"
// at full width and "[H…]" inside a half-width span, as the cases below show.
constexpr uint32_t kNoGaiji = eb::kOutputAll & ~eb::kOutputGaiji;
// Attribute records only. Cases decoded with it show that references and graphics then leave just
// their text.
constexpr uint32_t kAttributes = eb::kOutputAttributes;

// One golden case: a stream in the text-form notation that StreamBook encodes, the output options
// to decode it with, and the expected Describe form. The name labels a failing assertion.
struct DisplayCase {
    const char* name;
    std::string form;
    uint32_t options;
    std::string expected;
};

// Concatenates text the given number of times; a count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// One form holding a {code XX} for each control code the decoder passes over. The "ignored codes"
// case appends "a" and expects just "ａ", and the golden test also requires that no notice was
// posted. Any of these codes writing output or being reported as unknown therefore fails it.
std::string IgnoredCodes() {
    std::string form;
    for (const char* code : {"00", "02", "0B", "0C", "10", "11", "21", "22", "2D", "47", "55", "59", "68", "A4", "A5",
                             "AA", "FE", "FF"}) {
        form += std::string("{code ") + code + "}";
    }
    return form;
}

// The cases live in a function-local static, so Forms() and the loop in
// EveryRecordKindAndAttribute read the same vector in the same order. Case i is encoded into block
// kFirstStreamBlock + i and decoded at StreamPosition(i), so adding a case needs only a new entry.
const std::vector<DisplayCase>& DisplayCases() {
    // Text in a form decodes as JIS characters, so an ASCII letter shows at full width ("a" as
    // "ａ") except inside a half-width span. For example "{half}AB 1あ（{/half}AB" gives "AB 1あ(ＡＢ":
    // the letters, digit and bracket are narrowed, the kana is not, and AB is wide again after the
    // span. Gaiji width follows the span too, w2 outside and w1 inside. A PCM length is end minus
    // start: 8192 - 4096 = 4096, and an end before the start gives 0.
    static const std::vector<DisplayCase> cases = {
        {"text", "あいう漢字", kAll, "あいう漢字"},
        {"line break inside an entry", "あ\nい", kAll, "あ<br>い"},
        {"line breaks without any records", "あ\nい", 0, "あ<br>い"},
        {"half-width span narrows ASCII forms only", "{half}AB 1あ（{/half}AB", kAll, "AB 1あ(ＡＢ"},
        {"gaiji as records", "あ{gaiji A121}{half}{gaiji B122}{/half}", kAll, "あ<gaiji A121 w2><gaiji B122 w1>"},
        {"gaiji as substitute text", "あ{gaiji A121}{half}{gaiji A121}{/half}", kNoGaiji, "あ[FA121][HA121]"},
        {"codes past 0x7426 are gaiji", "{unit 7427}{unit 7E7E}", kNoGaiji, "[F7427][F7E7E]"},
        {"subscript and superscript", "{sub}a{/sub}{sup}b{/sup}", kAttributes,
         "<attr 200:200>ａ<attr 200:0><attr 800:800>ｂ<attr 800:0>"},
        {"underline by three pairs of codes", "{u}a{/u}{code 27}{code 28}{code 29}{code 2A}", kAttributes,
         "<attr 40000:40000>ａ<attr 40000:0><attr 40000:40000><attr 40000:0><attr 40000:40000><attr 40000:0>"},
        {"bold", "{b}x{/b}", kAttributes, "<attr 2000:2000>ｘ<attr 2000:0>"},
        {"blue bold and blue italic", "{code 16}{code 17}{code 1A}{code 1B}", kAttributes,
         "<attr 10002000:10002000><attr 10002000:0><attr 10004000:10004000><attr 10004000:0>"},
        {"narrow, reverse and pattern background", "{code 25}{code 26}{code 18}{code 19}{code A0}{code A1}",
         kAttributes,
         "<attr 20000:20000><attr 20000:0><attr 80000:80000><attr 80000:0><attr 100000:100000><attr 100000:0>"},
        {"emphasis 0x1FE0 clears subscript; 0x1FE1 clears what is set", "{sub}{code E0}{unit 0001}{code E1}",
         kAttributes, "<attr 200:200><attr 10004200:10004000><attr 10004000:0>"},
        {"emphasis with an argument other than 1 is blue bold", "{em}x{/em}", kAttributes,
         "<attr 10002000:10002000>ｘ<attr 10002000:0>"},
        {"0x1FE1 with nothing set changes nothing", "{code E1}x", kAttributes, "ｘ"},
        {"indent level minus one, level 0 as level 1", "{indent 3}{indent 1}{indent 0}", kAttributes,
         "<attr 20000F:2><attr 20000F:0><attr 20000F:0>"},
        {"keyword span in blue", "{key}見{/key}{code 41}{unit 0000}語", kAttributes,
         "<attr 10000000:10000000>見<attr 10000000:0>語"},
        {"reference with its target from the end code", "{ref 2122}→こい{/ref}", kAll,
         "<ref 2122><attr 100F0:10010>→こい</ref><attr 100F0:0>"},
        {"references without the reference option", "{ref 2122}→こい{/ref}", kAttributes, "→こい"},
        {"0x1F3F and 0x1F43 start references; 0x1F63 ends one",
         "{code 3F}a{code 63}{unit 0000}{unit 0003}{unit 0010}{code 43}b{code 63}{unit 0001}{unit 0000}{unit 0000}",
         eb::kOutputReferences,
         "<ref 4106><attr 100F0:10010>ａ</ref><attr 100F0:0><ref 20477952><attr 100F0:10010>ｂ</ref><attr 100F0:0>"},
        {"colours, read backwards while reversed; unknown arguments keep the colour",
         "{color 1119}{code 18}{color 1119}{color 2000}{/color}{color 1110}{code 19}{color 111F}", kAttributes,
         "<color FF0000><attr 80000:80000><color 7F7F00><color 7F7F00><color 0><color 0><attr 80000:0><color 0>"},
        {"colour table", "{color 1111}{color 1117}{color 111B}{color 111E}", kAttributes,
         "<color DFDF00><color BC3B7A><color 5E1D3D><color 7F>"},
        {"repeat groups hold the next character", "{repeat 3}ab{repeat -2}c{repeat}{gaiji A121}d", kAll,
         "<repeat 3 pass=0>ａ</repeat>ｂ<repeat -2 pass=0>ｃ</repeat><repeat 0 pass=0><gaiji A121 w2></repeat>ｄ"},
        {"hidden text writes nothing", "a{hide}b{b}\n{gaiji A121}{/hide}c", kAll, "ａｃ"},
        {"0x1F2E writes its argument's low byte", "{code 2E}{unit 0041}{code 2E}{unit 12E9}", kAll, "Aé"},
        {"monochrome graphic", "{mono 32 16}図{/mono 4096}", eb::kOutputGraphics,
         "<monographic>図<mono 4096 32x16>"},
        {"0x1F31: monochrome graphic, its closing unit read",
         "{code 31}{unit 0000}{unit 0032}{unit 0016}{unit 0005}x{code 64}{unit 0000}{unit 0003}{unit 0000}",
         eb::kOutputGraphics, "<monographic>ｘ<mono 4096 32x16>"},
        {"0x1F31 with argument 1: graphic block; a closing unit above 255 is text",
         "{code 31}{unit 0001}{unit 0000}{unit 0000}あ", eb::kOutputGraphics, "<graphicblock>あ"},
        {"inline colour graphics", "{bmp 10240}絵{/bmp}{jpeg 12288}{/jpeg}", eb::kOutputGraphics,
         "<colorgraphic>絵<bmp 10240><graphicblock><jpeg 12288>"},
        {"graphics without the graphics option", "{bmp 10240}絵{/bmp}{mono 1 1}{/mono 4096}", kAttributes, "絵"},
        {"PCM sound", "{pcm 1 2 4096 8192}声{/pcm}", eb::kOutputSounds,
         "<pcm kind=1 format=2 start=4096 length=4096><attr 100F0:10030>声</pcm><attr 100F0:0>"},
        {"PCM sound ending before it starts has no length", "{pcm 0 0 8192 4096}{/pcm}", eb::kOutputSounds,
         "<pcm kind=0 format=0 start=8192 length=0><attr 100F0:10030></pcm><attr 100F0:0>"},
        {"CD-ROM XA sound", "{xa}音{/xa 1 0 2 30 0 5 10}", eb::kOutputSounds,
         "<xa mode=1 0:2:30-0:5:10><attr 100F0:10040>音</xa><attr 100F0:0>"},
        {"graphic menu item", "{area 10 20 30 40 6144}x{/area}", eb::kOutputGraphicMenu | eb::kOutputReferences,
         "<area x=10 y=20 w=30 h=40 target=6144 mode=0 0:0:0-0:0:0 icon=0><attr 100F0:10020>ｘ</area><attr 100F0:0>"},
        {"graphic menu items need references or sounds too", "{area 10 20 30 40 6144}x{/area}",
         eb::kOutputGraphicMenu, "ｘ"},
        {"ignored codes", IgnoredCodes() + "a", kAll, "ａ"},
        {"codes 0x1F12-0x1F2C without an attribute change nothing", "{code 1D}{code 1E}{code 1F}{code 20}a", kAll,
         "ａ"},
        {"skipped arguments",
         "{code 1C}{unit 2422}{code 35}" + Repeated("{unit 2422}", 6) + "{code 39}" + Repeated("{unit 2422}", 22) +
             "{code 48}" + Repeated("{unit 2422}", 5) + "{code 4C}{unit 2422}a",
         kAll, "ａ"},
    };
    // Returns a reference to the static, so the cases are never copied and their indices stay
    // fixed.
    return cases;
}

// Fixture whose Forms() maps the cases to their stream texts in case order. StreamBook needs that
// order for StreamPosition(i) to land on case i.
class DisplayGolden : public ::testing::Test {
protected:
    static std::vector<std::string> Forms() {
        std::vector<std::string> forms;
        for (const DisplayCase& c : DisplayCases()) forms.push_back(c.form);
        return forms;
    }
};

// All cases share one book. Each stream has its own block and is closed by the end code StreamBook
// adds, so one decoding never runs into the next case. Every decoding must end with status Ok.
// After the loop the notifier must hold no notice at all, so no case may meet an unknown code.
TEST_F(DisplayGolden, EveryRecordKindAndAttribute) {
    BookOnDisk disk(StreamBook(Forms()));
    for (size_t i = 0; i < DisplayCases().size(); ++i) {
        const DisplayCase& c = DisplayCases()[i];
        EXPECT_EQ(disk.Display(StreamPosition(i), c.options), c.expected) << c.name;
        EXPECT_EQ(disk.lastStatus(), eb::Status::Ok) << c.name;
    }
    EXPECT_TRUE(disk.notifier.notices.empty());
}

// A key-mode case. Key decoding takes no output options, so only the form and the expected key
// bytes are given.
struct KeyCase {
    const char* name;
    std::string form;
    std::string expected;
};

// Key mode keeps characters only, normalised for comparing. Letters become capitals, spaces
// vanish, gaiji and every record vanish, hidden text is dropped, line breaks become 0x0A and no
// half-width narrowing happens. The last case compares with the plain byte "A", because 0x1F2E
// appends its argument's low byte rather than a JIS pair.
TEST(KeyMode, CharactersOnlyNormalisedForComparing) {
    const std::vector<KeyCase> cases = {
        {"JIS pairs as they stand", "あいう漢字（１）", KeyOf("あいう漢字（１）")},
        {"ideographic spaces vanish, small letters become capitals", "ab Cd", KeyOf("ABCD")},
        {"gaiji vanish", "あ{gaiji A121}い{unit 7427}", KeyOf("あい")},
        {"line breaks as 0x0A", "あ\nい", KeyOf("あ\nい")},
        {"no records", "{b}あ{/b}{ref 2122}い{/ref}{color 1119}{repeat 2}う{mono 1 1}{/mono 4096}", KeyOf("あいう")},
        {"hidden text", "a{hide}b\n{/hide}c", KeyOf("AC")},
        {"no narrowing in half-width spans", "{half}ab{/half}", KeyOf("AB")},
        {"0x1F2E adds its byte", "{code 2E}{unit 0041}", "A"},
    };
    // Streams are built in case order, so StreamPosition(i) decodes cases[i].
    std::vector<std::string> forms;
    for (const KeyCase& c : cases) forms.push_back(c.form);
    BookOnDisk disk(StreamBook(forms));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(disk.Key(StreamPosition(i)), cases[i].expected) << cases[i].name;
    }
}

// Full-width small and capital letters give identical key bytes, both equal to the key of "ABC",
// so key comparison ignores letter case.
TEST(KeyMode, SameBytesForSmallAndCapitalFullWidthLetters) {
    BookOnDisk disk(StreamBook({"ａｂｃ", "ＡＢＣ"}));
    EXPECT_EQ(disk.Key(StreamPosition(0)), disk.Key(StreamPosition(1)));
    EXPECT_EQ(disk.Key(StreamPosition(0)), KeyOf("ABC"));
}

// A Latin book holds single-byte text. ASCII decodes as it stands with no widening, the byte 0xA0
// shows as a space, and a byte from 1 to 30 starts a gaiji whose code shows without a leading zero
// ("0141" as "141").
TEST(LatinBook, SingleByteText) {
    const std::vector<DisplayCase> cases = {
        {"bytes as code page 932 text", "abc", kAll, "abc"},
        {"0xA0 is a space", "a{byte A0}b", kAll, "a b"},
        {"line break", "a\nb", kAll, "a<br>b"},
        {"bytes 1-30 start a gaiji", "{gaiji 0141}{half}{gaiji 1E20}{/half}", kAll, "<gaiji 141 w2><gaiji 1E20 w1>"},
        {"gaiji as substitute text", "x{gaiji 0141}", kNoGaiji, "x[F0141]"},
        {"attributes between bytes", "a{b}b{/b}", kAll, "a<attr 2000:2000>b<attr 2000:0>"},
    };
    std::vector<std::string> forms;
    for (const DisplayCase& c : cases) forms.push_back(c.form);
    // An extra stream after the cases, at index cases.size(), feeds the key check below. "Ab
    // c{byte A0}d\n{gaiji 0141}e" gives "ABCD\nE": letters become capitals, both kinds of space
    // and the gaiji are dropped, and the line break is kept as 0x0A.
    forms.push_back("Ab c{byte A0}d\n{gaiji 0141}e");
    // EPWING kind with the latin flag set, so every form is encoded as single bytes.
    BookOnDisk disk(StreamBook(forms, ebmake::BookKind::EPWING, true));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(disk.Display(StreamPosition(i), cases[i].options), cases[i].expected) << cases[i].name;
    }
    EXPECT_EQ(disk.Key(StreamPosition(cases.size())), "ABCD\nE");
}

// Stream 0 holds three unknown codes, but only 0x1F01, the first, is reported. The second decoding
// reports its own 0x1F0D. The characters around each code are still written.
TEST(UnknownControlCode, ToldOncePerDecodingAndDecodingGoesOn) {
    BookOnDisk disk(StreamBook({"{code 01}a{code 08}b{code 01}", "{code 0D}c"}));
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "ａｂ");
    EXPECT_EQ(disk.Display(StreamPosition(1), kAll), "ｃ");
    EXPECT_EQ(disk.NoticeTexts(), (std::vector<std::string>{"ｴﾗｰ: 未知の制御ｺｰﾄﾞが検出されました:0x1F01",
                                                            "ｴﾗｰ: 未知の制御ｺｰﾄﾞが検出されました:0x1F0D"}));
}

TEST(StopPositions, EndCodesAndStops) {
    // Stream 0 ends at 0x1F03 and stream 1 at 0x1F6C, both before い. Stream 2 has no end code
    // until the one StreamBook appends, so only the stop position limits it.
    BookOnDisk disk(StreamBook({"あ{code 03}い", "あ{code 6C}い", "あいうえ"}));
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "あ");
    // The end code stays where the next decoding would start.
    EXPECT_EQ(disk.book.file().Tell(), static_cast<int32_t>(StreamPosition(0) + 2));
    // After 0x1F6C the file stands past the code at +4. After 0x1F03 it stood on the code at +2.
    EXPECT_EQ(disk.Display(StreamPosition(1), kAll), "あ");
    EXPECT_EQ(disk.book.file().Tell(), static_cast<int32_t>(StreamPosition(1) + 4));
    // Nothing at or beyond the stop position is decoded; a code starting
    // before it is.
    EXPECT_EQ(disk.Display(StreamPosition(2), kAll, 0, static_cast<int32_t>(StreamPosition(2) + 4)), "あい");
    // Characters are two bytes each, at +0, +2 and +4. A stop at +4 leaves out う; a stop at +5
    // includes it because it starts before the stop.
    EXPECT_EQ(disk.Display(StreamPosition(2), kAll, 0, static_cast<int32_t>(StreamPosition(2) + 5)), "あいう");
    // The same stop rule holds in key mode: a stop at +2 leaves only the first character.
    EXPECT_EQ(disk.Key(StreamPosition(2), 0, static_cast<int32_t>(StreamPosition(2) + 2)), KeyOf("あ"));
    // A stop equal to the start position decodes nothing. The list holds only its end unit, which
    // Describe shows as an empty string, and the status is NothingDecoded.
    EXPECT_EQ(disk.Display(StreamPosition(2), kAll, 0, static_cast<int32_t>(StreamPosition(2))), "");
    EXPECT_EQ(disk.lastStatus(), eb::Status::NothingDecoded);
}

// The last DecodeText argument caps the output in bytes, end unit included, and DecodeKeyText's
// last argument caps the key. A full buffer still returns Ok with what fitted and posts one notice
// per decoding, two here.
TEST(OutputCapacity, FullBufferEndsDecodingWithWhatFits) {
    // 80 characters, 160 bytes, well beyond either cap.
    BookOnDisk disk(StreamBook({Repeated("あい", 40)}));
    disk.book.SetOutputOptions(kAll);
    disk.book.file().Seek(static_cast<int32_t>(StreamPosition(0)));
    eb::DisplayList list;
    // 22 bytes are 11 units: ten characters plus the end unit, so the list stops after five "あい"
    // pairs.
    EXPECT_EQ(disk.book.DecodeText(eb::kDecodeDisplay, list, 0, eb::kNoStopPosition, 22), eb::Status::Ok);
    EXPECT_EQ(Describe(list), "あいあいあいあいあい");
    EXPECT_EQ(list.size() * 2, 22u);

    disk.book.file().Seek(static_cast<int32_t>(StreamPosition(0)));
    std::string key;
    // A cap of 9 holds four two-byte characters, 8 bytes; a fifth pair would need 10.
    EXPECT_EQ(disk.book.DecodeKeyText(key, 0, eb::kNoStopPosition, 9), eb::Status::Ok);
    EXPECT_EQ(key, KeyOf("あいあい"));
    EXPECT_EQ(disk.NoticeTexts(), (std::vector<std::string>{"ｴﾗｰ: ﾒﾓﾘが足りません", "ｴﾗｰ: ﾒﾓﾘが足りません"}));
}

// The stream is あ, then the two-byte indent code at +2 and its two-byte argument at +4. Cutting
// the file at +5 leaves one byte of the argument. The decoding fails as a whole: the あ already
// read is not returned, the status is FileMissing, and the notice names +4, offset 4 of block 3.
TEST(DamagedText, CodeCutOffByTheEndOfTheFileIsAReadError) {
    ebmake::BookSpec plan = StreamBook({"あ{indent 1}"});
    BookOnDisk disk(plan);
    // The file ends inside the indent's argument.
    const std::string text = disk.context.subbooks.TextFilePath(0).value();
    std::filesystem::resize_file(text, StreamPosition(0) + 5);
    ASSERT_EQ(disk.book.SelectSubbook(0), eb::Status::Ok);
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "");
    EXPECT_EQ(disk.lastStatus(), eb::Status::FileMissing);
    EXPECT_EQ(disk.NoticeTexts(), std::vector<std::string>{"Error: 読み込みｴﾗｰ: " + text + ", byte " +
                                                           std::to_string(StreamPosition(0) + 4) +
                                                           " (block 3, offset 4): the file ends inside a code"});
}

// The index table says the text area goes on: a file that ends between two
// codes inside it was cut short, and the text decoded is not the whole entry.
TEST(DamagedText, EndOfTheFileInsideTheTextAreaIsAReadError) {
    BookOnDisk disk(StreamBook({"あい"}));
    const std::string text = disk.context.subbooks.TextFilePath(0).value();
    // The cut falls right after あい at +4, before the end code StreamBook appended. The file thus
    // ends between codes while the index says the text area goes on.
    std::filesystem::resize_file(text, StreamPosition(0) + 4);
    ASSERT_EQ(disk.book.SelectSubbook(0), eb::Status::Ok);
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "");
    EXPECT_EQ(disk.lastStatus(), eb::Status::FileMissing);
    EXPECT_EQ(disk.NoticeTexts(), std::vector<std::string>{"Error: 読み込みｴﾗｰ: " + text + ", byte " +
                                                           std::to_string(StreamPosition(0) + 4) +
                                                           " (block 3, offset 4): the file ends inside the text area"});
    // After the failed decoding there is no next entry position: NextEntryPosition gives -1.
    EXPECT_EQ(disk.book.NextEntryPosition(), -1);
}

// The unit 0x2200 has no JIS character form. Display decoding fails whole with NotRepresentable
// and returns nothing, not even the あ before it.
TEST(DamagedText, CharacterWithoutJisFormFailsTheDecoding) {
    BookOnDisk disk(StreamBook({"あ{unit 2200}い"}));
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "");
    EXPECT_EQ(disk.lastStatus(), eb::Status::NotRepresentable);
    EXPECT_EQ(disk.NoticeTexts(), std::vector<std::string>{"Error: 無効な文字が検出されました"});
    // Key mode compares codes and needs no conversion.
    EXPECT_EQ(disk.Key(StreamPosition(0)), KeyOf("あ") + std::string("\x22\x00", 2) + KeyOf("い"));
}

// A chart table in block 10 holds two names, and {chart n} picks the nth. Chart 2 inserts "5R
// 4/14" framed by line breaks plus a swatch. Chart 1 inserts "N 9.5", which key mode writes as
// "N9.5" with the space dropped.
TEST(ColorChart, NameInsertedAndSwatchColoured) {
    ebmake::BookSpec plan = StreamBook({"{chart 2}{swatch}色", "{chart 3}{swatch}", "{chart 1}"});
    plan.subbooks[0].blocks[10] = ebmake::ColorChartBytes({"N 9.5", "5R 4/14"});
    // Index entries are {id, first block, block count}; this one registers block 10 under id 0xE0
    // for the chart lookup.
    plan.subbooks[0].indexes.push_back({0xE0, 10, 1});
    BookOnDisk disk(plan);
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "<br>色見本（マンセル色票5R 4/14）<br><swatch BC,1F,42><br>色");
    // A number beyond the table inserts nothing and gives black.
    EXPECT_EQ(disk.Display(StreamPosition(1), kAll), "<swatch 0,0,0><br>");
    EXPECT_EQ(disk.Key(StreamPosition(2)), KeyOf("\n色見本（マンセル色票N9.5）\n"));
}

// Streams outside the text area: a menu whose graphic block is the page.
TEST(GraphicBlocks, MenuPageIsOneBlockOfImageAreas) {
    const std::string menu = "{code 45}{unit 0000}{code 42}{unit 0010}{unit 0020}項目{code 62}{unit 0000}{unit 0003}"
                             "{unit 0000}\n{code 33}{unit 0001}{unit 0002}{/xa 3 0 1 2 0 3 4}{code 65}後";
    ebmake::BookSpec plan = StreamBook({menu, menu});
    plan.subbooks[0].indexes[0].blockCount = 1;  // the second stream lies outside the text area
    // A separate index entry with id 0x01 covers stream 1's block, outside the text area.
    plan.subbooks[0].indexes.push_back({0x01, dectest::kFirstStreamBlock + 1, 1});
    BookOnDisk disk(plan);
    // Outside the text area both framed spans become image areas. The first targets 4096 with
    // icon=1; the second carries mode 3 and the times 0:1:2-0:3:4. 0x1F65 ends the decoding, so 後
    // never appears. Inside the text area, checked below, the unit arguments show as gaiji
    // instead.
    EXPECT_EQ(disk.Display(StreamPosition(1), kAll),
              "<area x=10 y=20 w=0 h=0 target=4096 mode=0 0:0:0-0:0:0 icon=1><attr 100F0:10020>項目</area>"
              "<attr 100F0:0><br><area x=1 y=2 w=0 h=0 target=0 mode=3 0:1:2-0:3:4 icon=0><attr 100F0:10050>"
              "</area><attr 100F0:0>");
    // In the text area the same codes are a reference and a sound, and the
    // block end does not end the decoding.
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll),
              "<ref 4096><attr 100F0:10010><gaiji 10 w2><gaiji 20 w2>項目</ref><attr 100F0:0><br>"
              "<xa mode=3 0:1:2-0:3:4><attr 100F0:10040><gaiji 1 w2><gaiji 2 w2></xa><attr 100F0:0>後");
}

TEST(GraphicBlocks, SkippingModeDropsWholeBlocks) {
    // Everything between 0x1F5B and 0x1F3B is dropped, 中 included, so only 前 and 後 remain.
    BookOnDisk disk(StreamBook({"前{code 5B}{code 45}{unit 0000}中{code 65}{code 3B}後"}));
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "前後");
}

TEST(PagedReferences, ReferenceInTextJumpInImageMenu) {
    // 0x1F4B names its target; 0x1F6B ends the reference.
    const std::string paged = "{code 4B}{unit 0000}{unit 0005}{unit 0000}頁{code 6B}";
    // Stream 0 lies in the text area, stream 1 in an area with id 0x10, and stream 2, "行先", in its
    // own area as the jump target. The 0x1F4B units name block 5, which is stream 2's block.
    ebmake::BookSpec plan = StreamBook({paged, paged, "行先{code 03}"});
    // The text area is shrunk to stream 0's block alone.
    plan.subbooks[0].indexes[0].blockCount = 1;
    plan.subbooks[0].indexes.push_back({0x10, dectest::kFirstStreamBlock + 1, 1});
    plan.subbooks[0].indexes.push_back({0x00, dectest::kFirstStreamBlock + 2, 1});
    BookOnDisk disk(plan);
    // In text the reference is a record with target 8192 around 頁.
    EXPECT_EQ(disk.Display(StreamPosition(0), kAll), "<ref 8192><attr 100F0:10010>頁</ref><attr 100F0:0>");
    // Inside the image menu the stream goes on at the target.
    EXPECT_EQ(disk.Display(StreamPosition(1), kAll), "行先");
}

// 0x1F6B followed by two zero units is a void reference. An EB book drops its start record,
// leaving 頁 with the end records, but keeps a reference whose end is followed by text. An EPWING
// book keeps even the void one.
TEST(PagedReferences, EbBooksDropVoidOnes) {
    const std::string voidPaged = "{code 4B}{unit 0000}{unit 0005}{unit 0000}頁{code 6B}{unit 0000}{unit 0000}";
    const std::string paged = "{code 4B}{unit 0000}{unit 0005}{unit 0000}頁{code 6B}あい";
    BookOnDisk eb(StreamBook({voidPaged, paged}, ebmake::BookKind::EB));
    EXPECT_EQ(eb.Display(StreamPosition(0), kAll), "頁</ref><attr 100F0:0>");
    EXPECT_EQ(eb.Display(StreamPosition(1), kAll), "<ref 8192><attr 100F0:10010>頁</ref><attr 100F0:0>あい");
    BookOnDisk epwing(StreamBook({voidPaged}));
    EXPECT_EQ(epwing.Display(StreamPosition(0), kAll), "<ref 8192><attr 100F0:10010>頁</ref><attr 100F0:0>");
}

// The 0x1F52 units name block 4, stream 1's block. Decoding writes 前, jumps there to write 先,
// comes back at 0x1F51 and writes 後 before the end code. Only attribute records are asked for, so
// the output is plain text.
TEST(ContinuedReferences, JumpToTheTargetAndBackAtTheNextMonochromeEnd) {
    // 0x1F52 ends a reference and reads on at its position; 0x1F51 there
    // comes back.
    const std::string jumping = "前{code 52}{unit 0000}{unit 0004}{unit 0000}後{code 03}";
    const std::string target = "先{code 51}{unit 0000}{unit 0000}{unit 0000}";
    BookOnDisk disk(StreamBook({jumping, target}));
    EXPECT_EQ(disk.Display(StreamPosition(0), eb::kOutputAttributes), "前先後");
}

TEST(ContinuedReferences, CircularJumpsEnd) {
    // Each jump lands on itself: the decoder must give up jumping.
    ebmake::BookSpec plan = StreamBook({"{code 4B}{unit 0000}{unit 0003}{unit 0000}あ"});
    // The text-area index is replaced by one id 0x10 entry, the image menu area where 0x1F4B
    // jumps. The units name block 3, the stream's own block.
    plan.subbooks[0].indexes = {{0x10, dectest::kFirstStreamBlock, 1}};
    BookOnDisk menu(plan);
    menu.book.SetOutputOptions(kAll);
    menu.book.file().Seek(static_cast<int32_t>(StreamPosition(0)));
    eb::DisplayList list;
    // Decoding must still return Ok, with あ written once.
    EXPECT_EQ(menu.book.DecodeText(eb::kDecodeDisplay, list), eb::Status::Ok);
    EXPECT_EQ(Describe(list), "あ");
}

}  // namespace
