#include "platform/Dialogs.h"

#include "platform/Ansi.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

bool TFileDialog::Execute()
{
    const auto chosen = desktop().chooseFile({kind_, QtPath(FileName), ansi::decodeText(DefaultExt),
                                              ansi::decodeText(Filter), QtPath(InitialDir)});
    if (!chosen || chosen->isEmpty())
        return false;
    QString path = *chosen;
    if (!DefaultExt.empty() && QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'.'))
        path += u'.' + ansi::decodeText(DefaultExt);
    FileName = FileSystemName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return true;
}

bool TColorDialog::Execute()
{
    const auto chosen = desktop().chooseColor({Color, CustomColors});
    if (!chosen)
        return false;
    Color = chosen->color.rgbOnly();
    CustomColors = chosen->customColors;
    return true;
}

} // namespace platform
