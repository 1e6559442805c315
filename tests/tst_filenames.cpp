#include "platform/FileNames.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::ArgumentText;
using platform::FileSystemName;

#ifndef _WIN32
// A new folder holding the files (a folder where the name ends in "/") that these bytes name. It
// removes them again itself: QTemporaryDir removes only the names Qt can show.
class FolderOfFiles
{
public:
    explicit FolderOfFiles(QByteArrayList files) : files_(std::move(files))
    {
        for (const QByteArray& file : files_) {
            if (file.endsWith('/'))
                QCOMPARE(::mkdir((path_ + file).constData(), 0700), 0);
            else
                writeFileNamed(path_ + file, "x");
        }
    }
    ~FolderOfFiles()
    {
        for (auto file = files_.crbegin(); file != files_.crend(); ++file) {
            if (file->endsWith('/'))
                ::rmdir((path_ + *file).constData());
            else
                ::unlink((path_ + *file).constData());
        }
    }
    FolderOfFiles(const FolderOfFiles&) = delete;
    FolderOfFiles& operator=(const FolderOfFiles&) = delete;

    // With a final slash.
    const QByteArray& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_ = QFile::encodeName(dir_.path()) + '/';
    QByteArrayList files_;
};
#endif

// File names as the file system's bytes: an argument comes back to its bytes whatever they are,
// and a name as Qt shows it to the one file it shows.
class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsComeBack_data();
    void argumentsComeBack();
    void anyBytesComeBack();
    void namesQtShows_data();
    void namesQtShows();
    void pathsShown_data();
    void pathsShown();
    void templateBoxPaths_data();
    void templateBoxPaths();
};

void TestFileNames::argumentsComeBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("/a/b.bdl") << QStringLiteral("/a/b.bdl");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xce\xa9 \xf0\x9f\x99\x82")
                           << QStringLiteral("caf\u00e9 \u03a9 \U0001F642");
    QTest::newRow("a literal reference") << QByteArray("&#937;") << QStringLiteral("&#937;");
    QTest::newRow("a literal U+FFFD") << QByteArray("\xef\xbf\xbd") << QStringLiteral("\ufffd");
    // Each byte that is no UTF-8 as U+DC80 to U+DCFF.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QString::fromUtf16(u"caf\xDCE9");
    QTest::newRow("over-long, surrogate, past U+10FFFF, cut off")
        << QByteArray("\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82")
        << QString::fromUtf16(
               u"\xDCC0\xDC80\xDCED\xDCA0\xDC80\xDCF4\xDC90\xDC80\xDC80\xDCE2\xDC82");
}

void TestFileNames::argumentsComeBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(ArgumentText(bytes.toStdString()), text);
    QCOMPARE(QByteArray::fromStdString(FileSystemName(text)), bytes);
}

void TestFileNames::anyBytesComeBack()
{
    QRandomGenerator random(20261218);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(std::size_t(random.bounded(12)), '\0');
        for (char& byte : bytes) { // no NUL or slash, as in a name
            const int value = random.bounded(1, 256);
            byte = value == '/' ? 'x' : char(value);
        }
        QCOMPARE(QByteArray::fromStdString(FileSystemName(ArgumentText(bytes))),
                 QByteArray::fromStdString(bytes));
    }
}

void TestFileNames::namesQtShows_data()
{
    QTest::addColumn<QByteArrayList>("files"); // made in the test's folder
    QTest::addColumn<QByteArray>("named");     // as Qt shows it
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a Latin-1 name")
        << QByteArrayList{"caf\xe9.bdl"} << QByteArray("caf\xe9.bdl") << QByteArray("caf\xe9.bdl");
    QTest::newRow("in a Latin-1 folder")
        << QByteArrayList{"d\xe9p\xf4t/", "d\xe9p\xf4t/caf\xe9.bdl"}
        << QByteArray("d\xe9p\xf4t/caf\xe9.bdl") << QByteArray("d\xe9p\xf4t/caf\xe9.bdl");
    QTest::newRow("two names shown alike: neither")
        << QByteArrayList{"caf\xe9.bdl", "caf\xe8.bdl"} << QByteArray("caf\xe9.bdl")
        << QByteArray("caf\xef\xbf\xbd.bdl");
    QTest::newRow("a name with U+FFFD in it is itself")
        << QByteArrayList{"caf\xe9.bdl", "caf\xef\xbf\xbd.bdl"} << QByteArray("caf\xe9.bdl")
        << QByteArray("caf\xef\xbf\xbd.bdl");
    QTest::newRow("none: as Qt writes it")
        << QByteArrayList{} << QByteArray("caf\xe9.bdl") << QByteArray("caf\xef\xbf\xbd.bdl");
}

