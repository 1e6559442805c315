#include "core/Messages.h"
#include "core/ad/ClipboardText.h"
#include "core/io/OverlappedExpand.h"
#include "core/template/Summary.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "platform/Ansi.h"
#include "platform/Clipboard.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "ufuncs/Ufuncs.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(ValueList)

using platform::Answer;
using platform::ScriptedDesktop;

namespace {

ValueList valuesWith(std::initializer_list<std::pair<TextField, std::string>> texts)
{
    AdFields fields;
    for (const auto& [field, text] : texts)
        fields[field] = text;
    return MakeValueList(fields);
}

// The summary's block around a text, as the marketplace takes it.
QByteArray summaryBlock(const QByteArray& text)
{
    return QByteArray(kSummaryBlockStart.data(), qsizetype(kSummaryBlockStart.size())) + text +
           QByteArray(kSummaryBlockEnd.data(), qsizetype(kSummaryBlockEnd.size()));
}

// The expansion of a template held in memory, fed to the scanner in chunks of the given size.
QByteArray expandInChunks(const ValueList& values, const QByteArray& templ, qsizetype chunk)
{
    StringSink out;
    {
        OutputBuffer buffer(out, 64);
        TemplateScanner scanner(values, buffer, [] {});
        for (qsizetype at = 0; at < templ.size(); at += chunk)
            scanner.feed(std::string_view(templ.constData() + at,
                                          std::size_t(std::min(chunk, templ.size() - at))));
        buffer.flush();
    }
    return QByteArray::fromStdString(out.bytes());
}

struct WithTexts
{
    QByteArray out;
    QByteArray problem; // the first text the ad needed and lacked, as the user is told
};

// The expansion with shared texts, streamed in chunks of the given size, and compiled from them;
// both must agree.
WithTexts expandWithTexts(const ValueList& values, const QByteArray& templ, qsizetype chunk,
                          SharedTexts& texts)
{
    WithTexts streamed;
    WithTexts compiledResult;
    CompiledTemplate compiled;
    {
        StringSink out;
        OutputBuffer buffer(out, 64);
        TemplateScanner scanner(
            values, buffer, [] {}, &texts);
        for (qsizetype at = 0; at < templ.size(); at += chunk) {
            const std::string_view part(templ.constData() + at,
                                        std::size_t(std::min(chunk, templ.size() - at)));
            scanner.feed(part);
            compiled.feed(part);
        }
        compiled.finish();
        buffer.flush();
        streamed.out = QByteArray::fromStdString(out.bytes());
        if (scanner.textProblem())
            streamed.problem = QByteArray::fromStdString(scanner.textProblem()->text);
    }
    StringSink out;
    OutputBuffer buffer(out, 64);
    const auto problem = compiled.expand(
        values, buffer, [] {}, &texts);
    buffer.flush();
    compiledResult.out = QByteArray::fromStdString(out.bytes());
    if (problem)
        compiledResult.problem = QByteArray::fromStdString(problem->text);
    if (compiledResult.out != streamed.out || compiledResult.problem != streamed.problem)
        return {"compiled: " + compiledResult.out + " / " + compiledResult.problem,
                "streamed: " + streamed.out + " / " + streamed.problem};
    return streamed;
}

struct Compiled
{
    QByteArray out;
    int namesTooLong = 0;
};

// The template compiled from chunks of the given size, then expanded twice through one small
// buffer; the second expansion is returned, and must not hold anything of the first.
Compiled expandCompiled(const ValueList& values, const QByteArray& templ, qsizetype chunk)
{
    CompiledTemplate compiled;
    for (qsizetype at = 0; at < templ.size(); at += chunk)
        compiled.feed(std::string_view(templ.constData() + at,
                                       std::size_t(std::min(chunk, templ.size() - at))));
    compiled.finish();
    Compiled result;
    OutputBuffer buffer(
        [&result](std::string_view bytes) {
            result.out.append(bytes.data(), qsizetype(bytes.size()));
            return true;
        },
        64);
    for (int pass = 0; pass < 2; ++pass) {
        result = {};
        buffer.reset();
        compiled.expand(values, buffer, [&result] { ++result.namesTooLong; });
        buffer.flush();
    }
    return result;
}

// Reads a file, and fails once failsAt bytes are read (never when negative), as a disk may.
class FailingFileSource final : public ByteSource
{
public:
    FailingFileSource(int fd, qint64 failsAt) : fd_(fd), failsAt_(failsAt) {}
    std::optional<std::size_t> read(char* buffer, std::size_t size) override
    {
        if (failsAt_ >= 0) {
            if (read_ >= failsAt_)
                return std::nullopt;
            size = std::min(size, std::size_t(failsAt_ - read_));
        }
        const ssize_t got = ::read(fd_, buffer, size);
        if (got < 0)
            return std::nullopt;
        read_ += got;
        return std::size_t(got);
    }

private:
    int fd_;
    qint64 failsAt_;
    qint64 read_ = 0;
};

// Takes bytes up to a limit (none when negative), as a disk with that much room: the write that
// passes it is cut short and fails, and so does every one after it. Each write takes a while, so
// that an engine beside it runs on well past a failed one before it hears of it.
class LimitedSink final : public ByteSink
{
public:
    explicit LimitedSink(qint64 limit) : limit_(limit) {}
    bool write(std::string_view bytes) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qsizetype room = limit_ < 0 ? qsizetype(bytes.size()) : limit_ - bytes_.size();
        bytes_.append(bytes.data(), std::min(room, qsizetype(bytes.size())));
        return room >= qsizetype(bytes.size());
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    qint64 limit_;
    QByteArray bytes_;
};

struct Expansion
{
    QByteArray out;
    QByteArrayList told; // the notices, then the message, each with what out held then
};

// The template file expanded one write at a time or overlapped, against a failing disk.
Expansion expandFile(const QString& path, bool overlapped, qint64 readFailsAt, qint64 writeRoom)
{
    // An ad about as long as its template.
    const ValueList values =
        valuesWith({{TextField::EdItemTitle, "A brass desk lamp with a green glass shade"}});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    FailingFileSource source(fd, readFailsAt);
    LimitedSink sink(writeRoom);
    Expansion result;
    const auto tell = [&result, &sink](const Message& message) {
        result.told.append(QByteArray::fromStdString(message.text) + " after " +
                           QByteArray::number(sink.bytes().size()));
    };
    const auto failure =
        overlapped ? ExpandTemplateFileOverlapped(values, &source, fd, "t.tem", &sink, "out", tell)
                   : ExpandTemplateFile(values, &source, "t.tem", &sink, "out", tell);
    if (failure)
        tell(*failure);
    ::close(fd);
    result.out = sink.bytes();
    return result;
}

} // namespace

