#include "platform/QtDesktop.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qwindowsmime_p.h>

#include <cstring>
#include <windows.h>

namespace platform {
namespace {

// The clipboard's text with the line breaks it was given: Qt's own conversion writes every LF
// as CR LF. The ad pasted is then the same text as on Linux, in the web edition and from
// `bidloom-cli generate --clipboard`, an ad's own CR LF stays one, and a browser's description
// box reads either break alike. Text read from the clipboard is left to Qt's conversion.
class TextAsGiven final : public QNativeInterface::Private::QWindowsMime
{
public:
    bool canConvertFromMime(const FORMATETC& format, const QMimeData* data) const override
    {
        return (format.cfFormat == CF_UNICODETEXT || format.cfFormat == CF_TEXT) &&
               (format.tymed & TYMED_HGLOBAL) && data->hasText();
    }

    bool convertFromMime(const FORMATETC& format, const QMimeData* data,
                         STGMEDIUM* medium) const override
    {
        if (!canConvertFromMime(format, data))
            return false;
        const QString text = data->text();
        // The ANSI text for the programs that read no other, as Qt gives it.
        const QByteArray bytes = format.cfFormat == CF_TEXT
                                     ? text.toLocal8Bit()
                                     : QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                                  text.size() * qsizetype(sizeof(char16_t)));
        const std::size_t end = format.cfFormat == CF_TEXT ? 1 : sizeof(char16_t);
        HGLOBAL memory =
            ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::size_t(bytes.size()) + end);
        if (!memory)
            return false;
        void* at = ::GlobalLock(memory);
        if (!at) {
            ::GlobalFree(memory);
            return false;
        }
        std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return true;
    }

    QList<FORMATETC> formatsForMime(const QString&, const QMimeData*) const override
    {
        return {}; // Qt's own converter lists the text's formats
    }

    bool canConvertToMime(const QString&, IDataObject*) const override { return false; }

    QVariant convertToMime(const QString&, IDataObject*, QMetaType) const override { return {}; }

    QString mimeForFormat(const FORMATETC&) const override { return {}; }
};

} // namespace

void QtDesktop::setUpClipboard()
{
    using QNativeInterface::Private::QWindowsApplication;
    static TextAsGiven converter;
    if (auto* windows = qGuiApp->nativeInterface<QWindowsApplication>()) {
        // Registered once for the run; the converter registered last is asked first.
        static const bool registered = (windows->registerMime(&converter), true);
        Q_UNUSED(registered);
    }
}

} // namespace platform
