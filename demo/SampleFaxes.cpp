// Writes sample fax PDFs: ventrola-sample-faxes FOLDER NAME...
#include "demo/SamplePdf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Needs a folder and at least one name; otherwise prints the usage and exits with 2, while 1
    // means a write failed.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: ventrola-sample-faxes FOLDER NAME...\n");
        return 2;
    }
    const QDir folder(args.at(1));
    for (int i = 2; i < args.size(); ++i) {
        const QString name = args.at(i);
        // Each name gives a one-page PDF titled with that name and saved under it; the first
        // failed write stops the run, and earlier files stay written.
        const QByteArray pdf = SamplePdf::make(1, name);
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
