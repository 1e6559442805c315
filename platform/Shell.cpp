#include "platform/Shell.h"

#include "platform/Ansi.h"
#include "platform/Desktop.h"
#include "platform/FileNames.h"

#include <QUrl>

namespace platform {

void ShellOpen(std::string_view target)
{
    const QString text = ansi::decodeText(target);
    for (const auto scheme : {u"http:", u"https:", u"mailto:"}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            desktop().openUrl(QUrl(text, QUrl::StrictMode));
            return;
        }
    }
    desktop().openUrl(QUrl::fromLocalFile(text));
}

void ShellOpenFile(const std::string& path)
{
    if (path.empty()) // no file to show: a data folder that is not to be used, say
        return;
    desktop().openUrl(QUrl::fromLocalFile(QtPath(path)));
}

} // namespace platform
