#include "core/Messages.h"
#include "core/io/SharedTextFolder.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Controls.h"
#include "platform/FileNames.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowControls.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

using platform::Answer;

// The window's page "Texts" on the scripted desktop: the seller's shared texts listed, added,
// renamed, edited and removed in the user's folder of them, what it refuses, and Generate Ad
// with the texts a template names.

namespace {

QString shown(const Message& message)
{
    return platform::ansi::decodeText(message.text);
}

} // namespace

class TestTextsPage : public QObject
{
    Q_OBJECT

public:
    TestTextsPage()
    {
        desktop_.setExecutablePath(programDir_.filePath(QStringLiteral("bidloom")));
        qputenv("XDG_DATA_HOME", dataDir_.path().toUtf8());
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void pageAfterOptions();
    void controlsInsideThePage();
    void addEditRenameRemove();
    void removeAnsweredNo();
    void refusals_data();
    void refusals();
    void unusableFileIsLeftAsItIs_data();
    void unusableFileIsLeftAsItIs();
    void folderNotices();
    void noFolderKnown();
    void choosingAnotherSavesTheChanges();
    void lineBreaksOfTheFileKept();
    void generateAdWithTexts();
    void generateAdNamesTheMissingText();
    void generateAdAndLeavingSaveTheEdits();

private:
    template <typename Widget = QWidget>
    Widget* control(const char* name) const
    {
        return controlOf<Widget>(*form_, name);
    }
    QString folder() const { return dataDir_.filePath(QStringLiteral("bidloom/texts")); }
    QString textFile(const QString& name) const
    {
        return folder() + u'/' + name + QStringLiteral(".htm");
    }
    QStringList files() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void showPage() const
    {
        auto* pages = control<QTabWidget>("PageControl1");
        pages->setCurrentWidget(control("TabSheetTexts"));
    }
    QStringList listed() const
    {
        QStringList names;
        const auto* list = control<QListWidget>("lbTexts");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    void choose(const QString& name) const
    {
        auto* list = control<QListWidget>("lbTexts");
        const auto found = list->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        list->setCurrentItem(found.front());
    }
    void type(const QString& name, const QString& text) const
    {
        control<QLineEdit>("edTextName")->setText(name);
        control<QPlainTextEdit>("mmText")->setPlainText(text);
    }
    void click(const char* button) const
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& box : desktop_.messageBoxes())
            texts << box.text;
        return texts;
    }

    QTemporaryDir programDir_;
    QTemporaryDir dataDir_;
    platform::ScriptedDesktop desktop_;
    std::unique_ptr<TPagesDlg> form_;
};

void TestTextsPage::init()
{
    desktop_.clearRecords();
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
    form_ = std::make_unique<TPagesDlg>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestTextsPage::cleanup()
{
    form_.reset();
    QVERIFY2(desktop_.allAnswersUsed(), "an answer was queued that nothing asked for");
}

void TestTextsPage::pageAfterOptions()
{
    const auto* pages = control<QTabWidget>("PageControl1");
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    const qsizetype texts = captions.indexOf(QStringLiteral("Texts"));
    QVERIFY(texts > captions.indexOf(QStringLiteral("Options")));
    QVERIFY(texts < captions.indexOf(QStringLiteral("License")));
    QCOMPARE(pages->widget(int(texts)), control("TabSheetTexts"));
}

// Laid out as the user sees it: every control inside the page, none over another, each named
// for a screen reader.
void TestTextsPage::controlsInsideThePage()
{
    showPage();
    QWidget* sheet = control("TabSheetTexts");
    const QList<QWidget*> controls = sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 8);
    for (const QWidget* widget : controls) {
        QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
        QVERIFY2(sheet->rect().contains(widget->geometry()), qPrintable(widget->objectName()));
        QVERIFY2(!widget->accessibleName().isEmpty() || qobject_cast<const QPushButton*>(widget) ||
                     widget->objectName() == u"lblTextName",
                 qPrintable(widget->objectName()));
        for (const QWidget* other : controls)
            QVERIFY2(widget == other || !widget->geometry().intersects(other->geometry()),
                     qPrintable(widget->objectName() + u' ' + other->objectName()));
    }
}

