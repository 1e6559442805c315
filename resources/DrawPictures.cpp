// Draws the program's pictures into the folder given, at build time, so that they come from
// this source rather than from binary files nobody can change.

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cstdio>

namespace {

const QColor kInk(0x1B, 0x2A, 0x4A);
const QColor kTeal(0x1F, 0x7A, 0x8C);
const QColor kAmber(0xF2, 0xA5, 0x41);
const QColor kPaper(0xFB, 0xF8, 0xF1);

QImage canvas(int width, int height, const QColor& fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Few colours are used, so the nearest of 256 needs no dithering, which would speckle the
// small pictures.
QImage to256Colours(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Indexed8,
                                 Qt::ThresholdDither | Qt::ThresholdAlphaDither | Qt::AvoidDither);
}

// A fountain pen lying along the x axis, its nib at the origin pointing left; the painter's
// transform puts it in place.
void drawPen(QPainter& p, qreal length, qreal thickness)
{
    const qreal nib = thickness * 1.6;
    QPainterPath nibPath;
    nibPath.moveTo(0, 0);
    nibPath.lineTo(nib, -thickness * 0.42);
    nibPath.lineTo(nib, thickness * 0.42);
    nibPath.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0xCE, 0xD6));
    p.drawPath(nibPath);
    p.setPen(QPen(kInk, std::max<qreal>(1.0, thickness / 8)));
    p.drawLine(QPointF(thickness * 0.15, 0), QPointF(nib * 0.8, 0));

    QLinearGradient body(0, -thickness / 2, 0, thickness / 2);
    body.setColorAt(0, kAmber.lighter(130));
    body.setColorAt(1, kAmber.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(nib, -thickness / 2, length - nib, thickness), thickness / 3,
                      thickness / 3);
    p.setBrush(kInk);
    p.drawRect(QRectF(nib + (length - nib) * 0.55, -thickness / 2, thickness * 0.5, thickness));
    p.drawRect(QRectF(nib + (length - nib) * 0.62, -thickness / 2 - thickness * 0.12,
                      (length - nib) * 0.3, thickness * 0.18));
}

// The window's icon, 32 pixels from the icon's SVG source, which the desktop's sizes come from
// too.
QImage applicationIcon(const QString& svg)
{
    QSvgRenderer source(svg);
    if (!source.isValid())
        return {};
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    source.render(&p);
    p.end();
    return to256Colours(image);
}

// A 3 x 3 grid of colour swatches, the same on every colour button.
QImage palette()
{
    static const QColor swatches[9] = {
        QColor(0xE0, 0x20, 0x20), QColor(0xF5, 0xD0, 0x20), QColor(0x30, 0xB0, 0x40),
        QColor(0x20, 0xB8, 0xD8), QColor(0x20, 0x40, 0xD0), QColor(0xC0, 0x30, 0xC0),
        QColor(0x00, 0x00, 0x00), QColor(0x90, 0x90, 0x90), QColor(0xFF, 0xFF, 0xFF),
    };
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0x40, 0x40, 0x40));
    for (int i = 0; i < 9; ++i) {
        p.setBrush(swatches[i]);
        p.drawRect((i % 3) * 7 + 1, (i / 3) * 7 + 1, 5, 5);
    }
    p.end();
    return to256Colours(image);
}

// The vendor's mark above an invitation to visit its web site.
QImage logo()
{
    QImage image = canvas(72, 81, kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kTeal, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 71, 80));
    // Threads of a loom crossing: the mark.
    const QRectF mark(16, 6, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(mark);
    p.setClipRegion(QRegion(mark.toRect(), QRegion::Ellipse));
    for (int i = 0; i < 5; ++i) {
        p.setBrush(i % 2 == 0 ? kAmber : kTeal.lighter(130));
        p.drawRect(QRectF(mark.left() + 4 + i * 7, mark.top(), 4, mark.height()));
        p.setBrush(i % 2 == 0 ? kTeal.lighter(130) : kAmber);
        p.drawRect(QRectF(mark.left(), mark.top() + 4 + i * 7, mark.width(), 3));
    }
    p.setClipping(false);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 48, 72, 14), Qt::AlignCenter, QStringLiteral("Visit us"));
    font.setBold(false);
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(kTeal.darker(120));
    p.drawText(QRectF(0, 62, 72, 14), Qt::AlignCenter, QStringLiteral("on the web"));
    p.end();
    return image;
}

// The product's name beside a pen.
QImage banner()
{
    QImage image = canvas(305, 107, kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 305, 107);
    back.setColorAt(0, kInk);
    back.setColorAt(1, kTeal);
    p.fillRect(image.rect(), back);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int x = -107; x < 305; x += 9)
        p.drawLine(x, 107, x + 107, 0);

    p.save();
    p.translate(24, 86);
    p.rotate(-38);
    drawPen(p, 92, 14);
    p.restore();
    // The line the pen has just written.
    p.setPen(QPen(kAmber, 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stroke;
    stroke.moveTo(8, 94);
    stroke.cubicTo(14, 86, 18, 100, 24, 86);
    p.drawPath(stroke);

    const QRectF nameBox(100, 12, 196, 60);
    QFont name(QStringLiteral("Serif"));
    name.setStyleHint(QFont::Serif);
    name.setBold(true);
    // As large as the box takes, whichever serif face the system has.
    for (int pixels = 50; pixels > 10; --pixels) {
        name.setPixelSize(pixels);
        if (QFontMetricsF(name).horizontalAdvance(QStringLiteral("Bidloom")) <= nameBox.width())
            break;
    }
    p.setFont(name);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(nameBox.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Bidloom"));
    p.setPen(kPaper);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bidloom"));
    QFont line(QStringLiteral("Sans Serif"));
    line.setStyleHint(QFont::SansSerif);
    line.setPixelSize(13);
    p.setFont(line);
    p.setPen(kAmber.lighter(115));
    p.drawText(QRectF(102, 70, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("HTML ads for your auctions"));
    p.end();
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s output-folder icon.svg\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const struct
    {
        const char* name;
        QImage image;
    } pictures[] = {
        {"icon.png", applicationIcon(QString::fromLocal8Bit(argv[2]))},
        {"palette.png", palette()},
        {"logo.png", logo()},
        {"banner.png", banner()},
    };
    for (const auto& picture : pictures) {
        const QString path = out.filePath(QString::fromLatin1(picture.name));
        if (!picture.image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
