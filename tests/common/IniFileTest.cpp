// The INI store: reading in either encoding, the line rules, hexadecimal
// values, the exact saved layout, and saves that fail without harm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "IniFile.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

namespace {

using eb::IniFile;
using eb::Status;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;
using namespace settingstest;

// One parse case: its name, the file text (converted to Shift_JIS before parsing), and the Dump
// expected afterwards.
struct ParseCase {
    const char* name;
    const char* file;
    const char* stored;  // Dump() of the store after reading the file
};

// The cases show these rules. Lines are trimmed, and a semicolon ends the line even inside a
// value. A header holding a semicolon is not taken, so the keys after it are dropped. An unclosed
// "[T" has no equals sign and is ignored, so k stays in S. Only a CRLF or a LF ends a line, so
// "v\r" keeps its CR. The full-width ＝ is not a separator.
const ParseCase kParseCases[] = {
    {"only comments and blank lines", ";a comment\r\n\r\n   ; another\r\n\t\r\n", ""},
    {"spaces and a comment round the equals sign", "[Option]\r\n  DisplayFontSize   =\t0000000A  ; size\r\n",
     "[Option]\nDisplayFontSize=0000000A\n"},
    {"one section under two spellings", "[Option]\r\nkey=1\r\n[option]\r\nKEY=2\r\nother=3\r\n",
     "[Option]\nKEY=2\nother=3\n"},
    {"everything from a semicolon on is lost", "[S]\r\nk=a;b\r\n", "[S]\nk=a\n"},
    {"a semicolon in a header", "[S;x]\r\nk=v\r\n", ""},
    {"key lines before the first header are dropped", "k=v\r\n[S]\r\nj=w\r\n", "[S]\nj=w\n"},
    {"lines without an equals sign are ignored", "[S]\r\njunk\r\n[T\r\nk=v\r\n", "[S]\nk=v\n"},
    {"a key met twice keeps its last value", "[S]\r\nk=1\r\nk=2\r\n", "[S]\nk=2\n"},
    {"the first equals sign splits", "[S]\r\nk = a=b\r\n", "[S]\nk=a=b\n"},
    {"the header text is kept as written", "[ My Section ]\r\nk=v\r\n", "[ My Section ]\nk=v\n"},
    {"an empty header names a section", "[]\r\nk=v\r\n", "[]\nk=v\n"},
    {"empty key and empty value", "[S]\r\n=v\r\nk=\r\n", "[S]\n=v\nk=\n"},
    {"lines ended by LF alone", "[S]\nk=v\nj=w", "[S]\nj=w\nk=v\n"},
    {"a lone CR stays in the line", "[S]\r\nk=v\r\r\n", "[S]\nk=v\r\n"},
    {"sections and keys sorted ignoring case", "[b]\r\nz=1\r\nA=2\r\n[C]\r\nk=v\r\n[a]\r\nk=v\r\n",
     "[a]\nk=v\n[b]\nA=2\nz=1\n[C]\nk=v\n"},
    {"Japanese names and values", "[ｸﾞﾙｰﾌﾟ]\r\n名前＝=非表示にするﾌﾞｯｸ\r\n", "[ｸﾞﾙｰﾌﾟ]\n名前＝=非表示にするﾌﾞｯｸ\n"},
};

// Prints only the case name in gtest failure messages.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class IniParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParseTest, StoresWhatTheLinesSay) {
    EXPECT_EQ(Dump(IniFromText(GetParam().file)), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Lines, IniParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) {
                             std::string name;
                             // Builds the test name as in the bookmark tests, with every
                             // non-alphanumeric character turned into an underscore.
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// The section keeps the spelling it was first read with, Option, while the key takes its latest
// spelling, fontcache. Lookups ignore case either way, and SetString renames the key again to
// FontCache.
TEST(IniFile, SectionKeepsItsFirstSpellingAndAKeyTakesTheNewOne) {
    IniFile ini = IniFromText("[Option]\r\nFontCache=1\r\n[option]\r\nfontcache=0\r\n");
    ASSERT_EQ(ini.sections().size(), 1u);
    EXPECT_EQ(U8(ini.sections().begin()->first), "Option");
    EXPECT_EQ(U8(ini.sections().begin()->second.begin()->first), "fontcache");
    EXPECT_EQ(ini.String(u"OPTION", u"FONTCACHE"), u"0");

    ASSERT_EQ(ini.SetString(u"OPTION", u"FontCache", u"1"), Status::Ok);
    EXPECT_EQ(Dump(ini), "[Option]\nFontCache=1\n");
}

// On an absent section or key, GetString leaves value as it was and answers IniAbsent, which
// carries the number 100.
TEST(IniFile, AbsentSectionsAndKeysAnswer100) {
    const IniFile ini = IniFromText("[S]\r\nk=v\r\n");
    std::u16string value = u"unchanged";
    EXPECT_EQ(ini.GetString(u"T", u"k", value), Status::IniAbsent);
    EXPECT_EQ(ini.GetString(u"S", u"j", value), Status::IniAbsent);
    EXPECT_EQ(value, u"unchanged");
    EXPECT_EQ(eb::StatusNumber(Status::IniAbsent), 100);
}

// The text and the value GetHex must give; nullopt means the read must fail.
struct HexCase {
    const char* text;
    std::optional<uint32_t> value;
};

// Reading stops at the first character that is not a hexadecimal digit, so 7Z gives 7. At most
// eight digits count, so 123456789 gives 0x12345678. "-1" gives 0xFFFFFFFF, and a 0x prefix is
// accepted. Text without a leading digit fails.
const HexCase kHexCases[] = {
    {"0000000A", 10u},        {"10", 16u},          {"FFFFFFFF", 0xFFFFFFFFu}, {"ffffffff", 0xFFFFFFFFu},
    {"00000020", 0x20u},      {"123456789", 0x12345678u}, {"7Z", 7u},     {"-1", 0xFFFFFFFFu},
    {"0x1F", 0x1Fu},          {"ZZ", std::nullopt}, {"", std::nullopt},        {"-", std::nullopt},
    {"G1", std::nullopt},
};

TEST(IniFile, GetHexReadsEightHexadecimalDigits) {
    for (const HexCase& c : kHexCases) {
        IniFile ini;
        ASSERT_EQ(ini.SetString(u"S", u"k", U16(c.text)), Status::Ok);
        // The value 12345 shows that a failed read leaves the output untouched.
        uint32_t value = 12345;
        const Status status = ini.GetHex(u"S", u"k", value);
        if (c.value) {
            EXPECT_EQ(status, Status::Ok) << c.text;
            EXPECT_EQ(value, *c.value) << c.text;
        } else {
            EXPECT_EQ(status, Status::IniAbsent) << c.text;
            EXPECT_EQ(value, 12345u) << c.text;
        }
    }
}

// SetHex pads with zeros to eight upper-case digits, and Hex reads the same number back.
TEST(IniFile, SetHexWritesEightUpperCaseDigits) {
    const std::pair<uint32_t, const char16_t*> cases[] = {
        {0, u"00000000"}, {1, u"00000001"}, {0xABCDEF, u"00ABCDEF"}, {0xFFFFFFFF, u"FFFFFFFF"}, {0x20, u"00000020"}};
    for (const auto& [value, text] : cases) {
        IniFile ini;
        ASSERT_EQ(ini.SetHex(u"S", u"k", value), Status::Ok);
        EXPECT_EQ(ini.String(u"S", u"k"), text);
        EXPECT_EQ(ini.Hex(u"S", u"k"), value);
    }
}

// The blank line and the trailing comment in this file must both be gone from the store.
constexpr const char* kJapaneseFile =
    "[Group0]\r\nName=英和辞典\r\n\r\n[Option]\r\nDisplayFontName=ＭＳ Ｐゴシック ; 既定\r\nKeywordHighlight=1\r\n";
constexpr const char* kJapaneseStore =
    "[Group0]\nName=英和辞典\n[Option]\nDisplayFontName=ＭＳ Ｐゴシック\nKeywordHighlight=1\n";

// The same text as Shift_JIS, as UTF-16 little-endian with a byte-order mark, and without one must
// load alike, so Load recognises UTF-16 even with no mark.
TEST(IniFile, Utf16TwinsLoadLikeTheShiftJisFile) {
    TempDir dir;
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"Shift_JIS", SjisFile(kJapaneseFile)},
        {"UTF-16 with byte-order mark", Utf16File(kJapaneseFile, true)},
        {"UTF-16 without byte-order mark", Utf16File(kJapaneseFile, false)},
    };
    for (const auto& [name, bytes] : files) {
        WriteBytes(dir / "options.ini", bytes);
        IniFile ini;
        ASSERT_EQ(ini.Load(dir / "options.ini"), Status::Ok) << name;
        EXPECT_EQ(Dump(ini), kJapaneseStore) << name;
    }
}