class TestGenerate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void workedExamples_data();
    void workedExamples();
    void chunkBoundariesDoNotMatter();
    void largeTemplateAcrossChunks();
    void bracesAnywhereInABlock();
    void valuesAreNotRescanned();
    void sharedTexts_data();
    void sharedTexts();
    void sharedTextFailsTheFile();
    void overlappedAsOneByOne_data();
    void overlappedAsOneByOne();
    void clipboard_data();
    void clipboard();
    void missingTemplate_data();
    void missingTemplate();
    void outHtmCannotBeCreated();
    void outHtmCannotBeWritten();
    void clipboardKeptByAnotherProgram();
    void overlongFieldNameReportedOncePerName();
    void boxesWaitUntilOutHtmIsFree_data();
    void boxesWaitUntilOutHtmIsFree();
    void outHtmAsItsOwnTemplate();
    void secondCallReplacesFirst();
    void addExepath_data();
    void addExepath();

private:
    QString programDir() const { return dir_->path(); }
    QString outHtm() const { return dir_->filePath(QStringLiteral("out.htm")); }
    std::string templateAt(const QByteArray& bytes, const QString& name = QStringLiteral("t.tem"));
    void expectNoBoxes() { QVERIFY(desktop_->messageBoxes().empty()); }
    void expectOneBox(std::string_view text, std::string_view caption);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedDesktop> desktop_;
};

void TestGenerate::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    desktop_ = std::make_unique<ScriptedDesktop>();
    desktop_->setExecutablePath(dir_->filePath(QStringLiteral("bidloom")));
}

void TestGenerate::cleanup()
{
    QVERIFY(desktop_->allAnswersUsed());
    desktop_.reset();
    dir_.reset();
}

std::string TestGenerate::templateAt(const QByteArray& bytes, const QString& name)
{
    const QString path = dir_->filePath(name);
    writeFile(path, bytes);
    return QFile::encodeName(path).toStdString();
}