void TestTextsPage::addEditRenameRemove()
{
    writeFile(textFile(QStringLiteral("returns")), "30 days");
    showPage();
    QCOMPARE(listed(), QStringList{QStringLiteral("returns")});

    // A new text, with characters beyond Windows-1252: kept as UTF-8.
    type(QStringLiteral("shipping"), QStringLiteral("Ships in 2 days \u2713 \u20ac5"));
    click("btnTextAdd");
    QCOMPARE(readFile(textFile(QStringLiteral("shipping"))),
             QByteArray("Ships in 2 days \xE2\x9C\x93 \xE2\x82\xAC"
                        "5"));
    QCOMPARE(listed(), (QStringList{QStringLiteral("returns"), QStringLiteral("shipping")}));
    QCOMPARE(control<QListWidget>("lbTexts")->currentItem()->text(), QStringLiteral("shipping"));

    // Edited and saved.
    control<QPlainTextEdit>("mmText")->setPlainText(QStringLiteral("<b>Free</b> shipping"));
    click("btnTextSave");
    QCOMPARE(readFile(textFile(QStringLiteral("shipping"))), QByteArray("<b>Free</b> shipping"));

    // Renamed: the file under its new name, and none under the old.
    control<QLineEdit>("edTextName")->setText(QStringLiteral("delivery"));
    click("btnTextRename");
    QCOMPARE(files(), (QStringList{QStringLiteral("delivery.htm"), QStringLiteral("returns.htm")}));
    QCOMPARE(readFile(textFile(QStringLiteral("delivery"))), QByteArray("<b>Free</b> shipping"));
    QCOMPARE(listed(), (QStringList{QStringLiteral("delivery"), QStringLiteral("returns")}));

    // Removed, once asked.
    choose(QStringLiteral("returns"));
    QCOMPARE(control<QPlainTextEdit>("mmText")->toPlainText(), QStringLiteral("30 days"));
    desktop_.queueAnswer(Answer::Yes);
    click("btnTextRemove");
    QCOMPARE(boxTexts(), QStringList{shown(messages::removeSharedTextQuestion("returns"))});
    QCOMPARE(desktop_.messageBoxes().front().buttons, platform::Buttons::YesNo);
    QCOMPARE(files(), QStringList{QStringLiteral("delivery.htm")});
    QCOMPARE(listed(), QStringList{QStringLiteral("delivery")});
}

void TestTextsPage::removeAnsweredNo()
{
    writeFile(textFile(QStringLiteral("payment")), "PayPal");
    showPage();
    choose(QStringLiteral("payment"));
    desktop_.queueAnswer(Answer::No);
    click("btnTextRemove");
    QCOMPARE(readFile(textFile(QStringLiteral("payment"))), QByteArray("PayPal"));
    QCOMPARE(listed(), QStringList{QStringLiteral("payment")});
}

