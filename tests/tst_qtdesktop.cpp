#include "platform/QtDesktop.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(platform::FileDialogKind)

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
    void typedFullPath_data();
    void typedFullPath();
    void startFolder_data();
    void startFolder();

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

void TestQtDesktop::typedFullPath_data()
{
    QTest::addColumn<platform::FileDialogKind>("kind");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("offered"); // the last name chosen, in the box
    QTest::addColumn<QString>("typed");   // in the folder shown

    const QString load = QStringLiteral("Bidloom Files (*.bdl)|*.bdl|Lotwick Files (*.lwk)|*.lwk");
    const QString save = QStringLiteral("Bidloom (*.bdl)|*.bdl");
    const QString choose = QStringLiteral("Bidloom Templates (*.tem)|*.tem");
    using K = platform::FileDialogKind;
    QTest::newRow("Load Ad, another ad")
        << K::Open << load << QStringLiteral("lamp.bdl") << QStringLiteral("kettle.bdl");
    QTest::newRow("Load Ad, the ad offered")
        << K::Open << load << QStringLiteral("lamp.bdl") << QStringLiteral("lamp.bdl");
    QTest::newRow("Save Ad, over another ad")
        << K::Save << save << QStringLiteral("lamp.bdl") << QStringLiteral("kettle.bdl");
    QTest::newRow("Save Ad, a new name")
        << K::Save << save << QStringLiteral("lamp.bdl") << QStringLiteral("new ad.bdl");
    QTest::newRow("Choose") << K::Open << choose << QStringLiteral("classic.tem")
                            << QStringLiteral("other.tem");
}

// Typed into Qt's own dialog, the full path of a file in the folder it shows is taken as the
// user typed it: Enter accepts it.
void TestQtDesktop::typedFullPath()
{
    QFETCH(platform::FileDialogKind, kind);
    QFETCH(QString, filter);
    QFETCH(QString, offered);
    QFETCH(QString, typed);

    const QTemporaryDir folder;
    for (const auto* name : {"lamp.bdl", "kettle.bdl", "classic.tem", "other.tem"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = folder.filePath(typed);
    bool typedIn = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        // The folder is read in the background; the test types once its files are shown.
        if (edit == nullptr || view == nullptr ||
            !QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; })) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, path);
        QTest::qWait(100);
        typedIn = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });

    platform::QtDesktop desktop;
    const auto chosen =
        desktop.chooseFile({kind, folder.filePath(offered), QString(), filter, QString()});
    QVERIFY(typedIn);
    QVERIFY2(chosen.has_value(), "Enter did not take the typed path");
    QCOMPARE(*chosen, path);
}

void TestQtDesktop::startFolder_data()
{
    QTest::addColumn<bool>("nameOffered");
    QTest::newRow("no name yet: the folder asked for") << false;
    QTest::newRow("the last name chosen: its own folder") << true;
}

// The dialog opens in the folder asked for until a name has been chosen, and a bare name typed
// there is a file of that folder.
void TestQtDesktop::startFolder()
{
    QFETCH(bool, nameOffered);
    const QTemporaryDir start;
    const QTemporaryDir other;
    const QString expected = nameOffered ? other.path() : start.path();
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        shown = dialog->directory().absolutePath();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("mine.bdl"));
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });
    platform::QtDesktop desktop;
    const auto chosen =
        desktop.chooseFile({platform::FileDialogKind::Save,
                            nameOffered ? other.filePath(QStringLiteral("last.bdl")) : QString(),
                            QString(), QStringLiteral("Bidloom (*.bdl)|*.bdl"), start.path()});
    QCOMPARE(shown, expected);
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, expected + QStringLiteral("/mine.bdl"));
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
