// ebquery: looks things up in books from the command line.
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "Book.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Codes.h"
#include "DisplayList.h"
#include "EBDisplay.h"
#include "Gaiji.h"
#include "CommandSupport.h"
#include "NavigateCommand.h"
#include "SearchCommand.h"
#include "SoundCommand.h"
#include "TextAreaWalk.h"

using namespace ebquery;

namespace {

constexpr const char* kUsage =
    "usage: ebquery COMMAND ...\n"
    "\n"
    "  books DIR [--json]   list every subbook of the books found below DIR:\n"
    "                       INDEX<TAB>KIND<TAB>TITLE<TAB>DIRECTORY, then <TAB>damaged\n"
    "                       when its files cannot be read, or a JSON array with each\n"
    "                       subbook's files, index table and damage\n"
    "  show DIR --book B --position P [--heading] [--json]\n"
    "                       print the entry at byte position P of subbook B (an\n"
    "                       index or an exact title) as text, its first line only\n"
    "                       with --heading, or its display list as JSON\n"
    "  dump DIR --book B    print every entry of B's text area: a line @POSITION,\n"
    "                       the entry's text, a line holding a form feed\n"
    "  gaiji DIR --book B [--size N] CODE [--narrow|--wide]\n"
    "                       print the external character CODE (hexadecimal) of\n"
    "                       subbook B at N pixels (default 16) as rows of # and .,\n"
    "                       then its advance width; wide unless --narrow; exit 1\n"
    "                       when the subbook has no such glyph\n"
    "  render DIR --book B --position P [--width W] [--font-size N] [--select-all]\n"
    "         [--copy] [--continuous [--height H]] -o FILE.png\n"
    "                       lay the entry at P out W pixels wide (default 600) and\n"
    "                       write what the viewer paints as a PNG; --copy prints\n"
    "                       what copying the selection gives; --continuous lays\n"
    "                       the entries after it out too until H pixels (default\n"
    "                       600) are filled, as the continuous view shows them\n"
    "  Damaged book data is told on stderr, naming the file and the position, and\n"
    "  makes every command exit with 2, whatever it printed before.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    std::fputs(kSearchUsage, stderr);
    std::fputs(kSoundUsage, stderr);
    std::fputs(kNavigateUsage, stderr);
    return 2;
}

std::string Utf8(const std::u16string& text) { return eb::Utf16ToUtf8(text); }

std::string KindName(const eb::SubbookRecord& record) {
    std::string kind = record.isEB() ? "EB" : "EPWING";
    if (record.isLatin()) kind += "+Latin";
    return kind;
}

// The index table of the subbook selected last, if any.
std::string IndexTableJson(eb::Book& book, int index) {
    std::string json = "[";
    if (book.selectedSubbook() == index) {
        const char* separator = "";
        for (const eb::SubbookIndexEntry& entry : book.indexTable()) {
            json += separator;
            json += "{\"id\": " + std::to_string(entry.id) + ", \"serial\": " + std::to_string(entry.serial) +
                    ", \"startBlock\": " + std::to_string(entry.startBlock) +
                    ", \"blockCount\": " + std::to_string(entry.blockCount) + "}";
            separator = ", ";
        }
    }
    return json + "]";
}

std::string SubbookJson(eb::BookContext& context, eb::Book& book, int index, const std::optional<std::string>& damage) {
    const eb::SubbookRecord& record = *context.subbooks.Get(index);
    const eb::SubbookTable& table = context.subbooks;
    auto path = [](const std::optional<std::string>& p) { return Json(p.value_or("")); };
    return "  {\"index\": " + std::to_string(index) + ", \"kind\": " + Json(record.isEB() ? "EB" : "EPWING") +
           ", \"latin\": " + (record.isLatin() ? "true" : "false") +
           ", \"welcome\": " + ((record.flags & eb::kHasWelcome) ? "true" : "false") +
           ", \"title\": " + Json(Utf8(record.title)) + ", \"directory\": " + Json(Utf8(record.directoryName)) +
           ", \"textFile\": " + path(table.TextFilePath(index)) +
           ", \"graphicsFile\": " + path(table.GraphicsFilePath(index)) +
           ", \"soundFile\": " + path(table.SoundFilePath(index)) +
           ", \"narrowGaijiFile\": " + Json(Utf8(record.narrowGaijiFileName)) +
           ", \"wideGaijiFile\": " + Json(Utf8(record.wideGaijiFileName)) +
           ", \"indexes\": " + IndexTableJson(book, index) + ", \"damage\": " + (damage ? Json(*damage) : "null") + "}";
}