void TestGenerate::expectOneBox(std::string_view text, std::string_view caption)
{
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    const auto& box = desktop_->messageBoxes().front();
    QCOMPARE(box.text, platform::ansi::decodeText(text));
    QCOMPARE(box.caption, platform::ansi::decodeText(caption));
    QCOMPARE(box.buttons, platform::Buttons::Ok);
    QCOMPARE(box.icon, platform::Icon::None);
}

void TestGenerate::workedExamples_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<ValueList>("values");
    QTest::addColumn<QByteArray>("expected");

    using TF = TextField;
    const ValueList initial = MakeValueList(AdFields());
    const ValueList lamp = valuesWith({{TF::EdItemTitle, "Lamp"}});
    const QByteArray sub = "{IF ITEM.SUBTITLE.TEXT}Sub: {ITEM.SUBTITLE.TEXT}.{ENDIF} End";
    const QByteArray nested = "A{IF IMAGE1.TEXT}B{IF IMAGE2.TEXT}C{ENDIF}D{ENDIF}E";

    QTest::newRow("value") << QByteArray("Item: {ITEM.TITLE.TEXT}!") << lamp
                           << QByteArray("Item: Lamp!");
    QTest::newRow("condition, empty") << sub << initial << QByteArray(" End");
    QTest::newRow("condition, set")
        << sub << valuesWith({{TF::EdItemSubTitle, "Red"}}) << QByteArray("Sub: Red. End");
    QTest::newRow("no nesting, outer empty")
        << nested << valuesWith({{TF::EdImage2, "x"}}) << QByteArray("ADE");
    QTest::newRow("no nesting, inner empty")
        << nested << valuesWith({{TF::EdImage1, "x"}}) << QByteArray("ABDE");
    QTest::newRow("no nesting, both empty") << nested << initial << QByteArray("ADE");
    QTest::newRow("colour and size")
        << QByteArray("Colour {ITEM.TITLE.COLOR} size {ITEM.TITLE.SIZE}") << initial
        << QByteArray("Colour 000000 size 5");
    QTest::newRow("unknown and lower case")
        << QByteArray("a{FOO}b{item.title.text}c") << lamp << QByteArray("abc");
    QTest::newRow("lone closing brace") << QByteArray("a}b") << lamp << QByteArray("a}b");
    QTest::newRow("brace inside a field name")
        << QByteArray("x{{ITEM.TITLE.TEXT}y") << lamp << QByteArray("xy");
    QTest::newRow("CSS block swallowed")
        << QByteArray("body {color: red} p") << lamp << QByteArray("body  p");
    QTest::newRow("unclosed placeholder dropped")
        << QByteArray("abc{ITEM.TITLE.TEXT") << lamp << QByteArray("abc");
    QTest::newRow("unknown condition")
        << QByteArray("{IF FOO}x{ENDIF}") << initial << QByteArray("x");
    QTest::newRow("condition never closed")
        << QByteArray("{IF ITEM.TITLE.TEXT}x") << initial << QByteArray();
    QTest::newRow("near misses vanish")
        << QByteArray("1{if ITEM.TITLE.TEXT}2{IF  ITEM.TITLE.TEXT}3{ITEM.TITLE.TEXT }4{endif}5")
        << lamp << QByteArray("12345");
    QTest::newRow("NUL ends a field name")
        << QByteArray("<{ITEM.TITLE.TEXT\0junk}>", 24) << lamp << QByteArray("<Lamp>");
    QTest::newRow("colour condition never hides")
        << QByteArray("{IF ITEM.TITLE.COLOR}shown{ENDIF}") << initial << QByteArray("shown");
    QTest::newRow("size condition hides when empty")
        << QByteArray("{IF ITEM.TITLE.SIZE}shown{ENDIF}.") << valuesWith({{TF::cbTitleSize, ""}})
        << QByteArray(".");
    QTest::newRow("CR, LF and NUL pass")
        << QByteArray("a\r\n\0b", 5) << initial << QByteArray("a\r\n\0b", 5);
    QTest::newRow("description converted")
        << QByteArray("{ITEM.DESCRIPTION.TEXT}") << valuesWith({{TF::EdDescription, "one\r\ntwo"}})
        << QByteArray("one<br>\ntwo");
    const QByteArray summary = "{IF ITEM.SUMMARY.TEXT}[{ITEM.SUMMARY.BLOCK}]{ENDIF}|"
                               "{ITEM.SUMMARY.TEXT}|{ITEM.SUMMARY.BLOCK}";
    QTest::newRow("summary of the seller's own")
        << summary << valuesWith({{TF::EdSummary, "a\r\nb"}, {TF::EdDescription, "d"}})
        << "[" + summaryBlock("a<br>\nb") + "]|a<br>\nb|" + summaryBlock("a<br>\nb");
    QTest::newRow("summary made of the description, no block of the seller's")
        << summary << valuesWith({{TF::EdDescription, "<b>d</b>\r\ne"}})
        << "||" + summaryBlock("d<br>e");
    QTest::newRow("no summary of nothing") << summary << initial << QByteArray("||");
}

