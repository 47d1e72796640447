#include "widgets/Platform.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void QtMessageBoxes::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void QtDesktopOpener::open(const QString &path)
{
    // A file URL keeps spaces, "#" and "%" in the name intact; no command line is ever built.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
