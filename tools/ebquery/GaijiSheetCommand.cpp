// ebquery gaiji-sheet: every external character of a subbook drawn with its
// code under it, for a person writing the subbook's gaiji map, and a map
// template that lists every code.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "BookChoice.h"
#include "Commands.h"
#include "Codes.h"
#include "Gaiji.h"
#include "GlyphImage.h"

namespace ebquery {
namespace {

// The sheet has sixteen cells per row. Each font's entries wrap onto as many rows as they need.
constexpr int kColumns = 16;
// Gap in pixels between the cell border, the glyph and the label.
constexpr int kPadding = 4;
// Pixel size of the font used to draw the code labels.
constexpr int kLabelPixels = 11;

// One character of the sheet: its code as a map line names it ("hA121",
// "zB021") and its glyph at the sheet's size, if the fonts have one.
struct SheetEntry {
    // Five characters: 'h' or 'z' followed by four uppercase hex digits.
    std::string code;
    // Empty when the subbook has no gaiji block or the block has no glyph for the code. The cell
    // and its label are drawn anyway.
    std::optional<eb::GaijiGlyph> glyph;
};

// The half-width font's characters, then the full-width font's; each font
// starts a row of its own.
std::vector<std::vector<SheetEntry>> FontEntries(eb::Book& book, const eb::BookContext& context, int subbook) {
    const bool latin = context.subbooks.Get(subbook)->isLatin();
    const std::vector<uint8_t>* block = context.gaiji.FindGaijiBlock(subbook);
    std::vector<eb::GaijiFont> fonts = eb::ReadGaijiFonts(book);
    // stable_partition moves the narrow fonts ahead of the wide ones and keeps the book's order
    // within each group.
    std::stable_partition(fonts.begin(), fonts.end(), [](const eb::GaijiFont& font) { return !font.wide(); });
    std::vector<std::vector<SheetEntry>> entries;
    for (const eb::GaijiFont& font : fonts) {
        // Unusable or empty fonts get no section. If every font is skipped, the result is empty
        // and Run exits with kExitNothing.
        if (!font.usable() || font.count == 0) continue;
        std::vector<SheetEntry>& section = entries.emplace_back();
        for (size_t i = 0; i < font.count; ++i) {
            // GaijiCodeAt gives the code of the font's i-th character from its first code and the
            // subbook's isLatin flag.
            const uint16_t code = eb::GaijiCodeAt(font.firstCode, i, latin);
            char name[8];
            // For example, code 0xB021 in a wide font gives "zB021". The buffer of eight bytes
            // holds the five characters and the terminator.
            std::snprintf(name, sizeof name, "%c%04X", font.wide() ? 'z' : 'h', code);
            section.push_back({name, block ? eb::FindGlyph(*block, code, font.wide(), latin) : std::nullopt});
        }
    }
    return entries;
}

QImage DrawSheet(const std::vector<std::vector<SheetEntry>>& fonts, int size) {
    QFont labelFont;
    labelFont.setPixelSize(kLabelPixels);
    const QFontMetrics label(labelFont);
    // The cell is as wide as the larger of the glyph size and the width of "z0000", which stands
    // for the label width, plus padding on both sides. For example, size 16 with a 40-pixel label
    // gives 48.
    const int cellWidth = std::max(size, label.horizontalAdvance(QStringLiteral("z0000"))) + 2 * kPadding;
    // Height is padding above the glyph, the glyph, padding, the label and padding below. The
    // label's top is therefore size + 2 * kPadding below the cell's top.
    const int cellHeight = size + label.height() + 3 * kPadding;
    int rows = 0;
    // Rows are rounded up for each font on its own, so 20 entries take 2 rows and 16 take 1. This
    // gives each font fresh rows, as FontEntries' comment describes.
    for (const auto& font : fonts) rows += static_cast<int>((font.size() + kColumns - 1) / kColumns);
    // The extra pixel in each direction leaves room for the right and bottom border lines of the
    // last cells, which drawRect places one pixel past the cell's width and height.
    QImage sheet(kColumns * cellWidth + 1, rows * cellHeight + 1, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(labelFont);
    int row = 0;
    for (const auto& font : fonts) {
        for (size_t i = 0; i < font.size(); ++i) {
            // Entry i of a font goes to column i % 16 and to row i / 16 past the font's first row.
            const QRect cell(static_cast<int>(i % kColumns) * cellWidth, (row + static_cast<int>(i / kColumns)) * cellHeight,
                             cellWidth, cellHeight);
            painter.setPen(Qt::lightGray);
            painter.drawRect(cell);
            if (const auto& glyph = font[i].glyph) {
                // The glyph is centred horizontally by its advance width and drawn black on white,
                // kPadding below the cell's top.
                painter.drawImage(cell.left() + (cellWidth - glyph->advance) / 2, cell.top() + kPadding,
                                  eb::GlyphImage(*glyph, qRgb(0, 0, 0), qRgb(255, 255, 255)));
            }
            painter.setPen(Qt::black);
            painter.drawText(QRect(cell.left(), cell.top() + size + 2 * kPadding, cellWidth, label.height()),
                             Qt::AlignHCenter, QString::fromStdString(font[i].code));
        }
        // Moves row past this font's rows, using the same rounding as the row count above, so the
        // next font starts on a new row.
        row += static_cast<int>((font.size() + kColumns - 1) / kColumns);
    }
    return sheet;
}

void WriteTemplate(const Invocation& invocation, const std::string& path, const std::string& title,
                   const std::vector<std::vector<SheetEntry>>& fonts) {
    // Binary mode writes "\n" unchanged, so the template has the same line endings on every
    // platform.
    std::ofstream file(path, std::ios::binary);
    file << "# Gaiji map of " << title << ": give each code u and its code point (or several\n"
         << "# joined by commas), or leave - for none; a third field is a fallback text.\n";
    for (const auto& font : fonts)
        for (const SheetEntry& entry : font) file << entry.code << "\t-\n";
    // A file that failed to open or write leaves the stream failed, so flush reports both cases.
    if (!file.flush())
        invocation.Fail(invocation.Say("cannot write %1", "%1 に書き込めません", {path}));
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclareOutput(parser);
    parser.addOption({"size", "", "N"});
    parser.addOption({"map-template", "", "FILE"});
}

int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    // -o is required. The picture is written only after the subbook turned out to have external
    // characters.
    const std::string output = invocation.Required("o");
    const int size = invocation.Number("size", eb::kDefaultGaijiSize, 1, eb::kLargestGaijiSize);
    // Constructed before any font, image or painter is made, and alive until Run returns.
    PaintingApplication application;
    eb::BookContext context(invocation.notifier());
    // The size is set before the subbook is opened, so the glyphs FontEntries finds have the
    // sheet's size.
    eb::SetGaijiSize(context, size);
    eb::Book book(context);
    const int subbook = OpenSubbook(invocation, context, book, folder);
    const auto fonts = FontEntries(book, context, subbook);
    if (fonts.empty())
        invocation.Fail(invocation.Say("\"%1\" has no external characters", "「%1」には外字がありません",
                                       {invocation.Value("book")}),
                        kExitNothing);
    // The PNG is saved before the template. A failed save ends the command before any template is
    // written.
    if (!DrawSheet(fonts, size).save(QString::fromStdString(output), "PNG"))
        invocation.Fail(invocation.Say("cannot write %1", "%1 に書き込めません", {output}));
    if (invocation.Has("map-template"))
        WriteTemplate(invocation, invocation.Value("map-template"),
                      eb::Utf16ToUtf8(context.subbooks.Get(subbook)->title), fonts);
    return kExitDone;
}

}  // namespace

const Command kGaijiSheetCommand = {
    "gaiji-sheet",
    "gaiji-sheet DIR --book B [--size N] -o SHEET.png [--map-template FILE]",
    {"draw every external character with its code, for writing a gaiji map", "外字の一覧表を描きます (外字マップを書くために)"},
    {
        "Draws every glyph of subbook B's half-width and full-width fonts with its code\n"
        "under it, as a map line names it (hA121, zB021), into the PNG picture SHEET.\n"
        "\n"
        "  --book B              the subbook: its index, title or directory (see books)\n"
        "  --size N              the glyphs' height in pixels (default 16)\n"
        "  -o SHEET.png          where the picture goes\n"
        "  --map-template FILE   also write a gaiji map that lists every code with -\n"
        "\n"
        "Exit status: 0, 1 when the subbook has no external characters, 2 on errors.\n",
        "サブブック B の半角・全角外字のすべてのグリフを、その下にマップの行と同じ形の\n"
        "コード (hA121, zB021) を付けて PNG 画像 SHEET に描きます。\n"
        "\n"
        "  --book B              サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --size N              グリフの高さ (ピクセル、既定値 16)\n"
        "  -o SHEET.png          画像の書き込み先\n"
        "  --map-template FILE   すべてのコードを - で並べた外字マップも書きます\n"
        "\n"
        "終了コード: 0、外字がないときは 1、エラーのときは 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
