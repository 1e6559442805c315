// The files a batch has written, found by their number: every file added is found with its tag,
// no other file is, however many come, and a million of them stay within a few MiB.
#include "core/io/FileTags.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <random>
#include <vector>

class TestFileTags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, while the process's peak is still its start's.
    void millionFilesStaySmall();
    void findsWhatWasAdded_data();
    void findsWhatWasAdded();
    void firstTagStays();
    void keptWholeAfterTheIndex();
};

namespace {

// Numbers as a file system gives them: mostly one after another, some far apart.
std::vector<FileId> fileIds(std::size_t count, std::uint64_t seed, bool scattered)
{
    std::mt19937_64 random(seed);
    std::vector<FileId> ids;
    std::uint64_t inode = 1000 + seed;
    for (std::size_t i = 0; i < count; ++i) {
        inode += scattered ? random() % 1000000 + 1 : 1;
        ids.push_back({scattered ? random() % 3 : 2049, inode});
    }
    return ids;
}

// The peak resident memory of this process so far, in KiB.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

void TestFileTags::findsWhatWasAdded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("scattered");

    QTest::newRow("none") << 0 << false;
    QTest::newRow("one") << 1 << false;
    QTest::newRow("within the first index") << 800 << false;
    QTest::newRow("past a block on disk") << 3000 << true;
    QTest::newRow("many, in turn") << 200000 << false;
    QTest::newRow("many, scattered over devices") << 200000 << true;
}

void TestFileTags::findsWhatWasAdded()
{
    QFETCH(int, count);
    QFETCH(bool, scattered);

    const std::vector<FileId> added = fileIds(std::size_t(count), 1, scattered);
    FileTags tags;
    for (std::size_t i = 0; i < added.size(); ++i)
        tags.add(added[i], i * 7 + 2);
    QCOMPARE(tags.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto found = tags.find(added[i]);
        QVERIFY2(found && *found == i * 7 + 2, qPrintable(QString::number(i)));
    }
    // Others that share many a hash's top byte with those added.
    for (const FileId& other : fileIds(20000, 2, true))
        QVERIFY(!tags.find({other.device + 5, other.inode}));
    for (const FileId& other : fileIds(20000, 3, false))
        QVERIFY(!tags.find({other.device, other.inode + 1000000000}));
}

void TestFileTags::firstTagStays()
{
    // A number that comes back (a file removed by someone else, its number given again) keeps
    // the row that wrote it first, as it did before the index grew.
    FileTags tags;
    const std::vector<FileId> ids = fileIds(5000, 4, false);
    tags.add(ids[10], 1);
    for (std::size_t i = 0; i < ids.size(); ++i)
        tags.add(ids[i], 100 + i);
    QCOMPARE(tags.find(ids[10]), std::optional<std::size_t>(1));
    QCOMPARE(tags.find(ids[11]), std::optional<std::size_t>(111));
}

void TestFileTags::millionFilesStaySmall()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory aside and pads every block: the peak of such a build
    // says nothing of the program's.
    QSKIP("memory as AddressSanitizer takes it");
#endif
    constexpr std::uint64_t kFiles = 1000000;
    const qint64 before = peakKiB();
    if (before < 0)
        QSKIP("no /proc/self/status here");
    {
        FileTags tags;
        for (std::uint64_t i = 0; i < kFiles; ++i)
            tags.add({2049, 5000 + i}, i + 2);
        QCOMPARE(tags.find({2049, 5000 + kFiles - 1}), std::optional<std::size_t>(kFiles + 1));
        QVERIFY(!tags.find({2049, 5000 + kFiles}));
    }
    // Four bytes a slot, the slots at most 1.25 / 0.85 of the files: under 6 MiB, and the
    // records on disk. Kept whole in memory, a million files took some 57 MiB.
    const qint64 grown = peakKiB() - before;
    QVERIFY2(grown < qint64{6} * 1024, qPrintable(QString::number(grown) + QStringLiteral(" KiB")));
}

void TestFileTags::keptWholeAfterTheIndex()
{
    // Past the files the index takes (16 million, or no temporary file), the next are kept
    // whole: each is found, and one that comes back keeps the tag it had first.
    FileTags tags(100);
    const std::vector<FileId> ids = fileIds(300, 6, true);
    for (std::size_t i = 0; i < ids.size(); ++i)
        tags.add(ids[i], i + 5);
    tags.add(ids[10], 1);
    tags.add(ids[200], 2);
    for (std::size_t i = 0; i < ids.size(); ++i)
        QCOMPARE(tags.find(ids[i]), std::optional<std::size_t>(i + 5));
    QVERIFY(!tags.find({99, 1}));
}

QTEST_APPLESS_MAIN(TestFileTags)
#include "tst_filetags.moc"
