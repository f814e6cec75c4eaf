// Building and walking display lists, as the decoder writes them and the
// renderer will read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DisplayList.h"

namespace {

using eb::DisplayItem;
using eb::DisplayItems;
using eb::DisplayList;
using eb::RecordType;

std::vector<std::string> Walk(const DisplayList& list) {
    std::vector<std::string> items;
    for (const DisplayItem& item : DisplayItems(list)) {
        if (item.IsText()) {
            const std::u16string text = item.Text();
            items.push_back("text:" + std::string(text.begin(), text.end()));
        } else {
            char type[8];
            std::snprintf(type, sizeof type, "%04X", static_cast<unsigned>(item.Type()));
            items.push_back(std::string("record:") + type + "/" + std::to_string(item.end() - item.begin()));
        }
    }
    return items;
}

TEST(DisplayList, RecordsCarryTheirSizeAndFields) {
    DisplayList list;
    const size_t area = eb::AppendRecord(list, RecordType::ImageArea);
    eb::PutField16(list, area, 6, 0x1234);
    eb::PutField32(list, area, 14, 0x89ABCDEF);
    eb::PutFieldByte(list, area, 20, 7);
    eb::PutFieldByte(list, area, 21, 8);
    list.push_back(0);
    ASSERT_EQ(list.size(), 28u / 2 + 1);
    EXPECT_EQ(list[0], 0xFFFF);
    EXPECT_EQ(list[1], 0xFFFA);
    EXPECT_EQ(list[2], 28);
    // 32-bit fields high half first; bytes in memory order within their unit.
    EXPECT_EQ(list[7], 0x89AB);
    EXPECT_EQ(list[8], 0xCDEF);
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
    EXPECT_EQ(bytes[20], 7);
    EXPECT_EQ(bytes[21], 8);

    const DisplayItem item = *DisplayItems(list).begin();
    EXPECT_EQ(item.Type(), RecordType::ImageArea);
    EXPECT_EQ(item.Field16(6), 0x1234);
    EXPECT_EQ(item.Field32(14), 0x89ABCDEFu);
    EXPECT_EQ(item.FieldByte(21), 8);
}

TEST(DisplayList, WalkSplitsTextRunsAndRecords) {
    DisplayList list = {u'a', u'b'};
    eb::AppendSetAttributes(list, eb::AttrBold, eb::AttrBold);
    list.push_back(u'c');
    eb::AppendRecord(list, RecordType::LineBreak);
    eb::AppendRecord(list, RecordType::LineBreak);
    list.push_back(0);
    list.push_back(u'z');  // after the end unit: not part of the list
    EXPECT_EQ(Walk(list), (std::vector<std::string>{"text:ab", "record:FFFE/7", "text:c", "record:FFFF/3", "record:FFFF/3"}));
}

TEST(DisplayList, DamagedListsAreSafeToWalk) {
    // An unknown type is stepped over as a bare record.
    EXPECT_EQ(Walk({0xFFFF, 0xFF00, 6, u'x', 0}), (std::vector<std::string>{"record:FF00/3", "text:x"}));
    // A record cut off by the end of the list ends the walk.
    EXPECT_EQ(Walk({u'x', 0xFFFF, 0xFFFE, 14, 0}), std::vector<std::string>{"text:x"});
    EXPECT_EQ(Walk({u'x', 0xFFFF}), std::vector<std::string>{"text:x"});
    EXPECT_EQ(Walk({}), std::vector<std::string>{});
    // Text without its end unit still ends with the list.
    EXPECT_EQ(Walk({u'x', u'y'}), std::vector<std::string>{"text:xy"});
}

}  // namespace
