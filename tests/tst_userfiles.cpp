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
#include "tests/support/TemplateBytes.h"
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

// Someone else, for a root that runs the tests: the owner of what another user plants.
constexpr uid_t kOtherUser = 65534;

// How another user may have reached into the user's data folder.
enum class Shared {
    None,
    DataFolderOthers,     // $XDG_DATA_HOME is another user's
    DataFolderAllWrite,   // $XDG_DATA_HOME may be written by anyone
    DataFolderSticky,     // $XDG_DATA_HOME may be written by anyone, but is sticky as /tmp is
    UserFolderGroupWrite, // .../bidloom may be written by its group
    UserFolderOthers,     // .../bidloom is another user's
    Link,                 // the file in .../bidloom is another user's link
};

AdFields titled(const std::string& title)
{
    AdFields fields;
    fields[TextField::EdItemTitle] = title;
    return fields;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Shared)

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
    void sharedUserFolder_data();
    void sharedUserFolder();
    void sharedDefaultAd_data();
    void sharedDefaultAd();
    void sharedProgramFolder_data();
    void sharedProgramFolder();
    void relativeTemplateFromProgramFolder_data();
    void relativeTemplateFromProgramFolder();
    void noTemplateIsRefused_data();
    void noTemplateIsRefused();
    void dialogsStartWhereTheUserWrites_data();
    void dialogsStartWhereTheUserWrites();

private:
    QString at(const QString& relative) const { return root_->filePath(relative); }
    QString programDir() const { return at(QStringLiteral("program")); }
    QString userDir() const { return at(QStringLiteral("data/bidloom")); }
    void makeProgramFolderReadOnly();
    void share(Shared shared, const QString& file, const QString& target);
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
    // The user's own, whatever the umask: a folder that others may write to is another case.
    QVERIFY(QFile::setPermissions(programDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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

void TestUserFiles::noTemplateIsRefused_data()
{
    QTest::addColumn<QString>("path");    // "%UP%": up from the program's folder to the root
    QTest::addColumn<QByteArray>("file"); // written at path, when not empty
    QTest::addColumn<bool>("refused");

    const QByteArray ad = kTemplate;
    QTest::newRow("the environment, from the program's folder")
        << QStringLiteral("%UP%proc/self/environ") << QByteArray() << true;
    QTest::newRow("the environment")
        << QStringLiteral("/proc/self/environ") << QByteArray() << true;
    QTest::newRow("a text of the kernel's, no NUL in it")
        << QStringLiteral("/proc/self/status") << QByteArray() << true;
    QTest::newRow("a setting in /sys")
        << QStringLiteral("/sys/kernel/uevent_seqnum") << QByteArray() << true;
    QTest::newRow("a NUL in a template's first MiB")
        << QStringLiteral("nul.tem") << QByteArray(ad).insert(6, '\0') << true;
    QTest::newRow("a NUL at the end of its first MiB")
        << QStringLiteral("nul.tem")
        << QByteArray(ad).insert(6, QByteArray((1 << 20) - 7, 'x') + '\0') << true;
    QTest::newRow("a NUL after its first MiB")
        << QStringLiteral("nul.tem")
        << QByteArray(ad).insert(6, QByteArray((1 << 20) - 6, 'x') + '\0') << false;
    QTest::newRow("a template") << QStringLiteral("good.tem") << ad << false;
    // The one rule of what counts as a template, as the core, bidloom-cli and the page keep it.
    for (const TemplateBytesCase& row : templateBytesCases())
        QTest::addRow("bytes: %s", row.name)
            << QStringLiteral("bytes.tem") << row.bytes << (row.nulAt >= 0);
}

// A template path may lead anywhere: from the program's folder up to the root and into the
// kernel's files, the environment with its tokens among them, which Generate Ad would put into
// out.htm and onto the clipboard. What cannot be a template is not found, as a missing one.
void TestUserFiles::noTemplateIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);

    if (!file.isEmpty())
        writeFile(programDir() + u'/' + path, file);
    if (!QFileInfo::exists(path) && file.isEmpty() && !path.startsWith(QStringLiteral("%UP%")))
        QSKIP("not on this system");
    // The program's folder is one level above the current folder: from there the path leads to
    // the root, from the current folder it does not.
    desktop_->setExecutablePath(at(QStringLiteral("bidloom")));
    QVERIFY(QDir::setCurrent(at(QStringLiteral("current"))));
    path.replace(QStringLiteral("%UP%"), QStringLiteral("../").repeated(root_->path().count(u'/')));
    if (path.startsWith(u'.'))
        QVERIFY(!QFileInfo::exists(path));
    startWindow();
    const QString given = path.startsWith(u'/') || path.startsWith(u'.')
                              ? path
                              : QStringLiteral("../program/") + path;
    desktop_->queueAnswer(Answer::Ok);
    generate(given);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    if (refused) {
        QCOMPARE(
            desktop_->messageBoxes()[0].text,
            platform::ansi::decodeText(messages::unableToFind(platform::ansi::encode(given)).text));
        QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Error!"));
        QCOMPARE(desktop_->clipboardTexts(),
                 QStringList{QStringLiteral("the user's own clipboard")});
        QCOMPARE(readFile(at(QStringLiteral("out.htm"))), QByteArray());
    } else {
        QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Notice"));
        QCOMPARE(readFile(at(QStringLiteral("out.htm"))),
                 QByteArray(file).replace("{ITEM.TITLE.TEXT}", ""));
    }
}

