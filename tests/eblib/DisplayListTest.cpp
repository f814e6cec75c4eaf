// Building and walking display lists, as the decoder writes them and the
// renderer reads them.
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
    namespace record = eb::record;
    DisplayList list;
    const size_t area = eb::AppendRecord(list, RecordType::ImageArea);
    const eb::XaSoundRequest clip{0x0102, {7, 8, 9}, {10, 11, 12}};
    eb::PutField(list, area, record::ImageArea::kX, 0x1234);
    eb::PutField(list, area, record::ImageArea::kTarget, 0x89ABCDEF);
    eb::PutField(list, area, record::ImageArea::kSound, clip);
    eb::PutField(list, area, record::ImageArea::kIconFlag, 1);
    list.push_back(0);
    ASSERT_EQ(list.size(), 28u / 2 + 1);
    EXPECT_EQ(list[0], 0xFFFF);
    EXPECT_EQ(list[1], 0xFFFA);
    EXPECT_EQ(list[2], 28);
    EXPECT_EQ(list[3], 0x1234);
    // 32-bit fields high half first; bytes in memory order within their unit.
    EXPECT_EQ(list[7], 0x89AB);
    EXPECT_EQ(list[8], 0xCDEF);
    EXPECT_EQ(list[9], 0x0102);
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes + 20, bytes + 27), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1}));

    const DisplayItem item = *DisplayItems(list).begin();
    EXPECT_EQ(item.Type(), RecordType::ImageArea);
    EXPECT_EQ(item.Get(record::ImageArea::kX), 0x1234);
    EXPECT_EQ(item.Get(record::ImageArea::kTarget), 0x89ABCDEFu);
    EXPECT_EQ(item.Get(record::ImageArea::kSound), clip);
    EXPECT_EQ(item.Get(record::ImageArea::kIconFlag), 1);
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
