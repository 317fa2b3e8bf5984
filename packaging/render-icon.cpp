// Renders the application icon's SVG drawing into the PNG sizes of the hicolor icon theme.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "render-icon: %s\n", qPrintable(message));
    return 1;
}

bool hasVisiblePixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Builds run without a display; text in the drawing still needs a font database.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: render-icon SVG OUTDIR NAME SIZE...\n"
                             "writes OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for each SIZE\n");
        return 2;
    }

    QSvgRenderer svg(args[1]);
    if (!svg.isValid())
        return fail(QStringLiteral("%1 is not a valid SVG drawing").arg(args[1]));
    svg.setAspectRatioMode(Qt::KeepAspectRatio);

    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0 || size > 4096)
            return fail(QStringLiteral("bad size %1").arg(args[i]));

        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            svg.render(&painter);
        }
        // A drawing outside its own view box renders as nothing; ship no empty icons.
        if (!hasVisiblePixel(image))
            return fail(QStringLiteral("%1 renders fully transparent at %2 px").arg(args[1]).arg(size));

        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString path = QStringLiteral("%1/%2.png").arg(dir, args[3]);
        if (!QDir().mkpath(dir) || !image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
