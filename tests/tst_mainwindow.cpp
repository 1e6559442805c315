#include "core/ad/AdFile.h"
#include "mainform/Design.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>
#include <stdexcept>

using platform::Answer;
using platform::Buttons;
using platform::ColorDialogResult;
using platform::Icon;

// The main window on the scripted desktop: its first start, its layout, its keys and its
// commands, from the clicks to what reaches the desktop.

namespace {

const QString kPasteNotice =
    QStringLiteral("Your auction ad has been copied to your Windows clipboard!\n"
                   "\n"
                   "To place your ad:\n"
                   "\n"
                   "1.  Open your browser to the auction page where you add your New Item\n"
                   "2.  Click your mouse in the blank item description box.\n"
                   "3.  Click your \"right\" mouse button and select \"Paste\".\n"
                   "    This will paste your HTML ad into the description box.");

// Lays the scripted desktop's records side by side in the order they happened, so that a test
// can tell a notice before the shell from one after it; and can make the shell fail.
class LoggingDesktop final : public platform::Desktop
{
public:
    explicit LoggingDesktop(platform::ScriptedDesktop& scripted) : scripted_(scripted) {}

    QStringList events;
    std::function<void()> shellFault;

    QString executablePath() const override { return scripted_.executablePath(); }
    Answer showMessageBox(const platform::MessageBoxRequest& request) override
    {
        events << QStringLiteral("box ") + request.caption;
        return scripted_.showMessageBox(request);
    }
    bool setClipboardText(const QString& text) override
    {
        events << QStringLiteral("clipboard");
        return scripted_.setClipboardText(text);
    }
    void openUrl(const QUrl& url) override
    {
        events << QStringLiteral("open ") + url.fileName();
        if (shellFault)
            shellFault();
        scripted_.openUrl(url);
    }
    std::optional<QString> chooseFile(const platform::FileDialogRequest& request) override
    {
        return scripted_.chooseFile(request);
    }
    std::optional<ColorDialogResult> chooseColor(const platform::ColorDialogRequest& r) override
    {
        return scripted_.chooseColor(r);
    }

private:
    platform::ScriptedDesktop& scripted_;
};

// The name a control goes by in the window: Qt's inner parts (a tab bar, a combo box's line
// edit, a scroll area's viewport) answer for the control they belong to.
QString controlName(const QWidget* widget)
{
    while (widget != nullptr &&
           (widget->objectName().isEmpty() || widget->objectName().startsWith(u"qt_")))
        widget = widget->parentWidget();
    return widget != nullptr ? widget->objectName() : QString();
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestMainWindow : public QObject
{
    Q_OBJECT

public:
    TestMainWindow()
    {
        // An empty program folder: no default ad file to load, and out.htm of our own.
        desktop_.setExecutablePath(programDir_.filePath(QStringLiteral("bidloom")));
        platform::Application().SetTitle("Bidloom");
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStart();
    void controls_data();
    void controls();
    void noOtherControls();
    void controlsInsidePagesAndWindow();
    void noTwoControlsOverlap();
    void captionsFit();
    void colourButtonsShowTheirColours();
    void colourSwatchOutlined_data();
    void colourSwatchOutlined();
    void sizeListFollowsText();
    void accessibleNames();
    void resizingMovesNoControl();
    void tabOrder_data();
    void tabOrder();
    void enterAndEscapeStartNothing();
    void help_data();
    void help();
    void closeAsksNothing();

    void generateAd();
    void generateAdWithEmptyTemplateBox();
    void generateAdClipboardKeptElsewhere();
    void viewAd_data();
    void viewAd();
    void exceptionInHandler_data();
    void exceptionInHandler();

    void colour_data();
    void colour();
    void colourHandlers();
    void customColoursShared();
    void templateChooser();
    void openDialogSharedWithLoadAd();
    void licensePage();

private:
    template <typename Widget = QWidget>
    Widget* control(const char* name) const
    {
        return controlOf<Widget>(*form_, name);
    }
    QString writeTemplate(const QByteArray& bytes) const;
    // Shows the page, or the command row, that holds a control; laid out as the user sees it.
    QWidget* showPanel(const char* name) const
    {
        QWidget* panel = control(name);
        if (panel->parentWidget() != form_.get())
            control<QTabWidget>("PageControl1")->setCurrentWidget(panel);
        if (!panel->isVisible())
            qFatal("%s is not shown", name);
        return panel;
    }
    QString outPath() const { return programDir_.filePath(QStringLiteral("out.htm")); }

    QTemporaryDir programDir_;
    platform::ScriptedDesktop desktop_;
    std::unique_ptr<TPagesDlg> form_;
};

void TestMainWindow::init()
{
    desktop_.clearRecords();
    QFile::remove(outPath());
    form_ = std::make_unique<TPagesDlg>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestMainWindow::cleanup()
{
    form_.reset();
    QVERIFY2(desktop_.allAnswersUsed(), "an answer was queued that nothing asked for");
}

QString TestMainWindow::writeTemplate(const QByteArray& bytes) const
{
    QString path = programDir_.filePath(QStringLiteral("test.tem"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the template");
    return path;
}

void TestMainWindow::firstStart()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("Bidloom"));
    QCOMPARE(form_->size(), QSize(559, 366));
    QCOMPARE(form_->ReadFields(), AdFields());
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        QCOMPARE(form_->ColorOf(ColorField(i)),
                 ColorField(i) == ColorField::BckGndColor ? kWhite : kBlack);
    for (auto* size : {control<platform::TComboBox>("cbTitleSize"),
                       control<platform::TComboBox>("cbAuctionIDFontSize")}) {
        QCOMPARE(size->count(), 7);
        QCOMPARE(size->itemText(0), QStringLiteral("1"));
        QCOMPARE(size->itemText(6), QStringLiteral("7"));
    }
    QCOMPARE(control<platform::TComboBox>("cbAdFont")->count(), 4);
    QCOMPARE(control<QTabWidget>("PageControl1")->count(), 6);
    QCOMPARE(control<QTabWidget>("PageControl1")->tabText(3), u"Summary");
    QCOMPARE(control<QTabWidget>("PageControl1")->currentWidget(), control("TabSheet4"));
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("btnNewAd"));
    QVERIFY(desktop_.messageBoxes().empty());

    // Only the first activation moves the focus: a dialog that closes activates the window
    // again, and the focus stays where the user left it.
    control<QPushButton>("btnSaveAd")->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>("btnSaveAd"));
}

namespace {

// What a person finds in the window, page by page: each control by its name, of its kind, with
// its caption (none: nullptr) and its hint.
enum class Kind {
    Label,
    Edit,
    Memo,
    SizeChoice,
    FontChoice,
    ColourButton,
    Button,
    Picture,
    Link,
    Notice
};

struct Seen
{
    const char* page;
    const char* name;
    Kind kind;
    const char* caption;
    const char* hint;
};

constexpr const char* kWeb = "http://www.example.com/";
constexpr const char* kSize = "Select Font size";

constexpr Seen kSeen[] = {
    {"TabSheet1", "Label1", Kind::Label, "Title", ""},
    {"TabSheet1", "Label2", Kind::Label, "Sub-Title", ""},
    {"TabSheet1", "Label3", Kind::Label, "Description", ""},
    {"TabSheet1", "Label10", Kind::Label, "Color", ""},
    {"TabSheet1", "Label11", Kind::Label, "Size", ""},
    {"TabSheet1", "EdItemTitle", Kind::Edit, nullptr, "Enter title for item"},
    {"TabSheet1", "EdItemSubTitle", Kind::Edit, nullptr, "Type the subtitle of the item for sale"},
    {"TabSheet1", "EdDescription", Kind::Memo, nullptr, "Type a description of the item for sale"},
    {"TabSheet1", "cbTitleSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet1", "cbSubTitleSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet1", "cbDescriptionSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet1", "btnTitleColor", Kind::ColourButton, nullptr, ""},
    {"TabSheet1", "btnSubTitleColor", Kind::ColourButton, nullptr, ""},
    {"TabSheet1", "btnDescriptionColor", Kind::ColourButton, nullptr, ""},

    {"TabSheet2", "Label4", Kind::Label, "Affiliate ID", ""},
    {"TabSheet2", "Label5", Kind::Label, "Your Email", ""},
    {"TabSheet2", "Label6", Kind::Label, "Your home page", ""},
    {"TabSheet2", "Label7", Kind::Label, "Your Auction ID", ""},
    {"TabSheet2", "Label19", Kind::Label, "Ad Template", ""},
    {"TabSheet2", "Label17", Kind::Label, "Color", ""},
    {"TabSheet2", "Label8", Kind::Label, "Size", ""},
    {"TabSheet2", "EDName", Kind::Edit, nullptr, "Type your name"},
    {"TabSheet2", "EDEmail", Kind::Edit, nullptr, "Enter your Email address"},
    {"TabSheet2", "EdHomePage", Kind::Edit, nullptr, "Enter the address of your home page"},
    {"TabSheet2", "EdAuctionID", Kind::Edit, nullptr, "Enter your auction ID"},
    {"TabSheet2", "cbNameFontSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet2", "cbEmailFontSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet2", "cbHomePageFontSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet2", "cbAuctionIDFontSize", Kind::SizeChoice, nullptr, kSize},
    {"TabSheet2", "edTemplate", Kind::Edit, nullptr, "Ad template to use"},
    {"TabSheet2", "btnTemplate", Kind::Button, "Choose", "Select ad template to use"},
    {"TabSheet2", "btnNameColor", Kind::ColourButton, nullptr, ""},
    {"TabSheet2", "btnEmailColor", Kind::ColourButton, nullptr, ""},
    {"TabSheet2", "btnHomePageColor", Kind::ColourButton, nullptr, ""},
    {"TabSheet2", "btnYourAuctionColor", Kind::ColourButton, nullptr, ""},

    {"TabSheet3", "Label9", Kind::Label, "Ad Font", ""},
    {"TabSheet3", "Label12", Kind::Label, "Ad Background Color", ""},
    {"TabSheet3", "Label13", Kind::Label, "Image1", ""},
    {"TabSheet3", "Label14", Kind::Label, "Image2", ""},
    {"TabSheet3", "Label15", Kind::Label, "Auction link", ""},
    {"TabSheet3", "Label16", Kind::Label, "Background Image", ""},
    {"TabSheet3", "cbAdFont", Kind::FontChoice, nullptr, "Select font for your ad"},
    {"TabSheet3", "btnBckGndColor", Kind::ColourButton, nullptr, "Select background color of ad"},
    {"TabSheet3", "EdImage1", Kind::Edit, nullptr,
     "Paste or enter the URL address of the 1st .JPG/.GIF image"},
    {"TabSheet3", "EdImage2", Kind::Edit, nullptr,
     "Paste or enter the URL address of the 2nd .JPG/.GIF image"},
    {"TabSheet3", "EdAuctionLink", Kind::Edit, nullptr,
     "Paste or type the URL address of your current auction page"},
    {"TabSheet3", "EdBckgndImage", Kind::Edit, nullptr,
     "Paste or type the URL address of your ad's background image"},

    {"TabSheet4", "Image1", Kind::Picture, nullptr, kWeb},
    {"TabSheet4", "Image2", Kind::Picture, nullptr, kWeb},
    {"TabSheet4", "Memo1", Kind::Notice, nullptr, ""},
    {"TabSheet4", "StaticText2", Kind::Link, "Email", "mailto:sales@example.com"},

    {"Panel2", "btnNewAd", Kind::Button, "New Ad", "Clear all fields for new AD"},
    {"Panel2", "btnLoadAd", Kind::Button, "Load Ad", "Fill fields with saved AD"},
    {"Panel2", "btnSaveAd", Kind::Button, "Save Ad", "Save fields to a file"},
    {"Panel2", "BtnGenAd", Kind::Button, "Generate Ad", "Generate Ad and put into clipboard"},
    {"Panel2", "BtnView", Kind::Button, "View Ad", "View current AD"},
    {"Panel2", "btnClose", Kind::Button, "Close", "Close Bidloom"},
    {"Panel2", "btnHelp", Kind::Button, "&Help", "Press for HELP"},
};

constexpr const char* kPanels[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "Panel2"};

// The colour buttons and their fields.
const std::pair<const char*, ColorField> kColourButtons[] = {
    {"btnTitleColor", ColorField::TitleColor},
    {"btnSubTitleColor", ColorField::SubTitleColor},
    {"btnDescriptionColor", ColorField::DescriptionColor},
    {"btnNameColor", ColorField::NameColor},
    {"btnEmailColor", ColorField::EmailColor},
    {"btnHomePageColor", ColorField::HomePageColor},
    {"btnYourAuctionColor", ColorField::AuctionIDColor},
    {"btnBckGndColor", ColorField::BckGndColor},
};

QStringList itemsOf(const QComboBox* choice)
{
    QStringList items;
    for (int i = 0; i < choice->count(); ++i)
        items << choice->itemText(i);
    return items;
}

// The controls a page or panel holds, by name.
QList<QWidget*> controlsOf(const QWidget* panel)
{
    return panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// A colour as the frame of its button shows it: the column right of the palette.
QColor frameColour(QWidget* button)
{
    const QImage image = button->grab().toImage();
    return image.pixelColor(image.width() - 2, image.height() / 2);
}

QColor qColor(Color color)
{
    return QColor(color.red(), color.green(), color.blue());
}

// A caption fits when its whole advance fits the room across and its ink fits it from top to
// bottom (the line's leading may overhang a box of the design's 16 pixels).
bool fits(const QFontMetrics& metrics, const QString& text, const QRect& room)
{
    QString shown = text;
    shown.remove(u'&');
    return metrics.horizontalAdvance(shown) <= room.width() &&
           metrics.tightBoundingRect(shown).height() <= room.height();
}

} // namespace

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption"); // a null string: the control has none
    QTest::addColumn<QString>("hint");
    for (const Seen& seen : kSeen)
        QTest::newRow(seen.name) << QString::fromLatin1(seen.page) << int(seen.kind)
                                 << (seen.caption ? QString::fromLatin1(seen.caption) : QString())
                                 << QString::fromLatin1(seen.hint);
}

void TestMainWindow::controls()
{
    QFETCH(QString, page);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, hint);

    QWidget* widget = control(QTest::currentDataTag());
    QCOMPARE(widget->parentWidget()->objectName(), page);
    QCOMPARE(widget->toolTip(), hint);
    const QFont designFont = control("Label1")->font();
    QCOMPARE(designFont.pixelSize(), 13);
    switch (Kind(kind)) {
    case Kind::Label: {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label != nullptr);
        QVERIFY(dynamic_cast<platform::TClickLabel*>(label) == nullptr);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->font(), designFont);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        break;
    }
    case Kind::Edit:
        QVERIFY(dynamic_cast<platform::TEdit*>(widget) != nullptr);
        QCOMPARE(widget->font(), designFont);
        break;
    case Kind::Memo:
        QVERIFY(dynamic_cast<platform::TMemo*>(widget) != nullptr);
        QCOMPARE(widget->font(), designFont);
        break;
    case Kind::SizeChoice:
    case Kind::FontChoice: {
        auto* choice = dynamic_cast<platform::TComboBox*>(widget);
        QVERIFY(choice != nullptr);
        QVERIFY(choice->isEditable());
        const bool size = Kind(kind) == Kind::SizeChoice;
        const QStringList items =
            size ? QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                               QStringLiteral("7")}
                 : QStringList{QStringLiteral("Arial"), QStringLiteral("Courier"),
                               QStringLiteral("Times New Roman"), QStringLiteral("Comic Sans MS")};
        QCOMPARE(itemsOf(choice), items);
        // The font choice alone keeps the window's font.
        QCOMPARE(choice->font(), size ? designFont : form_->font());
        break;
    }
    case Kind::ColourButton: {
        auto* button = dynamic_cast<platform::TColorButton*>(widget);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QString());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->icon().availableSizes(), QList<QSize>{QSize(22, 22)});
        break;
    }
    case Kind::Button: {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->font(), form_->font());
        QVERIFY(!button->isDefault() && !button->autoDefault());
        break;
    }
    case Kind::Picture:
    case Kind::Link: {
        auto* clickable = dynamic_cast<platform::TClickLabel*>(widget);
        QVERIFY(clickable != nullptr);
        QCOMPARE(clickable->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(clickable->focusPolicy(), Qt::NoFocus);
        if (Kind(kind) == Kind::Link) {
            QCOMPARE(clickable->text(), caption);
            QCOMPARE(clickable->font().pixelSize(), 11);
            QVERIFY(clickable->font().underline());
        } else {
            // Drawn unscaled from its top-left corner, filling its box.
            QCOMPARE(clickable->pixmap().size(), clickable->size());
            QCOMPARE(clickable->alignment(), Qt::AlignLeft | Qt::AlignTop);
        }
        break;
    }
    case Kind::Notice:
        QVERIFY(qobject_cast<QTextEdit*>(widget) != nullptr);
        QCOMPARE(widget->font(), form_->font());
        break;
    }
}