void TestGenerate::workedExamples()
{
    QFETCH(QByteArray, templ);
    QFETCH(ValueList, values);
    QFETCH(QByteArray, expected);

    // The window takes no template with a NUL in it (no template holds one); the expansion, as
    // bidloom-cli does it, still reads one as the language says.
    if (!templ.contains('\0')) {
        QCOMPARE(Generate(values, templateAt(templ)), 1);
        QCOMPARE(readFile(outHtm()), expected);
        expectNoBoxes();
    }
    QCOMPARE(expandInChunks(values, templ, std::max<qsizetype>(templ.size(), 1)), expected);
    // Compiled once, as batch does, whole and a byte at a time.
    QCOMPARE(expandCompiled(values, templ, std::max<qsizetype>(templ.size(), 1)).out, expected);
    QCOMPARE(expandCompiled(values, templ, 1).out, expected);
}

void TestGenerate::sharedTexts_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("problem");

    // The texts: "ship" holds a placeholder of its own, "empty" nothing; "none" is not there.
    const QByteArray missing = "No shared text is named \"none\"";
    QTest::newRow("a text") << QByteArray("<{TEXT ship}>") << QByteArray("<Free {ITEM.TITLE.TEXT}>")
                            << QByteArray();
    QTest::newRow("condition on a text") << QByteArray("{IF TEXT ship}[{TEXT ship}]{ENDIF}.")
                                         << QByteArray("[Free {ITEM.TITLE.TEXT}].") << QByteArray();
    QTest::newRow("condition on an empty text")
        << QByteArray("{IF TEXT empty}x{ENDIF}.{TEXT empty}") << QByteArray(".") << QByteArray();
    QTest::newRow("condition on a missing text hides in silence")
        << QByteArray("{IF TEXT none}[{TEXT none}]{ENDIF}.") << QByteArray(".") << QByteArray();
    QTest::newRow("a missing text is told and vanishes")
        << QByteArray("a{TEXT none}b{TEXT none}c") << QByteArray("abc") << missing;
    QTest::newRow("a missing text the output leaves out is not needed")
        << QByteArray("{IF ITEM.SUBTITLE.TEXT}{TEXT none}{ENDIF}ok") << QByteArray("ok")
        << QByteArray();
    QTest::newRow("names compared exactly")
        << QByteArray("1{TEXT Ship}2{text ship}3{TEXT  ship}4{TEXT ship }5{TEXTship}6")
        << QByteArray("123456") << QByteArray("No shared text is named \"Ship\"");
    QTest::newRow("a name that no text can have vanishes as before")
        << QByteArray("1{TEXT a.b}2{TEXT }3{TEXT a b}4{IF TEXT a/b}5{ENDIF}6")
        << QByteArray("123456") << QByteArray();
    QTest::newRow("NUL ends the name") << QByteArray("<{TEXT ship\0junk}>", 18)
                                       << QByteArray("<Free {ITEM.TITLE.TEXT}>") << QByteArray();
    QTest::newRow("a name of 64 bytes, and one of 65")
        << QByteArray("{TEXT " + QByteArray(64, 'n') + "}{TEXT " + QByteArray(65, 'n') + "}.")
        << QByteArray("long.") << QByteArray();
    QTest::newRow("conditions on texts do not nest either")
        << QByteArray("A{IF TEXT none}B{IF TEXT ship}C{ENDIF}D{ENDIF}E") << QByteArray("ADE")
        << QByteArray();
}

void TestGenerate::sharedTexts()
{
    QFETCH(QByteArray, templ);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, problem);

    SharedTextMap texts;
    texts.set("ship", "Free {ITEM.TITLE.TEXT}");
    texts.set("empty", "");
    texts.set(std::string(64, 'n'), "long");
    const ValueList values = valuesWith({{TextField::EdItemTitle, "Lamp"}});
    for (const qsizetype chunk : {std::max<qsizetype>(templ.size(), 1), qsizetype(1)}) {
        const WithTexts got = expandWithTexts(values, templ, chunk, texts);
        QCOMPARE(got.out, expected);
        QCOMPARE(got.problem, problem);
    }
}