// The data folder as another user left it, with target put there as file: a copy, or for Link
// another user's link to it.
void TestUserFiles::share(Shared shared, const QString& file, const QString& target)
{
    const QByteArray data = QFile::encodeName(at(QStringLiteral("data")));
    const QByteArray user = QFile::encodeName(userDir());
    const bool others = shared == Shared::DataFolderOthers || shared == Shared::UserFolderOthers ||
                        shared == Shared::Link;
    if (others && ::geteuid() != 0)
        QSKIP("only root makes a file another user's");
    QVERIFY(QDir().mkpath(userDir()));
    QCOMPARE(::chmod(data.constData(), 0700), 0);
    QCOMPARE(::chmod(user.constData(), 0700), 0);
    switch (shared) {
    case Shared::None:
        break;
    case Shared::DataFolderOthers:
        QCOMPARE(::chown(data.constData(), kOtherUser, kOtherUser), 0);
        QCOMPARE(::chmod(data.constData(), 0755), 0);
        break;
    case Shared::DataFolderAllWrite:
        QCOMPARE(::chmod(data.constData(), 0777), 0);
        break;
    case Shared::DataFolderSticky:
        QCOMPARE(::chmod(data.constData(), 01777), 0);
        break;
    case Shared::UserFolderGroupWrite:
        QCOMPARE(::chmod(user.constData(), 0770), 0);
        break;
    case Shared::UserFolderOthers:
        QCOMPARE(::chown(user.constData(), kOtherUser, kOtherUser), 0);
        break;
    case Shared::Link: {
        const QByteArray link = QFile::encodeName(userDir() + u'/' + file);
        QVERIFY(QFile::link(target, userDir() + u'/' + file));
        QCOMPARE(::lchown(link.constData(), kOtherUser, kOtherUser), 0);
        break;
    }
    }
    if (shared != Shared::Link && !target.isEmpty())
        QVERIFY(QFile::copy(target, userDir() + u'/' + file));
}

void TestUserFiles::sharedUserFolder_data()
{
    QTest::addColumn<Shared>("shared");
    QTest::addColumn<bool>("used");

    QTest::newRow("the data folder another user's") << Shared::DataFolderOthers << false;
    QTest::newRow("the data folder writable by all") << Shared::DataFolderAllWrite << false;
    QTest::newRow("the data folder writable by all, sticky") << Shared::DataFolderSticky << true;
    QTest::newRow("the user folder writable by its group") << Shared::UserFolderGroupWrite << false;
    QTest::newRow("the user folder another user's") << Shared::UserFolderOthers << false;
    QTest::newRow("out.htm another user's link") << Shared::Link << false;
    QTest::newRow("the user's own") << Shared::None << true;
}

