#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "core/io/AdFileIo.h"
#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Controls.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestAds.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowControls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(AdFields)
Q_DECLARE_METATYPE(platform::Answer)

using platform::Answer;
using platform::Buttons;
using platform::FileDialogKind;
using platform::ScriptedDesktop;
using TF = TextField;

namespace {

QString qs(std::string_view text)
{
    return platform::ansi::decodeText(text);
}

// The ad after New Ad answered Yes.
AdFields cleared(const AdFields& fields)
{
    AdFields result;
    result[TF::edTemplate] = fields[TF::edTemplate];
    result[TF::cbAdFont] = fields[TF::cbAdFont];
    result.colors = fields.colors;
    return result;
}

bool isCharDevice(const char* path)
{
    struct stat info = {};
    return stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

bool isPipe(const QString& path)
{
    struct stat info = {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

class TestAdFileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void newAd_data();
    void newAd();
    void saveAd_data();
    void saveAd();
    void saveAdCancelled();
    void saveAdFails_data();
    void saveAdFails();
    void roundTrip();
    void summaryPage();
    void loadAd_data();
    void loadAd();
    void loadAdCannotOpen_data();
    void loadAdCannotOpen();
    void loadAdOfOtherProgramsFile_data();
    void loadAdOfOtherProgramsFile();
    void loadNamedFile_data();
    void loadNamedFile();
    void namesAsWritten_data();
    void namesAsWritten();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    void expectBox(std::size_t index, std::string_view text, std::string_view caption,
                   Buttons buttons = Buttons::Ok);
    void expectQuestion()
    {
        expectBox(0, messages::kClearFieldsQuestion.text, messages::kWarning, Buttons::YesNo);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedDesktop> desktop_;
};

void TestAdFileCommands::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    desktop_ = std::make_unique<ScriptedDesktop>();
    desktop_->setExecutablePath(path(QStringLiteral("bidloom")));
}

void TestAdFileCommands::cleanup()
{
    const bool allAnswersUsed = desktop_->allAnswersUsed();
    desktop_.reset();
    // A folder a test made read-only must be writable again to be removed.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
    QVERIFY(allAnswersUsed);
}

void TestAdFileCommands::expectBox(std::size_t index, std::string_view text,
                                   std::string_view caption, Buttons buttons)
{
    QVERIFY(desktop_->messageBoxes().size() > index);
    const auto& box = desktop_->messageBoxes()[index];
    QCOMPARE(box.text, qs(text));
    QCOMPARE(box.caption, qs(caption));
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.icon, platform::Icon::None);
}

void TestAdFileCommands::startUp_data()
{
    QTest::addColumn<bool>("folder");        // "Bidloom.bdl" is a folder
    QTest::addColumn<QByteArray>("content"); // of "Bidloom.bdl"; null: there is none
    QTest::addColumn<AdFields>("expected");
    QTest::addColumn<bool>("corrupted");

    QTest::newRow("no default ad file") << false << QByteArray() << AdFields() << false;
    QTest::newRow("a folder in its place") << true << QByteArray() << AdFields() << false;
    const AdFields ad = distinctAd();
    QTest::newRow("default ad file") << false << QByteArray::fromStdString(EncodeAdFile(ad))
                                     << with(ad, {{TF::cbAdFont, "Arial"}}) << false;
    QTest::newRow("damaged legacy default file")
        << false << QByteArray("0\r\ntitle\r\n") + QByteArray(50000, 'x')
        << with(AdFields(), {{TF::EdItemTitle, "title"}}) << true;
}

void TestAdFileCommands::startUp()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, content);
    QFETCH(AdFields, expected);
    QFETCH(bool, corrupted);

    const QString defaultFile = path(QStringLiteral("Bidloom.bdl"));
    if (folder)
        QVERIFY(QDir().mkdir(defaultFile));
    else if (!content.isNull())
        writeFile(defaultFile, content);
    if (corrupted)
        desktop_->queueAnswer(Answer::Ok);

    TPagesDlg form;
    compareFields(form.ReadFields(), expected);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(corrupted));
    if (corrupted)
        expectBox(0, messages::kAdFileCorrupted.text, messages::kOops);
}

