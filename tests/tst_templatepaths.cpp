#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowControls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// An ad's template path finds the template of the program's folder by one rule: the window's
// Generate Ad, bidloom-cli generate and batch of a folder of ads, each row of the table that the
// web page's test reads too (tests/fixtures/template-paths.txt), run from a folder that holds no
// template, with a program folder that holds templates/classic.tem.

class TestTemplatePaths : public QObject
{
    Q_OBJECT

public:
    TestTemplatePaths()
    {
        desktop_.setExecutablePath(programDir_.filePath(QStringLiteral("bidloom")));
        platform::Application().SetTitle("Bidloom");
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void oneRule_data();
    void oneRule();

private:
    QString cli() const { return programDir_.filePath(QStringLiteral("bidloom-cli")); }

    QTemporaryDir programDir_;
    QTemporaryDir workDir_;
    QString startFolder_;
    platform::ScriptedDesktop desktop_;
};

void TestTemplatePaths::initTestCase()
{
    QVERIFY(QDir(programDir_.path()).mkdir(QStringLiteral("templates")));
    writeFile(programDir_.filePath(QStringLiteral("templates/classic.tem")),
              "<html>{ITEM.TITLE.TEXT}</html>");
    // The command line in that program folder: it finds its folder by its own path.
    QVERIFY(QFile::copy(QStringLiteral(BIDLOOM_CLI), cli()));
    startFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir_.path()));
}

void TestTemplatePaths::cleanupTestCase()
{
    QDir::setCurrent(startFolder_);
}

void TestTemplatePaths::oneRule_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("found");
    QFile table(QStringLiteral(BIDLOOM_TEMPLATE_PATHS));
    QVERIFY(table.open(QIODevice::ReadOnly));
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> cells = line.split('\t');
        QCOMPARE(cells.size(), 2);
        QTest::newRow(cells[0].constData()) << cells[0] << (cells[1] == "found");
    }
}

void TestTemplatePaths::oneRule()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, found);
    const QString work = workDir_.path();

    // The window.
    {
        TPagesDlg form;
        controlOf<platform::TEdit>(form, "edTemplate")->SetText(path.toStdString());
        desktop_.clearRecords();
        desktop_.queueAnswer(platform::Answer::Ok);
        form.BtnGenAdClick();
        QCOMPARE(desktop_.messageBoxes().size(), 1u);
        const QString told = desktop_.messageBoxes().front().text;
        QVERIFY2(told.startsWith(QStringLiteral("Unable to find")) != found, qPrintable(told));
    }

    // bidloom-cli generate of an ad file that names it.
    AdFields ad;
    ad[TextField::edTemplate] = path.toStdString();
    writeFile(work + QStringLiteral("/ad.bdl"), QByteArray::fromStdString(EncodeAdFile(ad)));
    QProcess process;
    process.setWorkingDirectory(work);
    const ProgramRun generate = RunToEnd(process, cli(),
                                         {QStringLiteral("generate"), QStringLiteral("ad.bdl"),
                                          QStringLiteral("-o"), QStringLiteral("out.htm")});
    QVERIFY2((generate.exitCode == 0) == found, generate.err.constData());

    // batch of a folder that holds it.
    QDir(work + QStringLiteral("/ads")).removeRecursively();
    QDir(work + QStringLiteral("/shop")).removeRecursively();
    QVERIFY(QDir(work).mkdir(QStringLiteral("ads")));
    QVERIFY(QFile::rename(work + QStringLiteral("/ad.bdl"), work + QStringLiteral("/ads/ad.bdl")));
    QProcess shop;
    shop.setWorkingDirectory(work);
    const ProgramRun batch = RunToEnd(shop, cli(),
                                      {QStringLiteral("batch"), QStringLiteral("ads"),
                                       QStringLiteral("-o"), QStringLiteral("shop")});
    QVERIFY2((batch.exitCode == 0) == found, batch.err.constData());
    QCOMPARE(QFile::exists(work + QStringLiteral("/shop/ad.htm")), found);
}

QTEST_MAIN(TestTemplatePaths)
#include "tst_templatepaths.moc"
