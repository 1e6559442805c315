#include "mainform/PagesDlg.h"
#include "mainform/Vendor.h"
#include "platform/Controls.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Places and sizes are those of the design at 96 dots per inch, relative to the page or panel.
// Nothing is laid out but the frame: when the window is resized only the panels and the tab
// control follow it, and every control keeps its place and size.

namespace {

// The design's "MS Sans Serif". Where it is missing, a sans face of similar width comes first,
// so that the captions still fit their boxes; failing those, the system's sans face.
QFont designFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

template <typename Widget>
Widget* make(QWidget* parent, const char* name, const QRect& place)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

QLabel* makeLabel(QWidget* page, const char* name, const char* caption, const QRect& place)
{
    auto* label = make<QLabel>(page, name, place);
    label->setText(QString::fromLatin1(caption));
    label->setFont(designFont(13));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const QRect& place,
                        const char* hint)
{
    auto* button = make<QPushButton>(parent, name, place);
    button->setText(QString::fromLatin1(caption));
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

QWidget* addPage(QTabWidget* tabs, const char* name, const char* caption)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, QString::fromLatin1(caption));
    return page;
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

QString vendorText(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

template <typename Control>
void TPagesDlg::makeControl(Control*& member, TextField field, QWidget* page, const QRect& place,
                            const char* hint)
{
    const TextFieldInfo& info = kTextFields[std::size_t(field)];
    member = make<Control>(page, info.name.data(), place);
    member->setToolTip(QString::fromLatin1(hint));
    if constexpr (std::is_same_v<Control, platform::TComboBox>) {
        const auto addAll = [member](const auto& items) {
            for (const std::string_view item : items)
                member->addItem(QString::fromLatin1(item));
        };
        if (info.kind == TextKind::SizeChoice)
            addAll(kSizeChoices);
        else
            addAll(kFontChoices);
    }
    // The font choice alone keeps the window's font.
    if (info.kind != TextKind::FontChoice)
        member->setFont(designFont(13));
    textControls_[std::size_t(field)] = member;
}

// Mouse only, and always the same picture, whatever colour it stands for.
QToolButton* TPagesDlg::makeColorButton(ColorField field, QWidget* page, const char* name,
                                        const QRect& place)
{
    auto* button = make<QToolButton>(page, name, place);
    button->setIcon(QIcon(QStringLiteral(":/pictures/palette.png")));
    button->setIconSize(QSize(22, 22));
    button->setFocusPolicy(Qt::NoFocus);
    colorButtons_[std::size_t(field)] = button;
    return button;
}

void TPagesDlg::buildWindow()
{
    setWindowTitle(QStringLiteral("Bidloom"));
    setFont(designFont(11));
    resize(559, 366);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    Panel1 = make<QWidget>(this, "Panel1", {});
    Panel2 = make<QWidget>(this, "Panel2", {});
    Panel2->setFixedHeight(34);
    frame->addWidget(Panel1, 1);
    frame->addWidget(Panel2);
    auto* border = new QVBoxLayout(Panel1);
    border->setContentsMargins(5, 5, 5, 5);
    PageControl1 = make<QTabWidget>(Panel1, "PageControl1", {});
    border->addWidget(PageControl1);

    TabSheet1 = addPage(PageControl1, "TabSheet1", "Item");
    Label1 = makeLabel(TabSheet1, "Label1", "Title", {48, 31, 26, 16});
    Label2 = makeLabel(TabSheet1, "Label2", "Sub-Title", {20, 65, 54, 16});
    Label3 = makeLabel(TabSheet1, "Label3", "Description", {6, 97, 68, 16});
    Label10 = makeLabel(TabSheet1, "Label10", "Color", {414, 7, 32, 16});
    Label11 = makeLabel(TabSheet1, "Label11", "Size", {469, 6, 26, 16});
    makeControl(EdItemTitle, TextField::EdItemTitle, TabSheet1, {79, 27, 322, 24},
                "Enter title for item");
    makeControl(EdItemSubTitle, TextField::EdItemSubTitle, TabSheet1, {79, 61, 322, 24},
                "Type the subtitle of the item for sale");
    makeControl(EdDescription, TextField::EdDescription, TabSheet1, {79, 97, 322, 183},
                "Type a description of the item for sale");
    makeControl(cbTitleSize, TextField::cbTitleSize, TabSheet1, {462, 27, 40, 24},
                "Select Font size");
    makeControl(cbSubTitleSize, TextField::cbSubTitleSize, TabSheet1, {462, 61, 40, 24},
                "Select Font size");
    makeControl(cbDescriptionSize, TextField::cbDescriptionSize, TabSheet1, {462, 97, 40, 24},
                "Select Font size");
    btnTitleColor =
        makeColorButton(ColorField::TitleColor, TabSheet1, "btnTitleColor", {419, 28, 23, 22});
    btnSubTitleColor = makeColorButton(ColorField::SubTitleColor, TabSheet1, "btnSubTitleColor",
                                       {419, 62, 23, 22});
    btnDescriptionColor = makeColorButton(ColorField::DescriptionColor, TabSheet1,
                                          "btnDescriptionColor", {419, 97, 23, 22});

    TabSheet2 = addPage(PageControl1, "TabSheet2", "Preferences");
    Label4 = makeLabel(TabSheet2, "Label4", "Affiliate ID", {70, 84, 59, 16});
    Label5 = makeLabel(TabSheet2, "Label5", "Your Email", {73, 114, 65, 16});
    Label6 = makeLabel(TabSheet2, "Label6", "Your home page", {38, 144, 100, 16});
    Label7 = makeLabel(TabSheet2, "Label7", "Your Auction ID", {47, 174, 91, 16});
    Label19 = makeLabel(TabSheet2, "Label19", "Ad Template", {57, 204, 78, 16});
    Label17 = makeLabel(TabSheet2, "Label17", "Color", {395, 61, 32, 16});
    Label8 = makeLabel(TabSheet2, "Label8", "Size", {435, 61, 26, 16});
    makeControl(EDName, TextField::EDName, TabSheet2, {149, 80, 248, 24}, "Type your name");
    makeControl(EDEmail, TextField::EDEmail, TabSheet2, {149, 110, 248, 24},
                "Enter your Email address");
    makeControl(EdHomePage, TextField::EdHomePage, TabSheet2, {149, 140, 248, 24},
                "Enter the address of your home page");
    makeControl(EdAuctionID, TextField::EdAuctionID, TabSheet2, {149, 170, 248, 24},
                "Enter your auction ID");
    makeControl(cbNameFontSize, TextField::cbNameFontSize, TabSheet2, {430, 80, 40, 24},
                "Select Font size");
    makeControl(cbEmailFontSize, TextField::cbEmailFontSize, TabSheet2, {430, 110, 40, 24},
                "Select Font size");
    makeControl(cbHomePageFontSize, TextField::cbHomePageFontSize, TabSheet2, {430, 140, 40, 24},
                "Select Font size");
    makeControl(cbAuctionIDFontSize, TextField::cbAuctionIDFontSize, TabSheet2, {430, 170, 40, 24},
                "Select Font size");
    makeControl(edTemplate, TextField::edTemplate, TabSheet2, {149, 200, 248, 24},
                "Ad template to use");
    btnTemplate = makeButton(TabSheet2, "btnTemplate", "Choose", {404, 200, 66, 25},
                             "Select ad template to use");
    btnNameColor =
        makeColorButton(ColorField::NameColor, TabSheet2, "btnNameColor", {401, 81, 23, 22});
    btnEmailColor =
        makeColorButton(ColorField::EmailColor, TabSheet2, "btnEmailColor", {401, 111, 23, 22});
    btnHomePageColor = makeColorButton(ColorField::HomePageColor, TabSheet2, "btnHomePageColor",
                                       {401, 141, 23, 22});
    btnYourAuctionColor = makeColorButton(ColorField::AuctionIDColor, TabSheet2,
                                          "btnYourAuctionColor", {401, 171, 23, 22});

    TabSheet3 = addPage(PageControl1, "TabSheet3", "Options");
    Label9 = makeLabel(TabSheet3, "Label9", "Ad Font", {117, 62, 46, 16});
    Label12 = makeLabel(TabSheet3, "Label12", "Ad Background Color", {35, 99, 128, 16});
    Label13 = makeLabel(TabSheet3, "Label13", "Image1", {118, 135, 45, 16});
    Label14 = makeLabel(TabSheet3, "Label14", "Image2", {118, 171, 45, 16});
    Label15 = makeLabel(TabSheet3, "Label15", "Auction link", {96, 206, 67, 16});
    Label16 = makeLabel(TabSheet3, "Label16", "Background Image", {50, 240, 114, 16});
    makeControl(cbAdFont, TextField::cbAdFont, TabSheet3, {173, 60, 145, 21},
                "Select font for your ad");
    btnBckGndColor =
        makeColorButton(ColorField::BckGndColor, TabSheet3, "btnBckGndColor", {173, 96, 23, 22});
    btnBckGndColor->setToolTip(QStringLiteral("Select background color of ad"));
    makeControl(EdImage1, TextField::EdImage1, TabSheet3, {173, 131, 271, 24},
                "Paste or enter the URL address of the 1st .JPG/.GIF image");
    makeControl(EdImage2, TextField::EdImage2, TabSheet3, {173, 167, 271, 24},
                "Paste or enter the URL address of the 2nd .JPG/.GIF image");
    makeControl(EdAuctionLink, TextField::EdAuctionLink, TabSheet3, {173, 202, 271, 24},
                "Paste or type the URL address of your current auction page");
    makeControl(EdBckgndImage, TextField::EdBckgndImage, TabSheet3, {173, 236, 271, 24},
                "Paste or type the URL address of your ad's background image");

    TabSheet4 = addPage(PageControl1, "TabSheet4", "License");
    const QString webAddress = vendorText(kVendorWebAddress);
    Image1 = make<platform::TClickLabel>(TabSheet4, "Image1", {452, 18, 72, 81});
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.png")));
    Image1->setToolTip(webAddress);
    Image2 = make<platform::TClickLabel>(TabSheet4, "Image2", {-2, 0, 305, 107});
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/banner.png")));
    Image2->setToolTip(webAddress);
    for (QLabel* picture : {static_cast<QLabel*>(Image1), static_cast<QLabel*>(Image2)})
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Memo1 = make<QTextEdit>(TabSheet4, "Memo1", {59, 104, 400, 185});
    Memo1->setAcceptRichText(false);
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(noticeText());
    QTextCursor everything(Memo1->document());
    everything.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    everything.mergeBlockFormat(centred);
    StaticText2 = make<platform::TClickLabel>(TabSheet4, "StaticText2", {482, 176, 29, 17});
    StaticText2->setText(QStringLiteral("Email"));
    QFont link = designFont(11);
    link.setUnderline(true);
    StaticText2->setFont(link);
    StaticText2->setStyleSheet(QStringLiteral("color: navy"));
    StaticText2->setToolTip(vendorText(kVendorMailHint));
    PageControl1->setCurrentWidget(TabSheet4);

    btnNewAd =
        makeButton(Panel2, "btnNewAd", "New Ad", {8, 3, 69, 25}, "Clear all fields for new AD");
    btnLoadAd =
        makeButton(Panel2, "btnLoadAd", "Load Ad", {85, 3, 69, 25}, "Fill fields with saved AD");
    btnSaveAd =
        makeButton(Panel2, "btnSaveAd", "Save Ad", {162, 3, 69, 25}, "Save fields to a file");
    BtnGenAd = makeButton(Panel2, "BtnGenAd", "Generate Ad", {239, 3, 69, 25},
                          "Generate Ad and put into clipboard");
    BtnView = makeButton(Panel2, "BtnView", "View Ad", {316, 3, 69, 25}, "View current AD");
    btnClose = makeButton(Panel2, "btnClose", "Close", {393, 3, 69, 25}, "Close Bidloom");
    btnHelp = makeButton(Panel2, "btnHelp", "&Help", {470, 3, 69, 25}, "Press for HELP");

    // Each page's controls as the pages list them, then the command row; the page tabs come
    // before them as the tab control comes before the pages. Qt passes over the controls of the
    // pages not shown. (The tab control itself cannot head the chain: setTabOrder would put
    // the first control after the tab control's last descendant.)
    const std::initializer_list<QWidget*> tabOrder = {
        EdItemTitle,
        EdItemSubTitle,
        EdDescription,
        cbTitleSize,
        cbSubTitleSize,
        cbDescriptionSize,
        EDName,
        EDEmail,
        EdHomePage,
        EdAuctionID,
        cbNameFontSize,
        cbEmailFontSize,
        cbHomePageFontSize,
        cbAuctionIDFontSize,
        edTemplate,
        btnTemplate,
        cbAdFont,
        EdImage1,
        EdImage2,
        EdAuctionLink,
        EdBckgndImage,
        Memo1,
        btnNewAd,
        btnLoadAd,
        btnSaveAd,
        BtnGenAd,
        BtnView,
        btnClose,
        btnHelp,
    };
    for (auto it = tabOrder.begin(); it + 1 != tabOrder.end(); ++it)
        setTabOrder(*it, *(it + 1));
}