void TestAdFileCommands::newAd_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("clears");

    QTest::newRow("Yes") << Answer::Yes << true;
    QTest::newRow("No") << Answer::No << false;
}

void TestAdFileCommands::newAd()
{
    QFETCH(Answer, answer);
    QFETCH(bool, clears);

    TPagesDlg form;
    const AdFields ad = distinctAd();
    form.WriteFields(ad);
    // A kept field is left alone, not set again: setting would fold this into one character.
    controlOf<platform::TEdit>(form, "edTemplate")->setText(QStringLiteral("&#937;.tem"));
    const AdFields before = form.ReadFields();

    desktop_->queueAnswer(answer);
    form.btnNewAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    expectQuestion();
    compareFields(form.ReadFields(), clears ? cleared(before) : before);
    QCOMPARE(controlOf<platform::TEdit>(form, "edTemplate")->text(), QStringLiteral("&#937;.tem"));
}

void TestAdFileCommands::saveAd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("existing");

    QTest::newRow("extension added")
        << QStringLiteral("ad") << QStringLiteral("ad.bdl") << QByteArray();
    QTest::newRow("over a longer file")
        << QStringLiteral("ad.bdl") << QStringLiteral("ad.bdl") << QByteArray(5000, 'o');
    QTest::newRow("other extension kept")
        << QStringLiteral("ad.lwk") << QStringLiteral("ad.lwk") << QByteArray();
}

void TestAdFileCommands::saveAd()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QByteArray, existing);

    if (!existing.isNull())
        writeFile(path(saved), existing);
    TPagesDlg form;
    // What the user typed and picked, through the widgets themselves.
    controlOf<platform::TComboBox>(form, "cbTitleSize")->setEditText(QStringLiteral("9"));
    controlOf<platform::TComboBox>(form, "cbSubTitleSize")->setCurrentIndex(0);
    controlOf<platform::TMemo>(form, "EdDescription")
        ->setPlainText(QStringLiteral("one\ntwo\nthree"));
    controlOf<platform::TEdit>(form, "EDName")->setText(QStringLiteral("caf\u00e9 \u20ac"));
    controlOf<platform::TComboBox>(form, "cbAdFont")->setCurrentIndex(1);
    form.SetColor(ColorField::BckGndColor, 0x00FF0000);
    form.SaveDialog1.Filter = "Templates (*.tem)|*.tem";

    desktop_->queueFileName(path(typed));
    form.btnSaveAdClick();

    QVERIFY(desktop_->messageBoxes().empty());
    QCOMPARE(desktop_->fileDialogs().size(), std::size_t(1));
    const auto& dialog = desktop_->fileDialogs().front();
    QCOMPARE(dialog.kind, FileDialogKind::Save);
    QCOMPARE(dialog.defaultExt, QStringLiteral("bdl"));
    QCOMPARE(dialog.filter, QStringLiteral("Bidloom (*.bdl)|*.bdl"));

    const AdFields expected = with(AdFields(), {{TF::cbTitleSize, "9"},
                                                {TF::cbSubTitleSize, "1"},
                                                {TF::EdDescription, "one\r\ntwo\r\nthree"},
                                                {TF::EDName, "caf\xe9 \x80"}});
    AdFields colored = expected;
    colored[ColorField::BckGndColor] = 0x00FF0000;
    QCOMPARE(readFile(path(saved)), QByteArray::fromStdString(EncodeAdFile(colored)));
}

void TestAdFileCommands::saveAdCancelled()
{
    writeFile(path(QStringLiteral("ad.bdl")), "old");
    TPagesDlg form;
    desktop_->queueFileName(std::nullopt);
    form.btnSaveAdClick();
    QVERIFY(desktop_->messageBoxes().empty());
    QCOMPARE(readFile(path(QStringLiteral("ad.bdl"))), QByteArray("old"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("ad.bdl")});
}

constexpr auto kAllEntries = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;

enum class SaveTarget {
    ReadOnlyFile,
    MissingFolder,
    FolderIsAFile,
    TargetIsAFolder,
    ReadOnlyFolder,
    LinkToPipe,
    LinkToFullDevice,
    FullDisk,
};
Q_DECLARE_METATYPE(SaveTarget)