// Shift_JIS text has no zero bytes, so even a file of even length is not
// taken for UTF-16.
TEST(IniFile, ShiftJisFilesOfEitherLengthAreNotTakenForUtf16) {
    const std::pair<const char*, const char*> cases[] = {
        {"[S]\r\nk=日本\r\n", "[S]\nk=日本\n"},
        {"[S]\r\nk=日本x\r\n", "[S]\nk=日本x\n"},
    };
    for (const auto& [file, stored] : cases) {
        // The first sample has odd length in Shift_JIS and the second, with its extra x, even
        // length; both must still read as Shift_JIS.
        EXPECT_EQ(SjisFile(file).size() % 2, file == cases[0].first ? 1u : 0u);
        EXPECT_EQ(Dump(IniFromText(file)), stored) << file;
    }
}

TEST(IniFile, ZeroCharactersAreDroppedSoASavedFileNeverReadsAsUtf16) {
    IniFile ini;
    // A byte-order mark followed by UTF-16 little-endian text with a zero character between a and
    // b. The explicit length of 20 keeps the embedded zero bytes that a literal would otherwise
    // cut off.
    ini.Merge(std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0a\0\0\0b\0", 20));
    EXPECT_EQ(Dump(ini), "[S]\nk=ab\n");

    IniFile withZero;
    // The three-unit length keeps the NUL in the value. Bytes drops it, so the output holds no
    // zero byte.
    ASSERT_EQ(withZero.SetString(u"S", u"k", std::u16string(u"a\0b", 3)), Status::Ok);
    EXPECT_EQ(withZero.Bytes(), "[S]\r\nk=ab\r\n\r\n");
}

// Sections sort by text ignoring case, so Book10 comes before Book2, and keys sort the same way,
// so Name comes before type. Each section ends with a blank line.
TEST(IniFile, SavesSectionsAndKeysInOrderWithCrLfAndABlankLine) {
    IniFile ini;
    ASSERT_EQ(ini.SetString(u"Book2", u"Name", u"広辞苑"), Status::Ok);
    ASSERT_EQ(ini.SetString(u"Book10", u"RootDirectory", u"/books/a/"), Status::Ok);
    ASSERT_EQ(ini.SetString(u"Book10", u"Name", u"英和"), Status::Ok);
    ASSERT_EQ(ini.SetString(u"Application", u"Version", u"1.00"), Status::Ok);
    ASSERT_EQ(ini.SetHex(u"Book2", u"type", 2), Status::Ok);
    const std::string expected = eb::ToSjis(
        u"[Application]\r\nVersion=1.00\r\n\r\n"
        u"[Book10]\r\nName=英和\r\nRootDirectory=/books/a/\r\n\r\n"
        u"[Book2]\r\nName=広辞苑\r\ntype=00000002\r\n\r\n");
    EXPECT_EQ(ini.Bytes(), expected);

    TempDir dir;
    ASSERT_EQ(ini.Save(dir / "options.ini"), Status::Ok);
    // Save writes exactly the bytes from Bytes(), and loading them back gives the same store.
    EXPECT_EQ(ReadBytes(dir / "options.ini"), AsBytes(expected));

    IniFile reread;
    ASSERT_EQ(reread.Load(dir / "options.ini"), Status::Ok);
    EXPECT_EQ(Dump(reread), Dump(ini));
}

// An empty store gives zero bytes, not a lone blank line.
TEST(IniFile, AnEmptyStoreSavesAnEmptyFile) {
    TempDir dir;
    ASSERT_EQ(IniFile().Save(dir / "empty.ini"), Status::Ok);
    EXPECT_TRUE(ReadBytes(dir / "empty.ini").empty());
}

// é has no Shift_JIS form and becomes one '?'. The emoji is two UTF-16 units but also becomes a
// single '?'.
TEST(IniFile, CharactersWithoutAShiftJisFormAreSavedAsQuestionMarks) {
    IniFile ini;
    ASSERT_EQ(ini.SetString(u"S", u"k", u"caf\u00E9 \U0001F600!"), Status::Ok);
    EXPECT_EQ(ini.Bytes(), "[S]\r\nk=caf? ?!\r\n\r\n");
}

// A missing file answers kTextFileCannotOpen, and a directory answers kTextFileReadError. In both
// cases the store keeps what it held.
TEST(IniFile, AFailedLoadLeavesTheStoreAsItWas) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a directory");
    const std::pair<std::filesystem::path, Status> cases[] = {
        {dir / "missing.ini", eb::kTextFileCannotOpen},
        {dir / "a directory", eb::kTextFileReadError},
    };
    for (const auto& [file, status] : cases) {
        IniFile ini = IniFromText("[S]\r\nk=v\r\n");
        EXPECT_EQ(ini.Load(file), status) << file;
        EXPECT_EQ(Dump(ini), "[S]\nk=v\n") << file;
    }
}