void TestMainWindow::noOtherControls()
{
    for (const char* panel : kPanels) {
        QStringList named;
        for (const QWidget* widget : controlsOf(control(panel)))
            named << widget->objectName();
        QStringList listed;
        for (const Seen& seen : kSeen) {
            if (qstrcmp(seen.page, panel) == 0)
                listed << QString::fromLatin1(seen.name);
        }
        named.sort();
        listed.sort();
        QCOMPARE(named, listed);
    }
}

void TestMainWindow::controlsInsidePagesAndWindow()
{
    for (const char* panelName : kPanels) {
        QWidget* panel = showPanel(panelName);
        const QRect inWindow(panel->mapTo(form_.get(), QPoint(0, 0)), panel->size());
        QVERIFY2(form_->rect().contains(inWindow), panelName);
        for (const QWidget* widget : controlsOf(panel)) {
            QRect place = widget->geometry();
            // The banner is drawn from two pixels left of the page's edge; what shows of it is
            // inside.
            if (widget->objectName() == u"Image2")
                place.setLeft(0);
            QVERIFY2(panel->rect().contains(place), qPrintable(widget->objectName()));
            QVERIFY(widget->isVisible());
        }
    }
}

void TestMainWindow::noTwoControlsOverlap()
{
    // But the banner, whose last rows lie under the notice, as designed.
    const QSet<QString> bannerAndNotice = {QStringLiteral("Image2"), QStringLiteral("Memo1")};
    for (const char* panel : kPanels) {
        const QList<QWidget*> widgets = controlsOf(control(panel));
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            for (qsizetype j = i + 1; j < widgets.size(); ++j) {
                const QSet<QString> pair = {widgets[i]->objectName(), widgets[j]->objectName()};
                if (pair != bannerAndNotice)
                    QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                             qPrintable(QStringList(pair.begin(), pair.end()).join(u'/')));
            }
        }
    }
}

