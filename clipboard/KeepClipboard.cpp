// bidloom-clipboard < text: keeps the text (UTF-8) on the X11 clipboard after the window that put
// it there has ended, and ends as soon as another program takes the clipboard. An X11 clipboard
// lives in the program that owns it. A clipboard manager, where one runs, is not left to keep it:
// a program that owns the clipboard as it ends offers it to the manager and waits for the answer,
// up to five seconds, which some managers never give (xfce4-clipman, which copies the text into
// its history as soon as it appears). This program owns the clipboard until another takes it, so
// neither it nor the window ever waits.

#include "core/Messages.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t owner(xcb_connection_t* connection, xcb_atom_t selection)
{
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

} // namespace

int main(int argc, char* argv[])
{
    // Whatever else the window held without close-on-exec (the pipe of a script that waits for
    // the window's end, a file on a disk to be unmounted) this process, which outlives the
    // window, lets go of at once.
    ::closefrom(STDERR_FILENO + 1);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", messages::kKeeperCannotRead.data());
        return 1;
    }
    const QString text = QString::fromUtf8(input.readAll());
    input.close();
    // The text is read: the memory it came in goes with it.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }

    // Any other platform's clipboard would end with this process, or never let it end.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return 1;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t clipboardAtom = atom(connection, "CLIPBOARD");

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    const xcb_window_t ours = owner(connection, clipboardAtom);
    if (ours == XCB_NONE || clipboard->text() != text)
        return 1;

    // Qt tells of a new owner; the timer makes sure of it should that news not come.
    const auto endWhenTaken = [&] {
        if (owner(connection, clipboardAtom) != ours)
            QCoreApplication::quit();
    };
    QObject::connect(clipboard, &QClipboard::changed, &app, endWhenTaken);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, endWhenTaken);
    poll.start(1000);
    return app.exec();
}
