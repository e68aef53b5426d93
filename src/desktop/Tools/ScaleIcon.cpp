// tsm-scale-icon IN SIZE OUT: writes the PNG picture IN, scaled to SIZE x SIZE
// pixels, as the PNG file OUT. The build makes the launcher icon's sizes of the
// icon theme with it from the program's own picture.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.png SIZE OUT.png\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
        std::fprintf(stderr, "not a size in pixels: %s\n", argv[2]);
        return 2;
    }
    // Our pictures carry their own extension, so the format is named, not guessed.
    QImage picture;
    if (!picture.load(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot read %s as a PNG picture\n", argv[1]);
        return 1;
    }
    const QImage scaled = picture.size() == QSize(size, size)
                              ? picture
                              : picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