// What keeps subbook `index` from being read, checked as a subbook of its
// own (its damage is told even when another was told before); nothing when
// every file of it opens and passes its checks.
std::optional<std::string> SubbookDamage(eb::BookContext& context, eb::Book& book, int index) {
    context.damage.BeginOperation();
    const unsigned before = context.damage.count();
    const eb::Status checked = book.CheckSubbookFiles(index);
    if (context.damage.count() != before) return eb::DamageText(context.damage.last());
    if (checked != eb::Status::Ok) return "cannot be selected (status " + std::to_string(eb::StatusNumber(checked)) + ")";
    return std::nullopt;
}

int Books(const std::vector<std::string>& args, StderrNotifier& notifier) {
    bool json = false;
    std::string folder;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (folder.empty() && !arg.starts_with("--")) {
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (folder.empty()) return Usage();

    eb::BookContext context(notifier);
    const eb::Status status = eb::ScanBooks(context, folder);
    if (status != eb::Status::Ok) {
        std::fprintf(stderr, "ebquery: scan failed (status %d)\n", eb::StatusNumber(status));
        return 2;
    }
    eb::Book book(context);
    const eb::SubbookTable& table = context.subbooks;
    if (json) std::puts("[");
    for (int i = 0; i < table.Count() && table.IsRealSubbook(i); ++i) {
        const eb::SubbookRecord& record = *table.Get(i);
        const std::optional<std::string> damage = SubbookDamage(context, book, i);
        if (json) {
            const bool last = i + 1 == table.Count() || !table.IsRealSubbook(i + 1);
            std::printf("%s%s\n", SubbookJson(context, book, i, damage).c_str(), last ? "" : ",");
        } else {
            std::printf("%d\t%s\t%s\t%s%s\n", i, KindName(record).c_str(), Utf8(record.title).c_str(),
                        Utf8(record.directoryName).c_str(), damage ? "\tdamaged" : "");
        }
    }
    if (json) std::puts("]");
    return 0;
}

// The arguments of the commands that read one subbook.
struct EntryArguments {
    std::string folder;
    std::string book;
    std::optional<int32_t> position;
    bool heading = false;
    bool json = false;
};

// Accepts --book and, when `withPosition`, --position, --heading and --json.
std::optional<EntryArguments> ParseEntryArguments(const std::vector<std::string>& args, bool withPosition) {
    EntryArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--book" && hasValue) {
            parsed.book = args[++i];
        } else if (withPosition && arg == "--position" && hasValue) {
            parsed.position = Decimal(args[++i]);
            if (!parsed.position) return std::nullopt;
        } else if (withPosition && arg == "--heading") {
            parsed.heading = true;
        } else if (withPosition && arg == "--json") {
            parsed.json = true;
        } else if (parsed.folder.empty() && !arg.starts_with("--")) {
            parsed.folder = arg;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.folder.empty() || parsed.book.empty() || (withPosition && !parsed.position)) return std::nullopt;
    return parsed;
}

void PrintText(const eb::DisplayList& list) {
    const std::string text = PlainText(list);
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
}

struct JsonField {
    const char* name;
    uint32_t value;
};

std::string JsonItem(const char* type, std::initializer_list<JsonField> fields) {
    std::string json = std::string("{\"type\": ") + Json(type);
    for (const JsonField& field : fields) {
        json += std::string(", ") + Json(field.name) + ": " + std::to_string(field.value);
    }
    return json + "}";
}

std::string TimeJson(const eb::SoundTime& time) {
    return "[" + std::to_string(time.minute) + ", " + std::to_string(time.second) + ", " + std::to_string(time.frame) +
           "]";
}

// A JSON object with the clip's start and end after the fields.
std::string WithClip(std::string json, const eb::XaSoundRequest& clip) {
    json.pop_back();
    return json + ", \"start\": " + TimeJson(clip.start) + ", \"end\": " + TimeJson(clip.end) + "}";
}

