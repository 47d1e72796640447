// Writes sample fax PDFs: ventrola-sample-faxes FOLDER NAME...
#include <QDir>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: ventrola-sample-faxes FOLDER NAME...\n");
        return 2;
    }
    const QDir folder(args.at(1));
    for (int i = 2; i < args.size(); ++i) {
        const QString name = args.at(i);
        QPdfWriter writer(folder.filePath(name));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setTitle(name);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(22);
        painter.setFont(font);
        painter.drawText(QRect(40, 60, 500, 40), Qt::AlignLeft, QStringLiteral("FAX"));
        font.setPointSize(12);
        painter.setFont(font);
        painter.drawText(QRect(40, 120, 500, 30), Qt::AlignLeft, name);
        for (int line = 0; line < 18; ++line)
            painter.drawLine(40, 180 + line * 28, 40 + 480 - (line % 4) * 60, 180 + line * 28);
        if (!painter.end()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
            return 1;
        }
    }
    return 0;
}
