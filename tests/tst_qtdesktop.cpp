#include "platform/QtDesktop.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The real desktop, as far as it can be tried without showing a dialog to anybody.
class TestQtDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestQtDesktop(QString configHome) : configHome_(std::move(configHome)) {}

private Q_SLOTS:
    void customColoursStoredNowhere();

private:
    QString configHome_;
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

int main(int argc, char* argv[])
{
    // Before anything reads where the user's settings lie.
    const QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);
    TestQtDesktop test(configHome.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtdesktop.moc"
