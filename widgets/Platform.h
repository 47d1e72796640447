#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What leaves the process: message boxes and the desktop's file opener. Tests put recorders in their
// place, so no test ever blocks on a box or starts an application.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A critical message with one OK button; returns once the user has closed it.
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
};

class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    // Hands a file to the application the desktop associates with it.
    virtual void open(const QString &path) = 0;
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void critical(QWidget *parent, const QString &title, const QString &text) override;
};

// Stands in for the system's own notice when nothing can open the file: one short message.
class QtDesktopOpener final : public DesktopOpener
{
public:
    // `launch` hands a URL to the desktop and says whether anything took it; by default the desktop's
    // own opener.
    explicit QtDesktopOpener(MessageBoxes &messages, std::function<bool(const QUrl &)> launch = {});
    void open(const QString &path) override;

    // The file URL of a path, built from the name's own bytes.
    static QUrl fileUrl(const QString &path);

private:
    MessageBoxes &m_messages;
    std::function<bool(const QUrl &)> m_launch;
};

// The program's shared services, handed to each window.
struct Services
{
    MessageBoxes *messages = nullptr;
    DesktopOpener *opener = nullptr;
};
