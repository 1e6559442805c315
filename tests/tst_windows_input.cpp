// What a Windows seller can hand the window that no Linux seller can: names the system keeps for
// its devices, names beyond the ANSI code page, paths longer than MAX_PATH, a file another
// program holds open without sharing, and a program folder that cannot be written or is gone.
// Each gets its message, and no file is lost. Built for Windows only, run under Wine by
// tests/windows/run.
#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Controls.h"
#include "platform/FileNames.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestAds.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using platform::Answer;
using platform::ScriptedDesktop;
using TF = TextField;

namespace {

constexpr auto kAllEntries = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;

QString qs(std::string_view text)
{
    return platform::ansi::decodeText(text);
}

// A folder whose own path is more than MAX_PATH (260) characters long.
QString longFolderIn(const QString& parent)
{
    QString folder = parent;
    while (folder.size() <= 270)
        folder += QStringLiteral("/a folder with a long name to pass MAX_PATH");
    return folder;
}

// A file held open by another program that shares it with no one, as a program that writes it
// does: nobody may open it meanwhile, not even to read it.
class LockedFile
{
public:
    explicit LockedFile(const QString& path)
        : handle_(::CreateFileW(
              reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
              GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {}
    ~LockedFile()
    {
        if (isLocked())
            ::CloseHandle(handle_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool isLocked() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

QByteArray pictureBytes()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A zip archive of one stored file, as a seller might have downloaded the program's own.
QByteArray zipBytes()
{
    return QByteArray::fromHex(
        "504b03041400000000004262935d94e5cca506000000060000000600000061642e7478744c616d700d0a504b"
        "010214031400000000004262935d94e5cca5060000000600000006000000000000000000000080010000000061"
        "642e747874504b05060000000001000100340000002a0000000000");
}

} // namespace

class TestWindowsInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveAdRefused_data();
    void saveAdRefused();
    void saveAdRoundTrip_data();
    void saveAdRoundTrip();
    void loadAdRefused_data();
    void loadAdRefused();
    void templateIsADevice_data();
    void templateIsADevice();
    void programFolderNotWritable_data();
    void programFolderNotWritable();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    void expectBox(std::size_t index, std::string_view text, std::string_view caption);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedDesktop> desktop_;
};

void TestWindowsInput::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    desktop_ = std::make_unique<ScriptedDesktop>();
    desktop_->setExecutablePath(path(QStringLiteral("bidloom.exe")));
}

void TestWindowsInput::cleanup()
{
    const bool allAnswersUsed = desktop_->allAnswersUsed();
    desktop_.reset();
    dir_.reset();
    QVERIFY(allAnswersUsed);
}

void TestWindowsInput::expectBox(std::size_t index, std::string_view text, std::string_view caption)
{
    QVERIFY(desktop_->messageBoxes().size() > index);
    const auto& box = desktop_->messageBoxes()[index];
    QCOMPARE(box.text, qs(text));
    QCOMPARE(box.caption, qs(caption));
}

void TestWindowsInput::saveAdRefused_data()
{
    QTest::addColumn<QString>("name"); // in the test's folder, as the dialog gives it

    // Windows opens the console or the null device under these names, in any folder and with
    // any extension: the ad would be written to nowhere.
    QTest::newRow("CON") << QStringLiteral("CON");
    QTest::newRow("con.bdl") << QStringLiteral("con.bdl");
    QTest::newRow("nul.htm") << QStringLiteral("nul.htm");
    QTest::newRow("NUL in a folder's place") << QStringLiteral("NUL/ad.bdl");
    QTest::newRow("COM1.bdl") << QStringLiteral("COM1.bdl");
}

void TestWindowsInput::saveAdRefused()
{
    QFETCH(QString, name);

    const QByteArray old = "G old ad, kept byte for byte";
    writeFile(path(QStringLiteral("old.bdl")), old);
    const QStringList entries = QDir(dir_->path()).entryList(kAllEntries);
    TPagesDlg form;
    form.WriteFields(distinctAd());
    desktop_->queueFileName(path(name));
    desktop_->queueAnswer(Answer::Ok);
    form.btnSaveAdClick();

    const QString chosen = path(name) + (name.contains(u'.') ? QString() : QStringLiteral(".bdl"));
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    expectBox(0, messages::unableToSave(platform::ShownPath(platform::FileSystemName(chosen))).text,
              messages::kError);
    QCOMPARE(readFile(path(QStringLiteral("old.bdl"))), old);
    QCOMPARE(QDir(dir_->path()).entryList(kAllEntries), entries);
    compareFields(form.ReadFields(), distinctAd());
}

void TestWindowsInput::saveAdRoundTrip_data()
{
    QTest::addColumn<QString>("folder"); // under the test's folder
    QTest::addColumn<QString>("name");

    // Greek and Chinese letters have no byte in Windows-1252, which the window's texts are in.
    QTest::newRow("a name beyond the ANSI code page")
        << QString() << QStringLiteral("Αγγελία 拍卖.bdl");
    QTest::newRow("a folder beyond the ANSI code page")
        << QStringLiteral("Πωλήσεις") << QStringLiteral("lamp.bdl");
    QTest::newRow("a path longer than MAX_PATH")
        << longFolderIn(QString()).mid(1) << QStringLiteral("lamp.bdl");
}

// Saved, the file loads back the same ad.
void TestWindowsInput::saveAdRoundTrip()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);

