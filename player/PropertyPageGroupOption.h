#pragma once
#include <array>
#include <string>
#include <vector>

#include "SettingsPage.h"

class QPushButton;
class QTreeWidget;

namespace eb {

inline constexpr const char* kGroupPageCaption = "ｸﾞﾙｰﾌﾟ設定";
inline constexpr const char* kNoGroupSelectedText = "ｸﾞﾙｰﾌﾟを選択してください";
inline constexpr const char* kTooManyGroupsText = "ｸﾞﾙｰﾌﾟが多すぎるので、これ以上作れません";
inline constexpr const char* kGroupNotDeletableText = "このｸﾞﾙｰﾌﾟは削除できません";
inline constexpr int kGroupNameLength = 80;

// The book groups: the named groups in slot order, and every book name ever
// seen, drawn as a member or not of the selected group. Works on its own
// copy of the names and memberships; OK gives them to the book list.
class PropertyPageGroupOption : public SettingsPage {
public:
    PropertyPageGroupOption(const ViewerSettings& settings, const BookContext& books);
    void Apply(ViewerSettings& settings, BookContext& books) const override;

    QTreeWidget* groupList() const { return groups_; }
    QTreeWidget* bookList() const { return books_; }

    // Whether the book of row `row` belongs to the selected group.
    bool IsMember(int row) const;

    void AddGroup();
    void RenameGroup();
    void DeleteGroup();
    void MoveUp();
    void MoveDown();
    void ToggleMembership();

protected:
    void Load(const ViewerSettings& settings, const BookContext& books) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int SelectedGroupRow() const;
    int SelectedSlot() const;
    int SlotOf(int row) const;
    // The group list made again from the slots, `selected` row chosen.
    void FillGroupList(int selected = -1);
    void UpdateButtons();
    // Exchanges the groups of two rows, names and members alike, and selects `selected`.
    void ExchangeRows(int upper, int lower, int selected);
    void AddBook(const TitleGroup& membership);

    QTreeWidget* groups_;
    QTreeWidget* books_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* add_;
    QPushButton* rename_;
    QPushButton* delete_;
    std::array<std::u16string, kGroupSlots> names_{};
    // One per distinct book name, in the order of the book list's rows.
    std::vector<TitleGroup> entries_;
};

}  // namespace eb
