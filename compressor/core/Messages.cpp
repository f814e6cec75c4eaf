/*
 * Looks up the compressor's user-visible texts by key and language, and fills in their
 * placeholders. Two constant tables hold the texts: one keyed by MessageId, the other by
 * WindowText. A single template, TextOf, searches either table, and MessageText and WindowTextOf
 * are thin wrappers around it. FormatMessage reads a pattern once from start to end and takes its
 * arguments in order, with AppendArgument turning each argument into text. Every text is a view
 * into a string literal, so a returned view stays valid for the whole run of the program.
 */
#include "Messages.h"

#include <algorithm>
#include <iterator>

namespace compressor {

namespace {

// One text in both languages, found by its key.
template <typename Key>
struct TextEntry {
    // Compared with == against the key asked for. When a key appears twice, the first entry wins
    // and the later one can never be returned.
    Key key;
    // Both texts view string literals with static storage, so handing them out by view never
    // leaves them dangling.
    std::string_view english;
    std::string_view japanese;
};

// `count` is deduced from the array reference, so the search always covers exactly the table's
// entries and needs no separate length.
template <typename Key, size_t count>
std::string_view TextOf(const TextEntry<Key> (&table)[count], Language language, Key key) {
    // A linear scan, because the tables are small and unsorted. The order of entries matters only
    // when a key appears twice.
    const auto entry = std::find_if(std::begin(table), std::end(table),
                                    [key](const TextEntry<Key>& candidate) { return candidate.key == key; });
    // An unknown key gives a default-constructed, empty view, which is the "" the header promises.
    // FormatMessage then turns it into an empty string.
    if (entry == std::end(table)) return {};
    // Every language other than Japanese gets the English text.
    return language == Language::Japanese ? entry->japanese : entry->english;
}

// The half-width katakana of the Japanese texts is how the program has always
// written them; users know the messages in this form.
constexpr TextEntry<MessageId> kMessages[] = {
    {MessageId::About, "&About Varnelwick EB Compressor...", "&Varnelwick EB Compressorについて..."},
    {MessageId::StillProcessing, "Now processing. Please wait until it has been completed.", "処理中です. 終了するまでしばらくお待ちください."},
    {MessageId::WarningCaption, "Warning", "警告"},
    {MessageId::InformationCaption, "Information", "情報"},
    {MessageId::ErrorCaption, "Error", "ｴﾗｰ"},
    {MessageId::NowProcessing, "Now %sing the following file (%d/%d). Please wait for a while...", "次のﾌｧｲﾙを%sしています (%d/%d). しばらくお待ちください..."},
    {MessageId::ProcessingCompleted, "Processing has been completed.", "処理が完了しました."},
    {MessageId::NoFilesGiven, "There are no files to be processed.", "処理するﾌｧｲﾙが指定されていません."},
    {MessageId::FileFailed, "The file %s could not be %sed.%s\r\n", "ファイル %s を%sできませんでした。%s\r\n"},
    {MessageId::FileDone, "%s has been %sed from %d bytes to %d bytes (%d%%)\r\n", "%s は%sされました。 %d バイト → %d バイト (%d%%)\r\n"},
    {MessageId::AllFilesDone, "All %d files have been processed.\r\n", "全%dファイルが処理されました。\r\n"},
    {MessageId::SomeFilesFailed, "%d files have been processed, but %d files have NOT been processed.\r\n", "%dﾌｧｲﾙが処理されましたが、%dﾌｧｲﾙは処理できませんでした。\r\n"},
    // English counts one file in the singular; the Japanese texts need no
    // other form.
    {MessageId::OneFileDone, "%d file has been processed.\r\n", "全%dファイルが処理されました。\r\n"},
    {MessageId::OneFileDoneSomeFailed, "%d file has been processed, but %d files have NOT been processed.\r\n", "%dﾌｧｲﾙが処理されましたが、%dﾌｧｲﾙは処理できませんでした。\r\n"},
    {MessageId::SomeFilesDoneOneFailed, "%d files have been processed, but %d file has NOT been processed.\r\n", "%dﾌｧｲﾙが処理されましたが、%dﾌｧｲﾙは処理できませんでした。\r\n"},
    {MessageId::OneFileDoneOneFailed, "%d file has been processed, but %d file has NOT been processed.\r\n", "%dﾌｧｲﾙが処理されましたが、%dﾌｧｲﾙは処理できませんでした。\r\n"},
    {MessageId::CompressionFailed, "An error occurred in the compression process", "圧縮処理中にｴﾗｰが発生しました"},
    {MessageId::TemporaryReadFailed, "An error occurred while reading data from the temporary file %s", "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s からﾃﾞｰﾀを読込中にｴﾗｰが発生しました"},
    {MessageId::FileNotFound, "Unable to find the file %s", "ﾌｧｲﾙ %s が見つかりません"},
    {MessageId::CannotOpen, "Unable to open the file %s", "ﾌｧｲﾙ %s がｵｰﾌﾟﾝできません"},
    {MessageId::CannotCreateTemporary, "Unable to create the temporary file %s", "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s を作成できません"},
    {MessageId::CannotCreateCompressed, "Unable to create the compressed file %s", "圧縮ﾌｧｲﾙ %s を作成できません"},
    {MessageId::CannotResetLibrary, "Unable to reset the compression library", "圧縮ﾗｲﾌﾞﾗﾘをﾘｾｯﾄできません"},
    {MessageId::CannotInitializeLibrary, "Unable to initialize the compression library", "圧縮ﾗｲﾌﾞﾗﾘを初期化できません"},
    {MessageId::CannotNameTemporary, "Unable to generate a temporary file name", "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ名を生成できません"},
    {MessageId::CannotClose, "Unable to close the file %s", "ﾌｧｲﾙ %s をｸﾛｰｽﾞできません"},
    {MessageId::ReadFailed, "An error occurred while reading data from the file %s", "ﾌｧｲﾙ %s からﾃﾞｰﾀを読み込み中にｴﾗｰが発生しました"},
    {MessageId::CannotWriteHeader, "Unable to write the header data to the file %s", "ﾍｯﾀﾞﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません"},
    {MessageId::CannotWriteIndex, "Unable to write the index data to the file %s", "ｲﾝﾃﾞｯｸｽﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません"},
    {MessageId::CannotSeekTemporary, "Unable to seek the temporary file %s", "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s のｼｰｸに失敗しました"},
    {MessageId::CannotWriteCompressed, "Unable to write the compressed data to the file %s", "圧縮ﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません"},
    {MessageId::CannotEndLibrary, "Unable to terminate the compression library", "圧縮ﾗｲﾌﾞﾗﾘを終了できません"},
    {MessageId::CannotDelete, "Unable to delete the file %s", "ﾌｧｲﾙ %s を削除できません"},
    {MessageId::VerbCompress, "compress", "圧縮"},
    // The texts below belong to what this program does beyond the window:
    // refusals that keep data safe and the way back from a compressed file.
    {MessageId::VerbUncompress, "uncompress", "解凍"},
    {MessageId::FileTooLarge, "The file %s is too large to be compressed", "ﾌｧｲﾙ %s は大きすぎて圧縮できません"},
    {MessageId::IndexOverflow, "The file %s does not compress enough to fit the index of a compressed file", "ﾌｧｲﾙ %s は圧縮ﾌｧｲﾙのｲﾝﾃﾞｯｸｽに収まるほど圧縮できません"},
    {MessageId::AlreadyExists, "The file %s already exists", "ﾌｧｲﾙ %s は既に存在します"},
    {MessageId::NotCompressedFile, "The file %s is not a compressed file", "ﾌｧｲﾙ %s は圧縮ﾌｧｲﾙではありません"},
    {MessageId::CompressedFileDamaged, "The compressed file %s is damaged", "圧縮ﾌｧｲﾙ %s は壊れています"},
    {MessageId::ChecksumMismatch, "The data of the compressed file %s does not match its size and checksum", "圧縮ﾌｧｲﾙ %s のﾃﾞｰﾀがｻｲｽﾞとﾁｪｯｸｻﾑに一致しません"},
    {MessageId::CannotCreate, "Unable to create the file %s", "ﾌｧｲﾙ %s を作成できません"},
    {MessageId::CannotWrite, "Unable to write the data to the file %s", "ﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません"},
    {MessageId::ChangedWhileProcessed, "The file %s was changed while it was being processed; it has been kept", "ﾌｧｲﾙ %s は処理中に変更されたため、そのまま残しました"},
    {MessageId::ReplaceQuestion, "%s already exists. Replace it?", "%s は既に存在します。置き換えますか？"},
    {MessageId::FolderUnreadable, "Unable to read the folder %s", "ﾌｫﾙﾀﾞ %s を読み込めません"},
    {MessageId::FolderTooDeep, "The path of the folder %s is too long to open", "ﾌｫﾙﾀﾞ %s のﾊﾟｽが長すぎて開けません"},
    {MessageId::LeftoverTemporary, "The file %s was left by an interrupted run and has not been processed; remove it", "ﾌｧｲﾙ %s は中断された処理が残したものなので処理しませんでした。削除してください"},
    {MessageId::AlreadyCompressed, "The file %s is already compressed", "ﾌｧｲﾙ %s は既に圧縮されています"},
    {MessageId::NoDisplay, "no display available; use --batch", "ディスプレイがありません。--batch を使ってください"},
};

// Keyed by enumerator rather than by number. If an enumerator has no entry here, WindowTextOf
// returns an empty view for it.
constexpr TextEntry<WindowText> kWindowTexts[] = {
    {WindowText::Caption, "Varnelwick EB Compressor", "Varnelwick EB Compressor"},
    {WindowText::FilesLabel, "Files to be compressed: (Drag files here to add files on the list)", "圧縮するﾌｧｲﾙ: (ﾌｧｲﾙをﾄﾞﾗｯｸﾞするとﾘｽﾄに追加されます)"},
    {WindowText::RemoveButton, "&Remove selected files from list", "選択ﾌｧｲﾙをﾘｽﾄから消去 (&R)"},
    // Many desktops make dropping files awkward; these two add as a drop does.
    {WindowText::AddFilesButton, "Add &Files...", "ﾌｧｲﾙを追加 (&F)..."},
    {WindowText::AddFolderButton, "Add F&older...", "ﾌｫﾙﾀﾞを追加 (&O)..."},
    {WindowText::ResultsLabel, "Compression Results:", "圧縮結果:"},
    {WindowText::LowLabel, "Low", "低"},
    {WindowText::HighLabel, "High", "高"},
    {WindowText::LowDescription, "Bigger file size,\nbut faster access speed.", "ﾌｧｲﾙｻｲｽﾞは大きくなりますが\n辞書ｱｸｾｽは高速です"},
    {WindowText::LevelLabel, "Compression Level:", "圧縮レベル："},
    {WindowText::HighDescription, "Smaller file size,\nbut slower access speed.", "ﾌｧｲﾙｻｲｽﾞは小さくなりますが\n辞書ｱｸｾｽは低速です"},
    {WindowText::StartButton, "&Start Compression", "圧縮実行 (&S)"},
    {WindowText::ExitButton, "&Exit", "終了 (&E)"},
    {WindowText::HelpMenu, "&Help", "ﾍﾙﾌﾟ (&H)"},
    {WindowText::ProgressInitial, "Now compressing the following file (n/n). Please wait for a while...", "以下のファイル(n/n)を圧縮しています。しばらくお待ちください..."},
    {WindowText::FileNamePlaceholder, "Filename is here", "Filename is here"},
    {WindowText::AboutCaption, "About Varnelwick EB Compressor", "Varnelwick EB Compressorについて"},
    {WindowText::AboutLine, "Varnelwick EB Compressor v1.00", "Varnelwick EB Compressor v1.00"},
    {WindowText::OkButton, "OK", "OK"},
    {WindowText::YesButton, "&Yes", "はい (&Y)"},
    {WindowText::NoButton, "&No", "いいえ (&N)"},
};

// Appends one argument. A view is appended as its bytes and an integer in decimal through
// std::to_string, so -5 becomes "-5".
void AppendArgument(std::string& out, const MessageArgument& argument) {
    // The variant has only these two alternatives, so when it does not hold a view it holds
    // int64_t.
    if (const auto* text = std::get_if<std::string_view>(&argument))
        out += *text;
    else
        out += std::to_string(std::get<int64_t>(argument));
}

}  // namespace

// The enum type selects the TextOf instantiation, so a MessageId can only be searched in kMessages
// and a WindowText only in kWindowTexts.
std::string_view MessageText(Language language, MessageId id) { return TextOf(kMessages, language, id); }

std::string_view WindowTextOf(Language language, WindowText text) { return TextOf(kWindowTexts, language, text); }

// For example, the FileDone pattern "%s has been %sed from %d bytes to %d bytes (%d%%)\r\n" with
// {"a", "compress", 1000, 50, 5} gives "a has been compressed from 1000 bytes to 50 bytes
// (5%)\r\n".
std::string FormatMessage(std::string_view pattern, std::initializer_list<MessageArgument> arguments) {
    std::string out;
    // Advances once for each %s or %d; arguments left over at the end are ignored. The letter is
    // not checked against the argument's type, so %d with a view prints the view and %s with a
    // number prints its digits.
    auto next = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Looks one character ahead. At the last character '\0' stands in, so a lone trailing '%'
        // is copied as it is instead of reading past the end.
        const char following = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c != '%' || (following != 's' && following != 'd' && following != '%')) {
            // Ordinary characters are copied unchanged, and so is a '%' followed by any letter
            // other than s, d or %, so "%x" stays "%x".
            out += c;
            continue;
        }
        // Steps over the letter so it is not copied on the next pass. "%%%d" therefore reads as
        // "%%" followed by "%d".
        ++i;
        // When no argument is left, the placeholder produces nothing, so "%s-%s" with the single
        // argument "a" gives "a-".
        if (following == '%')
            out += '%';
        else if (next != arguments.end())
            AppendArgument(out, *next++);
    }
    return out;
}

}  // namespace compressor