// Load merges rather than replaces: k takes the file's 3, j is added, and section T stays.
TEST(IniFile, LoadMergesIntoWhatTheStoreHolds) {
    TempDir dir;
    WriteBytes(dir / "more.ini", SjisFile("[S]\r\nj=2\r\nk=3\r\n"));
    IniFile ini = IniFromText("[S]\r\nk=1\r\n[T]\r\nx=y\r\n");
    ASSERT_EQ(ini.Load(dir / "more.ini"), Status::Ok);
    EXPECT_EQ(Dump(ini), "[S]\nj=2\nk=3\n[T]\nx=y\n");
}

TEST(IniFile, SavingIntoAMissingDirectoryCannotCreateTheFile) {
    TempDir dir;
    // Save does not create missing directories; it answers CannotOpen.
    EXPECT_EQ(IniFromText("[S]\r\nk=v\r\n").Save(dir / "no such directory" / "options.ini"), Status::CannotOpen);
}

// A file size limit makes the write itself fail half-way, as a full disk
// would; the old file must come through whole and no temporary file stay.
TEST(IniFile, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const auto file = dir / "options.ini";
    IniFile old = IniFromText("[Option]\r\nFontCache=1\r\n");
    ASSERT_EQ(old.Save(file), Status::Ok);
    const std::vector<uint8_t> oldBytes = ReadBytes(file);

    IniFile large;
    // 2000 Bookmark sections push the saved bytes past the 16384-byte limit set below, which the
    // ASSERT_GT confirms.
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(large.SetString(eb::NumberedName(u"Bookmark", n), u"Name", u"\\x"), Status::Ok);
    ASSERT_GT(large.Bytes().size(), 16384u);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status status = large.Save(file);
    // The limit and the handler are restored straight after Save, before any check that could end
    // the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(status, Status::WriteError);
    EXPECT_EQ(ReadBytes(file), oldBytes);
    // The directory holds only options.ini, which shows that no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