void TestGenerate::sharedTextFailsTheFile()
{
    // ExpandTemplateFile writes the ad whole, then says which text it lacked; without texts at
    // all, every text is missing.
    const ValueList values = valuesWith({{TextField::EdItemTitle, "Lamp"}});
    StringSource templ("<html>{ITEM.TITLE.TEXT}{TEXT ship}.</html>");
    StringSink out;
    const auto failure =
        ExpandTemplateFile(values, &templ, "t.tem", &out, "out", [](const Message&) {});
    QVERIFY(failure);
    QCOMPARE(failure->text, std::string("No shared text is named \"ship\""));
    QCOMPARE(out.bytes(), std::string("<html>Lamp.</html>"));
    SharedTextMap texts;
    texts.set("ship", "&#937;");
    StringSource again("<html>{ITEM.TITLE.TEXT}{TEXT ship}.</html>");
    StringSink written;
    QVERIFY(!ExpandTemplateFile(
        values, &again, "t.tem", &written, "out", [](const Message&) {}, &texts));
    QCOMPARE(written.bytes(), std::string("<html>Lamp&#937;.</html>"));
}

void TestGenerate::chunkBoundariesDoNotMatter()
{
    const ValueList values =
        valuesWith({{TextField::EdItemTitle, "Lamp"}, {TextField::EdImage1, "pic.jpg"}});
    const QByteArray templ = "<p>{ITEM.TITLE.TEXT}</p>{IF IMAGE2.TEXT}<img>{ENDIF}{IF IMAGE1.TEXT}"
                             "<img src=\"{IMAGE1.TEXT}\">{ENDIF}{unknown}}{x{ITEM.TITLE.TEXT}end";
    const QByteArray whole = expandInChunks(values, templ, templ.size());
    QCOMPARE(whole, QByteArray("<p>Lamp</p><img src=\"pic.jpg\">}end"));
    for (qsizetype chunk = 1; chunk < templ.size(); ++chunk)
        QCOMPARE(expandInChunks(values, templ, chunk), whole);
}

void TestGenerate::largeTemplateAcrossChunks()
{
    // Placeholders and conditions straddle the boundaries between chunks of the file.
    const ValueList values = valuesWith({{TextField::EdItemTitle, "Lamp"}});
    QByteArray templ;
    QByteArray expected;
    for (int i = 0; templ.size() < 5 * qsizetype(kTemplateChunkSize); ++i) {
        const QByteArray filler(97 + i % 13, char('a' + i % 26));
        templ += filler + "{ITEM.TITLE.TEXT}{IF ITEM.SUBTITLE.TEXT}hidden{ENDIF}";
        expected += filler + "Lamp";
    }
    QCOMPARE(Generate(values, templateAt(templ)), 1);
    QCOMPARE(readFile(outHtm()), expected);
    QCOMPARE(expandInChunks(values, templ, 49998), expected);
    QCOMPARE(expandCompiled(values, templ, 49998).out, expected);
}

void TestGenerate::bracesAnywhereInABlock()
{
    // The scanner looks at 64 bytes at a time and hands a block without the brace it looks for
    // to a search of the rest: a placeholder is found wherever it stands against the blocks, after
    // a literal run of any length, with a name of any length (a NUL ends it, the rest is junk),
    // and a "}" outside a placeholder stays.
    const ValueList values = valuesWith({{TextField::EdItemTitle, "Lamp"}});
    for (int before = 0; before < 200; ++before) {
        for (const int junk : {0, 60, 150}) {
            QByteArray name = "ITEM.TITLE.TEXT";
            if (junk > 0)
                name += '\0' + QByteArray(junk, 'n');
            const QByteArray lone(before % 70, '}');
            const QByteArray templ = QByteArray(before, 'a') + '{' + name + '}' + lone +
                                     "{IF ITEM.SUBTITLE.TEXT}hidden{ENDIF}z";
            const QByteArray expected = QByteArray(before, 'a') + "Lamp" + lone + 'z';
            for (const qsizetype chunk : {templ.size(), qsizetype(65), qsizetype(7)}) {
                QCOMPARE(expandInChunks(values, templ, chunk), expected);
                QCOMPARE(expandCompiled(values, templ, chunk).out, expected);
            }
        }
    }
}

