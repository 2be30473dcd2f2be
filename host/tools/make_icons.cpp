// Build-time tool: renders the app's icon from its SVG source into PNG files of the sizes the
// window, the tray and the program file use, and a Windows .ico that holds them all.
// Usage: orvo_make_icons ICON.svg OUTPUT_DIR
// Writes OUTPUT_DIR/icon-{16,24,32,48,64,128,256}.png and OUTPUT_DIR/orvo.ico.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "orvo_make_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void putLe16(QByteArray &out, unsigned v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void putLe32(QByteArray &out, unsigned v)
{
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

// An ICO file whose images are PNG streams (read by every Windows since Vista).
QByteArray icoOf(const std::vector<std::pair<int, QByteArray>> &pngs)
{
    QByteArray out;
    putLe16(out, 0); // reserved
    putLe16(out, 1); // icon
    putLe16(out, static_cast<unsigned>(pngs.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(pngs.size());
    for (const auto &[size, png] : pngs) {
        out.append(static_cast<char>(size >= 256 ? 0 : size)); // 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0'); // no palette
        out.append('\0');
        putLe16(out, 1); // planes
        putLe16(out, 32); // bits per pixel
        putLe32(out, static_cast<unsigned>(png.size()));
        putLe32(out, offset);
        offset += static_cast<unsigned>(png.size());
    }
    for (const auto &[size, png] : pngs)
        out.append(png);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvo_make_icons ICON.svg OUTPUT_DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QDir outDir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(outDir.path()))
        return 1;

    std::vector<std::pair<int, QByteArray>> pngs;
    for (const int size : kSizes) {
        QImageReader reader(svg, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() != size) {
            std::fprintf(stderr, "orvo_make_icons: cannot render %s at %d px: %s\n", argv[1], size,
                qPrintable(reader.errorString()));
            return 1;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return 1;
        if (!writeFile(outDir.filePath(QStringLiteral("icon-%1.png").arg(size)), png))
            return 1;
        pngs.emplace_back(size, png);
    }
    return writeFile(outDir.filePath(QStringLiteral("orvo.ico")), icoOf(pngs)) ? 0 : 1;
}