    const QString file = QDir(path(folder)).filePath(name);
    QVERIFY(QDir().mkpath(path(folder)));
    TPagesDlg form;
    const AdFields ad = distinctAd();
    form.WriteFields(ad);
    desktop_->queueFileName(file);
    form.btnSaveAdClick();
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(0));
    QCOMPARE(readFile(file), QByteArray::fromStdString(EncodeAdFile(ad)));
    QCOMPARE(QDir(path(folder)).entryList(kAllEntries), QStringList{name});

    // Load Ad keeps the window's font.
    const AdFields other = distinctAd("other");
    form.WriteFields(other);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(file);
    form.btnLoadAdClick();
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    compareFields(form.ReadFields(), with(ad, {{TF::cbAdFont, other[TF::cbAdFont]}}));
}

enum class Refused { Device, Picture, Zip, Locked };
Q_DECLARE_METATYPE(Refused)

void TestWindowsInput::loadAdRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Refused>("kind");

    QTest::newRow("CON") << QStringLiteral("CON") << Refused::Device;
    QTest::newRow("nul.htm") << QStringLiteral("nul.htm") << Refused::Device;
    QTest::newRow("aux.bdl") << QStringLiteral("aux.bdl") << Refused::Device;
    QTest::newRow("a picture") << QStringLiteral("lamp.bdl") << Refused::Picture;
    QTest::newRow("a zip") << QStringLiteral("lamp.lwk") << Refused::Zip;
    QTest::newRow("held by another program") << QStringLiteral("lamp.bdl") << Refused::Locked;
}

// The window keeps its fields, and the file its bytes.
void TestWindowsInput::loadAdRefused()
{
    QFETCH(QString, name);
    QFETCH(Refused, kind);

    const QString file = path(name);
    const QByteArray saved = kind == Refused::Picture ? pictureBytes()
                             : kind == Refused::Zip
                                 ? zipBytes()
                                 : QByteArray::fromStdString(EncodeAdFile(sellerAd()));
    if (kind != Refused::Device)
        writeFile(file, saved);
    std::optional<LockedFile> locked;
    if (kind == Refused::Locked) {
        locked.emplace(file);
        QVERIFY(locked->isLocked());
    }
    TPagesDlg form;
    const AdFields ad = distinctAd();
    form.WriteFields(ad);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(file);
    desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    // The dialog gives a name without an extension its .bdl.
    const QString chosen = file + (name.contains(u'.') ? QString() : QStringLiteral(".bdl"));
    const std::string shown = platform::ShownPath(platform::FileSystemName(chosen));
    if (kind == Refused::Picture || kind == Refused::Zip)
        expectBox(1, messages::otherProgramsFile(shown).text, messages::kError);
    else
        expectBox(1, messages::unableToOpen(shown).text, messages::kError);
    compareFields(form.ReadFields(), ad);
    locked.reset();
    if (kind != Refused::Device)
        QCOMPARE(readFile(file), saved);
}