void TestGenerate::overlappedAsOneByOne_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<qint64>("readFailsAt"); // -1: never
    QTest::addColumn<qint64>("writeRoom");   // -1: all it needs

    // A dense template of many of the output's buffers and the read-ahead's blocks, read in many
    // chunks, with a field name too long at the given place.
    const auto dense = [](qsizetype size, qsizetype longNameAt) {
        QByteArray bytes;
        while (bytes.size() < size) {
            if (longNameAt >= 0 && bytes.size() >= longNameAt) {
                bytes += '{' + QByteArray(60000, 'n') + '}';
                longNameAt = -1;
            }
            bytes += "<td>{ITEM.TITLE.TEXT}</td>{IF ITEM.TITLE.TEXT}x{ENDIF}";
        }
        return bytes;
    };
    const qint64 k = 1024;
    const QByteArray large = dense(2048 * k, -1);
    QTest::newRow("whole") << large << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1) << qint64(-1);
    QTest::newRow("small") << dense(4 * k, 100) << qint64(-1) << qint64(-1);
    QTest::newRow("read fails in the first chunk") << large << qint64(1000) << qint64(-1);
    QTest::newRow("read fails past the blocks read ahead") << large << 700 * k << qint64(-1);
    QTest::newRow("read fails at a block's end") << large << 512 * k << qint64(-1);
    QTest::newRow("write fails at the first write") << large << qint64(-1) << qint64(1000);
    QTest::newRow("write fails past the first buffers") << large << qint64(-1) << 600 * k;
    QTest::newRow("write fails at a buffer's end") << large << qint64(-1) << 768 * k;
    QTest::newRow("write fails, a long name before")
        << dense(2048 * k, 10) << qint64(-1) << 600 * k;
    QTest::newRow("write fails, a long name after")
        << dense(2048 * k, 900 * k) << qint64(-1) << 600 * k;
    QTest::newRow("write fails, then the read") << large << 900 * k << 600 * k;
    QTest::newRow("read fails, then the write") << large << 600 * k << 700 * k;
}

void TestGenerate::overlappedAsOneByOne()
{
    QFETCH(QByteArray, templ);
    QFETCH(qint64, readFailsAt);
    QFETCH(qint64, writeRoom);

    const QString path = QString::fromStdString(templateAt(templ));
    const Expansion oneByOne = expandFile(path, false, readFailsAt, writeRoom);
    const Expansion overlapped = expandFile(path, true, readFailsAt, writeRoom);
    QCOMPARE(overlapped.told, oneByOne.told);
    QCOMPARE(overlapped.out.size(), oneByOne.out.size());
    QVERIFY(overlapped.out == oneByOne.out);
    // Each row is the case it is named for.
    const bool fails = readFailsAt >= 0 || writeRoom >= 0;
    QCOMPARE(!oneByOne.told.isEmpty() && oneByOne.told.last().startsWith("Unable to"), fails);
}

void TestGenerate::valuesAreNotRescanned()
{
    const ValueList values = valuesWith({{TextField::EdItemTitle, "{ITEM.TITLE.SIZE}"}});
    QCOMPARE(Generate(values, templateAt("[{ITEM.TITLE.TEXT}]")), 1);
    QCOMPARE(readFile(outHtm()), QByteArray("[{ITEM.TITLE.SIZE}]"));
}

void TestGenerate::clipboard_data()
{
    QTest::addColumn<QByteArray>("expansion");
    QTest::addColumn<QByteArray>("clipboard");

    QTest::newRow("html around the ad") << QByteArray("<html>Hello</html>") << QByteArray("Hello");
    QTest::newRow("closing tag then CR LF")
        << QByteArray("<html>Hello</html>\r\n") << QByteArray("Hello</");
    QTest::newRow("13 bytes") << QByteArray("<html></html>") << QByteArray();
    QTest::newRow("12 bytes") << QByteArray("<html></html").left(12) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("NUL ends the text") << QByteArray("<html>ab\0cd</html>", 18) << QByteArray("ab");
    QTest::newRow("Windows-1252 bytes")
        << QByteArray("<html>\x80 caf\xe9 &#937;</html>") << QByteArray("\x80 caf\xe9 &#937;");
    const QByteArray big = "<html>" + QByteArray(60000, 'x') + "</html>";
    QTest::newRow("longer than the read-back") << big << QByteArray(49985, 'x');
}

