// Under a real window manager the frame arrives after the window is shown. The main window and the
// new-fax dialog must lay out from their outer size from the start, not only after a resize. Runs in
// an X session (tests/e2e/in_x_session.sh).
#include "dialogs/Form3.h"
#include "dialogs/NewFaxLayout.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Layout.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/Twips.h"

#include <QTemporaryDir>

class TestWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void mainWindow();
    void newFaxDialog();

private:
    // The frame is there once the outer height exceeds the inner one by a caption. Under heavy load Qt
    // can read the frame before the window manager has placed the window in it, and then reports none:
    // there is nothing to check then.
    static bool framed(const QWidget &window)
    {
        return QTest::qWaitFor(
            [&] { return window.frameGeometry().height() - window.height() >= 10; }, 10000);
    }

    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
};

void TestWindowFrame::mainWindow()
{
    QTemporaryDir program;
    Form1 form(Services {&m_messages, &m_opener}, program.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!framed(form))
        QSKIP("no window frame reported in time; the layout follows the size Qt reports either way");
    MainLayout expected;
    applyMainResizeRule(expected, Twips::fromPixels(form.frameGeometry().width()),
        Twips::fromPixels(form.frameGeometry().height()));
    QTRY_COMPARE(form.layoutState().listHeight, expected.listHeight);
    QCOMPARE(form.layoutState().viewerHeight, expected.viewerHeight);
    QCOMPARE(form.layoutState().listWidth, expected.listWidth);
}

void TestWindowFrame::newFaxDialog()
{
    TestSupport::resetSharedState();
    Form3 dialog(Services {&m_messages, &m_opener});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!framed(dialog))
        QSKIP("no window frame reported in time; the layout follows the size Qt reports either way");
    NewFaxLayout expected;
    applyNewFaxResizeRule(expected, Twips::fromPixels(dialog.frameGeometry().width()),
        Twips::fromPixels(dialog.frameGeometry().height()));
    QTRY_COMPARE(dialog.layoutState().saveTop, expected.saveTop);
    QCOMPARE(dialog.layoutState().viewerHeight, expected.viewerHeight);
}

QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
