#pragma once
#include <vector>

#include "SettingsPage.h"

class QLabel;

namespace eb {

inline constexpr const char* kDisplaySampleText =
    "Varnelwick EB Playerをご利用いただき、ありがとうございます。\n"
    "本ｿﾌﾄｳｪｱはﾄﾞﾈｰｼｮﾝｳｪｱとなっております。ご利用に際しては、\n"
    "慈善団体等への御寄付をお願いいたします。詳細はreadmeをご覧ください。";
inline constexpr const char* kCurrentBookEntry = "現在のﾌﾞｯｸ";
inline constexpr const char* kCurrentMethodEntry = "現在の検索方法";

// The content font, its size, the spacing, pictures and smoothing, with a
// sample drawn as the content would be.
class PropertyPageDisplayOption : public SettingsPage {
public:
    PropertyPageDisplayOption(const ViewerSettings& settings, const BookContext& books);
    void Apply(ViewerSettings& settings, BookContext& books) const override;
    // The sample text, in the font the controls describe.
    QLabel* sample() const { return sample_; }

protected:
    void Load(const ViewerSettings& settings, const BookContext& books) override;

private:
    // The settings OK would store, for the sample.
    OptionValues Chosen() const;
    void UpdateSample();

    QComboBox* face_;
    QComboBox* size_;
    QCheckBox* smooth_;
    QLabel* sample_;
    QComboBox* lineSpace_;
    QComboBox* indent_;
    QCheckBox* imageAdjust_;
    QCheckBox* lineBreaking_;
    QCheckBox* gaijiMap_;
    OptionValues loaded_;
};

// Check boxes, each switching one option.
class OptionBoxesPage : public SettingsPage {
public:
    struct Box {
        const char* key;
        const char* text;
        bool OptionValues::*option;
    };
    void Apply(ViewerSettings& settings, BookContext& books) const override;

protected:
    OptionBoxesPage(const QString& caption, const ViewerSettings& settings, const BookContext& books);
    void Load(const ViewerSettings& settings, const BookContext& books) override;
    QCheckBox* AddBox(const Box& box);

private:
    std::vector<std::pair<QCheckBox*, bool OptionValues::*>> boxes_;
};

// The search and display switches.
class PropertyPageFunctionOption : public OptionBoxesPage {
public:
    PropertyPageFunctionOption(const ViewerSettings& settings, const BookContext& books);
};

// Scrolling and input. Two boxes stay hidden and cleared: those options can
// be on only through the options file, and OK on this page switches them off.
class PropertyPageOperationOption : public OptionBoxesPage {
public:
    PropertyPageOperationOption(const ViewerSettings& settings, const BookContext& books);
    void Apply(ViewerSettings& settings, BookContext& books) const override;

protected:
    void Load(const ViewerSettings& settings, const BookContext& books) override;

private:
    QComboBox* scrollUnit_;
    std::vector<QCheckBox*> hidden_;
};

// Pop-up lookups: on or off, and the book and method for foreign and for
// Japanese words, each "current" or a fixed one.
class PropertyPagePopupOption : public SettingsPage {
public:
    PropertyPagePopupOption(const ViewerSettings& settings, const BookContext& books);
    void Apply(ViewerSettings& settings, BookContext& books) const override;

protected:
    void Load(const ViewerSettings& settings, const BookContext& books) override;

private:
    QCheckBox* popup_;
    QComboBox* book_;
    QComboBox* method_;
    QComboBox* japaneseBook_;
    QComboBox* japaneseMethod_;
};

}  // namespace eb