void TestTextsPage::refusals_data()
{
    QTest::addColumn<QString>("chosen"); // empty: none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("message");

    // In lines, as a text is written: one line of megabytes takes the editor minutes to lay out.
    const QString line = QString(99, u'x') + u'\n';
    const QString large = line.repeated(qsizetype(kSharedTextSizeLimit) / line.size() + 1);
    QTest::newRow("a blank in the name")
        << QString() << QStringLiteral("ship ping") << QStringLiteral("x")
        << QByteArray("btnTextAdd") << shown(messages::noSharedTextName("ship ping"));
    QTest::newRow("a letter beyond ASCII") << QString() << QStringLiteral("Gr\u00f6\u00dfe")
                                           << QStringLiteral("x") << QByteArray("btnTextAdd")
                                           << shown(messages::noSharedTextName("Gr\xF6\xDF"
                                                                               "e"));
    QTest::newRow("a name of 65 letters")
        << QString() << QString(65, u'a') << QStringLiteral("x") << QByteArray("btnTextAdd")
        << shown(messages::noSharedTextName(std::string(65, 'a')));
    QTest::newRow("the same name")
        << QString() << QStringLiteral("ship") << QStringLiteral("x") << QByteArray("btnTextAdd")
        << shown(messages::sharedTextNameTaken("ship", "ship"));
    QTest::newRow("a name that differs only in case")
        << QString() << QStringLiteral("SHIP") << QStringLiteral("x") << QByteArray("btnTextAdd")
        << shown(messages::sharedTextNameTaken("SHIP", "ship"));
    QTest::newRow("renamed to another's name in another case")
        << QStringLiteral("pay") << QStringLiteral("Ship") << QStringLiteral("x")
        << QByteArray("btnTextRename") << shown(messages::sharedTextNameTaken("Ship", "ship"));
    QTest::newRow("renamed to a name outside the set")
        << QStringLiteral("pay") << QStringLiteral("pay.old") << QStringLiteral("x")
        << QByteArray("btnTextRename") << shown(messages::noSharedTextName("pay.old"));
    QTest::newRow("a new text too large")
        << QString() << QStringLiteral("big") << large << QByteArray("btnTextAdd")
        << shown(messages::sharedTextTooLarge("big", kSharedTextSizeLimit));
    QTest::newRow("a text saved too large")
        << QStringLiteral("pay") << QStringLiteral("pay") << large << QByteArray("btnTextSave")
        << shown(messages::sharedTextTooLarge("pay", kSharedTextSizeLimit));
    QTest::newRow("a text holding NUL")
        << QStringLiteral("pay") << QStringLiteral("pay") << QStringView(u"a\0b", 3).toString()
        << QByteArray("btnTextSave") << shown(messages::sharedTextHoldsNul("pay"));
}

// Each refused with its message, and every file as it was.
void TestTextsPage::refusals()
{
    QFETCH(QString, chosen);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, button);
    QFETCH(QString, message);

    writeFile(textFile(QStringLiteral("ship")), "ship's");
    writeFile(textFile(QStringLiteral("pay")), "pay's");
    showPage();
    if (!chosen.isEmpty())
        choose(chosen);
    control<QLineEdit>("edTextName")->setText(name);
    auto* editor = control<QPlainTextEdit>("mmText");
    editor->setPlainText(text);
    if (editor->toPlainText() != text)
        QSKIP("the editor does not keep these characters as typed");
    desktop_.queueAnswer(Answer::Ok);
    click(button.constData());

    QCOMPARE(boxTexts(), QStringList{message});
    QCOMPARE(desktop_.messageBoxes().front().caption, QStringLiteral("Error!"));
    QCOMPARE(files(), (QStringList{QStringLiteral("pay.htm"), QStringLiteral("ship.htm")}));
    QCOMPARE(readFile(textFile(QStringLiteral("ship"))), QByteArray("ship's"));
    QCOMPARE(readFile(textFile(QStringLiteral("pay"))), QByteArray("pay's"));
}

void TestTextsPage::unusableFileIsLeftAsItIs_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("binary") << QByteArray("GIF89a\0\0\x01", 9);
    QTest::newRow("no UTF-8") << QByteArray("caf\xE9");
    QTest::newRow("too large") << QByteArray(int(kSharedTextSizeLimit) + 1, 'x');
}