void TestMainWindow::captionsFit()
{
    // Run also where fontconfig offers a single face: then every caption is drawn in it.
    if (const QString face = qEnvironmentVariable("BIDLOOM_TEST_ONLY_FACE"); !face.isEmpty()) {
        for (const char* name : {"Label1", "btnHelp", "StaticText2"})
            QCOMPARE(QFontInfo(control(name)->font()).family(), face);
    }
    int measured = 0;
    for (const char* panel : kPanels) {
        showPanel(panel);
        for (QWidget* widget : controlsOf(control(panel))) {
            const QFontMetrics metrics(widget->font());
            const QByteArray name = widget->objectName().toLatin1();
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                QVERIFY2(fits(metrics, button->text(),
                              button->style()->subElementRect(QStyle::SE_PushButtonContents,
                                                              &option, button)),
                         name.constData());
                ++measured;
            } else if (auto* label = qobject_cast<QLabel*>(widget);
                       label && label->pixmap().isNull()) {
                QVERIFY2(fits(metrics, label->text(), label->contentsRect()), name.constData());
                ++measured;
            } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
                // Each item in the edit part, within the margins a line edit keeps.
                const QRect room = choice->lineEdit()->contentsRect().adjusted(2, 0, -2, 0);
                for (const QString& item : itemsOf(choice))
                    QVERIFY2(fits(metrics, item, room),
                             (name + ": " + item.toLatin1()).constData());
                ++measured;
            }
        }
    }
    // 18 labels, the link, 8 push buttons, 8 choices.
    QCOMPARE(measured, 35);
}

