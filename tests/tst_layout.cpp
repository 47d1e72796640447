// The main window's resize rule and the column widths kept in conf.ini.
#include "mainwindow/Form1.h"
#include "mainwindow/Layout.h"
#include "settings/IniFile.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QTemporaryDir>

using TestSupport::crlf;

// Each test function starts from reset shared state. The first four cover how the window's outer
// size in twips becomes control positions. The last five cover how the four list column widths are
// read from and written back to conf.ini in a temporary program folder.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so state left by one run, such as global
    // settings or paths, cannot leak into the next.
    void init() { TestSupport::resetSharedState(); }
    void resizeRule_data();
    void resizeRule();
    void controlsFollowTheRule();
    void firstShowUsesTheOuterSize();
    void storedWidth_data();
    void storedWidth();
    void widthsRestoredAndSaved();
    void firstSaveOrderAndStableRestart();
    void noSaveWithoutSettingsFile();

private:
    // Builds a form on the folder and loads it. It records the four column widths as they stand
    // after loading, then applies any given widths and closes the form. It returns an empty list
    // when Load fails.
    QList<int> runOnce(const QString &programDir, const QList<int> &setWidths = {});
};

void TestLayout::resizeRule_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QList<double>>(
        "expected"); // list width, list height, viewer left, width, height, image2 left, height
    const MainLayout design;
    // Across all three rows, list width is 0.6 × w (20000 gives 12000, 400 gives 240, 100 gives
    // 60), viewer left is list width + 220, image2 height is h / 2, and image2 left is w −
    // viewerWidth / 2. For example, 20000 − 7480 / 2 gives 16260.
    QTest::newRow("20000 wide") << 20000.0 << 9000.0
                                << QList<double> {12000, 7030, 12220, 7480, 8240, 20000 - 7480 / 2.0, 4500};
    // At w = 400 the viewer keeps its design width instead of shrinking. The heights still follow
    // h = 9000.
    QTest::newRow("too narrow for the viewer")
        << 400.0 << 9000.0
        << QList<double> {240, 7030, 460, design.viewerWidth, 8240, 400 - design.viewerWidth / 2, 4500};
    // At h = 30 the list and viewer heights stay at their design values, while image2 height still
    // halves to 15.
    QTest::newRow("minimised") << 100.0 << 30.0
                               << QList<double> {60, design.listHeight, 280, design.viewerWidth,
                                      design.viewerHeight, 100 - design.viewerWidth / 2, 15};
}

void TestLayout::resizeRule()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QList<double>, expected);
    MainLayout layout;
    applyMainResizeRule(layout, w, h);
    // Fields are gathered in the order of the expected column, so a single list comparison checks
    // all seven.
    const QList<double> actual {layout.listWidth, layout.listHeight, layout.viewerLeft, layout.viewerWidth,
        layout.viewerHeight, layout.image2Left, layout.image2Height};
    QCOMPARE(actual, expected);
}

void TestLayout::controlsFollowTheRule()
{
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    QTemporaryDir program;
    Form1 form(Services {&messages, &opener}, program.path());
    form.applyResize(20000, 9000);
    // The pixel geometry checked below matches 15 twips per pixel, rounded to nearest: 12000 / 15
    // = 800, 120 / 15 = 8, 12220 / 15 ≈ 814.67 gives 815, and 7480 / 15 ≈ 498.67 gives 499.
    QCOMPARE(form.List1()->Width(), 12000.0);
    QCOMPARE(form.List1()->Left(), 120.0);
    QCOMPARE(form.PdfViewer1()->Left(), 12220.0);
    QCOMPARE(form.List1()->geometry(), QRect(8, 88, 800, 469));
    QCOMPARE(form.PdfViewer1()->geometry().left(), 815);
    QCOMPARE(form.PdfViewer1()->geometry().width(), 499);
}

void TestLayout::firstShowUsesTheOuterSize()
{
    // The window's frame (border and caption) counts from the first show, as after any resize.
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    QTemporaryDir program;
    Form1 form(Services {&messages, &opener}, program.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Without a visible frame the two sizes would match, and the comparison below could not tell
    // the outer size from the inner one.
    QVERIFY(form.frameGeometry().size() != form.size());
    MainLayout expected;
    applyMainResizeRule(expected, Twips::fromPixels(form.frameGeometry().width()),
        Twips::fromPixels(form.frameGeometry().height()));
    const MainLayout &actual = form.layoutState();
    QCOMPARE(actual.listWidth, expected.listWidth);
    QCOMPARE(actual.listHeight, expected.listHeight);
    QCOMPARE(actual.viewerWidth, expected.viewerWidth);
    QCOMPARE(actual.viewerHeight, expected.viewerHeight);
    QCOMPARE(actual.image2Left, expected.image2Left);
    QCOMPARE(form.List1()->Width(), expected.listWidth);
}

void TestLayout::storedWidth_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    // Only plain decimal digits that fit an int are accepted. Zero and leading zeros pass, while a
    // sign, a space, a decimal point, a separator, letters or 11 digits (above 2147483647) all
    // give no value.
    QTest::newRow("digits") << QByteArray("1800") << 1800;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("leading zeros") << QByteArray("0042") << 42;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("blank") << QByteArray(" 12") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("separator") << QByteArray("1,500") << -1;
    QTest::newRow("letters") << QByteArray("12px") << -1;
    QTest::newRow("minus alone") << QByteArray("-") << -1;
    QTest::newRow("too large") << QByteArray("99999999999") << -1;
}