void TestAdFileCommands::saveAdFails_data()
{
    QTest::addColumn<SaveTarget>("target");

    QTest::newRow("read-only file") << SaveTarget::ReadOnlyFile;
    QTest::newRow("missing folder") << SaveTarget::MissingFolder;
    QTest::newRow("folder is a file") << SaveTarget::FolderIsAFile;
    QTest::newRow("target is a folder") << SaveTarget::TargetIsAFolder;
    // Root writes into any folder whatever its bits say; the two rows above stand for it there.
    if (geteuid() != 0)
        QTest::newRow("read-only folder") << SaveTarget::ReadOnlyFolder;
    QTest::newRow("link to a named pipe") << SaveTarget::LinkToPipe;
    QTest::newRow("link to /dev/full") << SaveTarget::LinkToFullDevice;
    QTest::newRow("full disk") << SaveTarget::FullDisk;
}

void TestAdFileCommands::saveAdFails()
{
    QFETCH(SaveTarget, target);

    const QByteArray old = "G old ad, kept byte for byte";
    const QString oldFile = path(QStringLiteral("old.bdl"));
    writeFile(oldFile, old);
    QString chosen = oldFile;
    switch (target) {
    case SaveTarget::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(oldFile, QFile::ReadOwner | QFile::ReadGroup));
        break;
    case SaveTarget::MissingFolder:
        chosen = path(QStringLiteral("missing/ad.bdl"));
        break;
    case SaveTarget::FolderIsAFile:
        chosen = oldFile + QStringLiteral("/ad.bdl");
        break;
    case SaveTarget::TargetIsAFolder:
        chosen = path(QStringLiteral("folder.bdl"));
        QVERIFY(QDir().mkdir(chosen));
        break;
    case SaveTarget::ReadOnlyFolder:
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
        break;
    case SaveTarget::LinkToPipe:
        QCOMPARE(mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
        chosen = path(QStringLiteral("pipe.bdl"));
        QVERIFY(QFile::link(path(QStringLiteral("pipe")), chosen));
        break;
    case SaveTarget::LinkToFullDevice:
        QVERIFY(isCharDevice("/dev/full"));
        // Run as root, a save that replaced what a link points to would replace the device
        // itself: make sure first that it leaves a pipe alone.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path(QStringLiteral("full.bdl"))));
        QCOMPARE(mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("pipe")), path(QStringLiteral("pipe.bdl"))));
        QVERIFY(!WriteAdFileBytes(QFile::encodeName(path(QStringLiteral("pipe.bdl"))).toStdString(),
                                  "G"));
        chosen = path(QStringLiteral("full.bdl"));
        break;
    case SaveTarget::FullDisk:
        break;
    }
    const QStringList entries = QDir(dir_->path()).entryList(kAllEntries);

    TPagesDlg form;
    // More than the full disk takes, so that the write is cut short, yet less than a write
    // buffer, so that only its flush would meet the full disk.
    controlOf<platform::TMemo>(form, "EdDescription")->SetText(std::string(12000, 'd'));
    desktop_->queueFileName(chosen);
    desktop_->queueAnswer(Answer::Ok);
    {
        std::optional<FileSizeLimit> fullDisk;
        if (target == SaveTarget::FullDisk)
            fullDisk.emplace(4096);
        form.btnSaveAdClick();
    }

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    expectBox(0, messages::unableToSave(platform::ansi::encode(chosen)).text, messages::kError);
    QCOMPARE(readFile(oldFile), old);
    QCOMPARE(QDir(dir_->path()).entryList(kAllEntries), entries);
    QVERIFY(isCharDevice("/dev/full"));
    if (target == SaveTarget::LinkToPipe)
        QVERIFY(isPipe(path(QStringLiteral("pipe"))));
    if (target == SaveTarget::LinkToFullDevice)
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), QStringLiteral("/dev/full"));
}

