// The options file: every key read and written, the stops at incomplete
// records, the date rule for book records, the gaiji cache beside it, and a
// full round trip.
#include <gtest/gtest.h>

#include <variant>

#include "BookmarkTree.h"
#include "BookmarksFile.h"
#include "Gaiji.h"
#include "OptionsFile.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

namespace {

using eb::IniFile;
using eb::OptionValues;
using eb::Status;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;
using namespace settingstest;

// These are the eleven keys a Book section must carry. The test at 788 drops each one in turn.
constexpr const char* kBookKeys[] = {
    "Name",          "RootDirectory",   "SubDirectory",  "Type",
    "GroupMask",     "InformationBlock", "DataFilename", "GraphicFilename",
    "SoundFilename", "HalfWidthGaijiFilename", "FullWidthGaijiFilename"};

// A complete book section, or one without the key `omitted`.
std::string BookSection(int number, const std::string& title, const std::string& omitted = "") {
    // RootDirectory is built from the title, so a long title gives a long path (as used in the
    // test at 830).
    const std::pair<std::string, std::string> values[] = {
        {"Name", title},           {"RootDirectory", "/books/" + title + "/"},
        {"SubDirectory", "DIC"},   {"Type", "00000002"},
        {"GroupMask", "00000000"}, {"InformationBlock", "00000001"},
        {"DataFilename", "HONMON"}, {"GraphicFilename", "HONMON2"},
        {"SoundFilename", "SOUND"}, {"HalfWidthGaijiFilename", "GAI16H"},
        {"FullWidthGaijiFilename", "GAI16F"}};
    std::string text = "[Book" + std::to_string(number) + "]\r\n";
    // The default empty `omitted` matches no key, so the section comes out complete.
    for (const auto& [key, value] : values) {
        if (key != omitted) text += key + "=" + value + "\r\n";
    }
    return text;
}

// Its BuildDate passes the date rule tested at 760, so files starting with it have their Book
// sections read.
constexpr const char* kCurrentBuild = "[Application]\r\nVersion=1.00\r\nBuildDate=2003.03.20\r\n";

class OptionsFileTest : public testing::Test {
protected:
    // The tree pointer may be null; SaveOptions then writes no bookmarks file (see the test at
    // 1019).
    eb::SettingsFiles Files() { return {dir.path(), books, settings, bookmarks, &tree}; }

    // The text is written Shift_JIS-encoded as options.ini, and then the whole directory is
    // loaded.
    void Load(const std::string& file) {
        WriteBytes(dir / "options.ini", SjisFile(file));
        eb::LoadOptions(Files());
    }

    // Lists every subbook title, including the group entries appended after the books.
    std::vector<std::string> BookTitles() const {
        std::vector<std::string> titles;
        for (int i = 0; i < books.subbooks.Count(); ++i) titles.push_back(U8(books.subbooks.Get(i)->title));
        return titles;
    }

    // Writes into an in-memory IniFile only; nothing reaches the disk.
    IniFile Written() const {
        IniFile ini;
        EXPECT_EQ(eb::WriteOptions(books, settings, ini), Status::Ok);
        return ini;
    }

    TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext books{notifier};
    eb::ViewerSettings settings;
    eb::BookmarkStore bookmarks;
    eb::BookmarkModel tree;
};

// With no options file, all 31 ordinary group slots stay empty, and slot 31 still holds the fixed
// hidden-books name.
TEST_F(OptionsFileTest, AMissingFileLeavesEveryDefault) {
    eb::LoadOptions(Files());
    EXPECT_EQ(settings.options, OptionValues{});
    EXPECT_EQ(settings.window, eb::WindowPlacement{});
    EXPECT_EQ(settings.current, eb::CurrentSetting{});
    EXPECT_TRUE(settings.lookUpHistory.empty());
    EXPECT_EQ(settings.keyBindings.KeyBindingCount(), 0);
    EXPECT_EQ(books.subbooks.Count(), 0);
    EXPECT_TRUE(books.subbooks.titleGroups().empty());
    for (int slot = 0; slot < 31; ++slot) EXPECT_TRUE(books.groupNames[slot].empty()) << slot;
    EXPECT_EQ(U8(books.groupNames[31]), "非表示にするﾌﾞｯｸ");
}

// Every default of the Option section is listed; the size check means no extra key is written.
// Numbers are written as eight upper-case hex digits, and text as it stands.
TEST_F(OptionsFileTest, DefaultsAreWrittenAsTheSettingsFileHoldsThem) {
    const std::pair<const char*, const char*> defaults[] = {
        {"DisplayFontName", "ＭＳ Ｐゴシック"},
        {"DisplayFontSize", "0000000E"},
        {"DisplayLineSpace", "00000001"},
        {"DisplayIndentSpace", "00000010"},
        {"ScrollUnit", "0000000F"},
        {"InlineImageAdjust", "00000001"},
        {"ContinuousContentView", "00000001"},
        {"IMEControl", "00000000"},
        {"CandidateAdjust", "00000000"},
        {"ShowFirstItemAfterLookUp", "00000001"},
        {"AutomaticHiraganaConversion", "00000001"},
        {"EnglishEndingCorrection", "00000001"},
        {"JapaneseBaseFormCorrection", "00000001"},
        {"IncrementalLookUp", "00000001"},
        {"UseCompoundIndexForConditionMatch", "00000001"},
        {"KeywordHighlight", "00000001"},
        {"FontCache", "00000001"},
        {"AutomaticLookUpHistoryRegistration", "00000001"},
        {"NoTSR", "00000000"},
        {"ClearTypeFont", "00000001"},
        {"JapaneseLineBreaking", "00000001"},
        {"UseGaijiMap", "00000001"},
        {"Popup", "00000001"},
        {"PopupBookName", ""},
        {"PopupLookupMode", "00000000"},
        {"PopupBookNameForJapanese", ""},
        {"PopupLookupModeForJapanese", "00000000"},
    };
    const IniFile ini = Written();
    ASSERT_EQ(ini.sections().at(u"Option").size(), std::size(defaults));
    for (const auto& [key, value] : defaults) EXPECT_EQ(ini.String(u"Option", U16(key)), U16(value)) << key;
    EXPECT_EQ(ini.String(u"Application", u"Version"), u"1.00");
    EXPECT_EQ(ini.String(u"Application", u"BuildDate"), u"2003.03.20");
    // LookUpMode is written even with no book selected, while BookName is left out.
    EXPECT_EQ(ini.String(u"CurrentSetting", u"LookUpMode"), u"00000000");
    EXPECT_EQ(ini.String(u"CurrentSetting", u"BookName"), std::nullopt);
    // Group0 to Group30 are written with an empty Name, Group31 with the hidden-books name, and no
    // section past 31.
    for (int slot = 0; slot < 31; ++slot) EXPECT_EQ(ini.String(eb::NumberedName(u"Group", slot), u"Name"), u"");
    EXPECT_EQ(ini.String(u"Group31", u"Name"), U16("非表示にするﾌﾞｯｸ"));
    EXPECT_EQ(ini.String(u"Group32", u"Name"), std::nullopt);
}

// Book sections are read only when BuildDate is 2002.09.19 or later. An earlier date, an empty
// date or no Application section reads none. Groups, history and options are read in every case.
TEST_F(OptionsFileTest, BookRecordsAreReadOnlyFromFilesOfLaterBuilds) {
    const std::pair<const char*, size_t> cases[] = {
        {"2002.09.18", 0}, {"2002.09.19", 2}, {"2002.10.01", 2}, {"2003.03.20", 2}, {nullptr, 0}, {"", 0}};
    for (const auto& [buildDate, bookCount] : cases) {
        TempDir caseDir;
        eb::BookContext caseBooks{notifier};
        eb::ViewerSettings caseSettings;
        std::string file = buildDate ? std::string("[Application]\r\nBuildDate=") + buildDate + "\r\n" : "";
        file += BookSection(0, "英和") + BookSection(1, "和英") +
                "[Group0]\r\nName=英語\r\n[LookUpHistory0]\r\nString=word\r\n[Option]\r\nScrollUnit=00000020\r\n";
        WriteBytes(caseDir / "options.ini", SjisFile(file));
        eb::LoadOptions({caseDir.path(), caseBooks, caseSettings, bookmarks, nullptr});

        const std::string label = buildDate ? buildDate : "(none)";
        // With two books read, the named Group0 follows them as one entry. So FirstGroupEntry is 2
        // and Count is 3. With no books, no group entry is added either, and FirstGroupEntry is
        // -1.
        EXPECT_EQ(caseBooks.subbooks.FirstGroupEntry(), bookCount > 0 ? int(bookCount) : -1) << label;
        EXPECT_EQ(caseBooks.subbooks.Count(), bookCount > 0 ? int(bookCount) + 1 : 0) << label;
        EXPECT_EQ(U8(caseBooks.groupNames[0]), "英語") << label;
        EXPECT_EQ(caseSettings.lookUpHistory, std::vector<std::u16string>{u"word"}) << label;
        // 0x20 is read as 32.
        EXPECT_EQ(caseSettings.options.scrollUnit, 32) << label;
    }
}

// Book3 lacks SoundFilename, so reading stops there; the complete Book4 after it is never read.
TEST_F(OptionsFileTest, AFourthBookWithoutSoundFilenameEndsTheListAtThree) {
    Load(kCurrentBuild + BookSection(0, "A") + BookSection(1, "B") + BookSection(2, "C") +
         BookSection(3, "D", "SoundFilename") + BookSection(4, "E"));
    EXPECT_EQ(BookTitles(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(OptionsFileTest, ABookLackingAnyOfItsElevenKeysEndsTheList) {
    for (const char* key : kBookKeys) {
        TempDir caseDir;
        eb::BookContext caseBooks{notifier};
        eb::ViewerSettings caseSettings;
        WriteBytes(caseDir / "options.ini",
                   SjisFile(kCurrentBuild + BookSection(0, "A") + BookSection(1, "B", key) + BookSection(2, "C")));
        eb::LoadOptions({caseDir.path(), caseBooks, caseSettings, bookmarks, nullptr});
        // Count 1 means that only Book0 was read and that no group entry was added, since no group
        // is named.
        EXPECT_EQ(caseBooks.subbooks.Count(), 1) << key;
    }
}

TEST_F(OptionsFileTest, BookRecordsFillTheSubbookTableAndGroupsFollowThem) {
    // A root directory without a trailing slash gets one. Type 0x36 keeps only the book-kind bits,
    // and InformationBlock 0x00010002 gives indexPage 2.
    Load(std::string(kCurrentBuild) +
         "[Book0]\r\nName=英和辞典\r\nRootDirectory=/cdrom/eiwa\r\nSubDirectory=EIWA\r\nType=00000036\r\n"
         "GroupMask=00000001\r\nInformationBlock=00010002\r\nDataFilename=HONMON\r\nGraphicFilename=GRAPH\r\n"
         "SoundFilename=SOUNDS\r\nHalfWidthGaijiFilename=GA16HALF\r\nFullWidthGaijiFilename=GA16FULL\r\n" +
         BookSection(1, "和英") +
         "[Mask0]\r\nData=00000006\r\nName=英和辞典\r\n"
         "[Group2]\r\nName=英語\r\n[Group1]\r\nName=辞書\r\n");
    // Group entries follow slot order, not file order: Group1 (辞書) comes before Group2 (英語)
    // although the file lists Group2 first.
    ASSERT_EQ(BookTitles(), (std::vector<std::string>{"英和辞典", "和英", "辞書", "英語"}));
    const eb::SubbookRecord& record = *books.subbooks.Get(0);
    EXPECT_EQ(record.bookPath, "/cdrom/eiwa/");
    EXPECT_EQ(U8(record.directoryName), "EIWA");
    EXPECT_EQ(record.flags, eb::kKindEPWING | eb::kLatinBook);  // what was open in the last run is not
    EXPECT_EQ(record.indexPage, 2);
    EXPECT_EQ(U8(record.textFileName), "HONMON");
    EXPECT_EQ(U8(record.graphicsFileName), "GRAPH");
    EXPECT_EQ(U8(record.soundFileName), "SOUNDS");
    EXPECT_EQ(U8(record.narrowGaijiFileName), "GA16HALF");
    EXPECT_EQ(U8(record.wideGaijiFileName), "GA16FULL");
    // Membership is kept by title: the Mask list decides, and a title it
    // lacks joins it with no groups.
    EXPECT_EQ(record.groupBits, 6u);
    EXPECT_TRUE(books.subbooks.IsInGroup(0, 2));
    ASSERT_EQ(books.subbooks.titleGroups().size(), 2u);
    EXPECT_EQ(U8(books.subbooks.titleGroups()[1].title), "和英");
    EXPECT_EQ(books.subbooks.titleGroups()[1].mask, 0u);
    EXPECT_EQ(books.subbooks.FirstGroupEntry(), 2);
    EXPECT_EQ(books.subbooks.Get(3)->groupBits, 2u);
}

// Titles are cut to 80 characters, and directory and data file names to 8, but the root path is
// kept whole.
TEST_F(OptionsFileTest, BookFieldsLongerThanTheRecordAreCut) {
    const std::string title(90, 'T');
    // The second [Book0] header supplies longer SubDirectory and DataFilename values, and these
    // replace the first ones.
    Load(kCurrentBuild + BookSection(0, title) + "[Book0]\r\nSubDirectory=DIRECTORY\r\nDataFilename=HONMONXYZ\r\n");
    ASSERT_EQ(books.subbooks.Count(), 1);
    EXPECT_EQ(U8(books.subbooks.Get(0)->title), std::string(80, 'T'));
    EXPECT_EQ(U8(books.subbooks.Get(0)->directoryName), "DIRECTOR");
    EXPECT_EQ(U8(books.subbooks.Get(0)->textFileName), "HONMONXY");
    EXPECT_EQ(books.subbooks.Get(0)->bookPath, "/books/" + title + "/");  // a path cut short would lead elsewhere
}

// The window rect is read only when all four keys are present; a missing one leaves normal as
// nullopt. FFFFFFF6 reads as signed -10, and 0x320 and 0x258 read as 800 and 600.
TEST_F(OptionsFileTest, TheFrameIsPlacedOnlyWhenAllFourWindowKeysArePresent) {
    const char* keys[] = {"WindowX", "WindowY", "WindowWidth", "WindowHeight"};
    const char* values[] = {"FFFFFFF6", "00000014", "00000320", "00000258"};
    // missing = -1 writes all four keys.
    for (int missing = -1; missing < 4; ++missing) {
        IniFile ini;
        for (int k = 0; k < 4; ++k) {
            if (k != missing) {
                ASSERT_EQ(ini.SetString(u"CurrentSetting", U16(keys[k]), U16(values[k])), Status::Ok);
            }
        }
        eb::ViewerSettings read;
        eb::ReadOptions(ini, books, read);
        if (missing < 0) {
            EXPECT_EQ(read.window.normal, (eb::WindowRect{-10, 20, 800, 600}));
        } else {
            EXPECT_EQ(read.window.normal, std::nullopt) << keys[missing];
        }
        EXPECT_FALSE(read.window.maximized);
    }
}

// Any nonzero number maximises the frame. An absent key or unparsable text such as ZZ leaves it
// normal.
TEST_F(OptionsFileTest, TheFrameIsMaximisedWhenWindowMaximizedIsNotZero) {
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"WindowMaximized=00000000\r\n", false}, {"WindowMaximized=00000001\r\n", true},
        {"WindowMaximized=00000002\r\n", true}, {"WindowMaximized=ZZ\r\n", false}};
    for (const auto& [line, maximized] : cases) {
        eb::ViewerSettings read;
        eb::ReadOptions(IniFromText(std::string("[CurrentSetting]\r\n") + line), books, read);
        EXPECT_EQ(read.window.maximized, maximized) << line;
    }
}

// The font name is cut to 31 characters and both popup book names to 79; a 79-character name is
// kept whole.
TEST_F(OptionsFileTest, TextOptionsAreCutToTheirFields) {
    Load("[Option]\r\nDisplayFontName=" + std::string(40, 'F') + "\r\nPopupBookName=" + std::string(100, 'P') +
         "\r\nPopupBookNameForJapanese=" + std::string(79, 'J') + "\r\n");
    EXPECT_EQ(U8(settings.options.displayFontName), std::string(31, 'F'));
    EXPECT_EQ(U8(settings.options.popupBookName), std::string(79, 'P'));
    EXPECT_EQ(U8(settings.options.popupBookNameForJapanese), std::string(79, 'J'));
}

// Only a UTF-16 file can hold a character beyond the Shift_JIS set.
TEST_F(OptionsFileTest, CuttingNeverSplitsASurrogatePair) {
    // Thirty F's are followed by a character outside the Basic Multilingual Plane, which is a
    // surrogate pair in UTF-16. A cut at 31 units would split the pair, so the whole pair is
    // dropped and 30 characters remain.
    WriteBytes(dir / "options.ini",
               Utf16File("[Option]\r\nDisplayFontName=" + std::string(30, 'F') + "\xF0\x9F\x98\x80x\r\n", true));
    eb::LoadOptions(Files());
    EXPECT_EQ(U8(settings.options.displayFontName), std::string(30, 'F'));
}

// Of 60 stored entries, the first 50 are kept, so the last one kept is w49.
TEST_F(OptionsFileTest, TheLookUpHistoryKeepsItsFirstFiftyEntries) {
    const std::pair<int, size_t> cases[] = {{0, 0}, {3, 3}, {50, 50}, {60, 50}};
    for (const auto& [stored, kept] : cases) {
        std::string file;
        for (int n = 0; n < stored; ++n) file += "[LookUpHistory" + std::to_string(n) + "]\r\nString=w" + std::to_string(n) + "\r\n";
        eb::ViewerSettings read;
        eb::ReadOptions(IniFromText(file), books, read);
        ASSERT_EQ(read.lookUpHistory.size(), kept) << stored;
        if (kept > 0) {
            EXPECT_EQ(read.lookUpHistory.back(), U16("w" + std::to_string(kept - 1)));
        }
    }
}

TEST_F(OptionsFileTest, TheLookUpHistoryEndsAtTheFirstMissingNumber) {
    // An empty String still counts as an entry. The missing number 2 ends the list, so
    // LookUpHistory3 is never read.
    Load("[LookUpHistory0]\r\nString=辞書\r\n[LookUpHistory1]\r\nString=\r\n[LookUpHistory3]\r\nString=x\r\n");
    EXPECT_EQ(settings.lookUpHistory, (std::vector<std::u16string>{u"辞書", u""}));
}

TEST_F(OptionsFileTest, KeyBindingsReplaceEarlierOnesOfTheSameKey) {
    // UserDefinedKey2 repeats key 0x4E with state 1 and replaces the function of entry 0 in place.
    // UserDefinedKey3 is skipped, but reading goes on. UserDefinedKey5 lacks Function, which ends
    // the list, so UserDefinedKey6 is not read.
    Load("[UserDefinedKey0]\r\nVirtualKey=0000004E\r\nSpecialKeyState=00000001\r\nFunction=00000011\r\n"
         "[UserDefinedKey1]\r\nVirtualKey=00000022\r\nSpecialKeyState=00000000\r\nFunction=0000000D\r\n"
         "[UserDefinedKey2]\r\nVirtualKey=0000004E\r\nSpecialKeyState=00000001\r\nFunction=00000019\r\n"
         "[UserDefinedKey3]\r\nVirtualKey=00000141\r\nSpecialKeyState=00000000\r\nFunction=00000002\r\n"
         "[UserDefinedKey4]\r\nVirtualKey=00000041\r\nSpecialKeyState=00000004\r\nFunction=00000010\r\n"
         "[UserDefinedKey5]\r\nVirtualKey=00000042\r\nSpecialKeyState=00000004\r\n"
         "[UserDefinedKey6]\r\nVirtualKey=00000043\r\nSpecialKeyState=00000000\r\nFunction=00000002\r\n");
    // Key 0x141 fits no key code: it binds nothing, not the key 0x41.
    ASSERT_EQ(settings.keyBindings.KeyBindingCount(), 3);
    // The replacement keeps the first binding's position, with the later function 0x19.
    EXPECT_EQ(*settings.keyBindings.KeyBindingAt(0), (eb::KeyBinding{0x4E, 1, 0x19}));
    EXPECT_EQ(*settings.keyBindings.KeyBindingAt(1), (eb::KeyBinding{0x22, 0, 0x0D}));
    EXPECT_EQ(*settings.keyBindings.KeyBindingAt(2), (eb::KeyBinding{0x41, 4, 0x10}));
}

// A Name in Group31 is ignored and slot 31 keeps its fixed name. An empty name leaves its slot
// empty, and slot 30 is read like any other.
TEST_F(OptionsFileTest, GroupNamesSkipTheHiddenBooksSlotAndEmptyNames) {
    Load("[Group0]\r\nName=英語\r\n[Group3]\r\nName=\r\n[Group30]\r\nName=最後\r\n[Group31]\r\nName=見せる\r\n");
    EXPECT_EQ(U8(books.groupNames[0]), "英語");
    EXPECT_TRUE(books.groupNames[3].empty());
    EXPECT_EQ(U8(books.groupNames[30]), "最後");
    EXPECT_EQ(U8(books.groupNames[31]), "非表示にするﾌﾞｯｸ");
}

// Mask2 lacks Data, which ends the list, so the complete Mask3 after it is ignored. Data 80000000
// is kept as the unsigned high bit.
TEST_F(OptionsFileTest, MembershipsEndAtTheFirstMaskLackingDataOrName) {
    Load("[Mask0]\r\nData=00000001\r\nName=A\r\n[Mask1]\r\nData=80000000\r\nName=B\r\n"
         "[Mask2]\r\nName=C\r\n[Mask3]\r\nData=00000001\r\nName=D\r\n");
    const auto& memberships = books.subbooks.titleGroups();
    ASSERT_EQ(memberships.size(), 2u);
    EXPECT_EQ(memberships[1].title, u"B");
    EXPECT_EQ(memberships[1].mask, 0x80000000u);
}

// BookName is written only once a current book is set; the mode 126 is written as 0000007E.
TEST_F(OptionsFileTest, TheCurrentBookIsWrittenOnlyWhenOneIsSelected) {
    EXPECT_EQ(Written().String(u"CurrentSetting", u"BookName"), std::nullopt);
    settings.current = {u"英和", 126};
    const IniFile ini = Written();
    EXPECT_EQ(ini.String(u"CurrentSetting", u"BookName"), u"英和");
    EXPECT_EQ(ini.String(u"CurrentSetting", u"LookUpMode"), u"0000007E");
}

// Sets every key of the file to a value other than its default.
IniFile EveryKeySet() {
    const char* const text =
        "[Application]\r\nVersion=1.00\r\nBuildDate=2003.03.20\r\n"
        "[Book0]\r\nName=英和辞典\r\nRootDirectory=/cdrom/eiwa/\r\nSubDirectory=EIWA\r\nType=00000002\r\n"
        "GroupMask=00000005\r\nInformationBlock=00000003\r\nDataFilename=HONMON\r\nGraphicFilename=GRAPH\r\n"
        "SoundFilename=SOUND\r\nHalfWidthGaijiFilename=GA16HALF\r\nFullWidthGaijiFilename=GA16FULL\r\n"
        "[Book1]\r\nName=Latin Dictionary\r\nRootDirectory=/cdrom/latin/\r\nSubDirectory=LATIN\r\nType=0000000D\r\n"
        "GroupMask=80000000\r\nInformationBlock=00000001\r\nDataFilename=START\r\nGraphicFilename=START\r\n"
        "SoundFilename=SOUND\r\nHalfWidthGaijiFilename=\r\nFullWidthGaijiFilename=\r\n"
        "[CurrentSetting]\r\nBookName=英和辞典\r\nLookUpMode=00000005\r\nWindowX=FFFFFFF6\r\nWindowY=00000014\r\n"
        "WindowWidth=00000320\r\nWindowHeight=00000258\r\nWindowMaximized=00000001\r\n"
        "[Group0]\r\nName=英語\r\n[Group2]\r\nName=辞書\r\n"
        "[LookUpHistory0]\r\nString=dictionary\r\n[LookUpHistory1]\r\nString=辞書\r\n"
        "[Mask0]\r\nData=00000005\r\nName=英和辞典\r\n[Mask1]\r\nData=80000000\r\nName=Latin Dictionary\r\n"
        "[Mask2]\r\nData=00000004\r\nName=今は無い辞書\r\n"
        "[UserDefinedKey0]\r\nVirtualKey=0000004E\r\nSpecialKeyState=00000001\r\nFunction=00000011\r\n"
        "[UserDefinedKey1]\r\nVirtualKey=00000022\r\nSpecialKeyState=00000000\r\nFunction=0000000D\r\n"
        "[Option]\r\nDisplayFontName=IPAPゴシック\r\nDisplayFontSize=00000012\r\nDisplayLineSpace=00000003\r\n"
        "DisplayIndentSpace=00000020\r\nScrollUnit=00000028\r\nInlineImageAdjust=00000000\r\n"
        "ContinuousContentView=00000000\r\nIMEControl=00000001\r\nCandidateAdjust=00000001\r\n"
        "ShowFirstItemAfterLookUp=00000000\r\nAutomaticHiraganaConversion=00000000\r\n"
        "EnglishEndingCorrection=00000000\r\nJapaneseBaseFormCorrection=00000000\r\nIncrementalLookUp=00000000\r\n"
        "UseCompoundIndexForConditionMatch=00000000\r\n"
        "KeywordHighlight=00000000\r\nFontCache=00000000\r\nAutomaticLookUpHistoryRegistration=00000000\r\n"
        "NoTSR=00000001\r\nClearTypeFont=00000000\r\nJapaneseLineBreaking=00000000\r\nUseGaijiMap=00000000\r\n"
        "Popup=00000000\r\nPopupBookName=英和辞典\r\n"
        "PopupLookupMode=00000002\r\nPopupBookNameForJapanese=国語辞典\r\nPopupLookupModeForJapanese=00000001\r\n";
    IniFile ini = IniFromText(text);
    // Fills every Group slot lacking a Name with an empty one, as WriteOptions does, so the saved
    // file can match this one byte for byte.
    for (int slot = 0; slot < 32; ++slot) {
        const std::u16string section = eb::NumberedName(u"Group", slot);
        if (!ini.String(section, u"Name")) {
            EXPECT_EQ(ini.SetString(section, u"Name", u""), Status::Ok);
        }
    }
    EXPECT_EQ(ini.SetString(u"Group31", u"Name", U16("非表示にするﾌﾞｯｸ")), Status::Ok);
    return ini;
}

// Every option key must differ from its default after loading, which proves that each key was
// read. Saving must then reproduce the original bytes exactly.
TEST_F(OptionsFileTest, AFileSettingEveryKeyComesBackByteForByte) {
    const IniFile source = EveryKeySet();
    ASSERT_EQ(source.Save(dir / "options.ini"), Status::Ok);
    const std::vector<uint8_t> original = ReadBytes(dir / "options.ini");

    eb::LoadOptions(Files());
    const OptionValues defaults;
    for (const eb::OptionKey& key : eb::OptionKeys()) {
        // key.field is a variant of member pointers of different types, and std::visit compares
        // through whichever one it holds.
        std::visit([&](auto field) { EXPECT_NE(settings.options.*field, defaults.*field) << U8(key.name); }, key.field);
    }
    // The two Book sections are followed by entries for the two named groups, Group0 and Group2.
    EXPECT_EQ(books.subbooks.Count(), 4);  // two books, two groups
    EXPECT_EQ(settings.current, (eb::CurrentSetting{u"英和辞典", 5}));
    EXPECT_EQ(settings.window, (eb::WindowPlacement{eb::WindowRect{-10, 20, 800, 600}, true}));
    EXPECT_EQ(settings.keyBindings.KeyBindingCount(), 2);

    ASSERT_EQ(eb::SaveOptions(Files()), Status::Ok);
    EXPECT_EQ(ReadBytes(dir / "options.ini"), original);
}

// LoadOptions fills the tree from bookmarks.ini, and SaveOptions writes it back so that rereading
// it gives the same shape.
TEST_F(OptionsFileTest, LoadingReadsTheBookmarksFileFirst) {
    WriteBytes(dir / "bookmarks.ini", SjisFile("[Bookmark0]\r\nName=\\検索履歴\\\r\nState=00000020\r\n"
                                               "[Bookmark1]\r\nName=\\検索履歴\\辞書\r\nBookName=英和\r\n"
                                               "LookUpText=辞書\r\nLookUpMode=0000007F\r\n"));
    eb::LoadOptions(Files());
    EXPECT_EQ(Shape(tree, bookmarks), "+検索履歴 open\n  辞書 > 英和 ? 辞書 #127\n");

    ASSERT_EQ(eb::SaveOptions(Files()), Status::Ok);
    eb::BookmarkModel reread;
    eb::BookmarkStore rereadStore;
    ASSERT_EQ(eb::LoadBookmarks(dir / "bookmarks.ini", &reread, rereadStore), Status::Ok);
    EXPECT_EQ(Shape(reread, rereadStore), Shape(tree, bookmarks));
}

TEST_F(OptionsFileTest, WithoutABookmarkTreeNoBookmarksFileIsWritten) {
    ASSERT_EQ(eb::SaveOptions({dir.path(), books, settings, bookmarks, nullptr}), Status::Ok);
    EXPECT_TRUE(std::filesystem::exists(dir / "options.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bookmarks.ini"));
}

// The cache keeps only blocks of the current glyph size, so a block built
// for the font size of the file is found only when the size is set before
// the cache file is read.
TEST_F(OptionsFileTest, TheGaijiCacheFileFollowsFontCache) {
    // The block is stored under code 1 and built for size 20. DisplayFontSize 0x14 sets the gaiji
    // size to 20 before the cache is read, so the block is found. Even the short values "1" and
    // "0" for FontCache are parsed.
    const std::vector<uint8_t> block = eb::BuildGaijiBlock({}, 20, false);
    eb::GaijiCache cached;
    cached.Store(1, block);
    ASSERT_EQ(cached.WriteGaijiCacheFile(dir / "gaijicache.dat"), Status::Ok);

    for (const bool fontCache : {true, false}) {
        eb::BookContext caseBooks{notifier};
        eb::ViewerSettings caseSettings;
        WriteBytes(dir / "options.ini",
                   SjisFile(std::string("[Option]\r\nDisplayFontSize=00000014\r\nFontCache=") + (fontCache ? "1" : "0")));
        eb::LoadOptions({dir.path(), caseBooks, caseSettings, bookmarks, nullptr});
        EXPECT_EQ(caseBooks.gaiji.gaijiSize(), 20);
        EXPECT_EQ(caseBooks.gaiji.halfWidthGaijiSize(), 10);
        // With FontCache off, the cache file is not read at all, and no slot is filled.
        EXPECT_EQ(caseBooks.gaiji.slotCount(), fontCache ? 2 : 0);
        const std::vector<uint8_t>* loaded = caseBooks.gaiji.FindGaijiBlock(1);
        ASSERT_EQ(loaded != nullptr, fontCache);
        if (loaded) {
            EXPECT_EQ(*loaded, block);
        }
    }
}

// gaijicache.dat is written only when fontCache is on.
TEST_F(OptionsFileTest, TheGaijiCacheFileIsWrittenAfterTheOptionsOnlyWhenFontCacheIsOn) {
    for (const bool fontCache : {false, true}) {
        TempDir caseDir;
        settings.options.fontCache = fontCache;
        ASSERT_EQ(eb::SaveOptions({caseDir.path(), books, settings, bookmarks, &tree}), Status::Ok);
        EXPECT_EQ(std::filesystem::exists(caseDir / "gaijicache.dat"), fontCache);
    }
}

// A directory in the way makes the file impossible to put in place.
TEST_F(OptionsFileTest, AFailedBookmarksFileStillLetsTheOptionsBeWritten) {
    // A directory named bookmarks.ini makes that file fail with CannotClose, yet options.ini and
    // the gaiji cache are still written; the returned status reports the failure.
    std::filesystem::create_directory(dir / "bookmarks.ini");
    EXPECT_EQ(eb::SaveOptions(Files()), Status::CannotClose);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "options.ini"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "gaijicache.dat"));
}

