// Fuzzes the reading of a settings file (either encoding) and of the options
// it holds. Beyond surviving any input: the store is kept in order with each
// name once; once a store has been through its Shift_JIS file, reading that
// file again gives the same store; and the options read from any file, once
// written, read and written again, give the same file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "IniFile.h"
#include "OptionsFile.h"
#include "FuzzSeeds.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

template <typename Map>
void CheckInOrder(const Map& names) {
    const auto* previous = static_cast<const std::u16string*>(nullptr);
    for (const auto& [name, value] : names) {
        Check(!previous || eb::CompareIgnoringCase(*previous, name) < 0);
        previous = &name;
    }
}

void CheckStore(const eb::IniFile& ini) {
    CheckInOrder(ini.sections());
    for (const auto& [name, entries] : ini.sections()) CheckInOrder(entries);
}

void CheckFileRoundTrip(const eb::IniFile& ini) {
    eb::IniFile once;
    once.Merge(ini.Bytes());
    eb::IniFile twice;
    twice.Merge(once.Bytes());
    Check(twice.sections() == once.sections());
}

eb::IniFile OptionsWritten(const eb::IniFile& ini) {
    eb::RecordingNotifier notifier;
    eb::BookContext books(notifier);
    eb::ViewerSettings settings;
    eb::ReadOptions(ini, books, settings);
    Check(settings.lookUpHistory.size() <= eb::kLookUpHistorySize);
    Check(books.subbooks.Count() <= eb::SubbookTable::kCapacity);
    Check(settings.options.displayFontName.size() <= 31);
    eb::IniFile written;
    Check(eb::WriteOptions(books, settings, written) == eb::Status::Ok);
    return written;
}

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    fuzzseeds::Write(directory, "options",
                     "[Options]\r\nFontSize=12\r\nFontName=ＭＳ Ｐゴシック\r\n\r\n[Group0]\r\nName=辞書\r\nBook0=/books/a\r\n");
    fuzzseeds::Write(directory, "sections", "; comment\n[A]\nkey=value\nkey2 = spaced value \n[B]\n=empty name\n");
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eb::IniFile ini;
    ini.Merge(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckStore(ini);
    CheckFileRoundTrip(ini);
    const eb::IniFile written = OptionsWritten(ini);
    Check(OptionsWritten(written).sections() == written.sections());
    return 0;
}