void TestAdFileCommands::roundTrip()
{
    TPagesDlg form;
    AdFields ad = distinctAd();
    ad[TF::EdDescription] += std::string(70000, 'x');
    form.WriteFields(ad);
    const QString file = path(QStringLiteral("round.bdl"));
    desktop_->queueFileName(file);
    form.btnSaveAdClick();

    controlOf<platform::TComboBox>(form, "cbAdFont")->SetText("Arial");
    desktop_->queueAnswer(Answer::Yes);
    desktop_->queueFileName(file);
    form.btnLoadAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    expectQuestion();
    compareFields(form.ReadFields(), with(ad, {{TF::cbAdFont, "Arial"}}));
}

void TestAdFileCommands::summaryPage()
{
    // The summary has a page of its own, with a count of it as the ad takes it; Save Ad keeps it
    // after the 20 fields, and a file without one loads with none.
    TPagesDlg form;
    auto* memo = controlOf<platform::TMemo>(form, "EdSummary");
    const auto* count = controlOf<QLabel>(form, "LabelSummaryCount");
    QCOMPARE(memo->parentWidget()->objectName(), u"TabSheetSummary");
    QCOMPARE(count->parentWidget(), memo->parentWidget());
    QCOMPARE(controlOf<QLabel>(form, "LabelSummary")->text(), u"Summary");
    QCOMPARE(count->text(), qs(messages::summaryCount(0, 800)));
    memo->SetText("Two\r\nlines");
    QCOMPARE(count->text(), u"13 of 800 characters");
    memo->SetText(std::string(801, 'x'));
    QCOMPARE(count->text(), u"801 of 800 characters: a phone shows no more than 800");

    memo->SetText("Mine\r\nsecond");
    const QString file = path(QStringLiteral("summary.bdl"));
    desktop_->queueFileName(file);
    form.btnSaveAdClick();
    QByteArray expected = QByteArray::fromStdString(EncodeAdFile(AdFields()));
    expected += QByteArray("Mine\r\nsecond", 12) + '\0';
    QCOMPARE(readFile(file), expected);

    const QString old = path(QStringLiteral("old.bdl"));
    writeFile(old, QByteArray::fromStdString(EncodeAdFile(AdFields())));
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(old);
    form.btnLoadAdClick();
    QCOMPARE(memo->Text(), "");
    QCOMPARE(count->text(), qs(messages::summaryCount(0, 800)));

    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(file);
    form.btnLoadAdClick();
    QCOMPARE(memo->Text(), "Mine\r\nsecond");
}

void TestAdFileCommands::loadAd_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("content"); // null: the dialog is cancelled
    QTest::addColumn<AdFields>("expected");  // from distinctAd()
    QTest::addColumn<bool>("corrupted");

    const AdFields ad = distinctAd();
    const QByteArray legacy = "dropped\r\ntitle\r\nsub\r\nimg1\r\nimg2\r\nmail\r\nlink\r\nhome\r\n"
                              "dropped\r\nbg\r\none\r\ntwo\r\nthree\r\n";
    const auto legacyOver = [](AdFields fields) {
        const std::string description = fields[TF::EdDescription] + "onetwothree";
        return with(std::move(fields), {{TF::EdItemTitle, "title"},
                                        {TF::EdItemSubTitle, "sub"},
                                        {TF::EdImage1, "img1"},
                                        {TF::EdImage2, "img2"},
                                        {TF::EDEmail, "mail"},
                                        {TF::EdAuctionLink, "link"},
                                        {TF::EdHomePage, "home"},
                                        {TF::EdBckgndImage, "bg"},
                                        {TF::EdDescription, description}});
    };
    QTest::newRow("No, then a legacy file") << Answer::No << legacy << legacyOver(ad) << false;
    QTest::newRow("Yes, then a legacy file")
        << Answer::Yes << legacy << legacyOver(cleared(ad)) << false;
    QTest::newRow("Yes, then cancelled") << Answer::Yes << QByteArray() << cleared(ad) << false;
    QTest::newRow("No, then cancelled") << Answer::No << QByteArray() << ad << false;

    AdFields longAd = ad;
    longAd[TF::EdDescription] = std::string(60000, 'd');
    longAd[TF::edTemplate] = "after the 50000th byte";
    longAd.colors.fill(0x123456);
    QTest::newRow("an ad file longer than 50000 bytes")
        << Answer::No << QByteArray::fromStdString(EncodeAdFile(longAd)) << longAd << false;
    QTest::newRow("a legacy file of 50000 letters")
        << Answer::No << QByteArray(50000, 'x') << ad << true;
}

