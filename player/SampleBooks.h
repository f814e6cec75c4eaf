#pragma once
#include <filesystem>

#include "UserLanguage.h"

namespace eb {

class MainFrame;
class ViewerSession;

inline constexpr const char* kSampleBooksTextJapanese =
    "ｻﾝﾌﾟﾙ辞書を登録しました。\n"
    "お手持ちのﾌﾞｯｸは「ﾌｧｲﾙ → ﾌﾞｯｸを再検索」でﾌﾞｯｸのあるﾃﾞｨﾚｸﾄﾘを選ぶと使えるようになります。";
inline constexpr const char* kSampleBooksTextEnglish =
    "The sample dictionary has been registered.\n"
    "To use your own books, choose \"ﾌｧｲﾙ → ﾌﾞｯｸを再検索\" and select the folder that holds them.";

// An installed viewer that knows no book yet registers the sample dictionary
// it ships with, so that a first start never shows an empty book list. True
// when it did; false for a viewer run from its build tree or one that knows
// books.
bool RegisterSampleBooks(MainFrame& frame, const ViewerSession& session,
                         const std::filesystem::path& programDirectory);

// Tells the user in a message box over the main window, without waiting for
// it, that the sample dictionary was registered and how to add their books.
void TellAboutSampleBooks(MainFrame& frame, Language language);

}  // namespace eb
