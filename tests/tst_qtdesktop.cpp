#include "platform/QtDesktop.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

// The real desktop, as far as it can be tried without showing a dialog to anybody.
class TestQtDesktop : public QObject
{
    Q_OBJECT

public:
    TestQtDesktop(QString configHome, QString tempDir)
        : configHome_(std::move(configHome)), tempDir_(std::move(tempDir))
    {}

private Q_SLOTS:
    void customColoursStoredNowhere();
    void dialogsLeaveNoFolder();

private:
    QString configHome_;
    QString tempDir_;
};

void TestQtDesktop::customColoursStoredNowhere()
{
    // Qt itself writes the custom colours into the file every Qt program shares when a colour
    // dialog goes.
    const QString shared = configHome_ + QStringLiteral("/QtProject.conf");
    QColorDialog::setCustomColor(0, Qt::red);
    delete new QColorDialog;
    QVERIFY(QFile::exists(shared));
    QVERIFY(QFile::remove(shared));

    const platform::QtDesktop desktop;
    QColorDialog::setCustomColor(1, Qt::blue);
    delete new QColorDialog;
    QVERIFY(!QFile::exists(shared));
    QCOMPARE(QColorDialog::customColor(1), QColor(Qt::blue));
}

// A run that is killed removes nothing: whatever the desktop puts in a folder of its own stays
// behind. So the dialogs must keep what they keep without one, in the temporary folder or
// among the user's settings.
void TestQtDesktop::dialogsLeaveNoFolder()
{
    const auto entries = [](const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList configBefore = entries(configHome_);
    {
        const platform::QtDesktop desktop;
        QColorDialog::setCustomColor(2, Qt::green);
        delete new QColorDialog;
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(tempDir_);
        dialog.show();
        static_cast<QDialog&>(dialog).accept();
        QCOMPARE(entries(tempDir_), QStringList());
        QCOMPARE(entries(configHome_), configBefore);
        QCOMPARE(QColorDialog::customColor(2), QColor(Qt::green));
    }
    QCOMPARE(entries(tempDir_), QStringList());
}

int main(int argc, char* argv[])
{
    // Before anything reads where the user's settings and temporary files lie.
    const QTemporaryDir configHome;
    const QTemporaryDir tempDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // As on a desktop, where it is set; else Qt makes one in the temporary folder.
    const QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    qputenv("TMPDIR", QFile::encodeName(tempDir.path()));
    QApplication app(argc, argv);
    TestQtDesktop test(configHome.path(), tempDir.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtdesktop.moc"