void TestGenerate::clipboard()
{
    QFETCH(QByteArray, expansion);
    QFETCH(QByteArray, clipboard);

    // No template that the window takes holds a NUL; the clipboard ends the text at one all the
    // same, as bidloom-cli's --clipboard gives it.
    if (expansion.contains('\0'))
        QVERIFY(platform::Clipboard().SetTextBuf(
            ClipboardText(std::string_view(expansion.constData(), std::size_t(expansion.size())))));
    else
        QCOMPARE(Generate(MakeValueList(AdFields()), templateAt(expansion)), 1);
    if (!expansion.contains('\0'))
        QCOMPARE(readFile(outHtm()), expansion);
    QCOMPARE(desktop_->clipboardTexts().size(), 1);
    QCOMPARE(desktop_->clipboard(), platform::ansi::decode(clipboard.toStdString()));
}

void TestGenerate::missingTemplate_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("no such.tem");
    QTest::newRow("empty path") << QString();
    QTest::newRow("folder") << QStringLiteral(".");
}

void TestGenerate::missingTemplate()
{
    QFETCH(QString, path);
    writeFile(outHtm(), "an older ad");
    desktop_->setClipboardText(QStringLiteral("before"));
    desktop_->queueAnswer(Answer::Ok);

    const std::string templatePath = QFile::encodeName(path).toStdString();
    QCOMPARE(Generate(MakeValueList(AdFields()), templatePath), 0);
    expectOneBox(messages::unableToFind(templatePath).text, "Error!");
    QCOMPARE(readFile(outHtm()), QByteArray());
    QCOMPARE(desktop_->clipboard(), QStringLiteral("before"));
}

void TestGenerate::outHtmCannotBeCreated()
{
    // A folder in the place of out.htm cannot be opened for writing, not even by root.
    QVERIFY(QDir(programDir()).mkdir(QStringLiteral("out.htm")));
    desktop_->queueAnswer(Answer::Ok);
    QCOMPARE(Generate(MakeValueList(AdFields()), templateAt("<html>x</html>")), 0);
    expectOneBox("Unable to create 'out.htm'", "Error!");
    QVERIFY(desktop_->clipboardTexts().isEmpty());
}

void TestGenerate::outHtmCannotBeWritten()
{
    const std::string templ = templateAt("<html>a full disk</html>");
    desktop_->setClipboardText(QStringLiteral("before"));
    desktop_->queueAnswer(Answer::Ok);
    const FileSizeLimit fullDisk(8);
    QCOMPARE(Generate(MakeValueList(AdFields()), templ), 0);
    expectOneBox("Unable to write 'out.htm'", "Error!");
    QCOMPARE(desktop_->clipboard(), QStringLiteral("before"));
}

void TestGenerate::clipboardKeptByAnotherProgram()
{
    desktop_->setClipboardText(QStringLiteral("another program's text"));
    desktop_->setClipboardTaken(true);
    desktop_->queueAnswer(Answer::Ok);
    const QByteArray ad = "<html>the ad</html>";
    QCOMPARE(Generate(MakeValueList(AdFields()), templateAt(ad)), 0);
    expectOneBox("Unable to put the ad on the clipboard", "Error!");
    QCOMPARE(readFile(outHtm()), ad);
    QCOMPARE(desktop_->clipboard(), QStringLiteral("another program's text"));
}

void TestGenerate::overlongFieldNameReportedOncePerName()
{
    const QByteArray templ = "a{" + QByteArray(50005, 'x') + "}b{" + QByteArray(50000, 'y') +
                             "}c{" + QByteArray(200000, 'z');
    desktop_->queueAnswer(Answer::Ok);
    desktop_->queueAnswer(Answer::Ok);
    QCOMPARE(Generate(MakeValueList(AdFields()), templateAt(templ)), 1);
    QCOMPARE(readFile(outHtm()), QByteArray("abc"));
    // The first and last names outgrow the field buffer; the second just fits.
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    for (const auto& box : desktop_->messageBoxes()) {
        QCOMPARE(box.text, QStringLiteral("Generate:Exceeded field buf size"));
        QCOMPARE(box.caption, QStringLiteral("Oops!"));
    }
    // The compiled form reports them again at every expansion, wherever the chunks end.
    for (const qsizetype chunk : {qsizetype(7), qsizetype(kTemplateChunkSize), templ.size()}) {
        const Compiled compiled = expandCompiled(MakeValueList(AdFields()), templ, chunk);
        QCOMPARE(compiled.out, QByteArray("abc"));
        QCOMPARE(compiled.namesTooLong, 2);
    }
}

