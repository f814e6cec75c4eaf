// ebquery sound: a sound of an entry as the viewer plays it, as a WAVE file.
#include <fstream>

#include "BookChoice.h"
#include "Commands.h"
#include "Sound.h"

namespace ebquery {
namespace {

// Creates or empties the file at path and writes the clip's wave bytes unchanged. A failure to
// open, write or close leaves the stream failed, so the returned flag is false in each case.
bool WriteWave(const std::string& path, const eb::WaveClip& clip) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(clip.wave.data()), static_cast<std::streamsize>(clip.wave.size()));
    out.close();
    return static_cast<bool>(out);
}

// Adds the book, position and output options that other commands share, plus --index, which takes
// a value N.
void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclarePosition(parser);
    DeclareOutput(parser);
    parser.addOption({"index", "", "N"});
}

// Reads the operands and options, opens the subbook, then finds the sound requests in the entry's
// records. It decodes the chosen request and writes the clip to the -o file.
int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    const int32_t position = invocation.Position();
    // --index counts from 1, so sound N is sounds[N - 1] below.
    const int index = invocation.Number("index", 1, 1, INT32_MAX);
    const std::string output = invocation.Required("o");
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    const int subbook = OpenSubbook(invocation, context, book, folder);
    // The records the display gets, image areas with their sounds included.
    book.SetOutputOptions(eb::kOutputAll);
    // Sounds are collected only after the output options are set, so the records read here include
    // the image areas that carry them.
    const std::vector<eb::SoundRequest> sounds = eb::SoundRequests(ReadEntry(invocation, book, position));
    // With 2 sounds and --index 3, 3 > 2 and the command fails with kExitNothing, which the help
    // text gives as exit 1. Any index from 1 to 2 passes.
    if (static_cast<size_t>(index) > sounds.size())
        invocation.Fail(invocation.Say("the entry has %1 sound(s), no sound %2", "この項目の音声は %1 個で、%2 番目はありません",
                                       {std::to_string(sounds.size()), std::to_string(index)}),
                        kExitNothing);
    eb::WaveClip clip;
    // --index 1 decodes sounds[0] from the subbook's sound data into clip.
    const eb::Status status = eb::DecodeSound(context.subbooks, subbook, sounds[size_t(index) - 1], clip);
    // A non-Ok status is shown by its number.
    if (status != eb::Status::Ok)
        invocation.Fail(invocation.Say("the clip cannot be read (status %1)", "音声を読めません (ステータス %1)",
                                       {std::to_string(eb::StatusNumber(status))}));
    // A decoded clip can still name a range outside its sound file; such a clip is refused before
    // anything is written.
    if (!clip.playable())
        invocation.Fail(invocation.Say("the clip's range lies outside the sound file", "音声の範囲が音声ファイルの外にあります"));
    if (!WriteWave(output, clip)) invocation.Fail(invocation.Say("cannot write %1", "%1 に書き込めません", {output}));
    return kExitDone;
}

}  // namespace

// Registers the command's name, usage line, bilingual summary and help text, and its Declare and
// Run. main.cpp dispatches to it by the name "sound".
const Command kSoundCommand = {
    "sound",
    "sound DIR --book B --position P [--index N] -o FILE.wav",
    {"write a sound of an entry as a WAVE file", "項目の音声を WAVE ファイルに書き出します"},
    {
        "Decodes the N-th sound of the entry at P as the viewer plays it and writes it\n"
        "as a WAVE file.\n"
        "\n"
        "  --book B       the subbook: its index, title or directory (see books)\n"
        "  --position P   where the entry starts\n"
        "  --index N      which sound of the entry, from 1 (default 1)\n"
        "  -o FILE.wav    where the sound goes\n"
        "\n"
        "Exit status: 0, 1 when the entry has no such sound, 2 on errors or a clip\n"
        "that cannot be read.\n",
        "位置 P の項目の N 番目の音声をビューアが再生するとおりにデコードし、WAVE\n"
        "ファイルに書き出します。\n"
        "\n"
        "  --book B       サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --position P   項目の開始位置\n"
        "  --index N      項目の何番目の音声か (1 から、既定値 1)\n"
        "  -o FILE.wav    書き出す先\n"
        "\n"
        "終了コード: 0、その音声がないときは 1、エラーや読めない音声は 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