void TestFileNames::namesQtShows()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, expected);

#ifdef _WIN32
    QSKIP("Windows names files in UTF-16: a name is never bytes that are no UTF-8 there");
#else
    const FolderOfFiles made(files);
    const QByteArray& folder = made.path();
    QCOMPARE(QByteArray::fromStdString(FileSystemName(QFile::decodeName(folder + named))),
             folder + expected);
#endif
}

void TestFileNames::pathsShown_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("qt");         // in a dialog, the template box, the shell
    QTest::addColumn<QByteArray>("message"); // Windows-1252, as every message is

    QTest::newRow("ASCII") << QByteArray("C:/ads/lamp.bdl") << QStringLiteral("C:/ads/lamp.bdl")
                           << QByteArray("C:/ads/lamp.bdl");
    // UTF-8 on every system, never the ANSI code page that Qt's own names take on Windows.
    QTest::newRow("UTF-8 in the code page") << QByteArray("C:/J\xc3\xbcrgen/L\xc3\xa4mpe.bdl")
                                            << QStringLiteral("C:/J\u00fcrgen/L\u00e4mpe.bdl")
                                            << QByteArray("C:/J\xfcrgen/L\xe4mpe.bdl");
    QTest::newRow("UTF-8 beyond the code page")
        << QByteArray("/ads/\xce\xa9.bdl") << QStringLiteral("/ads/\u03a9.bdl")
        << QByteArray("/ads/&#937;.bdl");
    QTest::newRow("no UTF-8") << QByteArray("/ads/caf\xe9.bdl")
                              << QStringLiteral("/ads/caf\ufffd.bdl")
                              << QByteArray("/ads/caf&#65533;.bdl");
}

void TestFileNames::pathsShown()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, qt);
    QFETCH(QByteArray, message);

    QCOMPARE(platform::QtPath(path.toStdString()), qt);
    QCOMPARE(QByteArray::fromStdString(platform::ShownPath(path.toStdString())), message);
}

void TestFileNames::templateBoxPaths_data()
{
    QTest::addColumn<QByteArrayList>("files"); // made in the test's folder
    QTest::addColumn<QString>("shown");        // the template box's text
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("neither found: as shown")
        << QByteArrayList{} << QStringLiteral("caf\u00e9.tem") << QByteArray("caf\xc3\xa9.tem");
    QTest::newRow("as shown") << QByteArrayList{"caf\xc3\xa9.tem"}
                              << QStringLiteral("caf\u00e9.tem") << QByteArray("caf\xc3\xa9.tem");
    QTest::newRow("Windows-1252 bytes where the name as shown finds nothing")
        << QByteArrayList{"caf\xe9.tem"} << QStringLiteral("caf\u00e9.tem")
        << QByteArray("caf\xe9.tem");
    QTest::newRow("a reference where the name as shown finds nothing")
        << QByteArrayList{"&#937;.tem"} << QStringLiteral("\u03a9.tem") << QByteArray("&#937;.tem");
    QTest::newRow("both found: as shown")
        << QByteArrayList{"caf\xc3\xa9.tem", "caf\xe9.tem"} << QStringLiteral("caf\u00e9.tem")
        << QByteArray("caf\xc3\xa9.tem");
}

void TestFileNames::templateBoxPaths()
{
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16: a name is never bytes that are no UTF-8 there");
#else
    QFETCH(QByteArrayList, files);
    QFETCH(QString, shown);
    QFETCH(QByteArray, expected);
    // Absolute paths: the program's folder has no say.
    const FolderOfFiles made(files);
    QCOMPARE(QByteArray::fromStdString(
                 platform::TemplatePathOf(QFile::decodeName(made.path()) + shown, "/nonexistent")),
             made.path() + expected);
#endif
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