void TestLayout::storedWidth()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    // value_or(-1) maps a rejected text to -1. No accepted row needs -1, because negative texts
    // are rejected.
    QCOMPARE(parseStoredWidth(text).value_or(-1), width);
}

QList<int> TestLayout::runOnce(const QString &programDir, const QList<int> &setWidths)
{
    TestSupport::RecordingMessages messages;
    TestSupport::RecordingOpener opener;
    Form1 form(Services {&messages, &opener}, programDir);
    // noSaveWithoutSettingsFile relies on this empty result to detect a failed Load.
    if (!form.Load())
        return {};
    QList<int> widths;
    for (int c = 0; c < 4; ++c)
        widths.append(form.List1()->ColWidth(c));
    for (int c = 0; c < setWidths.size(); ++c)
        form.List1()->setColWidth(c, setWidths.at(c));
    // Closing the form is the point where the column widths are expected to be written to
    // conf.ini.
    form.close();
    return widths;
}

void TestLayout::widthsRestoredAndSaved()
{
    QTemporaryDir program;
    const QString conf = program.filePath("conf.ini");
    QVERIFY(TestSupport::writeFile(conf,
        crlf("[Default]|path_database=") + program.filePath("db").toUtf8() + crlf("|path_repository=")
            + program.filePath("in").toUtf8() + "\r\n"));
    // The conf has no [ListWidth] section yet, so this run returns the design widths. A size of 4
    // shows Load succeeded.
    const QList<int> design = runOnce(program.path());
    QCOMPARE(design.size(), 4);

    // Only Col3 given, Col2 empty, Col4 not a number: only column 2 changes.
    QVERIFY(Module1::WriteIniValue(conf, "ListWidth", "Col1", ""));
    QVERIFY(Module1::WriteIniValue(conf, "ListWidth", "Col2", ""));
    QVERIFY(Module1::WriteIniValue(conf, "ListWidth", "Col3", "1000"));
    QVERIFY(Module1::WriteIniValue(conf, "ListWidth", "Col4", "wide"));
    QCOMPARE(runOnce(program.path()), (QList<int> {design.at(0), design.at(1), 1000, design.at(3)}));
    // Col3 keeps its text after the close, because the width read at start is saved back
    // unchanged.
    QCOMPARE(Module1::ReadIniValue(conf, "ListWidth", "Col3"), QByteArray("1000"));

    // Widths changed while running are saved at the close and restored at the next start.
    runOnce(program.path(), {3000, 2000, 1500, 4500});
    QCOMPARE(runOnce(program.path()), (QList<int> {3000, 2000, 1500, 4500}));
}

void TestLayout::firstSaveOrderAndStableRestart()
{
    QTemporaryDir program;
    const QString conf = program.filePath("conf.ini");
    const QByteArray before = crlf("[Default]|path_database=") + program.filePath("db").toUtf8()
        + crlf("|path_repository=") + program.filePath("in").toUtf8() + "\r\n";
    QVERIFY(TestSupport::writeFile(conf, before));
    const QList<int> widths = runOnce(program.path());
    // The first close appends a blank line and a new [ListWidth] section. The loop below expects
    // keys Col4 down to Col1, each holding the width restored at start.
    QByteArray expected = before + "\r\n[ListWidth]\r\n";
    for (int c = 3; c >= 0; --c)
        expected += "Col" + QByteArray::number(c + 1) + "=" + QByteArray::number(widths.at(c)) + "\r\n";
    const QByteArray afterFirst = TestSupport::readFile(conf);
    QCOMPARE(afterFirst, expected);
    // A second start and close must leave the bytes identical, with no reordering or duplicated
    // keys.
    runOnce(program.path());
    QCOMPARE(TestSupport::readFile(conf), afterFirst);
}

void TestLayout::noSaveWithoutSettingsFile()
{
    QTemporaryDir program;
    // With no conf.ini, Load fails, and the close must not create the file.
    QVERIFY(runOnce(program.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(program.filePath("conf.ini")));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