void TestWindowsInput::templateIsADevice_data()
{
    QTest::addColumn<QString>("templ");
    QTest::newRow("CON") << QStringLiteral("CON");
    QTest::newRow("nul.htm") << QStringLiteral("nul.htm");
    QTest::newRow("nul.tem in a folder") << QStringLiteral("templates/nul.tem");
}

// Generate Ad reads no device for a template: it says so as for a missing template, and empties
// out.htm as it does then.
void TestWindowsInput::templateIsADevice()
{
    QFETCH(QString, templ);

    writeFile(path(QStringLiteral("out.htm")), "an older ad");
    desktop_->setClipboardText(QStringLiteral("before"));
    TPagesDlg form;
    form.WriteFields(sellerAd());
    form.TextControlOf(TF::edTemplate).SetText(platform::ansi::encode(templ));
    desktop_->queueAnswer(Answer::Ok);
    form.BtnGenAdClick();

    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].caption, qs(messages::kError));
    QVERIFY2(desktop_->messageBoxes()[0].text.startsWith(QStringLiteral("Unable to find")),
             qPrintable(desktop_->messageBoxes()[0].text));
    QCOMPARE(readFile(path(QStringLiteral("out.htm"))), QByteArray());
    QCOMPARE(desktop_->clipboard(), QStringLiteral("before"));
}

void TestWindowsInput::programFolderNotWritable_data()
{
    QTest::addColumn<QString>("program"); // the program's path, its folder in the test's
    // A folder of the system's that refuses every new file, even to an administrator.
    QTest::newRow("read-only") << QStringLiteral("Z:/sys/fs/bidloom.exe");
    QTest::newRow("missing") << QStringLiteral("gone/bidloom.exe");
}

// The ad goes to out.htm in the user's own folder, and Save Ad of the default ad there too.
void TestWindowsInput::programFolderNotWritable()
{
    QFETCH(QString, program);

    if (program.startsWith(QStringLiteral("Z:")) && !QDir(QStringLiteral("Z:/sys/fs")).exists())
        QSKIP("no folder of the system that refuses files here");
    desktop_->setExecutablePath(QDir(dir_->path()).absoluteFilePath(program));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Bidloom");
    QFile::remove(user + QStringLiteral("/out.htm"));
    QFile::remove(user + QStringLiteral("/Bidloom.bdl"));
    writeFile(path(QStringLiteral("t.tem")), "<html>Ad: {ITEM.TITLE.TEXT}</html>");

    TPagesDlg form;
    form.WriteFields(with(sellerAd(), {{TF::EdItemTitle, "Lamp"}}));
    form.TextControlOf(TF::edTemplate)
        .SetText(platform::ansi::encode(path(QStringLiteral("t.tem"))));
    desktop_->queueAnswer(Answer::Ok);
    form.BtnGenAdClick();
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].caption, qs(messages::kNotice));
    QCOMPARE(readFile(user + QStringLiteral("/out.htm")), QByteArray("<html>Ad: Lamp</html>"));

    const QString besideProgram =
        QFileInfo(desktop_->executablePath()).dir().filePath(QStringLiteral("Bidloom.bdl"));
    desktop_->queueFileName(besideProgram);
    form.btnSaveAdClick();
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(readFile(user + QStringLiteral("/Bidloom.bdl")),
             QByteArray::fromStdString(EncodeAdFile(form.ReadFields())));
    QVERIFY(!QFile::exists(besideProgram));
    QVERIFY(QFile::remove(user + QStringLiteral("/out.htm")));
    QVERIFY(QFile::remove(user + QStringLiteral("/Bidloom.bdl")));
}

QTEST_MAIN(TestWindowsInput)

#include "tst_windows_input.moc"