// Generate Ad writes into the user's folder only when no one else can have put something there:
// another user's link out.htm -> precious.txt would have it overwrite the user's file.
void TestUserFiles::sharedUserFolder()
{
    QFETCH(Shared, shared);
    QFETCH(bool, used);

    const QString precious = at(QStringLiteral("home/precious.txt"));
    writeFile(precious, "the user's own");
    QVERIFY(QFile::setPermissions(precious, QFile::ReadOwner | QFile::WriteOwner));
    share(shared, QStringLiteral("out.htm"), shared == Shared::Link ? precious : QString());
    makeProgramFolderReadOnly();
    startWindow();

    desktop_->queueAnswer(Answer::Ok);
    generate(programDir() + QStringLiteral("/templates/t.tem"));
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(readFile(precious), QByteArray("the user's own"));
    if (!used) {
        QCOMPARE(desktop_->messageBoxes()[0].text, QStringLiteral("Unable to create 'out.htm'"));
        QCOMPARE(desktop_->clipboardTexts(),
                 QStringList{QStringLiteral("the user's own clipboard")});
        if (shared == Shared::Link)
            return;
        QVERIFY(!QFileInfo::exists(userDir() + QStringLiteral("/out.htm")));
        // View Ad has no out.htm to show.
        desktop_->queueAnswer(Answer::Ok);
        form_->BtnViewClick();
        QVERIFY(desktop_->openedUrls().empty());
        return;
    }
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Notice"));
    QCOMPARE(readFile(userDir() + QStringLiteral("/out.htm")), QByteArray("<html>Ad: </html>"));
    QCOMPARE(modeOf(userDir() + QStringLiteral("/out.htm")), 0600);
}

void TestUserFiles::sharedDefaultAd_data()
{
    QTest::addColumn<Shared>("shared");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("planted where anyone writes") << Shared::DataFolderAllWrite << false;
    QTest::newRow("planted in the user folder of another user")
        << Shared::UserFolderOthers << false;
    QTest::newRow("another user's link") << Shared::Link << false;
    QTest::newRow("the user's own") << Shared::None << true;
}

// At start the user's default ad is read only from a folder no one else can have put it into,
// and never through a link: a planted one would name the user's private file as its template.
void TestUserFiles::sharedDefaultAd()
{
    QFETCH(Shared, shared);
    QFETCH(bool, loaded);

    const QString planted = at(QStringLiteral("planted.bdl"));
    writeFile(planted, QByteArray::fromStdString(EncodeAdFile(titled("planted"))));
    writeFile(programDir() + QStringLiteral("/Bidloom.bdl"),
              QByteArray::fromStdString(EncodeAdFile(titled("beside"))));
    share(shared, QStringLiteral("Bidloom.bdl"), planted);
    makeProgramFolderReadOnly();
    startWindow();
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(),
             std::string(loaded ? "planted" : "beside"));
    QVERIFY(desktop_->messageBoxes().empty());
}

void TestUserFiles::sharedProgramFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("othersOwn");
    QTest::addColumn<bool>("beside"); // out.htm beside the program; else in the user's folder

    QTest::newRow("writable by its group") << 0770 << false << false;
    QTest::newRow("writable by all") << 0777 << false << false;
    QTest::newRow("writable by all, sticky") << 01777 << false << false;
    QTest::newRow("another user's") << 0755 << true << false;
    QTest::newRow("the user's own") << 0700 << false << true;
}