// One item of the display list, named after its record.
std::string ItemJson(const eb::DisplayItem& item) {
    using eb::RecordType;
    namespace record = eb::record;
    if (item.IsText()) return "{\"type\": \"text\", \"text\": " + Json(eb::Utf16ToUtf8(item.Text())) + "}";
    switch (item.Type()) {
        case RecordType::LineBreak: return JsonItem("lineBreak", {});
        case RecordType::SetAttributes:
            return JsonItem("setAttributes", {{"mask", item.Get(record::SetAttributes::kMask)},
                                              {"values", item.Get(record::SetAttributes::kValues)}});
        case RecordType::GaijiChar:
            return JsonItem("gaijiChar", {{"code", item.Get(record::GaijiChar::kCode)},
                                          {"width", item.Get(record::GaijiChar::kWidthClass)}});
        case RecordType::ReferenceStart:
            return JsonItem("referenceStart", {{"target", item.Get(record::ReferenceStart::kTarget)}});
        case RecordType::LinkEnd:
        case RecordType::PcmLinkEnd:
        case RecordType::XaLinkEnd:
            return JsonItem("linkEnd", {{"code", static_cast<uint32_t>(item.Type())}});
        case RecordType::ImageArea: {
            using Area = record::ImageArea;
            const eb::XaSoundRequest clip = item.Get(Area::kSound);
            return WithClip(JsonItem("imageArea", {{"x", item.Get(Area::kX)},
                                                   {"y", item.Get(Area::kY)},
                                                   {"height", item.Get(Area::kHeight)},
                                                   {"width", item.Get(Area::kWidth)},
                                                   {"target", item.Get(Area::kTarget)},
                                                   {"soundMode", clip.soundMode},
                                                   {"icon", item.Get(Area::kIconFlag)}}),
                            clip);
        }
        case RecordType::ImageAreaEnd: return JsonItem("imageAreaEnd", {});
        case RecordType::PcmSoundStart:
            return JsonItem("pcmSoundStart", {{"kind", item.Get(record::PcmSoundStart::kKind)},
                                              {"format", item.Get(record::PcmSoundStart::kFormat)},
                                              {"start", item.Get(record::PcmSoundStart::kStart)},
                                              {"length", item.Get(record::PcmSoundStart::kLength)}});
        case RecordType::XaSoundStart: {
            const eb::XaSoundRequest clip = item.Get(record::XaSoundStart::kSound);
            return WithClip(JsonItem("xaSoundStart", {{"soundMode", clip.soundMode}}), clip);
        }
        case RecordType::ColorGraphicStart: return JsonItem("colorGraphicStart", {});
        case RecordType::BmpImage: return JsonItem("bmpImage", {{"position", item.Get(record::BmpImage::kPosition)}});
        case RecordType::MonoGraphicStart: return JsonItem("monoGraphicStart", {});
        case RecordType::MonoImage:
            return JsonItem("monoImage", {{"position", item.Get(record::MonoImage::kPosition)},
                                          {"width", item.Get(record::MonoImage::kWidth)},
                                          {"height", item.Get(record::MonoImage::kHeight)}});
        case RecordType::GraphicBlockStart: return JsonItem("graphicBlockStart", {});
        case RecordType::JpegImage:
            return JsonItem("jpegImage", {{"position", item.Get(record::JpegImage::kPosition)}});
        case RecordType::SetColor: return JsonItem("setColor", {{"color", item.Get(record::SetColor::kColour)}});
        case RecordType::ColorSwatch: {
            // Each component is the low byte of its unit.
            const auto component = [&](auto field) { return uint32_t{item.Get(field)} & 0xFFu; };
            return JsonItem("colorSwatch", {{"red", component(record::ColorSwatch::kRed)},
                                            {"green", component(record::ColorSwatch::kGreen)},
                                            {"blue", component(record::ColorSwatch::kBlue)}});
        }
        case RecordType::RepeatStart:
            return "{\"type\": \"repeatStart\", \"count\": " + std::to_string(item.Get(record::RepeatStart::kCount)) +
                   ", \"pass\": " + std::to_string(item.Get(record::RepeatStart::kPass)) + "}";
        case RecordType::RepeatEnd: return JsonItem("repeatEnd", {});
    }
    return JsonItem("unknown", {{"code", static_cast<uint32_t>(item.Type())}});
}

void PrintJson(const eb::DisplayList& list) {
    std::puts("[");
    const eb::DisplayItems items(list);
    for (auto item = items.begin(); item != items.end();) {
        const std::string json = ItemJson(*item);
        std::printf("  %s%s\n", json.c_str(), ++item == items.end() ? "" : ",");
    }
    std::puts("]");
}

int OpenSubbook(eb::BookContext& context, eb::Book& book, const EntryArguments& args) {
    return SelectNamedSubbook(context, book, args.folder, args.book);
}

