// The program installed where its user may not write: out.htm and the default ad file in the
// user's data folder, the user's default ad read first, and nothing written anywhere else; beside
// a writable program everything stays where it was. Also a relative template path that is found
// in the program's folder.

#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "ufuncs/UserFiles.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Answer;

namespace {

const QByteArray kTemplate = "<html>Ad: {ITEM.TITLE.TEXT}</html>";

// Root writes into any folder whatever its permission bits, so for root the program's folder is
// made read-only as an installed one is: a read-only bind mount, in a mount namespace of this
// test's own that vanishes with it. Anyone else gets a folder without write permission.
bool g_privateMounts = false;

void enterPrivateMounts()
{
    if (::geteuid() != 0)
        return;
    g_privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Every file under the folder, relative to it, folders marked with a final slash.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        QString name = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isDir())
            name += u'/';
        files << name;
    }
    files.sort();
    return files;
}

int modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

AdFields titled(const std::string& title)
{
    AdFields fields;
    fields[TextField::EdItemTitle] = title;
    return fields;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestUserFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writableProgramFolderKeepsFilesBesideIt();
    void readOnlyProgramFolderUsesUserFolder();
    void startUpReadsUserDefaultAdFirst_data();
    void startUpReadsUserDefaultAdFirst();
    void userFolderCannotBeMade_data();
    void userFolderCannotBeMade();
    void relativeXdgDataHomeIsIgnored();
    void relativeTemplateFromProgramFolder_data();
    void relativeTemplateFromProgramFolder();

private:
    QString at(const QString& relative) const { return root_->filePath(relative); }
    QString programDir() const { return at(QStringLiteral("program")); }
    QString userDir() const { return at(QStringLiteral("data/bidloom")); }
    void makeProgramFolderReadOnly();
    void startWindow();
    void generate(const QString& templatePath);

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<platform::ScriptedDesktop> desktop_;
    std::unique_ptr<ScopedEnv> dataHome_;
    std::unique_ptr<ScopedEnv> home_;
    QString oldCurrent_;
    bool mounted_ = false;
    bool chmodded_ = false;
    std::unique_ptr<TPagesDlg> form_;
};

void TestUserFiles::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    // The program's folder: a template and an administrator's default ad beside the program.
    QVERIFY(QDir().mkpath(programDir() + QStringLiteral("/templates")));
    QVERIFY(QDir().mkpath(at(QStringLiteral("current"))));
    QVERIFY(QDir().mkpath(at(QStringLiteral("home"))));
    writeFile(programDir() + QStringLiteral("/templates/t.tem"), kTemplate);
    desktop_ = std::make_unique<platform::ScriptedDesktop>();
    desktop_->setExecutablePath(programDir() + QStringLiteral("/bidloom"));
    desktop_->setClipboardText(QStringLiteral("the user's own clipboard"));
    dataHome_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", at(QStringLiteral("data")));
    home_ = std::make_unique<ScopedEnv>("HOME", at(QStringLiteral("home")));
    // Started from a folder of its own, which must stay empty.
    oldCurrent_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(at(QStringLiteral("current"))));
}

void TestUserFiles::cleanup()
{
    form_.reset();
    QVERIFY2(desktop_->allAnswersUsed(), "an answer was queued that nothing asked for");
    QVERIFY(QDir::setCurrent(oldCurrent_));
    QVERIFY(filesUnder(at(QStringLiteral("current"))).isEmpty());
    if (mounted_)
        QCOMPARE(::umount2(QFile::encodeName(programDir()).constData(), MNT_DETACH), 0);
    if (chmodded_)
        QVERIFY(QFile::setPermissions(programDir(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    mounted_ = chmodded_ = false;
    home_.reset();
    dataHome_.reset();
    desktop_.reset();
    root_.reset();
}

void TestUserFiles::makeProgramFolderReadOnly()
{
    const QByteArray folder = QFile::encodeName(programDir());
    if (::geteuid() == 0) {
        if (!g_privateMounts)
            QSKIP("root without a mount namespace of its own cannot make a folder read-only");
        QCOMPARE(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0);
        mounted_ = true;
        QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                         nullptr),
                 0);
    } else {
        QVERIFY(QFile::setPermissions(programDir(), QFile::ReadOwner | QFile::ExeOwner));
        chmodded_ = true;
    }
    // The folder refuses even root now.
    QFile probe(programDir() + QStringLiteral("/probe"));
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    QVERIFY(!ProgramFolderWritable());
}

void TestUserFiles::startWindow()
{
    form_.reset();
    form_ = std::make_unique<TPagesDlg>();
}

void TestUserFiles::generate(const QString& templatePath)
{
    form_->TextControlOf(TextField::edTemplate).SetText(platform::ansi::encode(templatePath));
    form_->BtnGenAdClick();
}

void TestUserFiles::writableProgramFolderKeepsFilesBesideIt()
{
    QVERIFY(ProgramFolderWritable());
    // A user's default ad from another install of the program does not take over this one.
    QVERIFY(QDir().mkpath(userDir()));
    writeFile(userDir() + QStringLiteral("/Bidloom.bdl"),
              QByteArray::fromStdString(EncodeAdFile(titled("the user's"))));
    writeFile(programDir() + QStringLiteral("/Bidloom.bdl"),
              QByteArray::fromStdString(EncodeAdFile(titled("beside"))));
    startWindow();
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(), std::string("beside"));

    desktop_->queueAnswer(Answer::Ok); // the notice
    generate(QStringLiteral("templates/t.tem"));
    QCOMPARE(readFile(programDir() + QStringLiteral("/out.htm")),
             QByteArray("<html>Ad: beside</html>"));
    QCOMPARE(desktop_->clipboard(), QStringLiteral("Ad: beside"));

    desktop_->queueFileName(programDir() + QStringLiteral("/Bidloom.bdl"));
    form_->TextControlOf(TextField::EdItemTitle).SetText("saved");
    form_->btnSaveAdClick();
    QCOMPARE(readFile(programDir() + QStringLiteral("/Bidloom.bdl")),
             QByteArray::fromStdString(EncodeAdFile(form_->ReadFields())));
    QCOMPARE(filesUnder(userDir()), QStringList{QStringLiteral("Bidloom.bdl")});
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
}

