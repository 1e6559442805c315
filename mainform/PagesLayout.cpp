#include "core/Messages.h"
#include "core/template/Summary.h"
#include "core/template/ValueList.h"
#include "mainform/Design.h"
#include "mainform/PagesDlg.h"
#include "mainform/TextsPage.h"
#include "mainform/Vendor.h"
#include "platform/Controls.h"

#include <QFile>
#include <QListWidget>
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

namespace {

using namespace design;
using TP = TPagesDlg;

// The window's handlers by the names the design rows give them.
constexpr std::pair<std::string_view, void (TPagesDlg::*)()> kHandlers[] = {
    {"btnTitleColorClick", &TP::btnTitleColorClick},
    {"btnSubTitleColorClick", &TP::btnSubTitleColorClick},
    {"btnDescriptionColorClick", &TP::btnDescriptionColorClick},
    {"btnTemplateClick", &TP::btnTemplateClick},
    {"btnNameColorClick", &TP::btnNameColorClick},
    {"btnEmailColorClick", &TP::btnEmailColorClick},
    {"btnHomePageColorClick", &TP::btnHomePageColorClick},
    {"btnYourAuctionColorClick", &TP::btnYourAuctionColorClick},
    {"btnBckGndColorClick", &TP::btnBckGndColorClick},
    {"Image1Click", &TP::Image1Click},
    {"StaticText2Click", &TP::StaticText2Click},
    {"btnNewAdClick", &TP::btnNewAdClick},
    {"btnLoadAdClick", &TP::btnLoadAdClick},
    {"btnSaveAdClick", &TP::btnSaveAdClick},
    {"BtnGenAdClick", &TP::BtnGenAdClick},
    {"BtnViewClick", &TP::BtnViewClick},
    {"btnCloseClick", &TP::btnCloseClick},
    {"btnHelpClick", &TP::btnHelpClick},
};

// Where the handler a design row names stands in kHandlers; kHandlers' size for a name it lacks.
constexpr std::size_t handlerIndex(Handler name)
{
    std::size_t at = 0;
    while (at < std::size(kHandlers) && kHandlers[at].first != name)
        ++at;
    return at;
}

// The window's handler that a design row names.
void (TPagesDlg::*handlerNamed(Handler name))()
{
    const std::size_t at = handlerIndex(name);
    return at < std::size(kHandlers) ? kHandlers[at].second : nullptr;
}

// Every handler a row names is the window's: a name written wrongly does not compile. (The names
// alone are compared: a pointer to a member is no constant to compare in every build.)
static_assert(std::all_of(std::begin(kDesign), std::end(kDesign), [](const ControlDesign& row) {
    return row.handler.empty() || handlerIndex(row.handler) < std::size(kHandlers);
}));

QRect rectOf(Place place)
{
    return {place.x, place.y, place.w, place.h};
}

// The hint of a control: the design's, but the vendor's addresses, which the build chooses.
std::string_view hintOf(const ControlDesign& design)
{
    if (design.kind == Kind::Picture)
        return kVendorWebAddress;
    if (design.kind == Kind::Link)
        return kVendorMailHint;
    return design.hint;
}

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
    case Kind::Count: {
        auto* label = new QLabel(page);
        label->setTextFormat(Qt::PlainText);
        control = label;
        break;
    }
    }
    if (!design.name.empty())
        control->setObjectName(latin1(design.name));
    control->setGeometry(rectOf(design.place));
    control->setToolTip(latin1(hintOf(design)));
    control->setAccessibleDescription(latin1(hintOf(design)));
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
    if (design.kind == Kind::Label || design.kind == Kind::Count)
        return true;
    if (design.kind != Kind::Field)
        return false;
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

void TPagesDlg::countOf(TextField field, QLabel* caption)
{
    auto* memo = dynamic_cast<platform::TMemo*>(textControls_[std::size_t(field)]);
    if (memo == nullptr)
        qFatal("The design counts a field that no memo before it holds");
    const auto show = [memo, caption] {
        caption->setText(
            latin1(messages::summaryCount(DescriptionToHtml(memo->Text()).size(), kSummaryLimit)));
    };
    connect(memo, &QPlainTextEdit::textChanged, caption, show);
    show();
}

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

    std::array<QWidget*, kPageCount + 1> parents{};
    for (const Sheet& sheet : kSheets) {
        QWidget*& parent = parents[std::size_t(sheet.page)];
        parent = new QWidget;
        parent->setObjectName(latin1(sheet.name));
        pages->addTab(parent, latin1(sheet.caption));
    }
    // The command row comes after the pages, last.
    parents.back() = panel2;

    std::vector<QWidget*> tabOrder;
    std::vector<std::pair<const ControlDesign*, QWidget*>> made;
    for (const ControlDesign& design : kDesign) {
        QWidget* control = makeControl(design, parents[std::size_t(design.page)]);
        made.emplace_back(&design, control);
        if (design.kind == Kind::Count) {
            countOf(std::get<TextField>(design.field), static_cast<QLabel*>(control));
        } else if (const auto* field = std::get_if<TextField>(&design.field)) {
            auto* text = dynamic_cast<platform::TextControl*>(control);
            if (text == nullptr)
                qFatal("The design's control for a text field holds no text");
            textControls_[std::size_t(*field)] = text;
        } else if (const auto* color = std::get_if<ColorField>(&design.field)) {
            colorButtons_[std::size_t(*color)] = static_cast<platform::TColorButton*>(control);
        }
        if (!design.handler.empty()) {
            const auto run = [this, handler = handlerNamed(design.handler)] { (this->*handler)(); };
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

    // The page "Texts" is made of its own (TextsPage); its controls come before the command row.
    texts_ = std::make_unique<TextsPage>(parents[std::size_t(Page::Texts)]);
    connectClick(texts_->addButton(), [this] { btnTextAddClick(); });
    connectClick(texts_->renameButton(), [this] { btnTextRenameClick(); });
    connectClick(texts_->saveButton(), [this] { btnTextSaveClick(); });
    connectClick(texts_->removeButton(), [this] { btnTextRemoveClick(); });
    connect(texts_->list(), &QListWidget::currentItemChanged, this,
            [this] { runHandler([this] { lbTextsChange(); }); });
    QWidget* textsSheet = parents[std::size_t(Page::Texts)];
    connect(pages, &QTabWidget::currentChanged, this, [this, pages, textsSheet] {
        if (pages->currentWidget() == textsSheet)
            runHandler([this] { texts_->Shown(); });
        else
            runHandler([this] { texts_->Settle(); });
    });
    const auto commandRow = std::find_if(tabOrder.begin(), tabOrder.end(), [panel2](QWidget* w) {
        return w->parentWidget() == panel2;
    });
    const std::vector<QWidget*> textsOrder = texts_->focusOrder();
    tabOrder.insert(commandRow, textsOrder.begin(), textsOrder.end());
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