// A program folder that the user may write to, but so may others, is no more the user's own than
// such a data folder is: another user's link out.htm there would have Generate Ad write over the
// file it names, and another user's default ad would name the user's file as its template. It is
// taken as one the user may not write to, and its default ad is not read.
void TestUserFiles::sharedProgramFolder()
{
    QFETCH(int, mode);
    QFETCH(bool, othersOwn);
    QFETCH(bool, beside);

    const QByteArray program = QFile::encodeName(programDir());
    const QString precious = at(QStringLiteral("home/precious.txt"));
    writeFile(precious, "the user's own");
    // A default ad beside the program that names the user's file as its template.
    AdFields planted = titled("planted");
    planted[TextField::edTemplate] = QFile::encodeName(precious).toStdString();
    writeFile(programDir() + QStringLiteral("/Bidloom.bdl"),
              QByteArray::fromStdString(EncodeAdFile(planted)));
    if (!beside) {
        if (::geteuid() != 0 && othersOwn)
            QSKIP("only root makes a folder another user's");
        // Another user's link, planted where the program writes out.htm.
        QVERIFY(QFile::link(precious, programDir() + QStringLiteral("/out.htm")));
        if (::geteuid() == 0) {
            const QByteArray link = program + "/out.htm";
            QCOMPARE(::lchown(link.constData(), kOtherUser, kOtherUser), 0);
        }
    }
    if (othersOwn)
        QCOMPARE(::chown(program.constData(), kOtherUser, kOtherUser), 0);
    QCOMPARE(::chmod(program.constData(), mode_t(mode)), 0);
    startWindow();
    // Another's default ad is not loaded: it is the user's own only in the user's own folder.
    QCOMPARE(form_->TextControlOf(TextField::EdItemTitle).Text(),
             std::string(beside ? "planted" : ""));

    desktop_->queueAnswer(Answer::Ok);
    generate(QStringLiteral("templates/t.tem"));
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Notice"));
    QCOMPARE(readFile(precious), QByteArray("the user's own"));
    const QString outHtm =
        beside ? programDir() + QStringLiteral("/out.htm") : userDir() + QStringLiteral("/out.htm");
    QCOMPARE(readFile(outHtm),
             beside ? QByteArray("<html>Ad: planted</html>") : QByteArray("<html>Ad: </html>"));
    if (!beside)
        QCOMPARE(modeOf(outHtm), 0600);
    QCOMPARE(ProgramFolderWritable(), beside);
}

void TestUserFiles::dialogsStartWhereTheUserWrites_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("documents");   // made in the home folder; empty: none
    QTest::addColumn<QByteArray>("userDirs"); // the user's user-dirs.dirs; empty: none
    QTest::addColumn<QString>("expected");    // relative to the home folder; null: no folder set

    QTest::newRow("a writable program folder: as the platform chooses")
        << true << QStringLiteral("Documents") << QByteArray() << QString();
    QTest::newRow("read-only, no documents folder: home")
        << false << QString() << QByteArray() << QStringLiteral("");
    QTest::newRow("read-only: ~/Documents")
        << false << QStringLiteral("Documents") << QByteArray() << QStringLiteral("/Documents");
    QTest::newRow("read-only: the documents folder the user named")
        << false << QStringLiteral("Papers") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n")
        << QStringLiteral("/Papers");
    QTest::newRow("read-only: the named one missing, home")
        << false << QStringLiteral("Documents")
        << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n") << QStringLiteral("");
}

// Load Ad, Save Ad and Choose open where a file can be saved: not in an installed program's
// folder, which takes none.
void TestUserFiles::dialogsStartWhereTheUserWrites()
{
    QFETCH(bool, writable);
    QFETCH(QString, documents);
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, expected);

    const QString home = at(QStringLiteral("home"));
    if (!documents.isEmpty())
        QVERIFY(QDir(home).mkpath(documents));
    const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("config")));
    if (!userDirs.isEmpty()) {
        QVERIFY(QDir().mkpath(at(QStringLiteral("config"))));
        writeFile(at(QStringLiteral("config/user-dirs.dirs")), userDirs);
    }
    if (!writable)
        makeProgramFolderReadOnly();
    startWindow();
    desktop_->queueAnswer(Answer::No); // Load Ad's question
    desktop_->queueFileName(std::nullopt);
    form_->btnLoadAdClick();
    desktop_->queueFileName(std::nullopt);
    form_->btnSaveAdClick();
    desktop_->queueFileName(std::nullopt);
    form_->btnTemplateClick();
    QCOMPARE(desktop_->fileDialogs().size(), std::size_t(3));
    for (const platform::FileDialogRequest& dialog : desktop_->fileDialogs())
        QCOMPARE(dialog.folder, expected.isNull() ? QString() : home + expected);

    // A file chosen is offered next time, in its own folder, as before.
    const QString chosen = at(QStringLiteral("current/mine.bdl"));
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(chosen);
    desktop_->queueAnswer(Answer::Ok); // it cannot be opened
    form_->btnLoadAdClick();
    desktop_->queueFileName(std::nullopt);
    form_->btnTemplateClick();
    QCOMPARE(desktop_->fileDialogs().back().fileName, chosen);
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
