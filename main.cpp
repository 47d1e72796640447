/*
 * Starts the program: the window gets the message and desktop-opener services, reads its settings,
 * starts its first background load, then shows itself.
 */
#include "mainwindow/Form1.h"
#include "widgets/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ventrola"));

    QtMessageBoxes messages;
    QtDesktopOpener opener(messages);
    Form1 form(Services {&messages, &opener}, QCoreApplication::applicationDirPath());
    // Every false return has already shown its reason in a message, so the program just ends.
    if (!form.Load(Form1::Loading::InBackground))
        return 1;
    form.show();
    return app.exec();
}
