/*
 * Builds the dialog's concrete pages. These are a display page with a live font sample, check-box
 * pages driven by a table of member pointers into OptionValues, an operation page that adds a
 * scroll unit and two forced-off boxes, and a pop-up page with book and method lists. Each
 * constructor lays out controls parented to the page; Load fills them on first show, and Apply
 * writes back only the fields that page edits.
 */
#include "SettingsPages.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "EBView.h"
#include "SearchMethods.h"

namespace eb {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

constexpr int kFaceLength = 31;  // the longest face name a font description holds
constexpr QSize kSampleSize{480, 110};

// "label [list]" in a row of a grid.
void AddLabelled(QGridLayout* grid, int row, int column, const char* label, QWidget* list) {
    // The label gets no parent here; it is reparented when the grid's layout is installed on the
    // page.
    grid->addWidget(new QLabel(Utf8(label)), row, column);
    grid->addWidget(list, row, column + 1);
}

}  // namespace

// Only the layout is built here. The font families and all values are filled in Load, so nothing
// is enumerated for a page that is never opened.
PropertyPageDisplayOption::PropertyPageDisplayOption(const ViewerSettings& settings, const BookContext& books)
    : SettingsPage(Utf8("表示設定"), settings, books),
      face_(new QComboBox(this)),
      size_(NewNumberList(this, "DisplayFontSize", 6, 32)),
      smooth_(NewOptionBox(this, "ClearTypeFont", "滑らかなﾌｫﾝﾄを使用する")),
      sample_(new QLabel(this)),
      lineSpace_(NewNumberList(this, "DisplayLineSpace", 0, 8)),
      indent_(NewNumberList(this, "DisplayIndentSpace", 0, 32)),
      imageAdjust_(NewOptionBox(this, "InlineImageAdjust", "ｲﾝﾗｲﾝ画像を画面ｻｲｽﾞに合わせる")),
      lineBreaking_(NewOptionBox(this, "JapaneseLineBreaking", "行頭・行末の禁則処理を行う")),
      gaijiMap_(NewOptionBox(this, "UseGaijiMap", "外字をﾏｯﾌﾟﾌｧｲﾙの文字で表示する")) {
    face_->setObjectName("DisplayFontName");
    // The page keeps its size whatever families are installed.
    face_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    face_->setMinimumContentsLength(24);
    sample_->setObjectName("DisplaySample");
    sample_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    sample_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sample_->setWordWrap(true);
    // The fixed size keeps the dialog from resizing as the sample's font changes.
    sample_->setFixedSize(kSampleSize);

    auto* font = new QGridLayout;
    AddLabelled(font, 0, 0, "ﾌｫﾝﾄ名", face_);
    AddLabelled(font, 0, 2, "ｻｲｽﾞ", size_);
    // The font-name list takes the spare width, and the size list stays compact.
    font->setColumnStretch(1, 1);
    auto* sampleBox = new QGroupBox(Utf8("表示ｻﾝﾌﾟﾙ"));
    (new QVBoxLayout(sampleBox))->addWidget(sample_);
    auto* spacing = new QGridLayout;
    AddLabelled(spacing, 0, 0, "行間", lineSpace_);
    AddLabelled(spacing, 0, 2, "ｲﾝﾃﾞﾝﾄ幅", indent_);
    // The stretch sits past both label/list pairs (columns 0 to 3) and keeps them packed to the
    // left.
    spacing->setColumnStretch(4, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(font);
    page->addWidget(smooth_);
    page->addWidget(sampleBox);
    page->addLayout(spacing);
    page->addWidget(imageAdjust_);
    page->addWidget(lineBreaking_);
    page->addWidget(gaijiMap_);
    page->addStretch();

    // These connections exist before Load, so filling the lists fires UpdateSample repeatedly.
    // That is harmless because loaded_ is set first.
    connect(face_, &QComboBox::currentIndexChanged, this, &PropertyPageDisplayOption::UpdateSample);
    connect(size_, &QComboBox::currentIndexChanged, this, &PropertyPageDisplayOption::UpdateSample);
    // clicked fires only on user clicks, not on setChecked, so Load's setChecked does not redraw
    // the sample.
    connect(smooth_, &QCheckBox::clicked, this, &PropertyPageDisplayOption::UpdateSample);
}

void PropertyPageDisplayOption::Load(const ViewerSettings& settings, const BookContext&) {
    // A full copy is kept so Chosen can start from it; fields this page does not show, and values
    // its lists cannot hold, pass through unchanged.
    loaded_ = settings.options;
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    face_->addItems(families);
    face_->setCurrentIndex(
        face_->findText(QString::fromStdU16String(loaded_.displayFontName), Qt::MatchExactly | Qt::MatchCaseSensitive));
    SelectValue(size_, loaded_.displayFontSize);
    smooth_->setChecked(loaded_.clearTypeFont);
    SelectValue(lineSpace_, loaded_.displayLineSpace);
    SelectValue(indent_, loaded_.displayIndentSpace);
    imageAdjust_->setChecked(loaded_.inlineImageAdjust);
    lineBreaking_->setChecked(loaded_.japaneseLineBreaking);
    gaijiMap_->setChecked(loaded_.useGaijiMap);
    sample_->setText(Utf8(kDisplaySampleText));
    // This final call draws the sample from all the loaded values once every control is set.
    UpdateSample();
}

// A face or size the lists cannot show (not installed, out of range) is kept.
OptionValues PropertyPageDisplayOption::Chosen() const {
    OptionValues chosen = loaded_;
    // left(31) counts UTF-16 units; for example, a 40-unit family name is stored as its first 31.
    if (face_->currentIndex() >= 0) chosen.displayFontName = face_->currentText().left(kFaceLength).toStdU16String();
    // A stored size of 40 has no row in the 6 to 32 list, so SelectValue selected nothing and 40
    // is returned unchanged.
    chosen.displayFontSize = SelectedValue(size_, loaded_.displayFontSize);
    chosen.clearTypeFont = smooth_->isChecked();
    chosen.displayLineSpace = SelectedValue(lineSpace_, loaded_.displayLineSpace);
    chosen.displayIndentSpace = SelectedValue(indent_, loaded_.displayIndentSpace);
    chosen.inlineImageAdjust = imageAdjust_->isChecked();
    chosen.japaneseLineBreaking = lineBreaking_->isChecked();
    chosen.useGaijiMap = gaijiMap_->isChecked();
    return chosen;
}

// Only face, size and smoothing changes are connected, so only they redraw the sample.
void PropertyPageDisplayOption::UpdateSample() { sample_->setFont(DisplayFont(DisplaySettingsOf(Chosen()))); }

void PropertyPageDisplayOption::Apply(ViewerSettings& settings, BookContext&) const {
    // Fields are copied one by one instead of assigning the whole OptionValues, so options written
    // by other pages in the same OK pass are not overwritten with this page's loaded copy.
    const OptionValues chosen = Chosen();
    OptionValues& options = settings.options;
    options.displayFontName = chosen.displayFontName;
    options.displayFontSize = chosen.displayFontSize;
    options.displayLineSpace = chosen.displayLineSpace;
    options.displayIndentSpace = chosen.displayIndentSpace;
    options.inlineImageAdjust = chosen.inlineImageAdjust;
    options.clearTypeFont = chosen.clearTypeFont;
    options.japaneseLineBreaking = chosen.japaneseLineBreaking;
    options.useGaijiMap = chosen.useGaijiMap;
}

OptionBoxesPage::OptionBoxesPage(const QString& caption, const ViewerSettings& settings, const BookContext& books)
    : SettingsPage(caption, settings, books) {
    // Constructing the layout with this as parent installs it; AddBox and the derived constructors
    // rely on layout() being this QVBoxLayout.
    new QVBoxLayout(this);
}

QCheckBox* OptionBoxesPage::AddBox(const Box& box) {
    QCheckBox* control = NewOptionBox(this, box.key, box.text);
    static_cast<QVBoxLayout*>(layout())->addWidget(control);
    // Load and Apply walk these pairs, so each box reads and writes only the one bool its member
    // pointer names.
    boxes_.emplace_back(control, box.option);
    return control;
}

void OptionBoxesPage::Load(const ViewerSettings& settings, const BookContext&) {
    for (const auto& [control, option] : boxes_) control->setChecked(settings.options.*option);
}

void OptionBoxesPage::Apply(ViewerSettings& settings, BookContext&) const {
    for (const auto& [control, option] : boxes_) settings.options.*option = control->isChecked();
}

PropertyPageFunctionOption::PropertyPageFunctionOption(const ViewerSettings& settings, const BookContext& books)
    : OptionBoxesPage(Utf8("機能設定"), settings, books) {
    using O = OptionValues;
    // The table order is the on-screen order.
    for (const Box& box : {
             Box{"ContinuousContentView", "本文連続表示ﾓｰﾄﾞ", &O::continuousContentView},
             Box{"KeywordHighlight", "検索語を強調表示", &O::keywordHighlight},
             Box{"AutomaticHiraganaConversion", "電子ﾌﾞｯｸﾀｲﾄﾙで漢字検索を行う", &O::automaticHiraganaConversion},
             Box{"EnglishEndingCorrection", "英単語語尾修正", &O::englishEndingCorrection},
             Box{"IncrementalLookUp", "入力中に検索する", &O::incrementalLookUp},
             Box{"UseCompoundIndexForConditionMatch", "複合検索ｲﾝﾃﾞｯｸｽを使用", &O::useCompoundIndexForConditionMatch},
             Box{"FontCache", "外字ﾌｫﾝﾄﾃﾞｰﾀをｷｬｯｼｭする", &O::fontCache},
             Box{"AutomaticLookUpHistoryRegistration", "検索履歴を自動的にﾌﾞｯｸﾏｰｸに登録する",
                 &O::automaticLookUpHistoryRegistration},
         })
        AddBox(box);
    // The trailing stretch keeps the boxes packed at the top of the page.
    static_cast<QVBoxLayout*>(layout())->addStretch();
}

PropertyPageOperationOption::PropertyPageOperationOption(const ViewerSettings& settings, const BookContext& books)
    : OptionBoxesPage(Utf8("操作設定"), settings, books), scrollUnit_(NewNumberList(this, "ScrollUnit", 0, 32)) {
    using O = OptionValues;
    auto* scroll = new QHBoxLayout;
    scroll->addWidget(new QLabel(Utf8("本文画面ｽｸﾛｰﾙ単位")));
    scroll->addWidget(scrollUnit_);
    scroll->addStretch();
    auto* page = static_cast<QVBoxLayout*>(layout());
    // The scroll row is added before any box, so it sits at the top.
    page->addLayout(scroll);
    AddBox({"IMEControl", "IMEを自動的にオン/オフする", &O::imeControl});
    AddBox({"ShowFirstItemAfterLookUp", "検索後に最初の項目を自動的に表示", &O::showFirstItemAfterLookUp});
    // Both boxes stay in boxes_, so the base Apply writes their cleared state back to the options.
    hidden_ = {AddBox({"CandidateAdjust", "候補ｳｨﾝﾄﾞｳｻｲｽﾞを自動的に調整", &O::candidateAdjust}),
               AddBox({"NoTSR", "右上の\"×\"ﾎﾞﾀﾝでｱﾌﾟﾘｹｰｼｮﾝを終了", &O::noTSR})};
    page->addStretch();
}

void PropertyPageOperationOption::Load(const ViewerSettings& settings, const BookContext& books) {
    OptionBoxesPage::Load(settings, books);
    SelectValue(scrollUnit_, settings.options.scrollUnit);
    // This must run after the base Load, which would otherwise re-check these boxes from the
    // stored options.
    for (QCheckBox* box : hidden_) {
        box->setChecked(false);
        box->hide();
    }
}

void PropertyPageOperationOption::Apply(ViewerSettings& settings, BookContext& books) const {
    OptionBoxesPage::Apply(settings, books);
    // A stored unit outside 0 to 32 had no row to select, so the current value is kept.
    settings.options.scrollUnit = SelectedValue(scrollUnit_, settings.options.scrollUnit);
}

namespace {

// "[book] で [method]" in a group of its own.
QGroupBox* PopupGroup(const char* title, QComboBox* book, QComboBox* method) {
    auto* group = new QGroupBox(Utf8(title));
    auto* row = new QHBoxLayout(group);
    // Equal stretch makes the book and method lists share the row's width.
    row->addWidget(book, 1);
    row->addWidget(new QLabel(Utf8("で")));
    row->addWidget(method, 1);
    return group;
}

QComboBox* NewList(QWidget* page, const char* key) {
    auto* list = new QComboBox(page);
    list->setObjectName(key);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    return list;
}

// "Current book", then every book name of the membership list once, however
// its case is written; the stored name selected when listed exactly.
void FillBookList(QComboBox* list, const std::vector<TitleGroup>& memberships, const std::u16string& stored) {
    list->addItem(Utf8(kCurrentBookEntry));
    for (const TitleGroup& member : memberships) {
        const QString name = QString::fromStdU16String(member.title);
        // MatchFixedString is case-insensitive unless MatchCaseSensitive is added. For example,
        // "Abc" followed by "ABC" lists only "Abc", and a title equal to the first entry's text is
        // not added again.
        if (list->findText(name, Qt::MatchFixedString) < 0) list->addItem(name);
    }
    // A stored name that is missing or differs only in case gives -1, and max turns that into row
    // 0, the current-book entry.
    const int row = list->findText(QString::fromStdU16String(stored), Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(std::max(row, 0));
}

// "Current method" (code 0), then every method of the method list.
void FillMethodList(QComboBox* list, int stored) {
    // A stored code missing from the table gives -1 from findData, so row 0 with kMethodNone is
    // selected.
    list->addItem(Utf8(kCurrentMethodEntry), kMethodNone);
    for (const SearchMethodName& method : SearchMethodTable()) list->addItem(Utf8(method.name), method.code);
    list->setCurrentIndex(std::max(list->findData(stored), 0));
}

std::u16string ChosenBook(const QComboBox* list) {
    // The current-book entry is stored as an empty string; any other row is stored as its shown
    // title.
    return list->currentText() == Utf8(kCurrentBookEntry) ? std::u16string() : list->currentText().toStdU16String();
}

}  // namespace

PropertyPagePopupOption::PropertyPagePopupOption(const ViewerSettings& settings, const BookContext& books)
    : SettingsPage(Utf8("ﾎﾟｯﾌﾟｱｯﾌﾟ設定"), settings, books),
      popup_(NewOptionBox(this, "Popup", "ﾎﾟｯﾌﾟｱｯﾌﾟ検索を有効にする")),
      book_(NewList(this, "PopupBookName")),
      method_(NewList(this, "PopupLookupMode")),
      japaneseBook_(NewList(this, "PopupBookNameForJapanese")),
      japaneseMethod_(NewList(this, "PopupLookupModeForJapanese")) {
    auto* page = new QVBoxLayout(this);
    page->addWidget(popup_);
    auto* note = new QLabel(Utf8("（この設定はｱﾌﾟﾘｹｰｼｮﾝ再起動時に有効になります）"));
    // The note is indented by twice the style's check-indicator width, so it starts to the right
    // of the box's indicator.
    note->setIndent(popup_->style()->pixelMetric(QStyle::PM_IndicatorWidth) * 2);
    page->addWidget(note);
    page->addWidget(PopupGroup("外国語のﾎﾟｯﾌﾟｱｯﾌﾟ検索設定", book_, method_));
    page->addWidget(PopupGroup("日本語のﾎﾟｯﾌﾟｱｯﾌﾟ検索設定", japaneseBook_, japaneseMethod_));
    page->addStretch();
}

void PropertyPagePopupOption::Load(const ViewerSettings& settings, const BookContext& books) {
    const OptionValues& options = settings.options;
    popup_->setChecked(options.popup);
    // The same membership list fills both book lists.
    const std::vector<TitleGroup>& memberships = books.subbooks.titleGroups();
    FillBookList(book_, memberships, options.popupBookName);
    FillBookList(japaneseBook_, memberships, options.popupBookNameForJapanese);
    FillMethodList(method_, options.popupLookupMode);
    FillMethodList(japaneseMethod_, options.popupLookupModeForJapanese);
}

void PropertyPagePopupOption::Apply(ViewerSettings& settings, BookContext&) const {
    OptionValues& options = settings.options;
    options.popup = popup_->isChecked();
    options.popupBookName = ChosenBook(book_);
    // Row 0 carries kMethodNone, so "current method" is stored as that code.
    options.popupLookupMode = method_->currentData().toInt();
    options.popupBookNameForJapanese = ChosenBook(japaneseBook_);
    options.popupLookupModeForJapanese = japaneseMethod_->currentData().toInt();
}

}  // namespace eb