// A text whose file the page cannot show is shown as nothing, read-only: a save changes nothing.
void TestTextsPage::unusableFileIsLeftAsItIs()
{
    QFETCH(QByteArray, bytes);

    const QString odd = textFile(QStringLiteral("odd"));
    writeFile(odd, bytes);
    showPage();
    QCOMPARE(listed(), QStringList{QStringLiteral("odd")});
    desktop_.queueAnswer(Answer::Ok);
    choose(QStringLiteral("odd"));
    const std::string path = platform::ShownPath(odd.toStdString());
    const Message why = bytes.size() > qsizetype(kSharedTextSizeLimit)
                            ? messages::tooLargeForSharedText(path)
                            : messages::sharedTextNotUtf8(path);
    QCOMPARE(boxTexts(), QStringList{shown(messages::sharedTextNotShown(why))});
    auto* editor = control<QPlainTextEdit>("mmText");
    QVERIFY(editor->isReadOnly());
    QCOMPARE(editor->toPlainText(), QString());
    click("btnTextSave");
    QCOMPARE(readFile(odd), bytes);

    // Renamed, it keeps its bytes, and is still not shown.
    control<QLineEdit>("edTextName")->setText(QStringLiteral("odd2"));
    desktop_.queueAnswer(Answer::Ok);
    click("btnTextRename");
    QCOMPARE(desktop_.messageBoxes().size(), 2u);
    QCOMPARE(files(), QStringList{QStringLiteral("odd2.htm")});
    QCOMPARE(readFile(textFile(QStringLiteral("odd2"))), bytes);
}

// What the folder holds that is no text is told when the page is shown, and left alone.
void TestTextsPage::folderNotices()
{
    writeFile(textFile(QStringLiteral("warranty")), "a");
    writeFile(textFile(QStringLiteral("Warranty")), "b");
    writeFile(folder() + QStringLiteral("/notes.txt"), "c");
    writeFile(textFile(QStringLiteral("about")), "d");
    desktop_.queueAnswer(Answer::Ok);
    desktop_.queueAnswer(Answer::Ok);
    showPage();
    QCOMPARE(listed(), QStringList{QStringLiteral("about")});
    const std::string prefix = platform::ShownPath(folder().toStdString()) + '/';
    const std::string upper = prefix + "Warranty.htm";
    const std::string lower = prefix + "warranty.htm";
    QCOMPARE(boxTexts().size(), 2);
    QCOMPARE(boxTexts()[0], shown(messages::noSharedTextFile(prefix + "notes.txt")));
    // The two in the order the folder lists them.
    QVERIFY2(boxTexts()[1] == shown(messages::sharedTextsDifferInCase(upper, lower)) ||
                 boxTexts()[1] == shown(messages::sharedTextsDifferInCase(lower, upper)),
             qPrintable(boxTexts()[1]));
    QCOMPARE(files().size(), 4);
    QCOMPARE(readFile(textFile(QStringLiteral("warranty"))), QByteArray("a"));
    QCOMPARE(readFile(textFile(QStringLiteral("Warranty"))), QByteArray("b"));
}