int Show(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<EntryArguments> args = ParseEntryArguments(arguments, true);
    if (!args) return Usage();
    eb::BookContext context(notifier);
    eb::Book book(context);
    if (OpenSubbook(context, book, *args) < 0) return 2;

    // The JSON form shows every record; the text form has gaiji as text.
    book.SetOutputOptions(args->json ? eb::kOutputAll : eb::kOutputAll & ~eb::kOutputGaiji);
    if (const eb::Status moved = book.SeekText(*args->position); moved != eb::Status::Ok)
        return Fail("position outside the text file", moved);
    eb::DisplayList list;
    const eb::Status status = book.DecodeText(eb::kDecodeDisplay, list, args->heading ? 1 : 0);
    if (status != eb::Status::Ok) return Fail("nothing decoded", status);
    args->json ? PrintJson(list) : PrintText(list);
    return 0;
}

int Dump(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<EntryArguments> args = ParseEntryArguments(arguments, false);
    if (!args) return Usage();
    eb::BookContext context(notifier);
    eb::Book book(context);
    if (OpenSubbook(context, book, *args) < 0) return 2;
    if (!book.FindIndex(eb::kIndexText)) return Fail("the subbook has no text area", eb::Status::IndexMissing);
    eb::TextAreaWalk walk(book);

    book.SetOutputOptions(eb::kOutputAll & ~eb::kOutputGaiji);
    eb::DisplayList list;
    for (int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start()); position >= 0;) {
        book.file().Seek(position);
        const eb::Status status = book.DecodeText(eb::kDecodeDisplay, list);
        if (status == eb::Status::Ok) {
            std::printf("@%d\n", position);
            PrintText(list);
            std::puts("\f");
        }
        position = walk.Next(position, status);
    }
    return 0;
}

struct GaijiArguments {
    std::string folder;
    std::string book;
    int size = eb::kDefaultGaijiSize;
    std::optional<uint16_t> code;
    bool wide = true;
};

std::optional<uint16_t> HexCode(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    uint16_t code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return code;
}

std::optional<GaijiArguments> ParseGaijiArguments(const std::vector<std::string>& args) {
    GaijiArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--book" && hasValue) {
            parsed.book = args[++i];
        } else if (arg == "--size" && hasValue) {
            const std::optional<int32_t> size = Decimal(args[++i]);
            if (!size || *size < 1 || *size > eb::kLargestGaijiSize) return std::nullopt;
            parsed.size = *size;
        } else if (arg == "--narrow" || arg == "--wide") {
            parsed.wide = arg == "--wide";
        } else if (parsed.folder.empty() && !arg.starts_with("--")) {
            parsed.folder = arg;
        } else if (!parsed.code && !arg.starts_with("--")) {
            parsed.code = HexCode(arg);
            if (!parsed.code) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.folder.empty() || parsed.book.empty() || !parsed.code) return std::nullopt;
    return parsed;
}

// Prints the glyph as it is stored, but with ink as "#": the block keeps
// rows inverted, ready to be drawn over the background.
void PrintGlyph(const eb::GaijiGlyph& glyph) {
    for (int row = 0; row < glyph.height; ++row) {
        std::string line;
        for (int byte = 0; byte < glyph.bytesPerRow; ++byte) {
            const uint8_t bits = glyph.rows[size_t(row * glyph.bytesPerRow + byte)];
            for (int bit = 0; bit < 8; ++bit) line += (bits & (0x80 >> bit)) ? '.' : '#';
        }
        std::puts(line.c_str());
    }
    std::printf("advance %d\n", glyph.advance);
}

int Gaiji(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<GaijiArguments> args = ParseGaijiArguments(arguments);
    if (!args) return Usage();
    eb::BookContext context(notifier);
    eb::SetGaijiSize(context, args->size);
    eb::Book book(context);
    EntryArguments where;
    where.folder = args->folder;
    where.book = args->book;
    const int index = OpenSubbook(context, book, where);
    if (index < 0) return 2;
    const std::vector<uint8_t>* block = context.gaiji.FindGaijiBlock(index);
    const auto glyph =
        block ? eb::FindGlyph(*block, *args->code, args->wide, context.subbooks.Get(index)->isLatin()) : std::nullopt;
    if (!glyph) {
        std::fprintf(stderr, "ebquery: no %s glyph for %04X\n", args->wide ? "wide" : "narrow", *args->code);
        return 1;
    }
    PrintGlyph(*glyph);
    return 0;
}


// What the viewer shows of one entry, painted off-screen at a given width.
struct RenderArguments {
    EntryArguments where;
    int width = 600;
    int fontSize = 14;
    bool selectAll = false;
    bool copy = false;
    bool continuous = false;
    int height = 600;  // continuous view: the pixels to fill
    std::string output;
};

