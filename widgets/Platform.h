#pragma once

#include <QString>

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

class QtDesktopOpener final : public DesktopOpener
{
public:
    void open(const QString &path) override;
};

// The program's shared services, handed to each window.
struct Services
{
    MessageBoxes *messages = nullptr;
    DesktopOpener *opener = nullptr;
};