// Without a home there is no folder of texts: a text is refused, and never lands in the current
// folder instead.
void TestTextsPage::noFolderKnown()
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    const QTemporaryDir current;
    const QString before = QDir::currentPath();
    QDir::setCurrent(current.path());
    showPage();
    type(QStringLiteral("shipping"), QStringLiteral("2 days"));
    desktop_.queueAnswer(Answer::Ok);
    click("btnTextAdd");
    QDir::setCurrent(before);
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);
    QCOMPARE(boxTexts(), QStringList{shown(messages::unableToSave("shipping.htm"))});
    QCOMPARE(QDir(current.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestTextsPage::choosingAnotherSavesTheChanges()
{
    writeFile(textFile(QStringLiteral("a")), "first");
    writeFile(textFile(QStringLiteral("b")), "second");
    showPage();
    choose(QStringLiteral("a"));
    // Typed, as a user changes a text.
    auto* editor = control<QPlainTextEdit>("mmText");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(", edited"));
    choose(QStringLiteral("b"));
    QCOMPARE(readFile(textFile(QStringLiteral("a"))), QByteArray("first, edited"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("second"));
    QCOMPARE(control<QLineEdit>("edTextName")->text(), QStringLiteral("b"));
    // Shown again, a text unchanged is not written.
    const QDateTime written = QFileInfo(textFile(QStringLiteral("b"))).lastModified();
    control<QTabWidget>("PageControl1")->setCurrentIndex(0);
    showPage();
    QCOMPARE(QFileInfo(textFile(QStringLiteral("b"))).lastModified(), written);
    QVERIFY(desktop_.messageBoxes().empty());
}

void TestTextsPage::lineBreaksOfTheFileKept()
{
    writeFile(textFile(QStringLiteral("crlf")), "\xEF\xBB\xBFone\r\ntwo");
    showPage();
    choose(QStringLiteral("crlf"));
    auto* editor = control<QPlainTextEdit>("mmText");
    QCOMPARE(editor->toPlainText(), QStringLiteral("one\ntwo"));
    editor->setPlainText(QStringLiteral("one\ntwo\nthree"));
    click("btnTextSave");
    QCOMPARE(readFile(textFile(QStringLiteral("crlf"))), QByteArray("one\r\ntwo\r\nthree"));
}

void TestTextsPage::generateAdWithTexts()
{
    const QString templ = programDir_.filePath(QStringLiteral("texts.tem"));
    writeFile(templ, "<html>{TEXT shipping}{IF TEXT returns}<p>{TEXT returns}</p>{ENDIF}</html>");
    control<platform::TEdit>("edTemplate")->SetText(platform::ansi::encode(templ));
    showPage();
    type(QStringLiteral("shipping"), QStringLiteral("2 days \u2713 \u20ac"));
    click("btnTextAdd");

    desktop_.queueAnswer(Answer::Ok);
    click("BtnGenAd");
    QCOMPARE(desktop_.messageBoxes().size(), 1u);
    QCOMPARE(desktop_.messageBoxes().front().caption, QStringLiteral("Notice"));
    // The ad's Windows-1252, a character it lacks as a reference, as bidloom-cli writes it.
    QCOMPARE(readFile(programDir_.filePath(QStringLiteral("out.htm"))),
             QByteArray("<html>2 days &#10003; \x80</html>"));
}

void TestTextsPage::generateAdNamesTheMissingText()
{
    const QString templ = programDir_.filePath(QStringLiteral("texts.tem"));
    writeFile(templ, "<html>{TEXT safety}</html>");
    control<platform::TEdit>("edTemplate")->SetText(platform::ansi::encode(templ));

    desktop_.queueAnswer(Answer::Ok);
    click("BtnGenAd");
    QCOMPARE(boxTexts(), QStringList{shown(messages::missingSharedTextInWindow(
                             "safety", platform::ShownPath(folder().toStdString())))});
    QVERIFY(desktop_.clipboardTexts().isEmpty());
}

// A text typed and not saved yet is the ad's at Generate Ad, and is kept when the page is left.
void TestTextsPage::generateAdAndLeavingSaveTheEdits()
{
    const QString templ = programDir_.filePath(QStringLiteral("texts.tem"));
    writeFile(templ, "<html>{TEXT payment}</html>");
    control<platform::TEdit>("edTemplate")->SetText(platform::ansi::encode(templ));
    writeFile(textFile(QStringLiteral("payment")), "Cash");
    showPage();
    choose(QStringLiteral("payment"));
    auto* editor = control<QPlainTextEdit>("mmText");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" or card"));
    desktop_.queueAnswer(Answer::Ok);
    click("BtnGenAd");
    QCOMPARE(readFile(programDir_.filePath(QStringLiteral("out.htm"))),
             QByteArray("<html>Cash or card</html>"));
    QCOMPARE(readFile(textFile(QStringLiteral("payment"))), QByteArray("Cash or card"));

    QTest::keyClicks(editor, QStringLiteral(", no cheques"));
    control<QTabWidget>("PageControl1")->setCurrentIndex(0);
    QCOMPARE(readFile(textFile(QStringLiteral("payment"))), QByteArray("Cash or card, no cheques"));
}

QTEST_MAIN(TestTextsPage)
#include "tst_textspage.moc"
