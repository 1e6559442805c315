// Makes the desktop's icon sizes from the program's one 32 x 32 icon: whole multiples are
// enlarged pixel for pixel, so the small picture stays crisp rather than blurred; other sizes
// are smoothed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s icon.png output-folder size...\n", argv[0]);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage source = icon.convertToFormat(QImage::Format_ARGB32);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        const bool wholeMultiple = size % source.width() == 0;
        const QImage scaled =
            source.scaled(size, size, Qt::IgnoreAspectRatio,
                          wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
        const QString path = out.filePath(QStringLiteral("%1.png").arg(size));
        if (!scaled.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