TEST_F(OptionsFileTest, AFailedOptionsFileLeavesTheGaijiCacheUnwritten) {
    // When options.ini fails, bookmarks.ini is still written, but the gaiji cache, which comes
    // after the options, is not.
    std::filesystem::create_directory(dir / "options.ini");
    EXPECT_EQ(eb::SaveOptions(Files()), Status::CannotClose);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "bookmarks.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "gaijicache.dat"));
}

// The record carries the book kind and a text-file-open flag. Only the kind reaches Type
// (00000001), and the appended group entry is not written as Book1. The book's title goes to Mask0
// and the group name to Group4.
TEST_F(OptionsFileTest, OnlyRealBooksAreWrittenAndWithoutTheFlagsOfTheRun) {
    eb::SubbookRecord record;
    record.title = u"英和";
    record.bookPath = "/b/";
    record.flags = eb::kKindEB | eb::kTextFileOpen;
    ASSERT_EQ(books.subbooks.Add(record), Status::Ok);
    books.groupNames[4] = u"辞書";
    books.subbooks.AppendGroupEntries(books.groupNames);
    ASSERT_EQ(books.subbooks.Count(), 2);

    const IniFile ini = Written();
    EXPECT_EQ(ini.String(u"Book0", u"Type"), u"00000001");
    EXPECT_EQ(ini.String(u"Book1", u"Name"), std::nullopt);
    EXPECT_EQ(ini.String(u"Mask0", u"Name"), u"英和");
    EXPECT_EQ(ini.String(u"Group4", u"Name"), u"辞書");
}

}  // namespace

namespace {

// Turning off one OptionValues switch must clear only its SearchOptions counterpart, so all five
// default to true. useCompoundIndexForConditionMatch feeds useCompoundIndex.
TEST(SearchOptionsOf, EachSearchSwitchReachesItsSearchOption) {
    using O = eb::OptionValues;
    using S = eb::SearchOptions;
    const std::pair<bool O::*, bool S::*> switches[] = {
        {&O::englishEndingCorrection, &S::englishEndingCorrection},
        {&O::keywordHighlight, &S::keywordHighlight},
        {&O::automaticHiraganaConversion, &S::automaticHiraganaConversion},
        {&O::useCompoundIndexForConditionMatch, &S::useCompoundIndex},
        {&O::japaneseBaseFormCorrection, &S::japaneseBaseFormCorrection},
    };
    for (const auto& [option, search] : switches) {
        O values;
        values.*option = false;
        const S searchOptions = eb::SearchOptionsOf(values);
        for (const auto& [_, other] : switches) EXPECT_EQ(searchOptions.*other, other != search);
    }
}

}  // namespace
