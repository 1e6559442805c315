#include "core/template/ValueList.h"
#include "mainform/PagesDlg.h"
#include "mainform/SetList.h"
#include "platform/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/WindowControls.h"

#include <QTemporaryDir>
#include <QTest>

// The window's fields as the value list sees them.
class TestSetList : public QObject
{
    Q_OBJECT

public:
    TestSetList()
    {
        // An empty program folder: no default ad file to load.
        desktop_.setExecutablePath(programDir_.filePath(QStringLiteral("bidloom")));
    }

private Q_SLOTS:
    void firstStart();
    void controlsFeedTheirKeys();
    void controlsSpeakWindows1252();

private:
    QTemporaryDir programDir_;
    platform::ScriptedDesktop desktop_;
};

namespace {

std::string valueOf(const ValueList& values, std::string_view key)
{
    return values[*FindTemplateKey(key)];
}

} // namespace

void TestSetList::firstStart()
{
    TPagesDlg form;
    QCOMPARE(form.ReadFields(), AdFields());
    QCOMPARE(form.ColorOf(ColorField::BckGndColor), kWhite);
    QCOMPARE(form.ColorOf(ColorField::TitleColor), kBlack);
    QCOMPARE(controlOf<platform::TComboBox>(form, "cbTitleSize")->count(), 7);
    QCOMPARE(controlOf<platform::TComboBox>(form, "cbAdFont")->itemText(3),
             QStringLiteral("Comic Sans MS"));
    QCOMPARE(SetList(form), MakeValueList(AdFields()));
    // Each field is the control of its name.
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        QCOMPARE(dynamic_cast<platform::TextControl*>(controlOf(form, kTextFields[i].name.data())),
                 &form.TextControlOf(TextField(i)));
}

void TestSetList::controlsFeedTheirKeys()
{
    TPagesDlg form;
    controlOf<platform::TEdit>(form, "EdItemTitle")->setText(QStringLiteral("Lamp"));
    controlOf<platform::TComboBox>(form, "cbTitleSize")->setEditText(QStringLiteral("9"));
    controlOf<platform::TComboBox>(form, "cbSubTitleSize")->setEditText(QString());
    controlOf<platform::TMemo>(form, "EdDescription")->setPlainText(QStringLiteral("a\nb"));
    controlOf<platform::TComboBox>(form, "cbAdFont")->setCurrentIndex(1);
    form.SetColor(ColorField::BckGndColor, 0xFF0000);
    form.SetColor(ColorField::NameColor, 0x0000FF);

    const ValueList values = SetList(form);
    QCOMPARE(valueOf(values, "ITEM.TITLE.TEXT"), "Lamp");
    QCOMPARE(valueOf(values, "ITEM.TITLE.SIZE"), "9");
    QCOMPARE(valueOf(values, "ITEM.SUBTITLE.SIZE"), "");
    QCOMPARE(valueOf(values, "ITEM.DESCRIPTION.TEXT"), "a<br>\nb");
    QCOMPARE(valueOf(values, "ADFONT.TEXT"), "Courier");
    QCOMPARE(valueOf(values, "BACKGROUND.COLOR"), "0000FF");
    QCOMPARE(valueOf(values, "NAME.FONT.COLOR"), "FF0000");
}

void TestSetList::controlsSpeakWindows1252()
{
    TPagesDlg form;
    const std::string description = "caf\xe9 \x80\xa0\r\n&#937;\r\n\r\nend";
    controlOf<platform::TMemo>(form, "EdDescription")->SetText(description);
    QCOMPARE(controlOf<platform::TMemo>(form, "EdDescription")->toPlainText().split(u'\n').size(),
             4);
    QCOMPARE(controlOf<platform::TMemo>(form, "EdDescription")->Text(), description);

    controlOf<platform::TEdit>(form, "EdItemTitle")->setText(QStringLiteral("\u03a9 \u20ac"));
    QCOMPARE(controlOf<platform::TEdit>(form, "EdItemTitle")->Text(), "&#937; \x80");
    controlOf<platform::TComboBox>(form, "cbAdFont")->SetText("Times \xe9");
    QCOMPARE(controlOf<platform::TComboBox>(form, "cbAdFont")->currentText(),
             QStringLiteral("Times \u00e9"));
}

QTEST_MAIN(TestSetList)
#include "tst_setlist.moc"