void TestUserFiles::readOnlyProgramFolderUsesUserFolder()
{
    writeFile(programDir() + QStringLiteral("/Bidloom.bdl"),
              QByteArray::fromStdString(EncodeAdFile(titled("Lamp"))));
    makeProgramFolderReadOnly();
    startWindow();
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(), std::string("Lamp"));
    QVERIFY(!QFileInfo::exists(at(QStringLiteral("data"))));

    // Generate Ad: the same notice, ad and clipboard, with out.htm in the user's folder, made
    // private to the user.
    desktop_->queueAnswer(Answer::Ok);
    generate(programDir() + QStringLiteral("/templates/t.tem"));
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Notice"));
    QCOMPARE(readFile(userDir() + QStringLiteral("/out.htm")), QByteArray("<html>Ad: Lamp</html>"));
    QCOMPARE(desktop_->clipboard(), QStringLiteral("Ad: Lamp"));
    QCOMPARE(modeOf(at(QStringLiteral("data"))), 0700);
    QCOMPARE(modeOf(userDir()), 0700);

    // View Ad shows that out.htm.
    desktop_->queueAnswer(Answer::Ok);
    form_->BtnViewClick();
    QCOMPARE(desktop_->openedUrls().back(),
             QUrl::fromLocalFile(userDir() + QStringLiteral("/out.htm")));

    // Save Ad to the default ad file beside the program keeps the user's copy.
    form_->TextControlOf(TextField::EdItemTitle).SetText("Kettle");
    desktop_->queueFileName(programDir() + QStringLiteral("/Bidloom.bdl"));
    form_->btnSaveAdClick();
    QCOMPARE(readFile(userDir() + QStringLiteral("/Bidloom.bdl")),
             QByteArray::fromStdString(EncodeAdFile(form_->ReadFields())));
    QCOMPARE(readFile(programDir() + QStringLiteral("/Bidloom.bdl")),
             QByteArray::fromStdString(EncodeAdFile(titled("Lamp"))));
    // Another file there is not the default ad: it fails as before.
    desktop_->queueFileName(programDir() + QStringLiteral("/other.bdl"));
    desktop_->queueAnswer(Answer::Ok);
    form_->btnSaveAdClick();
    QCOMPARE(desktop_->messageBoxes().back().text,
             platform::ansi::decodeText(
                 messages::unableToSave(
                     platform::ansi::encode(programDir() + QStringLiteral("/other.bdl")))
                     .text));

    // The next start brings the user's ad back.
    startWindow();
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(), std::string("Kettle"));

    QCOMPARE(filesUnder(at(QStringLiteral("data"))),
             QStringList({QStringLiteral("bidloom/"), QStringLiteral("bidloom/Bidloom.bdl"),
                          QStringLiteral("bidloom/out.htm")}));
    QVERIFY(filesUnder(at(QStringLiteral("home"))).isEmpty());
}

void TestUserFiles::startUpReadsUserDefaultAdFirst_data()
{
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("userCopy");
    QTest::addColumn<QString>("title");

    QTest::newRow("both: the user's") << true << true << QStringLiteral("the user's");
    QTest::newRow("only the user's") << false << true << QStringLiteral("the user's");
    QTest::newRow("only beside the program") << true << false << QStringLiteral("beside");
    QTest::newRow("neither") << false << false << QString();
}

void TestUserFiles::startUpReadsUserDefaultAdFirst()
{
    QFETCH(bool, besideProgram);
    QFETCH(bool, userCopy);
    QFETCH(QString, title);

    if (besideProgram)
        writeFile(programDir() + QStringLiteral("/Bidloom.bdl"),
                  QByteArray::fromStdString(EncodeAdFile(titled("beside"))));
    if (userCopy) {
        QVERIFY(QDir().mkpath(userDir()));
        writeFile(userDir() + QStringLiteral("/Bidloom.bdl"),
                  QByteArray::fromStdString(EncodeAdFile(titled("the user's"))));
    }
    makeProgramFolderReadOnly();
    startWindow();
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(), platform::ansi::encode(title));
    QVERIFY(desktop_->messageBoxes().empty());
}

