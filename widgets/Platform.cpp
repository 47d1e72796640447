/*
 * Qt-backed services: a real critical message box, and an opener that turns a path into a file URL
 * and shows one message box when nothing accepts it.
 */
#include "widgets/Platform.h"

#include "files/FileName.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

void QtMessageBoxes::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

QUrl QtDesktopOpener::fileUrl(const QString &path)
{
    // Percent-encoded bytes keep spaces, "#", "%" and bytes that are not UTF-8 intact; no command
    // line is ever built.
    return QUrl::fromEncoded("file://" + FileName::encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

// An empty `launch` falls back to QDesktopServices::openUrl.
QtDesktopOpener::QtDesktopOpener(MessageBoxes &messages, std::function<bool(const QUrl &)> launch)
    : m_messages(messages), m_launch(launch ? std::move(launch) : &QDesktopServices::openUrl)
{ }

void QtDesktopOpener::open(const QString &path)
{
    if (!m_launch(fileUrl(path))) {
        m_messages.critical(QApplication::activeWindow(), QStringLiteral("Ventrola"),
            QStringLiteral("Impossibile aprire il fax!"));
    }
}