void TestMainWindow::colourButtonsShowTheirColours()
{
    const auto framesShow = [this](const AdFields& ad) {
        for (const auto& [name, field] : kColourButtons) {
            auto* button = control<QToolButton>(name);
            showPanel(button->parentWidget()->objectName().toLatin1().constData());
            if (frameColour(button) != qColor(ad[field]))
                return QByteArray(name) + " shows " + frameColour(button).name().toLatin1();
        }
        return QByteArray();
    };
    const auto distinct = [](int base) {
        AdFields ad;
        for (std::size_t i = 0; i < kColorFieldCount; ++i)
            ad.colors[i] = Color::fromRgb(base + 0x11 * int(i), 0x80 - int(i), 0xF0 - base);
        return ad;
    };

    // The start-up load.
    const AdFields atStart = distinct(0x10);
    const QString defaultAd = programDir_.filePath(QStringLiteral("Bidloom.bdl"));
    writeFile(defaultAd, QByteArray::fromStdString(EncodeAdFile(atStart)));
    form_ = std::make_unique<TPagesDlg>();
    QVERIFY(QFile::remove(defaultAd));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(form_->ReadFields().colors, atStart.colors);
    QCOMPARE(framesShow(atStart), QByteArray());

    // The palette is drawn as ever, the same in every button whatever colour each shows: only
    // the frame differs from a plain button with the same picture.
    QToolButton plain(control("TabSheet1"));
    plain.setGeometry(control("btnTitleColor")->geometry());
    plain.setIcon(QIcon(QStringLiteral(":/pictures/palette.png")));
    plain.setIconSize(QSize(22, 22));
    const QRect inner = plain.rect().adjusted(1, 1, -2, -1);
    const QImage palette = plain.grab().toImage().copy(inner);
    for (const auto& [name, field] : kColourButtons)
        QCOMPARE(control(name)->grab().toImage().copy(inner), palette);

    // A pick shows at once; Cancel leaves the colour shown.
    AdFields expected = atStart;
    desktop_.queueColor(ColorDialogResult{0x00FF00, {}});
    QTest::mouseClick(control("btnEmailColor"), Qt::LeftButton);
    expected[ColorField::EmailColor] = 0x00FF00;
    desktop_.queueColor(std::nullopt);
    QTest::mouseClick(control("btnBckGndColor"), Qt::LeftButton);
    QCOMPARE(framesShow(expected), QByteArray());

    // Load Ad, and New Ad, which keeps the colours.
    const AdFields loaded = distinct(0x40);
    const QString adFile = programDir_.filePath(QStringLiteral("other.bdl"));
    writeFile(adFile, QByteArray::fromStdString(EncodeAdFile(loaded)));
    desktop_.queueAnswer(Answer::No);
    desktop_.queueFileName(adFile);
    QTest::mouseClick(control("btnLoadAd"), Qt::LeftButton);
    QCOMPARE(framesShow(loaded), QByteArray());
    desktop_.queueAnswer(Answer::Yes);
    QTest::mouseClick(control("btnNewAd"), Qt::LeftButton);
    QCOMPARE(form_->ReadFields().colors, loaded.colors);
    QCOMPARE(framesShow(loaded), QByteArray());
    QVERIFY(QFile::remove(adFile));

    // A high byte read from an ad file is kept, and not shown.
    form_->SetColor(ColorField::TitleColor, 0x800000FF);
    QCOMPARE(frameColour(control("btnTitleColor")), QColor(Qt::red));
    QCOMPARE(form_->ColorOf(ColorField::TitleColor), Color(0x800000FF));
}

void TestMainWindow::colourSwatchOutlined_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white, the background's default") << QColor(Qt::white);
    QTest::newRow("black, the texts' default") << QColor(Qt::black);
    QTest::newRow("the page's own grey") << QApplication::palette().color(QPalette::Window);
    QTest::newRow("middle grey") << QColor(0x80, 0x80, 0x80);
    QTest::newRow("yellow") << QColor(Qt::yellow);
    QTest::newRow("navy") << QColor(Qt::darkBlue);
}

// The colour's line lies inside an outline that stands apart from it, whatever the colour: a
// white one is seen on the light page too.
void TestMainWindow::colourSwatchOutlined()
{
    QFETCH(QColor, colour);
    const auto luma = [](const QColor& c) {
        return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    };
    showPanel("TabSheet3");
    form_->SetColor(ColorField::BckGndColor,
                    Color::fromRgb(colour.red(), colour.green(), colour.blue()));
    const QImage image = control("btnBckGndColor")->grab().toImage();
    const int middle = image.height() / 2;
    QCOMPARE(image.pixelColor(image.width() - 2, middle), colour);
    for (const QPoint at :
         {QPoint(0, middle), QPoint(image.width() - 1, middle), QPoint(image.width() / 2, 0),
          QPoint(image.width() / 2, image.height() - 1)}) {
        const QColor outline = image.pixelColor(at);
        QVERIFY2(qAbs(luma(outline) - luma(colour)) >= 120,
                 qPrintable(QString(outline.name() + QStringLiteral(" around ") + colour.name())));
    }
}

void TestMainWindow::sizeListFollowsText()
{
    showPanel("TabSheet1");
    auto* size = control<platform::TComboBox>("cbTitleSize");
    const auto highlighted = [size] {
        size->showPopup();
        const QString item = size->view()->currentIndex().data().toString();
        const bool selected = size->view()->selectionModel()->hasSelection();
        size->hidePopup();
        return selected || !item.isEmpty() ? item : QStringLiteral("(none)");
    };
    // The first start's "5", one set as an ad file's is, one typed, one that is no item.
    QCOMPARE(highlighted(), QStringLiteral("5"));
    size->SetText("2");
    QCOMPARE(highlighted(), QStringLiteral("2"));
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), QStringLiteral("7"));
    QCOMPARE(highlighted(), QStringLiteral("7"));
    size->SetText("9");
    QCOMPARE(highlighted(), QStringLiteral("(none)"));
    // Opening the list changes no text.
    QCOMPARE(size->Text(), std::string("9"));
}