std::optional<RenderArguments> ParseRenderArguments(const std::vector<std::string>& arguments) {
    RenderArguments parsed;
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if ((arg == "--width" || arg == "--font-size" || arg == "--height") && hasValue) {
            const std::optional<int32_t> value = Decimal(arguments[++i]);
            if (!value || *value < 1 || *value > 10000) return std::nullopt;
            (arg == "--width" ? parsed.width : arg == "--height" ? parsed.height : parsed.fontSize) = *value;
        } else if (arg == "--continuous") {
            parsed.continuous = true;
        } else if (arg == "-o" && hasValue) {
            parsed.output = arguments[++i];
        } else if (arg == "--select-all") {
            parsed.selectAll = true;
        } else if (arg == "--copy") {
            parsed.copy = true;
        } else {
            rest.push_back(arg);
        }
    }
    const std::optional<EntryArguments> where = ParseEntryArguments(rest, true);
    if (!where || (parsed.output.empty() && !parsed.copy)) return std::nullopt;
    parsed.where = *where;
    return parsed;
}

class RenderWindow : public eb::DisplayWindow {
public:
    explicit RenderWindow(QSize size) : size_(size) {}
    QSize ClientSize() const override { return size_; }
    int ScrollBarWidth() const override { return 0; }
    void SetHeight(int height) { size_.setHeight(height); }

private:
    QSize size_;
};

// Lays the entry at the position out, and with --continuous the entries after
// it until the height is filled or the text area ends. 0, or the exit status.
int LayOutEntries(eb::EBDisplay& display, const RenderArguments& args) {
    eb::Book& book = display.book();
    eb::TextAreaWalk walk(book);
    int32_t position = *args.where.position;
    do {
        if (const eb::Status moved = book.SeekText(position); moved != eb::Status::Ok)
            return Fail("position outside the text file", moved);
        eb::DisplayList entry;
        const eb::Status decoded = book.DecodeText(eb::kDecodeDisplay, entry);
        if (decoded != eb::Status::Ok) return Fail("nothing decoded", decoded);
        const int32_t next = walk.Next(position, decoded);
        display.LayoutEntry(std::move(entry), static_cast<uint32_t>(position),
                            next < 0 ? eb::kNoEntryPosition : static_cast<uint32_t>(next));
        position = next;
    } while (args.continuous && position >= 0 && display.contentHeight() < args.height);
    return 0;
}

int Render(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<RenderArguments> args = ParseRenderArguments(arguments);
    if (!args) return Usage();
    const PaintingApplication application;
    eb::BookContext context(notifier);
    eb::SetGaijiSize(context, args->fontSize);
    eb::EBDisplay display(context);
    display.settings().fontSize = args->fontSize;
    if (OpenSubbook(context, display.book(), args->where) < 0) return 2;
    display.book().SetOutputOptions(eb::kOutputAll);
    RenderWindow window({args->width, args->height});
    display.SetWindow(&window);
    if (const int failed = LayOutEntries(display, *args)) return failed;
    window.SetHeight(args->continuous ? args->height : std::max(1, display.contentHeight()));
    if (args->selectAll) display.SelectAll();
    if (const eb::Status drawn = display.Draw(0, 0); drawn != eb::Status::Ok) return Fail("cannot draw", drawn);
    if (args->copy) std::puts(display.CopyText().toStdString().c_str());
    if (!args->output.empty() && !display.Picture().save(QString::fromStdString(args->output), "PNG")) {
        std::fprintf(stderr, "ebquery: cannot write %s\n", args->output.c_str());
        return 1;
    }
    return 0;
}

struct Command {
    const char* name;
    std::function<int(const std::vector<std::string>&, StderrNotifier&)> run;
};

}  // namespace

int main(int argc, char** argv) {
    const Command commands[] = {
        {"books", Books},
        {"show", Show},
        {"dump", Dump},
        {"gaiji", Gaiji},
        {"render", Render},
        {"search", Search},
        {"sound", Sound},
        {"navigate", Navigate},
    };
    if (argc < 2) return Usage();
    const std::vector<std::string> args(argv + 2, argv + argc);
    StderrNotifier notifier;
    for (const Command& command : commands) {
        if (argv[1] != std::string_view(command.name)) continue;
        const int status = command.run(args, notifier);
        // Damaged book data makes everything printed before it suspect.
        return notifier.damaged() ? 2 : status;
    }
    return Usage();
}