void TestAdFileCommands::loadAd()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, content);
    QFETCH(AdFields, expected);
    QFETCH(bool, corrupted);

    const QString file = path(QStringLiteral("ad.lwk"));
    writeFile(file, content);
    TPagesDlg form;
    form.WriteFields(distinctAd());
    // The template chooser leaves its own settings on the shared dialog.
    form.OpenDialog1.DefaultExt = "tem";
    form.OpenDialog1.Filter = "Templates (*.tem)|*.tem";

    desktop_->queueAnswer(answer);
    desktop_->queueFileName(content.isNull() ? std::nullopt : std::optional(file));
    if (corrupted)
        desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(corrupted ? 2 : 1));
    expectQuestion();
    if (corrupted)
        expectBox(1, messages::kAdFileCorrupted.text, messages::kOops);
    QCOMPARE(desktop_->fileDialogs().size(), std::size_t(1));
    const auto& dialog = desktop_->fileDialogs().front();
    QCOMPARE(dialog.kind, FileDialogKind::Open);
    QCOMPARE(dialog.defaultExt, QStringLiteral("bdl"));
    QCOMPARE(dialog.filter,
             QStringLiteral("Bidloom Files (*.bdl)|*.bdl|Lotwick Files (*.lwk)|*.lwk"));
    compareFields(form.ReadFields(), expected);
}

enum class OpenTarget { Missing, Folder, ReadFails, NoReadPermission };
Q_DECLARE_METATYPE(OpenTarget)

void TestAdFileCommands::loadAdCannotOpen_data()
{
    QTest::addColumn<OpenTarget>("target");

    QTest::newRow("missing file") << OpenTarget::Missing;
    QTest::newRow("a folder") << OpenTarget::Folder;
    QTest::newRow("opens, but its read fails") << OpenTarget::ReadFails;
    // Root reads a file whatever its bits say.
    if (geteuid() != 0)
        QTest::newRow("no read permission") << OpenTarget::NoReadPermission;
}

void TestAdFileCommands::loadAdCannotOpen()
{
    QFETCH(OpenTarget, target);

    const QString chosen = path(QStringLiteral("chosen.bdl"));
    switch (target) {
    case OpenTarget::Missing:
        break;
    case OpenTarget::Folder:
        QVERIFY(QDir().mkdir(chosen));
        break;
    case OpenTarget::ReadFails:
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), chosen));
        break;
    case OpenTarget::NoReadPermission:
        writeFile(chosen, QByteArray::fromStdString(EncodeAdFile(AdFields())));
        QVERIFY(QFile::setPermissions(chosen, QFileDevice::Permissions()));
        break;
    }

    TPagesDlg form;
    const AdFields ad = distinctAd();
    form.WriteFields(ad);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(chosen);
    desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    expectQuestion();
    expectBox(1, messages::unableToOpen(platform::ansi::encode(chosen)).text, messages::kError);
    compareFields(form.ReadFields(), ad);
}

void TestAdFileCommands::loadAdOfOtherProgramsFile_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // A GIF begins with the ad file's own marker.
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14);
    QTest::newRow("JPEG, its first three bytes") << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\0\0\0\0\0ad.txtLamp\r\n", 22);
    // The end of an empty archive's directory: its mark and 18 bytes of zeros.
    QTest::newRow("empty zip") << QByteArray("PK\x05\x06") + QByteArray(18, '\0');
    QTest::newRow("Windows program") << QByteArray("MZ\x90\0\x03\0\0\0", 8);
}

// A picture, an archive or a program is another program's file, which Load Ad would read as a
// line file of junk: it says so and keeps the window's fields.
void TestAdFileCommands::loadAdOfOtherProgramsFile()
{
    QFETCH(QByteArray, bytes);

    const QString chosen = path(QStringLiteral("chosen.bdl"));
    writeFile(chosen, bytes);
    TPagesDlg form;
    const AdFields ad = distinctAd();
    form.WriteFields(ad);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(chosen);
    desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    expectQuestion();
    expectBox(1, messages::otherProgramsFile(platform::ansi::encode(chosen)).text,
              messages::kError);
    compareFields(form.ReadFields(), ad);
    QCOMPARE(readFile(chosen), bytes);
}