void TestMainWindow::accessibleNames()
{
    // Every control that takes the focus, on every page, has a name of its own.
    QStringList names;
    QSet<QWidget*> walked;
    for (const char* panel : kPanels) {
        showPanel(panel);
        for (QWidget* widget : form_->findChildren<QWidget*>()) {
            if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus) ||
                widget->focusProxy() != nullptr || walked.contains(widget))
                continue;
            walked.insert(widget);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible != nullptr);
            const QString name = accessible->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(controlName(widget)));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names << name;
        }
    }
    // The tab stops of the four pages and the command row, and the page tabs.
    QCOMPARE(names.size(), 30);

    // What a screen reader says of a few, those without focus among them.
    const std::tuple<const char*, const char*, QAccessible::Role> said[] = {
        {"EdItemTitle", "Title", QAccessible::EditableText},
        {"EdItemSubTitle", "Sub-Title", QAccessible::EditableText},
        {"EdDescription", "Description", QAccessible::EditableText},
        {"cbTitleSize", "Title size", QAccessible::ComboBox},
        {"EDName", "Affiliate ID", QAccessible::EditableText},
        {"btnTitleColor", "Title Color", QAccessible::Button},
        {"btnYourAuctionColor", "Your Auction ID Color", QAccessible::Button},
        {"btnBckGndColor", "Ad Background Color", QAccessible::Button},
        {"Image1", "Visit us on the web", QAccessible::Link},
        {"Image2", "Visit us on the web", QAccessible::Link},
        {"StaticText2", "Email", QAccessible::Link},
        {"btnHelp", "Help", QAccessible::Button},
    };
    for (const auto& [name, spoken, role] : said) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(spoken));
        QCOMPARE(accessible->role(), role);
    }
    // Every colour button is named, with the captions' spelling, and the hints are the
    // descriptions.
    for (const auto& [name, field] : kColourButtons) {
        const QString spoken =
            QAccessible::queryAccessibleInterface(control(name))->text(QAccessible::Name);
        QVERIFY2(spoken.endsWith(u" Color"), qPrintable(spoken));
    }
    for (const QString& name : names)
        QVERIFY2(!name.contains(u"colour", Qt::CaseInsensitive), qPrintable(name));
    for (const Seen& seen : kSeen)
        QCOMPARE(QAccessible::queryAccessibleInterface(control(seen.name))
                     ->text(QAccessible::Description),
                 QString::fromLatin1(seen.hint));

    // The window is announced as a window, by its caption.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Bidloom"));

    // Pressing a link through the screen reader clicks it.
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(control("Image2"));
    QVERIFY(picture->actionInterface() != nullptr);
    picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(desktop_.openedUrls(), std::vector<QUrl>{QUrl(QString::fromLatin1(kWeb))});
}

void TestMainWindow::resizingMovesNoControl()
{
    const auto places = [this] {
        QMap<QString, QRect> map;
        for (const QWidget* page : {control("TabSheet1"), control("TabSheet2"),
                                    control("TabSheet3"), control("TabSheet4"), control("Panel2")})
            for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                map.insert(child->objectName(), child->geometry());
        return map;
    };
    const QMap<QString, QRect> before = places();
    QCOMPARE(before.size(), 58);
    QCOMPARE(control("Panel1")->geometry(), QRect(0, 0, 559, 332));
    QCOMPARE(control<QTabWidget>("PageControl1")->geometry(), QRect(5, 5, 549, 322));
    QCOMPARE(control("Panel2")->geometry(), QRect(0, 332, 559, 34));

    for (const QSize size : {QSize(900, 640), QSize(420, 250)}) {
        form_->resize(size);
        QTRY_COMPARE(control("Panel2")->geometry(), QRect(0, size.height() - 34, size.width(), 34));
        QCOMPARE(control("Panel1")->geometry(), QRect(0, 0, size.width(), size.height() - 34));
        QCOMPARE(control<QTabWidget>("PageControl1")->geometry(),
                 QRect(5, 5, size.width() - 10, size.height() - 44));
        QCOMPARE(places(), before);
    }
}

void TestMainWindow::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");

    const QStringList bottomRow = {
        QStringLiteral("btnNewAd"), QStringLiteral("btnLoadAd"), QStringLiteral("btnSaveAd"),
        QStringLiteral("BtnGenAd"), QStringLiteral("BtnView"),   QStringLiteral("btnClose"),
        QStringLiteral("btnHelp"),
    };
    const auto cycle = [&bottomRow](QStringList page) {
        page.prepend(QStringLiteral("PageControl1"));
        return page + bottomRow + QStringList{QStringLiteral("PageControl1")};
    };
    QTest::newRow("Item") << 0
                          << cycle({QStringLiteral("EdItemTitle"), QStringLiteral("EdItemSubTitle"),
                                    QStringLiteral("EdDescription"), QStringLiteral("cbTitleSize"),
                                    QStringLiteral("cbSubTitleSize"),
                                    QStringLiteral("cbDescriptionSize")});
    QTest::newRow("Preferences")
        << 1
        << cycle({QStringLiteral("EDName"), QStringLiteral("EDEmail"), QStringLiteral("EdHomePage"),
                  QStringLiteral("EdAuctionID"), QStringLiteral("cbNameFontSize"),
                  QStringLiteral("cbEmailFontSize"), QStringLiteral("cbHomePageFontSize"),
                  QStringLiteral("cbAuctionIDFontSize"), QStringLiteral("edTemplate"),
                  QStringLiteral("btnTemplate")});
    QTest::newRow("Options") << 2
                             << cycle({QStringLiteral("cbAdFont"), QStringLiteral("EdImage1"),
                                       QStringLiteral("EdImage2"), QStringLiteral("EdAuctionLink"),
                                       QStringLiteral("EdBckgndImage")});
    QTest::newRow("Summary") << int(design::Page::Summary) << cycle({QStringLiteral("EdSummary")});
    QTest::newRow("Texts") << int(design::Page::Texts)
                           << cycle({QStringLiteral("lbTexts"), QStringLiteral("edTextName"),
                                     QStringLiteral("mmText"), QStringLiteral("btnTextAdd"),
                                     QStringLiteral("btnTextRename"), QStringLiteral("btnTextSave"),
                                     QStringLiteral("btnTextRemove")});
    QTest::newRow("License") << int(design::Page::License) << cycle({QStringLiteral("Memo1")});
}

void TestMainWindow::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);

    // The page "Texts" lists the user's folder of texts as it is shown: one of the test's own.
    const QTemporaryDir dataHome;
    const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    qputenv("XDG_DATA_HOME", dataHomeBefore);
    control<QTabWidget>("PageControl1")->setFocus(Qt::TabFocusReason);
    QStringList visited = {controlName(QApplication::focusWidget())};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << controlName(QApplication::focusWidget());
    }
    QCOMPARE(visited, order);
}

