#include "mainform/PagesDlg.h"
#include "mainform/Vendor.h"
#include "platform/Controls.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

// The window's design: every control of the pages and of the command row, with its place, its
// texts and what it is bound to. Places and sizes are those of the design at 96 dots per inch,
// relative to the page or panel. Nothing is laid out but the frame: when the window is resized
// only the panels and the tab control follow it, and every control keeps its place and size.

namespace {

// The four pages of the tab control, then the command row below it.
enum class Page { Item, Preferences, Options, License, CommandRow };
constexpr std::size_t kPageCount = std::size_t(Page::CommandRow);

enum class Kind {
    Label,       // a fixed caption; takes no focus
    Field,       // the control of a text field: edit box, memo or choice, as kTextFields says
    ColorButton, // the button of a colour field: mouse only, the palette picture
    Button,      // a push button
    Picture,     // a picture that opens the vendor's page
    Link,        // a caption drawn as a link
    Notice,      // the licence, in a memo nothing reads
};

using Handler = void (TPagesDlg::*)();

struct ControlDesign
{
    Kind kind;
    Page page;
    QRect place;
    // What the control holds: its text field or its colour field.
    std::variant<std::monostate, TextField, ColorField> field = {};
    // What a click on it runs.
    Handler handler = nullptr;
    std::string_view name = {}; // a field's control goes by the field's name
    std::string_view caption = {};
    std::string_view hint = {};
    // What a screen reader calls it: the caption of the label beside it; a button goes by its
    // caption.
    std::string_view accessibleName = {};
    std::string_view picture = {}; // the resource a picture shows
};

// One maker for each kind of row, so that a row says what it is.
constexpr ControlDesign label(Page page, QRect place, std::string_view name,
                              std::string_view caption)
{
    return {Kind::Label, page, place, {}, nullptr, name, caption};
}

constexpr ControlDesign field(Page page, QRect place, TextField field, std::string_view hint,
                              std::string_view accessibleName)
{
    return {Kind::Field, page, place, field, nullptr, {}, {}, hint, accessibleName};
}

// The design gives each colour button a handler of its own, which picks the colour of its field.
constexpr ControlDesign colorButton(Page page, QRect place, ColorField field, Handler handler,
                                    std::string_view name, std::string_view accessibleName,
                                    std::string_view hint = {})
{
    return {Kind::ColorButton, page, place, field, handler, name, {}, hint, accessibleName};
}

constexpr ControlDesign button(Page page, QRect place, Handler handler, std::string_view name,
                               std::string_view caption, std::string_view hint)
{
    return {Kind::Button, page, place, {}, handler, name, caption, hint};
}

// Both pictures open the vendor's page.
constexpr ControlDesign picture(QRect place, std::string_view name, std::string_view resource)
{
    return {Kind::Picture,           Page::License, place, {},
            &TPagesDlg::Image1Click, name,          {},    kVendorWebAddress,
            "Visit us on the web",   resource};
}

constexpr ControlDesign link(QRect place, std::string_view name, std::string_view caption,
                             std::string_view hint, Handler handler)
{
    return {Kind::Link, Page::License, place, {}, handler, name, caption, hint, caption};
}

using TF = TextField;
using CF = ColorField;
using TP = TPagesDlg;
constexpr Page kItem = Page::Item;
constexpr Page kPreferences = Page::Preferences;
constexpr Page kOptions = Page::Options;
constexpr Page kCommandRow = Page::CommandRow;

// In the order of each page's tab order; a page's controls are made, and stacked, in this order.
constexpr ControlDesign kDesign[] = {
    label(kItem, {48, 31, 26, 16}, "Label1", "Title"),
    label(kItem, {20, 65, 54, 16}, "Label2", "Sub-Title"),
    label(kItem, {6, 97, 68, 16}, "Label3", "Description"),
    label(kItem, {414, 7, 32, 16}, "Label10", "Color"),
    label(kItem, {469, 6, 26, 16}, "Label11", "Size"),
    field(kItem, {79, 27, 322, 24}, TF::EdItemTitle, "Enter title for item", "Title"),
    field(kItem, {79, 61, 322, 24}, TF::EdItemSubTitle, "Type the subtitle of the item for sale",
          "Sub-Title"),
    field(kItem, {79, 97, 322, 183}, TF::EdDescription, "Type a description of the item for sale",
          "Description"),
    field(kItem, {462, 27, 40, 24}, TF::cbTitleSize, "Select Font size", "Title size"),
    field(kItem, {462, 61, 40, 24}, TF::cbSubTitleSize, "Select Font size", "Sub-Title size"),
    field(kItem, {462, 97, 40, 24}, TF::cbDescriptionSize, "Select Font size", "Description size"),
    colorButton(kItem, {419, 28, 23, 22}, CF::TitleColor, &TP::btnTitleColorClick, "btnTitleColor",
                "Title Color"),
    colorButton(kItem, {419, 62, 23, 22}, CF::SubTitleColor, &TP::btnSubTitleColorClick,
                "btnSubTitleColor", "Sub-Title Color"),
    colorButton(kItem, {419, 97, 23, 22}, CF::DescriptionColor, &TP::btnDescriptionColorClick,
                "btnDescriptionColor", "Description Color"),

    label(kPreferences, {70, 84, 59, 16}, "Label4", "Affiliate ID"),
    label(kPreferences, {73, 114, 65, 16}, "Label5", "Your Email"),
    label(kPreferences, {38, 144, 100, 16}, "Label6", "Your home page"),
    label(kPreferences, {47, 174, 91, 16}, "Label7", "Your Auction ID"),
    label(kPreferences, {57, 204, 78, 16}, "Label19", "Ad Template"),
    label(kPreferences, {395, 61, 32, 16}, "Label17", "Color"),
    label(kPreferences, {435, 61, 26, 16}, "Label8", "Size"),
    // The label "Affiliate ID" and the hint "Type your name" belong to one field.
    field(kPreferences, {149, 80, 248, 24}, TF::EDName, "Type your name", "Affiliate ID"),
    field(kPreferences, {149, 110, 248, 24}, TF::EDEmail, "Enter your Email address", "Your Email"),
    field(kPreferences, {149, 140, 248, 24}, TF::EdHomePage, "Enter the address of your home page",
          "Your home page"),
    field(kPreferences, {149, 170, 248, 24}, TF::EdAuctionID, "Enter your auction ID",
          "Your Auction ID"),
    field(kPreferences, {430, 80, 40, 24}, TF::cbNameFontSize, "Select Font size",
          "Affiliate ID size"),
    field(kPreferences, {430, 110, 40, 24}, TF::cbEmailFontSize, "Select Font size",
          "Your Email size"),
    field(kPreferences, {430, 140, 40, 24}, TF::cbHomePageFontSize, "Select Font size",
          "Your home page size"),
    field(kPreferences, {430, 170, 40, 24}, TF::cbAuctionIDFontSize, "Select Font size",
          "Your Auction ID size"),
    field(kPreferences, {149, 200, 248, 24}, TF::edTemplate, "Ad template to use", "Ad Template"),
    button(kPreferences, {404, 200, 66, 25}, &TP::btnTemplateClick, "btnTemplate", "Choose",
           "Select ad template to use"),
    colorButton(kPreferences, {401, 81, 23, 22}, CF::NameColor, &TP::btnNameColorClick,
                "btnNameColor", "Affiliate ID Color"),
    colorButton(kPreferences, {401, 111, 23, 22}, CF::EmailColor, &TP::btnEmailColorClick,
                "btnEmailColor", "Your Email Color"),
    colorButton(kPreferences, {401, 141, 23, 22}, CF::HomePageColor, &TP::btnHomePageColorClick,
                "btnHomePageColor", "Your home page Color"),
    colorButton(kPreferences, {401, 171, 23, 22}, CF::AuctionIDColor, &TP::btnYourAuctionColorClick,
                "btnYourAuctionColor", "Your Auction ID Color"),

    label(kOptions, {117, 62, 46, 16}, "Label9", "Ad Font"),
    label(kOptions, {35, 99, 128, 16}, "Label12", "Ad Background Color"),
    label(kOptions, {118, 135, 45, 16}, "Label13", "Image1"),
    label(kOptions, {118, 171, 45, 16}, "Label14", "Image2"),
    label(kOptions, {96, 206, 67, 16}, "Label15", "Auction link"),
    label(kOptions, {50, 240, 114, 16}, "Label16", "Background Image"),
    field(kOptions, {173, 60, 145, 21}, TF::cbAdFont, "Select font for your ad", "Ad Font"),
    // Of the colour buttons only this one has a hint, and a label of its own.
    colorButton(kOptions, {173, 96, 23, 22}, CF::BckGndColor, &TP::btnBckGndColorClick,
                "btnBckGndColor", "Ad Background Color", "Select background color of ad"),
    field(kOptions, {173, 131, 271, 24}, TF::EdImage1,
          "Paste or enter the URL address of the 1st .JPG/.GIF image", "Image1"),
    field(kOptions, {173, 167, 271, 24}, TF::EdImage2,
          "Paste or enter the URL address of the 2nd .JPG/.GIF image", "Image2"),
    field(kOptions, {173, 202, 271, 24}, TF::EdAuctionLink,
          "Paste or type the URL address of your current auction page", "Auction link"),
    field(kOptions, {173, 236, 271, 24}, TF::EdBckgndImage,
          "Paste or type the URL address of your ad's background image", "Background Image"),

    // The banner starts two pixels left of the page's edge, and its last rows lie under the
    // notice.
    picture({452, 18, 72, 81}, "Image1", ":/pictures/logo.png"),
    picture({-2, 0, 305, 107}, "Image2", ":/pictures/banner.png"),
    {Kind::Notice, Page::License, {59, 104, 400, 185}, {}, nullptr, "Memo1", {}, {}, "License"},
    link({482, 176, 29, 17}, "StaticText2", "Email", kVendorMailHint, &TP::StaticText2Click),

    button(kCommandRow, {8, 3, 69, 25}, &TP::btnNewAdClick, "btnNewAd", "New Ad",
           "Clear all fields for new AD"),
    button(kCommandRow, {85, 3, 69, 25}, &TP::btnLoadAdClick, "btnLoadAd", "Load Ad",
           "Fill fields with saved AD"),
    button(kCommandRow, {162, 3, 69, 25}, &TP::btnSaveAdClick, "btnSaveAd", "Save Ad",
           "Save fields to a file"),
    button(kCommandRow, {239, 3, 69, 25}, &TP::BtnGenAdClick, "BtnGenAd", "Generate Ad",
           "Generate Ad and put into clipboard"),
    button(kCommandRow, {316, 3, 69, 25}, &TP::BtnViewClick, "BtnView", "View Ad",
           "View current AD"),
    button(kCommandRow, {393, 3, 69, 25}, &TP::btnCloseClick, "btnClose", "Close", "Close Bidloom"),
    button(kCommandRow, {470, 3, 69, 25}, &TP::btnHelpClick, "btnHelp", "&Help", "Press for HELP"),
};

// The design's "MS Sans Serif", and where it is missing the sans faces of similar width, in
// this order; failing those, the system's sans face.
const QStringList& designFaces()
{
    static const QStringList faces = {
        QStringLiteral("MS Sans Serif"),   QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
        QStringLiteral("Nimbus Sans"),     QStringLiteral("Arial")};
    return faces;
}

// The design's character heights: the labels' and fields', and the window's own, of the push
// buttons, the font choice, the licence page and the link.
constexpr int kDesignPixels = 13;
constexpr int kWindowPixels = 11;
// Below this, a caption is cut rather than made smaller still.
constexpr int kSmallestPixels = 8;

struct WindowFonts
{
    QFont design;
    QFont window;
};

WindowFonts windowFonts(const QStringList& faces, int designPixels)
{
    WindowFonts fonts;
    for (QFont* font : {&fonts.design, &fonts.window}) {
        font->setFamilies(faces);
        font->setStyleHint(QFont::SansSerif);
    }
    fonts.design.setPixelSize(designPixels);
    fonts.window.setPixelSize(
        qMax(1, qRound(designPixels * double(kWindowPixels) / kDesignPixels)));
    return fonts;
}

QFont linkFont(const WindowFonts& fonts)
{
    QFont font = fonts.window;
    font.setUnderline(true);
    return font;
}

// A caption of the window, the room its control gives it, and whether it is drawn in the
// design's font or the window's.
struct Caption
{
    QString text;
    QRect room;
    bool inDesignFont;
    bool underlined = false;
};

// Whether the caption shows whole: all of its advance across and its ink from top to bottom
// (the line's leading may overhang a box of the design's 16 pixels).
bool fits(const Caption& caption, const WindowFonts& fonts)
{
    const QFont font = caption.inDesignFont ? fonts.design
                       : caption.underlined ? linkFont(fonts)
                                            : fonts.window;
    const QFontMetrics metrics(font);
    QString shown = caption.text;
    shown.remove(u'&');
    return metrics.horizontalAdvance(shown) <= caption.room.width() &&
           metrics.tightBoundingRect(shown).height() <= caption.room.height();
}

bool allFit(const std::vector<Caption>& captions, const WindowFonts& fonts)
{
    return std::all_of(captions.begin(), captions.end(),
                       [&fonts](const Caption& caption) { return fits(caption, fonts); });
}

// The fonts in which every caption fits its box of the design: the first face of the list that
// is installed and narrow enough at the design's heights; else the face the list comes to, as
// large as every caption still fits.
WindowFonts fittingFonts(const std::vector<Caption>& captions)
{
    for (const QString& face : designFaces()) {
        WindowFonts fonts = windowFonts({face}, kDesignPixels);
        if (QFontInfo(fonts.design).family().compare(face, Qt::CaseInsensitive) == 0 &&
            allFit(captions, fonts))
            return fonts;
    }
    int pixels = kDesignPixels;
    while (pixels > kSmallestPixels && !allFit(captions, windowFonts(designFaces(), pixels)))
        --pixels;
    return windowFonts(designFaces(), pixels);
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The licence, hard-wrapped in its file, as paragraphs for the memo to wrap.
QString noticeText()
{
    QFile file(QStringLiteral(":/LICENSE"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll()).trimmed();
    static const QRegularExpression lineBreakInParagraph(QStringLiteral("(?<=\\S)\\n(?=\\S)"));
    return text.replace(lineBreakInParagraph, QStringLiteral(" "));
}

QTextEdit* makeNotice(QWidget* page)
{
    auto* memo = new QTextEdit(page);
    memo->setAcceptRichText(false);
    memo->setTabChangesFocus(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(noticeText());
    QTextCursor everything(memo->document());
    everything.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    everything.mergeBlockFormat(centred);
    return memo;
}

QWidget* makeField(TextField field, QWidget* page)
{
    const TextKind kind = kTextFields[std::size_t(field)].kind;
    switch (kind) {
    case TextKind::Edit:
        return new platform::TEdit(page);
    case TextKind::Memo:
        return new platform::TMemo(page);
    case TextKind::SizeChoice:
    case TextKind::FontChoice:
        break;
    }
    auto* choice = new platform::TComboBox(page);
    const auto addAll = [choice](const auto& items) {
        for (const std::string_view item : items)
            choice->addItem(latin1(item));
    };
    if (kind == TextKind::SizeChoice)
        addAll(kSizeChoices);
    else
        addAll(kFontChoices);
    return choice;
}

// A control as the design makes it; what it is bound to is connected by the window.
QWidget* makeControl(const ControlDesign& design, QWidget* page)
{
    QWidget* control = nullptr;
    switch (design.kind) {
    case Kind::Label: {
        auto* label = new QLabel(page);
        label->setText(latin1(design.caption));
        label->setTextFormat(Qt::PlainText);
        control = label;
        break;
    }
    case Kind::Field: {
        const TextFieldInfo& field = kTextFields[std::size_t(std::get<TextField>(design.field))];
        control = makeField(std::get<TextField>(design.field), page);
        control->setObjectName(latin1(field.name));
        break;
    }
    case Kind::ColorButton: {
        auto* button = new platform::TColorButton(page);
        button->setIcon(QIcon(QStringLiteral(":/pictures/palette.png")));
        button->setIconSize(QSize(22, 22));
        button->setFocusPolicy(Qt::NoFocus);
        control = button;
        break;
    }
    case Kind::Button: {
        auto* button = new QPushButton(page);
        button->setText(latin1(design.caption));
        control = button;
        break;
    }
    case Kind::Picture: {
        auto* picture = new platform::TClickLabel(page);
        picture->setPixmap(QPixmap(latin1(design.picture)));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = picture;
        break;
    }
    case Kind::Link: {
        auto* link = new platform::TClickLabel(page);
        link->setText(latin1(design.caption));
        link->setStyleSheet(QStringLiteral("color: navy"));
        control = link;
        break;
    }
    case Kind::Notice:
        control = makeNotice(page);
        break;
    }
    if (!design.name.empty())
        control->setObjectName(latin1(design.name));
    control->setGeometry(design.place);
    control->setToolTip(latin1(design.hint));
    control->setAccessibleDescription(latin1(design.hint));
    if (!design.accessibleName.empty())
        control->setAccessibleName(latin1(design.accessibleName));
    // A choice's edit part takes its focus, and is what a screen reader speaks of.
    if (auto* choice = qobject_cast<QComboBox*>(control)) {
        choice->lineEdit()->setAccessibleName(control->accessibleName());
        choice->lineEdit()->setAccessibleDescription(control->accessibleDescription());
    }
    return control;
}

// Whether the control is drawn in the design's font: the labels and the fields, but the font
// choice, which keeps the window's.
bool inDesignFont(const ControlDesign& design)
{
    if (design.kind == Kind::Label)
        return true;
    const auto* field = std::get_if<TextField>(&design.field);
    return field != nullptr && kTextFields[std::size_t(*field)].kind != TextKind::FontChoice;
}

// The captions of the controls made, each with the room its box leaves it.
std::vector<Caption> captionsOf(const std::vector<std::pair<const ControlDesign*, QWidget*>>& made)
{
    std::vector<Caption> captions;
    for (const auto& [design, control] : made) {
        if (const auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty()) {
            captions.push_back({label->text(), label->contentsRect(), inDesignFont(*design),
                                design->kind == Kind::Link});
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            captions.push_back(
                {button->text(),
                 button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                 false});
        } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
            // Each item in the edit part, within the margins a line edit keeps.
            QStyleOptionComboBox option;
            option.initFrom(choice);
            option.editable = true;
            option.frame = true;
            const QRect room = choice->style()
                                   ->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, choice)
                                   .adjusted(2, 0, -2, 0);
            for (int i = 0; i < choice->count(); ++i)
                captions.push_back({choice->itemText(i), room, inDesignFont(*design)});
        }
    }
    return captions;
}

// The fonts go on once every control has its box: where the faces at hand are wider than the
// design's, the captions must still fit, and every place and size stays the design's.
void applyFonts(QWidget* window, const std::vector<std::pair<const ControlDesign*, QWidget*>>& made)
{
    const WindowFonts fonts = fittingFonts(captionsOf(made));
    window->setFont(fonts.window);
    for (const auto& [design, control] : made) {
        if (inDesignFont(*design))
            control->setFont(fonts.design);
        else if (design->kind == Kind::Link)
            control->setFont(linkFont(fonts));
    }
}

} // namespace

void TPagesDlg::buildWindow()
{
    setWindowTitle(QStringLiteral("Bidloom"));
    resize(559, 366);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFixedHeight(34);
    frame->addWidget(panel1, 1);
    frame->addWidget(panel2);
    auto* border = new QVBoxLayout(panel1);
    border->setContentsMargins(5, 5, 5, 5);
    auto* pages = new QTabWidget(panel1);
    pages->setObjectName(QStringLiteral("PageControl1"));
    border->addWidget(pages);

    struct Sheet
    {
        Page page;
        const char* name;
        const char* caption;
    };
    constexpr Sheet kSheets[] = {{Page::Item, "TabSheet1", "Item"},
                                 {Page::Preferences, "TabSheet2", "Preferences"},
                                 {Page::Options, "TabSheet3", "Options"},
                                 {Page::License, "TabSheet4", "License"}};
    static_assert(std::size(kSheets) == kPageCount, "a sheet for every page");
    std::array<QWidget*, kPageCount + 1> parents{};
    for (const Sheet& sheet : kSheets) {
        QWidget*& parent = parents[std::size_t(sheet.page)];
        parent = new QWidget;
        parent->setObjectName(QString::fromLatin1(sheet.name));
        pages->addTab(parent, QString::fromLatin1(sheet.caption));
    }
    // The command row comes after the pages, last.
    parents.back() = panel2;

    std::vector<QWidget*> tabOrder;
    std::vector<std::pair<const ControlDesign*, QWidget*>> made;
    for (const ControlDesign& design : kDesign) {
        QWidget* control = makeControl(design, parents[std::size_t(design.page)]);
        made.emplace_back(&design, control);
        if (const auto* field = std::get_if<TextField>(&design.field)) {
            auto* text = dynamic_cast<platform::TextControl*>(control);
            if (text == nullptr)
                qFatal("The design's control for a text field holds no text");
            textControls_[std::size_t(*field)] = text;
        } else if (const auto* color = std::get_if<ColorField>(&design.field)) {
            colorButtons_[std::size_t(*color)] = static_cast<platform::TColorButton*>(control);
        }
        if (design.handler != nullptr) {
            const auto run = [this, handler = design.handler] { (this->*handler)(); };
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                connectClick(button, run);
            else
                static_cast<platform::TClickLabel*>(control)->OnClick = [this, run] {
                    runHandler(run);
                };
        }
        if (control->focusPolicy() & Qt::TabFocus)
            tabOrder.push_back(control);
    }
    applyFonts(this, made);
    pages->setCurrentIndex(int(Page::License));

    // Each page's controls as the design lists them, then the command row; the page tabs come
    // before them as the tab control comes before the pages. Qt passes over the controls of the
    // pages not shown. (The tab control itself cannot head the chain: setTabOrder would put
    // the first control after the tab control's last descendant.)
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // F1 anywhere in the window, whichever control has the focus.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { runHandler([this] { FormHelp(); }); });
}
