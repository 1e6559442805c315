#include "tests/support/ScriptedDesktop.h"

#include <QCoreApplication>
#include <QTest>

#include <utility>

namespace platform {
namespace {

void failUnexpected(const QString& what)
{
    const QByteArray message =
        (QStringLiteral("Unexpected ") + what + QStringLiteral(" with no answer queued")).toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}

} // namespace

ScriptedDesktop::ScriptedDesktop() : executablePath_(QCoreApplication::applicationFilePath())
{
    installDesktop(this);
}

ScriptedDesktop::~ScriptedDesktop()
{
    installDesktop(nullptr);
}

void ScriptedDesktop::clearRecords()
{
    messageBoxes_.clear();
    fileDialogs_.clear();
    colorDialogs_.clear();
    clipboardTexts_.clear();
    openedUrls_.clear();
}

Answer ScriptedDesktop::showMessageBox(const MessageBoxRequest& request)
{
    messageBoxes_.push_back(request);
    if (whileMessageBoxShown_)
        whileMessageBoxShown_(request);
    if (answers_.empty()) {
        failUnexpected(QStringLiteral("message box \"") + request.text + u'"');
        return Answer::Cancel;
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool ScriptedDesktop::setClipboardText(const QString& text)
{
    if (clipboardTaken_)
        return false;
    clipboardTexts_ << text;
    return true;
}

std::optional<QString> ScriptedDesktop::chooseFile(const FileDialogRequest& request)
{
    fileDialogs_.push_back(request);
    if (fileNames_.empty()) {
        failUnexpected(QStringLiteral("file dialog"));
        return std::nullopt;
    }
    const QString answer = fileNames_.front();
    fileNames_.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

std::optional<ColorDialogResult> ScriptedDesktop::chooseColor(const ColorDialogRequest& request)
{
    colorDialogs_.push_back(request);
    if (colors_.empty()) {
        failUnexpected(QStringLiteral("colour dialog"));
        return std::nullopt;
    }
    const auto answer = colors_.front();
    colors_.pop_front();
    return answer;
}

} // namespace platform