void TestUserFiles::userFolderCannotBeMade_data()
{
    QTest::addColumn<std::optional<QString>>("dataHome");
    QTest::addColumn<std::optional<QString>>("home");

    QTest::newRow("a file in the data folder's place")
        << std::optional(QStringLiteral("file")) << std::optional(QStringLiteral("home"));
    QTest::newRow("a file in the user folder's place")
        << std::optional(QStringLiteral("blocked")) << std::optional(QStringLiteral("home"));
    QTest::newRow("inside a read-only folder")
        << std::optional(QStringLiteral("program/data")) << std::optional(QStringLiteral("home"));
    QTest::newRow("no XDG_DATA_HOME, no HOME")
        << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("relative XDG_DATA_HOME, no HOME")
        << std::optional(QStringLiteral("data")) << std::optional<QString>();
}

void TestUserFiles::userFolderCannotBeMade()
{
    QFETCH(std::optional<QString>, dataHome);
    QFETCH(std::optional<QString>, home);

    writeFile(at(QStringLiteral("file")), "a file");
    QVERIFY(QDir().mkpath(at(QStringLiteral("blocked"))));
    writeFile(at(QStringLiteral("blocked/bidloom")), "a file");
    const QStringList before = filesUnder(root_->path());
    // A relative XDG_DATA_HOME stays relative: the current folder is no data folder.
    const auto absolute = [this](const std::optional<QString>& relative, bool keepRelative) {
        return relative && !keepRelative ? std::optional(at(*relative)) : relative;
    };
    const bool relativeData = QByteArray(QTest::currentDataTag()).startsWith("relative");
    ScopedEnv dataEnv("XDG_DATA_HOME", absolute(dataHome, relativeData));
    ScopedEnv homeEnv("HOME", absolute(home, false));
    makeProgramFolderReadOnly();
    startWindow();

    desktop_->queueAnswer(Answer::Ok);
    generate(programDir() + QStringLiteral("/templates/t.tem"));
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].text, QStringLiteral("Unable to create 'out.htm'"));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Error!"));
    QCOMPARE(desktop_->clipboardTexts(), QStringList{QStringLiteral("the user's own clipboard")});
    QCOMPARE(filesUnder(root_->path()), before);
}

void TestUserFiles::relativeXdgDataHomeIsIgnored()
{
    ScopedEnv dataEnv("XDG_DATA_HOME", QStringLiteral("data"));
    makeProgramFolderReadOnly();
    startWindow();
    desktop_->queueAnswer(Answer::Ok);
    generate(programDir() + QStringLiteral("/templates/t.tem"));
    QCOMPARE(readFile(at(QStringLiteral("home/.local/share/bidloom/out.htm"))),
             QByteArray("<html>Ad: </html>"));
    QCOMPARE(modeOf(at(QStringLiteral("home/.local"))), 0700);
}

void TestUserFiles::relativeTemplateFromProgramFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inCurrentFolder");
    QTest::addColumn<QByteArray>("expected"); // out.htm; empty: "Unable to find"

    QTest::newRow("only in the program's folder")
        << QStringLiteral("templates/t.tem") << false << QByteArray("<html>Ad: </html>");
    QTest::newRow("the current folder's first")
        << QStringLiteral("templates/t.tem") << true << QByteArray("<html>Here: </html>");
    QTest::newRow("in neither") << QStringLiteral("templates/none.tem") << false << QByteArray();
    QTest::newRow("absolute, not looked up elsewhere")
        << QStringLiteral("/templates/t.tem") << false << QByteArray();
    QTest::newRow("empty") << QString() << false << QByteArray();
}

void TestUserFiles::relativeTemplateFromProgramFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, inCurrentFolder);
    QFETCH(QByteArray, expected);

    if (inCurrentFolder) {
        QVERIFY(QDir().mkpath(QStringLiteral("templates")));
        writeFile(QStringLiteral("templates/t.tem"), "<html>Here: {ITEM.TITLE.TEXT}</html>");
    }
    startWindow();
    desktop_->queueAnswer(Answer::Ok);
    generate(path);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    if (expected.isEmpty()) {
        QCOMPARE(
            desktop_->messageBoxes()[0].text,
            platform::ansi::decodeText(messages::unableToFind(platform::ansi::encode(path)).text));
    } else {
        QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Notice"));
        QCOMPARE(readFile(programDir() + QStringLiteral("/out.htm")), expected);
    }
    if (inCurrentFolder)
        QVERIFY(QDir(QStringLiteral("templates")).removeRecursively());
}

int main(int argc, char* argv[])
{
    // Before Qt starts any thread: a mount namespace is the calling thread's alone.
    enterPrivateMounts();
    QApplication app(argc, argv);
    TestUserFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userfiles.moc"