void TestMainWindow::enterAndEscapeStartNothing()
{
    // A command would show a box, which finds no answer queued and fails the test.
    for (QWidget* focus : {static_cast<QWidget*>(control<platform::TEdit>("EdItemTitle")),
                           static_cast<QWidget*>(control<platform::TComboBox>("cbTitleSize")),
                           static_cast<QWidget*>(control<platform::TEdit>("edTemplate"))}) {
        control<QTabWidget>("PageControl1")->setCurrentWidget(focus->parentWidget());
        focus->setFocus();
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(QApplication::focusWidget(), key);
    }
    QVERIFY(form_->isVisible());
    QVERIFY(desktop_.messageBoxes().empty());
    QCOMPARE(form_->ReadFields(), AdFields());
}

void TestMainWindow::help_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    for (const char* focus : {"EdItemTitle", "EdDescription", "cbSubTitleSize", "EDName",
                              "edTemplate", "cbAdFont", "EdImage1", "Memo1", "btnNewAd"})
        QTest::newRow((QByteArray("F1 in ") + focus).constData())
            << QString::fromLatin1(focus) << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::newRow("Alt+H") << QStringLiteral("EdItemSubTitle") << int(Qt::Key_H)
                           << int(Qt::AltModifier);
    QTest::newRow("Alt+H in the memo")
        << QStringLiteral("Memo1") << int(Qt::Key_H) << int(Qt::AltModifier);
}

void TestMainWindow::help()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    auto* widget = form_->findChild<QWidget*>(focus);
    QVERIFY(widget != nullptr);
    if (widget->parentWidget() != control("Panel2"))
        control<QTabWidget>("PageControl1")->setCurrentWidget(widget->parentWidget());
    widget->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // A mnemonic presses its button visibly, so the click comes a moment later.
    const QUrl helpPage = QUrl::fromLocalFile(programDir_.filePath(QStringLiteral("help.htm")));
    QTRY_COMPARE(desktop_.openedUrls(), std::vector<QUrl>{helpPage});
    QCOMPARE(form_->ReadFields(), AdFields());

    QTest::mouseClick(control<QPushButton>("btnHelp"), Qt::LeftButton);
    QCOMPARE(desktop_.openedUrls(), (std::vector<QUrl>{helpPage, helpPage}));
}

void TestMainWindow::closeAsksNothing()
{
    control<platform::TEdit>("EdItemTitle")->setText(QStringLiteral("Unsaved"));
    QTest::mouseClick(control<QPushButton>("btnClose"), Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    QVERIFY(desktop_.messageBoxes().empty());
    QVERIFY(desktop_.fileDialogs().empty());
    QCOMPARE(QDir(programDir_.path()).entryList(QDir::Files), QStringList());
}

void TestMainWindow::generateAd()
{
    const QString path = writeTemplate("<html><font size=\"{ITEM.TITLE.SIZE}\" "
                                       "color=\"#{ITEM.TITLE.COLOR}\">{ITEM.TITLE.TEXT}</font>"
                                       "{IF ITEM.SUBTITLE.TEXT}<i>{ITEM.SUBTITLE.TEXT}</i>{ENDIF}"
                                       "</html>");
    control<platform::TEdit>("edTemplate")->SetText(platform::ansi::encode(path));
    control<platform::TEdit>("EdItemTitle")->SetText("Brass lamp \x80 5");
    form_->SetColor(ColorField::TitleColor, 0xFF0000);

    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("BtnGenAd"), Qt::LeftButton);
    QCOMPARE(desktop_.messageBoxes().size(), 1u);
    const auto& notice = desktop_.messageBoxes().front();
    QCOMPARE(notice.text, kPasteNotice);
    QCOMPARE(notice.text.size(), 319);
    QCOMPARE(notice.caption, QStringLiteral("Notice"));
    QCOMPARE(notice.buttons, Buttons::Ok);
    QCOMPARE(notice.icon, Icon::None);
    const QByteArray first =
        "<html><font size=\"5\" color=\"#0000FF\">Brass lamp \x80 5</font></html>";
    QCOMPARE(readFile(outPath()), first);
    QCOMPARE(desktop_.clipboard(),
             QStringLiteral("<font size=\"5\" color=\"#0000FF\">Brass lamp \u20ac 5</font>"));

    // Again, with the fields changed in between: a fresh value list and out.htm rewritten.
    control<platform::TEdit>("EdItemSubTitle")->setText(QStringLiteral("boxed"));
    control<platform::TComboBox>("cbTitleSize")->setEditText(QStringLiteral("9"));
    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("BtnGenAd"), Qt::LeftButton);
    QCOMPARE(desktop_.messageBoxes().size(), 2u);
    QCOMPARE(desktop_.messageBoxes().back().text, kPasteNotice);
    QCOMPARE(readFile(outPath()), QByteArray("<html><font size=\"9\" color=\"#0000FF\">Brass lamp "
                                             "\x80 5</font><i>boxed</i></html>"));
    QCOMPARE(desktop_.clipboardTexts().size(), 2);
    QVERIFY(desktop_.clipboard().endsWith(QStringLiteral("<i>boxed</i>")));
    QVERIFY(desktop_.openedUrls().empty());
}

void TestMainWindow::generateAdWithEmptyTemplateBox()
{
    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("BtnGenAd"), Qt::LeftButton);
    QCOMPARE(desktop_.messageBoxes().size(), 1u);
    QCOMPARE(desktop_.messageBoxes().front().text, QStringLiteral("Unable to find \"\""));
    QCOMPARE(desktop_.messageBoxes().front().caption, QStringLiteral("Error!"));
    QVERIFY(desktop_.clipboardTexts().isEmpty());
    QVERIFY(desktop_.openedUrls().empty());
}

void TestMainWindow::generateAdClipboardKeptElsewhere()
{
    control<platform::TEdit>("edTemplate")
        ->SetText(platform::ansi::encode(writeTemplate("<html>the ad</html>")));
    desktop_.setClipboardTaken(true);
    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("BtnGenAd"), Qt::LeftButton);
    desktop_.setClipboardTaken(false);
    // The error alone: no notice that the ad is on the clipboard.
    QCOMPARE(desktop_.messageBoxes().size(), 1u);
    QCOMPARE(desktop_.messageBoxes().front().text,
             QStringLiteral("Unable to put the ad on the clipboard"));
    QCOMPARE(desktop_.messageBoxes().front().caption, QStringLiteral("Error!"));
    QVERIFY(desktop_.clipboardTexts().isEmpty());
}