// A file named on the command line loads as Load Ad answered Yes loads a file the user picked,
// without the question: the window shows that file's texts over the default ad's look (its
// template, colours and font), so that a line file, which names no template, can be generated.
void TestAdFileCommands::loadNamedFile_data()
{
    QTest::addColumn<QString>("name");       // in the test's folder, or an absolute path
    QTest::addColumn<QByteArray>("content"); // null: the name is made otherwise, or not at all
    QTest::addColumn<AdFields>("expected");  // the window's fields after; empty title: as before
    QTest::addColumn<QString>("box");        // the one message shown, if any

    const AdFields fileAd = distinctAd("file", 0x030201);
    const QByteArray ad = QByteArray::fromStdString(EncodeAdFile(fileAd));
    // An ad file sets every field but the font, which stays the window's.
    const AdFields fromAd = with(fileAd, {{TF::cbAdFont, "Arial"}});
    // The default ad as loaded at start, then cleared as New Ad's Yes clears it.
    AdFields cleared = with(distinctAd("default"), {{TF::cbAdFont, "Arial"}});
    ClearForNewAd(cleared);
    // A legacy file sets a few texts; the rest are the cleared default ad's, the description too.
    const AdFields fromLegacy = with(cleared, {{TF::EdItemTitle, "from the file \x80"},
                                               {TF::EdDescription, "only this"},
                                               {TF::EdImage1, "samples/old.jpg"}});
    const QByteArray legacy = "dropped\r\nfrom the file \x80\r\n\r\nsamples/old.jpg\r\n\r\n\r\n"
                              "\r\n\r\n\r\n\r\nonly this\r\n";
    const QString unableToOpen = QStringLiteral("Unable to open");
    QTest::newRow("an ad file") << QStringLiteral("ad.bdl") << ad << fromAd << QString();
    QTest::newRow("blanks, quotes, a leading dash")
        << QStringLiteral("-my \"best\" 'ad' \u00e9.bdl") << ad << fromAd << QString();
    QTest::newRow("a legacy file")
        << QStringLiteral("old.lwk") << legacy << fromLegacy << QString();
    QTest::newRow("a legacy file of 50000 letters: the cleared default ad")
        << QStringLiteral("long.lwk") << QByteArray(50000, 'x') << cleared
        << QStringLiteral("Save file is corrupted. Can't continue to load.");
    QTest::newRow("missing") << QStringLiteral("missing.bdl") << QByteArray() << AdFields()
                             << unableToOpen;
    QTest::newRow("a folder") << QStringLiteral("folder.bdl") << QByteArray() << AdFields()
                              << unableToOpen;
    QTest::newRow("a named pipe nobody writes to")
        << QStringLiteral("pipe.bdl") << QByteArray() << AdFields() << unableToOpen;
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QByteArray() << AdFields()
                               << unableToOpen;
}

void TestAdFileCommands::loadNamedFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(AdFields, expected);
    QFETCH(QString, box);

    const QString file = QDir::isAbsolutePath(name) ? name : path(name);
    if (!content.isNull())
        writeFile(file, content);
    else if (name == QStringLiteral("folder.bdl"))
        QVERIFY(QDir().mkdir(file));
    else if (name == QStringLiteral("pipe.bdl"))
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);

    // The default ad beside the program, loaded at start.
    const AdFields defaultAd = distinctAd("default");
    writeFile(path(QStringLiteral("Bidloom.bdl")),
              QByteArray::fromStdString(EncodeAdFile(defaultAd)));
    TPagesDlg form;
    const AdFields before = form.ReadFields();
    QCOMPARE(before[TF::EdItemTitle], defaultAd[TF::EdItemTitle]);
    if (!box.isEmpty())
        desktop_->queueAnswer(Answer::Ok);
    OpenAdFile(form, QFile::encodeName(file).toStdString());

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(box.isEmpty() ? 0 : 1));
    if (box == QStringLiteral("Unable to open"))
        expectBox(0, messages::unableToOpen(platform::ansi::encode(file)).text, messages::kError);
    else if (!box.isEmpty())
        expectBox(0, platform::ansi::encode(box), messages::kOops);
    // A file that cannot be opened leaves the default ad as it was.
    compareFields(form.ReadFields(), box == QStringLiteral("Unable to open") ? before : expected);
    QVERIFY(desktop_->fileDialogs().empty());
}

