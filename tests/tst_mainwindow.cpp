#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/ScriptedDesktop.h"
#include "tests/WindowControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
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

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    void layout_data();
    void layout();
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
    QCOMPARE(control<QTabWidget>("PageControl1")->count(), 4);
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

void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption"); // a null string: the control has none
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("fontPixels"); // 0: the window's own font

    const auto row = [](const char* name, const char* parent, QRect place, const char* caption,
                        const char* hint, int fontPixels) {
        QTest::newRow(name) << QString::fromLatin1(parent) << place
                            << (caption != nullptr ? QString::fromLatin1(caption) : QString())
                            << QString::fromLatin1(hint) << fontPixels;
    };
    row("Label1", "TabSheet1", {48, 31, 26, 16}, "Title", "", 13);
    row("Label2", "TabSheet1", {20, 65, 54, 16}, "Sub-Title", "", 13);
    row("Label3", "TabSheet1", {6, 97, 68, 16}, "Description", "", 13);
    row("Label10", "TabSheet1", {414, 7, 32, 16}, "Color", "", 13);
    row("Label11", "TabSheet1", {469, 6, 26, 16}, "Size", "", 13);
    row("EdItemTitle", "TabSheet1", {79, 27, 322, 24}, nullptr, "Enter title for item", 13);
    row("EdItemSubTitle", "TabSheet1", {79, 61, 322, 24}, nullptr,
        "Type the subtitle of the item for sale", 13);
    row("EdDescription", "TabSheet1", {79, 97, 322, 183}, nullptr,
        "Type a description of the item for sale", 13);
    row("cbTitleSize", "TabSheet1", {462, 27, 40, 24}, nullptr, "Select Font size", 13);
    row("cbSubTitleSize", "TabSheet1", {462, 61, 40, 24}, nullptr, "Select Font size", 13);
    row("cbDescriptionSize", "TabSheet1", {462, 97, 40, 24}, nullptr, "Select Font size", 13);
    row("btnTitleColor", "TabSheet1", {419, 28, 23, 22}, nullptr, "", 0);
    row("btnSubTitleColor", "TabSheet1", {419, 62, 23, 22}, nullptr, "", 0);
    row("btnDescriptionColor", "TabSheet1", {419, 97, 23, 22}, nullptr, "", 0);

    row("Label4", "TabSheet2", {70, 84, 59, 16}, "Affiliate ID", "", 13);
    row("Label5", "TabSheet2", {73, 114, 65, 16}, "Your Email", "", 13);
    row("Label6", "TabSheet2", {38, 144, 100, 16}, "Your home page", "", 13);
    row("Label7", "TabSheet2", {47, 174, 91, 16}, "Your Auction ID", "", 13);
    row("Label19", "TabSheet2", {57, 204, 78, 16}, "Ad Template", "", 13);
    row("Label17", "TabSheet2", {395, 61, 32, 16}, "Color", "", 13);
    row("Label8", "TabSheet2", {435, 61, 26, 16}, "Size", "", 13);
    row("EDName", "TabSheet2", {149, 80, 248, 24}, nullptr, "Type your name", 13);
    row("EDEmail", "TabSheet2", {149, 110, 248, 24}, nullptr, "Enter your Email address", 13);
    row("EdHomePage", "TabSheet2", {149, 140, 248, 24}, nullptr,
        "Enter the address of your home page", 13);
    row("EdAuctionID", "TabSheet2", {149, 170, 248, 24}, nullptr, "Enter your auction ID", 13);
    row("cbNameFontSize", "TabSheet2", {430, 80, 40, 24}, nullptr, "Select Font size", 13);
    row("cbEmailFontSize", "TabSheet2", {430, 110, 40, 24}, nullptr, "Select Font size", 13);
    row("cbHomePageFontSize", "TabSheet2", {430, 140, 40, 24}, nullptr, "Select Font size", 13);
    row("cbAuctionIDFontSize", "TabSheet2", {430, 170, 40, 24}, nullptr, "Select Font size", 13);
    row("edTemplate", "TabSheet2", {149, 200, 248, 24}, nullptr, "Ad template to use", 13);
    row("btnTemplate", "TabSheet2", {404, 200, 66, 25}, "Choose", "Select ad template to use", 0);
    row("btnNameColor", "TabSheet2", {401, 81, 23, 22}, nullptr, "", 0);
    row("btnEmailColor", "TabSheet2", {401, 111, 23, 22}, nullptr, "", 0);
    row("btnHomePageColor", "TabSheet2", {401, 141, 23, 22}, nullptr, "", 0);
    row("btnYourAuctionColor", "TabSheet2", {401, 171, 23, 22}, nullptr, "", 0);

    row("Label9", "TabSheet3", {117, 62, 46, 16}, "Ad Font", "", 13);
    row("Label12", "TabSheet3", {35, 99, 128, 16}, "Ad Background Color", "", 13);
    row("Label13", "TabSheet3", {118, 135, 45, 16}, "Image1", "", 13);
    row("Label14", "TabSheet3", {118, 171, 45, 16}, "Image2", "", 13);
    row("Label15", "TabSheet3", {96, 206, 67, 16}, "Auction link", "", 13);
    row("Label16", "TabSheet3", {50, 240, 114, 16}, "Background Image", "", 13);
    row("cbAdFont", "TabSheet3", {173, 60, 145, 21}, nullptr, "Select font for your ad", 0);
    row("btnBckGndColor", "TabSheet3", {173, 96, 23, 22}, nullptr, "Select background color of ad",
        0);
    row("EdImage1", "TabSheet3", {173, 131, 271, 24}, nullptr,
        "Paste or enter the URL address of the 1st .JPG/.GIF image", 13);
    row("EdImage2", "TabSheet3", {173, 167, 271, 24}, nullptr,
        "Paste or enter the URL address of the 2nd .JPG/.GIF image", 13);
    row("EdAuctionLink", "TabSheet3", {173, 202, 271, 24}, nullptr,
        "Paste or type the URL address of your current auction page", 13);
    row("EdBckgndImage", "TabSheet3", {173, 236, 271, 24}, nullptr,
        "Paste or type the URL address of your ad's background image", 13);

    row("Image1", "TabSheet4", {452, 18, 72, 81}, nullptr, "http://www.example.com/", 0);
    row("Image2", "TabSheet4", {-2, 0, 305, 107}, nullptr, "http://www.example.com/", 0);
    row("Memo1", "TabSheet4", {59, 104, 400, 185}, nullptr, "", 0);
    row("StaticText2", "TabSheet4", {482, 176, 29, 17}, "Email", "mailto:sales@example.com", 11);

    row("btnNewAd", "Panel2", {8, 3, 69, 25}, "New Ad", "Clear all fields for new AD", 0);
    row("btnLoadAd", "Panel2", {85, 3, 69, 25}, "Load Ad", "Fill fields with saved AD", 0);
    row("btnSaveAd", "Panel2", {162, 3, 69, 25}, "Save Ad", "Save fields to a file", 0);
    row("BtnGenAd", "Panel2", {239, 3, 69, 25}, "Generate Ad", "Generate Ad and put into clipboard",
        0);
    row("BtnView", "Panel2", {316, 3, 69, 25}, "View Ad", "View current AD", 0);
    row("btnClose", "Panel2", {393, 3, 69, 25}, "Close", "Close Bidloom", 0);
    row("btnHelp", "Panel2", {470, 3, 69, 25}, "&Help", "Press for HELP", 0);
}

void TestMainWindow::layout()
{
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, fontPixels);

    const QWidget* widget = control(QTest::currentDataTag());
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->toolTip(), hint);
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !caption.isNull())
        QCOMPARE(label->text(), caption);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button) {
        QCOMPARE(button->text(), caption.isNull() ? QString() : caption);
        if (qobject_cast<const QToolButton*>(widget) != nullptr)
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(widget->font().pixelSize(), fontPixels != 0 ? fontPixels : form_->font().pixelSize());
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
    QTest::newRow("License") << 3 << cycle({QStringLiteral("Memo1")});
}

void TestMainWindow::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);

    control<QTabWidget>("PageControl1")->setCurrentIndex(page);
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