void TestMainWindow::viewAd_data()
{
    QTest::addColumn<bool>("templateExists");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("expands") << true
                             << QStringList{QStringLiteral("clipboard"),
                                            QStringLiteral("box Notice"),
                                            QStringLiteral("open out.htm")};
    QTest::newRow("template missing")
        << false << QStringList{QStringLiteral("box Error!"), QStringLiteral("open out.htm")};
}

void TestMainWindow::viewAd()
{
    QFETCH(bool, templateExists);
    QFETCH(QStringList, events);

    const QString path = templateExists ? writeTemplate("<html>{ITEM.TITLE.SIZE}</html>")
                                        : programDir_.filePath(QStringLiteral("missing.tem"));
    control<platform::TEdit>("edTemplate")->SetText(platform::ansi::encode(path));
    LoggingDesktop logging(desktop_);
    const platform::ScopedDesktop scope(logging);
    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("BtnView"), Qt::LeftButton);

    QCOMPARE(logging.events, events);
    QCOMPARE(desktop_.openedUrls(), std::vector<QUrl>{QUrl::fromLocalFile(outPath())});
    QCOMPARE(readFile(outPath()), templateExists ? QByteArray("<html>5</html>") : QByteArray());
}

void TestMainWindow::exceptionInHandler_data()
{
    QTest::addColumn<std::function<void()>>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("standard") << std::function<void()>([] {
        throw std::runtime_error("The shell is gone");
    }) << QStringLiteral("The shell is gone");
    QTest::newRow("other") << std::function<void()>([] { throw 42; })
                           << QStringLiteral("Unknown exception");
}

void TestMainWindow::exceptionInHandler()
{
    QFETCH(std::function<void()>, fault);
    QFETCH(QString, message);

    LoggingDesktop logging(desktop_);
    const platform::ScopedDesktop scope(logging);
    logging.shellFault = fault;
    desktop_.queueAnswer(Answer::Ok);
    QTest::mouseClick(control<QPushButton>("btnHelp"), Qt::LeftButton);

    QCOMPARE(desktop_.messageBoxes().size(), 1u);
    const auto& box = desktop_.messageBoxes().front();
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, QStringLiteral("Bidloom"));
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(box.icon, Icon::Error);

    // View Ad ends where the exception arose: no notice after it.
    control<platform::TEdit>("edTemplate")
        ->SetText(platform::ansi::encode(writeTemplate("<html>x</html>")));
    desktop_.queueAnswer(Answer::Ok);
    desktop_.queueAnswer(Answer::Ok);
    logging.events.clear();
    QTest::mouseClick(control<QPushButton>("BtnView"), Qt::LeftButton);
    QCOMPARE(logging.events,
             (QStringList{QStringLiteral("clipboard"), QStringLiteral("box Notice"),
                          QStringLiteral("open out.htm"), QStringLiteral("box Bidloom")}));

    // The window goes on.
    QVERIFY(form_->isVisible());
    logging.shellFault = nullptr;
    QTest::keyClick(form_.get(), Qt::Key_F1);
    QCOMPARE(desktop_.openedUrls().size(), 1u);
}

void TestMainWindow::colour_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("ok");

    const std::pair<const char*, ColorField> buttons[] = {
        {"btnTitleColor", ColorField::TitleColor},
        {"btnSubTitleColor", ColorField::SubTitleColor},
        {"btnDescriptionColor", ColorField::DescriptionColor},
        {"btnNameColor", ColorField::NameColor},
        {"btnEmailColor", ColorField::EmailColor},
        {"btnHomePageColor", ColorField::HomePageColor},
        {"btnYourAuctionColor", ColorField::AuctionIDColor},
        {"btnBckGndColor", ColorField::BckGndColor},
    };
    for (const auto& [button, field] : buttons) {
        QTest::addRow("%s OK", button) << int(field) << true;
        QTest::addRow("%s Cancel", button) << int(field) << false;
    }
}

void TestMainWindow::colour()
{
    QFETCH(int, field);
    QFETCH(bool, ok);

    const QByteArray tag = QTest::currentDataTag();
    auto* button = control<QToolButton>(tag.left(tag.indexOf(' ')).constData());
    control<QTabWidget>("PageControl1")->setCurrentWidget(button->parentWidget());
    control<platform::TEdit>("EdItemTitle")->setFocus();
    const ColorField picked = ColorField(field);
    form_->SetColor(picked, 0x123456);
    const AdFields before = form_->ReadFields();

    // Pure blue, 0x00FF0000 in the field; a high byte from the desktop is never kept.
    desktop_.queueColor(ok ? std::optional(ColorDialogResult{0xAAFF0000, {}}) : std::nullopt);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(desktop_.colorDialogs().size(), 1u);
    QCOMPARE(desktop_.colorDialogs().front().color, 0x123456u);
    AdFields expected = before;
    expected[picked] = ok ? 0xFF0000 : 0x123456;
    QCOMPARE(form_->ReadFields(), expected);
    QCOMPARE(QApplication::focusWidget(), control<platform::TEdit>("EdItemTitle"));
}

void TestMainWindow::colourHandlers()
{
    // The design's handler of each colour button picks the field a click on the button picks.
    using Handler = void (TPagesDlg::*)();
    const std::pair<Handler, ColorField> handlers[] = {
        {&TPagesDlg::btnTitleColorClick, ColorField::TitleColor},
        {&TPagesDlg::btnSubTitleColorClick, ColorField::SubTitleColor},
        {&TPagesDlg::btnDescriptionColorClick, ColorField::DescriptionColor},
        {&TPagesDlg::btnNameColorClick, ColorField::NameColor},
        {&TPagesDlg::btnEmailColorClick, ColorField::EmailColor},
        {&TPagesDlg::btnHomePageColorClick, ColorField::HomePageColor},
        {&TPagesDlg::btnYourAuctionColorClick, ColorField::AuctionIDColor},
        {&TPagesDlg::btnBckGndColorClick, ColorField::BckGndColor},
    };
    for (const auto& [handler, field] : handlers) {
        AdFields expected = form_->ReadFields();
        const Color picked = Color::fromRgb(0x10, 0x20, 0x30 + int(field));
        expected[field] = picked;
        desktop_.queueColor(ColorDialogResult{picked, {}});
        ((*form_).*handler)();
        QCOMPARE(form_->ReadFields(), expected);
    }
}