void TestAdFileCommands::namesAsWritten_data()
{
    QTest::addColumn<QByteArray>("name"); // the file system's bytes, in the test's folder

    QTest::newRow("a literal reference") << QByteArray("&#937;");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xce\xa9");
}

// A file name is the file system's bytes and goes there as it was picked or typed: a literal
// "&#937;" is no "Ω", and a Latin-1 name, which Qt's dialog shows with U+FFFD, is the file the
// user picked. Load Ad, the template chooser, Generate Ad, and an ad file saved and loaded again.
void TestAdFileCommands::namesAsWritten()
{
    QFETCH(QByteArray, name);

    const QByteArray folder = QFile::encodeName(dir_->path()) + '/';
    const QString omega = dir_->filePath(QStringLiteral("\u03a9"));
    // What Qt's file dialog gives for a file it lists.
    const auto picked = [&folder](const QByteArray& file) {
        return QFile::decodeName(folder + file);
    };
    writeFile(omega + QStringLiteral(".bdl"), QByteArray::fromStdString(EncodeAdFile(
                                                  with(AdFields(), {{TF::EdItemTitle, "Omega"}}))));
    writeFile(omega + QStringLiteral(".tem"), "<html>Omega's template</html>");
    writeFileNamed(folder + name + ".bdl", QByteArray::fromStdString(EncodeAdFile(with(
                                               AdFields(), {{TF::EdItemTitle, "as written"}}))));
    writeFileNamed(folder + name + ".tem", "<html>{ITEM.TITLE.TEXT}'s template</html>");

    TPagesDlg form;
    desktop_->queueAnswer(Answer::No); // New Ad's question
    desktop_->queueFileName(picked(name + ".bdl"));
    form.btnLoadAdClick();
    QCOMPARE(form.ReadFields()[TF::EdItemTitle], std::string("as written"));

    desktop_->queueFileName(picked(name + ".tem"));
    form.btnTemplateClick();
    QCOMPARE(controlOf<platform::TEdit>(form, "edTemplate")->text(), picked(name + ".tem"));
    desktop_->queueAnswer(Answer::Ok); // the notice
    form.BtnGenAdClick();
    QCOMPARE(desktop_->messageBoxes().back().caption, QStringLiteral("Notice"));
    QCOMPARE(desktop_->clipboard(), QStringLiteral("as written's template"));
    desktop_->queueFileName(dir_->filePath(QStringLiteral("saved.bdl")));
    form.btnSaveAdClick();

    // Typed into the template box, a name is taken as it stands there.
    controlOf<platform::TEdit>(form, "edTemplate")
        ->setText(QFile::decodeName(name) + QStringLiteral(".tem"));
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    desktop_->queueAnswer(Answer::Ok);
    form.BtnGenAdClick();
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(desktop_->clipboard(), QStringLiteral("as written's template"));

    // Loaded again, the ad saved names the same template. The ad file keeps its name as
    // Windows-1252 text, which reads a literal "&#937;" as "Ω": where no such file is, the name
    // is taken as the ad file keeps it.
    QVERIFY(QFile::remove(omega + QStringLiteral(".tem")));
    TPagesDlg again;
    desktop_->queueAnswer(Answer::Yes);
    desktop_->queueFileName(dir_->filePath(QStringLiteral("saved.bdl")));
    again.btnLoadAdClick();
    desktop_->queueAnswer(Answer::Ok);
    again.BtnGenAdClick();
    QCOMPARE(desktop_->clipboard(), QStringLiteral("as written's template"));
}

QTEST_MAIN(TestAdFileCommands)
#include "tst_adfile_commands.moc"
