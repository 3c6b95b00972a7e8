// Renders every drawing named in a list file into PNG files.
//
// Each line of the list: <drawing.svg> <output.png> <width> <height> [2x]
// Paths are relative to the drawing and output folders; "2x" also writes
// "<output>@2x.png" at double size, which Qt picks on screens scaled above
// 100 %. Blank lines and lines starting with '#' are skipped.

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

static bool render(const QString& svg, const QString& png, int width, int height)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(svg));
        return false;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    QDir().mkpath(QFileInfo(png).absolutePath());
    // The PNG carries no time stamp or gamma chunk, so a render of an
    // unchanged drawing gives the same bytes.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(png, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(png), width, height);
    return true;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: rendersvg <drawing folder> <list file> <output folder>\n");
        return 2;
    }
    const QDir drawings(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[3]));
    QFile list(QString::fromLocal8Bit(argv[2]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    QTextStream in(&list);
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool wOk = false, hOk = false;
        const int w = f.value(2).toInt(&wOk);
        const int h = f.value(3).toInt(&hOk);
        if (f.size() < 4 || f.size() > 5 || !wOk || !hOk || w <= 0 || h <= 0
            || (f.size() == 5 && f[4] != QLatin1String("2x"))) {
            std::fprintf(stderr, "%s:%d: bad line\n", argv[2], lineNo);
            ok = false;
            continue;
        }
        const QString svg = drawings.filePath(f[0]);
        const QString png = output.filePath(f[1]);
        ok = render(svg, png, w, h) && ok;
        if (f.size() == 5) {
            QString hi = png;
            hi.insert(hi.size() - 4, QLatin1String("@2x"));
            ok = render(svg, hi, 2 * w, 2 * h) && ok;
        }
    }
    return ok ? 0 : 1;
}