void TestMainWindow::customColoursShared()
{
    platform::CustomColorList customs{};
    customs.fill(0x00FFFFFF);
    QCOMPARE(form_->ColorDialog1.CustomColors, customs);
    customs[0] = 0x0000FF;
    customs[15] = 0x00FF00;

    desktop_.queueColor(ColorDialogResult{0x0000FF, customs});
    QTest::mouseClick(control<QToolButton>("btnTitleColor"), Qt::LeftButton);
    desktop_.queueColor(std::nullopt);
    QTest::mouseClick(control<QToolButton>("btnEmailColor"), Qt::LeftButton);
    desktop_.queueColor(ColorDialogResult{0x00FF00, {}});
    QTest::mouseClick(control<QToolButton>("btnBckGndColor"), Qt::LeftButton);
    desktop_.queueColor(std::nullopt);
    QTest::mouseClick(control<QToolButton>("btnNameColor"), Qt::LeftButton);

    const auto& dialogs = desktop_.colorDialogs();
    QCOMPARE(dialogs.size(), 4u);
    QCOMPARE(dialogs[1].customColors, customs);
    QCOMPARE(dialogs[1].color, kBlack);
    QCOMPARE(dialogs[2].customColors, customs);
    QCOMPARE(dialogs[2].color, kWhite);
    QCOMPARE(dialogs[3].customColors, platform::CustomColorList{});
    QCOMPARE(form_->ColorOf(ColorField::TitleColor), Color(0x0000FF));
    QCOMPARE(form_->ColorOf(ColorField::EmailColor), kBlack);
    QCOMPARE(form_->ColorOf(ColorField::BckGndColor), Color(0x00FF00));
}

void TestMainWindow::templateChooser()
{
    desktop_.queueFileName(std::nullopt);
    QTest::mouseClick(control<QPushButton>("btnTemplate"), Qt::LeftButton);
    QCOMPARE(control<platform::TEdit>("edTemplate")->text(), QString());

    const QString chosen = programDir_.filePath(QStringLiteral("My ads/shop"));
    desktop_.queueFileName(chosen);
    QTest::mouseClick(control<QPushButton>("btnTemplate"), Qt::LeftButton);
    QCOMPARE(control<platform::TEdit>("edTemplate")->text(), chosen + QStringLiteral(".tem"));

    control<platform::TEdit>("edTemplate")->setText(QStringLiteral("typed.tem"));
    desktop_.queueFileName(std::nullopt);
    QTest::mouseClick(control<QPushButton>("btnTemplate"), Qt::LeftButton);
    QCOMPARE(control<platform::TEdit>("edTemplate")->text(), QStringLiteral("typed.tem"));

    const auto& dialogs = desktop_.fileDialogs();
    QCOMPARE(dialogs.size(), 3u);
    for (const auto& dialog : dialogs) {
        QCOMPARE(dialog.kind, platform::FileDialogKind::Open);
        QCOMPARE(dialog.defaultExt, QStringLiteral("tem"));
        QCOMPARE(dialog.filter, QStringLiteral("Bidloom Templates (*.tem)|*.tem"));
    }
    QCOMPARE(dialogs[0].fileName, QString());
    QCOMPARE(dialogs[2].fileName, chosen + QStringLiteral(".tem"));
    QCOMPARE(form_->ReadFields()[TextField::EdItemTitle], "");
}

void TestMainWindow::openDialogSharedWithLoadAd()
{
    const QString templ = programDir_.filePath(QStringLiteral("shop.tem"));
    desktop_.queueFileName(templ);
    QTest::mouseClick(control<QPushButton>("btnTemplate"), Qt::LeftButton);

    // Load Ad asks before it clears the fields, then shows the same dialog.
    desktop_.queueAnswer(Answer::No);
    desktop_.queueFileName(std::nullopt);
    QTest::mouseClick(control<QPushButton>("btnLoadAd"), Qt::LeftButton);
    QCOMPARE(desktop_.fileDialogs().size(), 2u);
    QCOMPARE(desktop_.fileDialogs()[1].fileName, templ);
    QCOMPARE(desktop_.fileDialogs()[1].defaultExt, QStringLiteral("bdl"));

    const QString ad = programDir_.filePath(QStringLiteral("lamp.bdl"));
    desktop_.queueAnswer(Answer::No);
    desktop_.queueFileName(ad);
    desktop_.queueAnswer(Answer::Ok); // it cannot be opened
    QTest::mouseClick(control<QPushButton>("btnLoadAd"), Qt::LeftButton);
    desktop_.queueFileName(std::nullopt);
    QTest::mouseClick(control<QPushButton>("btnTemplate"), Qt::LeftButton);
    QCOMPARE(desktop_.fileDialogs().size(), 4u);
    QCOMPARE(desktop_.fileDialogs()[3].fileName, ad);
    QCOMPARE(desktop_.fileDialogs()[3].defaultExt, QStringLiteral("tem"));
    QCOMPARE(control<platform::TEdit>("edTemplate")->text(), templ);
}

void TestMainWindow::licensePage()
{
    QTest::mouseClick(control<platform::TClickLabel>("Image1"), Qt::LeftButton);
    QTest::mouseClick(control<platform::TClickLabel>("Image2"), Qt::LeftButton);
    QTest::mouseClick(control<platform::TClickLabel>("Image2"), Qt::RightButton);
    QTest::mouseClick(control<platform::TClickLabel>("StaticText2"), Qt::LeftButton);
    const QUrl web(QStringLiteral("http://www.example.com/"));
    QCOMPARE(desktop_.openedUrls(),
             (std::vector<QUrl>{web, web, QUrl(QStringLiteral("mailto:sales@example.org"))}));

    // The link's hint and its target: the sales address under two domains.
    const QUrl hint(control<platform::TClickLabel>("StaticText2")->toolTip());
    QCOMPARE(hint.scheme(), QStringLiteral("mailto"));
    QVERIFY(hint != desktop_.openedUrls().back());
    for (const QWidget* clickable :
         {static_cast<QWidget*>(control<platform::TClickLabel>("Image1")),
          static_cast<QWidget*>(control<platform::TClickLabel>("Image2")),
          static_cast<QWidget*>(control<platform::TClickLabel>("StaticText2"))})
        QCOMPARE(clickable->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(control<platform::TClickLabel>("StaticText2")->focusPolicy(), Qt::NoFocus);
    QVERIFY(control<platform::TClickLabel>("StaticText2")->font().underline());
    QCOMPARE(control<platform::TClickLabel>("Image1")->pixmap().size(), QSize(72, 81));
    QCOMPARE(control<platform::TClickLabel>("Image2")->pixmap().size(), QSize(305, 107));
    QCOMPARE(control<QToolButton>("btnTitleColor")->icon().availableSizes(),
             QList<QSize>{QSize(22, 22)});

    const QString notice = control<QTextEdit>("Memo1")->toPlainText();
    QVERIFY(notice.contains(QStringLiteral("Permission is hereby granted")));
    QVERIFY(notice.contains(QStringLiteral("WITHOUT WARRANTY OF ANY KIND")));
    QVERIFY(!control<QTextEdit>("Memo1")->isReadOnly());
    QCOMPARE(control<QTextEdit>("Memo1")->alignment(), Qt::AlignHCenter);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