void TestGenerate::boxesWaitUntilOutHtmIsFree_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<bool>("found");
    QTest::newRow("template missing") << QByteArray() << false;
    QTest::newRow("field name too long") << ("<{" + QByteArray(50001, 'x') + "}>") << true;
}

void TestGenerate::boxesWaitUntilOutHtmIsFree()
{
    // Another instance that waits for out.htm must not wait on a box the user has yet to close.
    QFETCH(QByteArray, templ);
    QFETCH(bool, found);
    const std::string path = found ? templateAt(templ) : std::string("missing.tem");
    std::vector<bool> freeWhileShown;
    desktop_->setWhileMessageBoxShown([&](const platform::MessageBoxRequest&) {
        const int fd = ::open(QFile::encodeName(outHtm()).constData(), O_RDONLY);
        freeWhileShown.push_back(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
        if (fd >= 0)
            ::close(fd);
    });
    desktop_->queueAnswer(Answer::Ok);
    QCOMPARE(Generate(MakeValueList(AdFields()), path), found ? 1 : 0);
    QCOMPARE(freeWhileShown, std::vector<bool>{true});
}

void TestGenerate::outHtmAsItsOwnTemplate()
{
    writeFile(outHtm(), "<html>old ad</html>");
    QCOMPARE(Generate(MakeValueList(AdFields()), QFile::encodeName(outHtm()).toStdString()), 1);
    QCOMPARE(readFile(outHtm()), QByteArray());
    QCOMPARE(desktop_->clipboard(), QString());
}

void TestGenerate::secondCallReplacesFirst()
{
    const ValueList values = MakeValueList(AdFields());
    QCOMPARE(
        Generate(values, templateAt("<html>the first, longer ad</html>", QStringLiteral("a.tem"))),
        1);
    QCOMPARE(Generate(values, templateAt("<html>second</html>", QStringLiteral("b.tem"))), 1);
    QCOMPARE(readFile(outHtm()), QByteArray("<html>second</html>"));
    QCOMPARE(desktop_->clipboardTexts(),
             QStringList({QStringLiteral("the first, longer ad"), QStringLiteral("second")}));
}

void TestGenerate::addExepath_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("program folder") << QStringLiteral("/opt/ads/bidloom") << QByteArray("out.htm")
                                    << QByteArray("/opt/ads/out.htm");
    QTest::newRow("root") << QStringLiteral("/bidloom") << QByteArray("out.htm")
                          << QByteArray("/out.htm");
    QTest::newRow("name with a folder")
        << QStringLiteral("/opt/ads/bidloom") << QByteArray("sub/help.htm")
        << QByteArray("/opt/ads/sub/help.htm");
    QTest::newRow("backslash is no separator here")
        << QStringLiteral("/opt/a\\b/bidloom") << QByteArray("x") << QByteArray("/opt/a\\b/x");
    QTest::newRow("non-ASCII folder")
        << QStringLiteral("/home/z\u00fc/\u03a9/bidloom") << QByteArray("out.htm")
        << QByteArray("/home/z\xc3\xbc/\xce\xa9/out.htm");
    const QString dir254 = u'/' + QString(245, u'd') + u'/';
    QTest::newRow("254 characters") << dir254 + QStringLiteral("bidloom") << QByteArray("out.htm")
                                    << (dir254.toLatin1() + "out.htm");
    // Longer paths are whole too: no message about a buffer the path no longer goes through.
    QTest::newRow("255 characters") << dir254 + QStringLiteral("bidloomx") << QByteArray("out.htm")
                                    << (dir254.toLatin1() + "out.htm");
    const QString dir4000 = u'/' + QString(3990, u'd') + u'/';
    QTest::newRow("4000 characters") << dir4000 + QStringLiteral("bidloom") << QByteArray("out.htm")
                                     << (dir4000.toLatin1() + "out.htm");
}

void TestGenerate::addExepath()
{
    QFETCH(QString, exe);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);

    desktop_->setExecutablePath(exe);
    QCOMPARE(QByteArray::fromStdString(AddExepath(name.toStdString())), expected);
    expectNoBoxes();
}

QTEST_GUILESS_MAIN(TestGenerate)
#include "tst_generate.moc"
