#include "SoundCommand.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "Book.h"
#include "BookContext.h"
#include "CommandSupport.h"
#include "Sound.h"

namespace ebquery {

namespace {

struct SoundArguments {
    std::string folder;
    std::string book;
    std::optional<int32_t> position;
    int32_t index = 1;
    std::string output;
};

std::optional<SoundArguments> ParseSoundArguments(const std::vector<std::string>& arguments) {
    SoundArguments parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--book" && hasValue) {
            parsed.book = arguments[++i];
        } else if (arg == "--position" && hasValue) {
            parsed.position = Decimal(arguments[++i]);
            if (!parsed.position) return std::nullopt;
        } else if (arg == "--index" && hasValue) {
            const std::optional<int32_t> index = Decimal(arguments[++i]);
            if (!index || *index < 1) return std::nullopt;
            parsed.index = *index;
        } else if (arg == "-o" && hasValue) {
            parsed.output = arguments[++i];
        } else if (parsed.folder.empty() && !arg.starts_with("-")) {
            parsed.folder = arg;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.folder.empty() || parsed.book.empty() || !parsed.position || parsed.output.empty()) return std::nullopt;
    return parsed;
}

bool WriteWave(const std::string& path, const eb::WaveClip& clip) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(clip.wave.data()), static_cast<std::streamsize>(clip.wave.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int Sound(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<SoundArguments> args = ParseSoundArguments(arguments);
    if (!args) {
        std::fputs(kSoundUsage, stderr);
        return 2;
    }
    eb::BookContext context(notifier);
    eb::Book book(context);
    const int subbook = SelectNamedSubbook(context, book, args->folder, args->book);
    if (subbook < 0) return 2;

    // The records the display gets, image areas with their sounds included.
    book.SetOutputOptions(eb::kOutputAll);
    if (const eb::Status moved = book.SeekText(*args->position); moved != eb::Status::Ok)
        return Fail("position outside the text file", moved);
    eb::DisplayList entry;
    if (const eb::Status decoded = book.DecodeText(eb::kDecodeDisplay, entry); decoded != eb::Status::Ok) {
        return Fail("nothing decoded", decoded);
    }
    const std::vector<eb::SoundRequest> sounds = eb::SoundRequests(entry);
    if (static_cast<size_t>(args->index) > sounds.size()) {
        std::fprintf(stderr, "ebquery: the entry has %zu sound(s), no sound %d\n", sounds.size(), args->index);
        return 1;
    }
    eb::WaveClip clip;
    const eb::Status status = eb::DecodeSound(context.subbooks, subbook, sounds[size_t(args->index) - 1], clip);
    if (status != eb::Status::Ok) return Fail("the clip cannot be read", status);
    if (!clip.playable()) return Fail("the clip's range lies outside the sound file", status);
    if (!WriteWave(args->output, clip)) {
        std::fprintf(stderr, "ebquery: cannot write %s\n", args->output.c_str());
        return 2;
    }
    return 0;
}

}  // namespace ebquery
