// The grid: rows, cells, the current cell and range, painting, sorting, widths and its events.
#include "mainwindow/RowPainting.h"
#include "support/TestSupport.h"
#include "widgets/Colors.h"
#include "widgets/GridControl.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

// Qt Test suite for GridControl and for Module1::HighlightRow. Row 0 of the grid holds the header
// texts.
class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void designSettings();
    void rowsAndItems();
    void appendedRowsReachTheView();
    void adoptedRowsEndAsAppendedOnes_data();
    void adoptedRowsEndAsAppendedOnes();
    void cellsKeepAnyText();
    void paintingAndHighlightRow();
    void sort_data();
    void sort();
    void columnWidths();
    void mouseEvents();
    void keyPressCodes_data();
    void keyPressCodes();
    void navigationKeys();

private:
    // Gives one column's texts from row 1 to the last row, leaving out the header in row 0.
    static QStringList column(const GridControl &grid, int col)
    {
        QStringList texts;
        for (int row = 1; row < grid.Rows(); ++row)
            texts.append(grid.TextMatrix(row, col));
        return texts;
    }
};

void TestGrid::designSettings()
{
    GridControl grid;
    // A new grid has the header row and one blank row.
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.Cols(), 4);
    QCOMPARE(grid.FixedCols(), 0);
    // "Nome File" is padded with 34 blanks and "Note" with 21.
    QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("Nome File") + QString(34, u' '));
    QCOMPARE(grid.TextMatrix(0, 3), QStringLiteral("Note") + QString(21, u' '));
    QCOMPARE(grid.BackColorBkg(), Colors::kGrey);
    QCOMPARE(grid.cellBackColor(1, 0), Colors::kGrey);
    QCOMPARE(grid.font().family(), QStringLiteral("Verdana"));
    // The trailing blanks make the file-name column the widest.
    QVERIFY(grid.ColWidth(0) > grid.ColWidth(1));
}

// AddItem inserts at the row it is given. Appending a and c at Rows() and then b at row 3 gives
// "", a, b, c, where the blank is the row a new grid starts with.
void TestGrid::rowsAndItems()
{
    GridControl grid;
    grid.AddItem({"a", "1"}, grid.Rows());
    grid.AddItem({"c", "3"}, grid.Rows());
    grid.AddItem({"b", "2"}, 3);
    QCOMPARE(column(grid, 0), (QStringList {"", "a", "b", "c"}));
    QCOMPARE(grid.TextMatrix(3, 1), QStringLiteral("2"));
    grid.RemoveItem(1);
    QCOMPARE(column(grid, 0), (QStringList {"a", "b", "c"}));

    // setRows cuts rows from the end, or adds blank rows there.
    grid.setRows(3);
    QCOMPARE(column(grid, 0), (QStringList {"a", "b"}));
    grid.setRows(5);
    QCOMPARE(column(grid, 0), (QStringList {"a", "b", "", ""}));

    // Header texts are row 0 and setting a cell leaves the current cell where it is.
    grid.setRow(2);
    grid.setCol(1);
    // Writing row 0 also sets the model's header data for that column.
    grid.setTextMatrix(0, 2, "Header");
    grid.setTextMatrix(4, 3, "x");
    QCOMPARE(grid.TextMatrix(0, 2), QStringLiteral("Header"));
    QCOMPARE(grid.view()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Header"));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
    // setText writes the current cell, which is still row 2, column 1.
    grid.setText("typed");
    QCOMPARE(grid.TextMatrix(2, 1), QStringLiteral("typed"));
    QCOMPARE(grid.Text(), QStringLiteral("typed"));
}

// Nothing here triggers announce events, so the model's row count is checked directly.
void TestGrid::appendedRowsReachTheView()
{
    GridControl grid;
    for (int i = 0; i < 1000; ++i)
        grid.AddItem({QString::number(i)}, grid.Rows());
    // Appends are announced together; any other change, or the event loop, announces them first.
    grid.RemoveItem(1);
    // After 1000 appends and the removal of the blank row, the grid has 1001 rows. The model has
    // 1000, since the header row is not a model row, and model row 0 is grid row 1.
    QCOMPARE(grid.view()->model()->rowCount(), 1000);
    QCOMPARE(grid.view()->model()->index(0, 0).data().toString(), QStringLiteral("0"));
    grid.AddItem({"last"}, grid.Rows());
    // The new append is not yet announced. QTRY_COMPARE runs the event loop until it is.
    QTRY_COMPARE(grid.view()->model()->rowCount(), 1001);
    QCOMPARE(grid.view()->model()->index(1000, 0).data().toString(), QStringLiteral("last"));
}

void TestGrid::cellsKeepAnyText()
{
    // Latin-1 and wider text, an unpaired surrogate, TAB and NUL all come back as they went in, and a
    // sort orders narrow and wide rows alike by their characters.
    const QString wide = QStringLiteral("東京 😀");
    const QString lone = QString(QChar(0xD800)) + u'x';
    GridControl grid;
    grid.AddItem({"a.pdf", "Però", wide, QStringLiteral("tab\there")}, grid.Rows());
    grid.AddItem({"b.pdf", lone, QString(QChar(0)), QString()}, grid.Rows());
    grid.AddItem({"c.pdf", QStringLiteral("Ä"), QStringLiteral("z"), QStringLiteral("ü")}, grid.Rows());
    // Removing the blank row leaves a.pdf, b.pdf and c.pdf in rows 1 to 3.
    grid.RemoveItem(1);
    QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("Però"));
    QCOMPARE(grid.TextMatrix(1, 2), wide);
    QCOMPARE(grid.TextMatrix(1, 3), QStringLiteral("tab\there"));
    QCOMPARE(grid.TextMatrix(2, 1), lone);
    QCOMPARE(grid.TextMatrix(2, 2), QString(QChar(0)));
    // Only column 2 of row 3 changes. Columns 1 and 3 keep their text.
    grid.setTextMatrix(3, 2, wide);
    QCOMPARE(grid.TextMatrix(3, 1), QStringLiteral("Ä"));
    QCOMPARE(grid.TextMatrix(3, 2), wide);
    QCOMPARE(grid.TextMatrix(3, 3), QStringLiteral("ü"));

    grid.setCol(1);
    grid.setRow(0);
    grid.setRowSel(0);
    // Order 7 sorts column 1 ascending by UTF-16 units. 'P' is 0x50, 'Ä' is 0xC4 and the lone
    // surrogate is 0xD800, which gives this order.
    grid.setSort(7);
    QCOMPARE(column(grid, 1), (QStringList {QStringLiteral("Però"), QStringLiteral("Ä"), lone}));
    grid.setCol(2);
    // Order 8 sorts column 2 descending. The two copies of the wide text, starting with 0x6771,
    // come before NUL.
    grid.setSort(8);
    QCOMPARE(column(grid, 2), (QStringList {wide, wide, QString(QChar(0))}));
}

// The range runs over rows 2 to 3 and columns 1 to 2. FillStyle 1 paints the whole range,
// FillStyle 0 only the current cell.
void TestGrid::paintingAndHighlightRow()
{
    GridControl grid;
    grid.setRows(6);
    grid.setRow(2);
    grid.setCol(1);
    grid.setRowSel(3);
    grid.setColSel(2);
    grid.setFillStyle(1);
    grid.setCellBackColor(0x0000FF);
    QCOMPARE(grid.cellBackColor(2, 1), 0x0000FFu);
    QCOMPARE(grid.cellBackColor(3, 2), 0x0000FFu);
    // Column 0 lies outside the range and keeps the default grey.
    QCOMPARE(grid.cellBackColor(2, 0), Colors::kGrey);
    grid.setFillStyle(0);
    grid.setCellBackColor(0x00FF00);
    QCOMPARE(grid.cellBackColor(2, 1), 0x00FF00u);
    QCOMPARE(grid.cellBackColor(3, 2), 0x0000FFu);

    // HighlightRow paints all four cells of row 4 and then restores Row, Col, RowSel, ColSel and
    // FillStyle to what they were.
    Module1::HighlightRow(grid, 4, Colors::kHighlight);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(grid.cellBackColor(4, c), Colors::kHighlight);
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
    QCOMPARE(grid.RowSel(), 3);
    QCOMPARE(grid.ColSel(), 2);
    QCOMPARE(grid.FillStyle(), 0);
    // A row past the end changes nothing.
    Module1::HighlightRow(grid, 6, Colors::kHighlight);
    QCOMPARE(grid.Rows(), 6);
    // Model row 3 is grid row 4, the highlighted one. It is drawn in the view palette's Highlight
    // colour.
    const QModelIndex cell = grid.view()->model()->index(3, 0);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(),
        grid.view()->palette().color(QPalette::Active, QPalette::Highlight));
}

// The input tags are 1 Comune, 2 Banca, 3 banca, 4 Comune, 5 comune. The two rows of Comune stay
// in the order 1 before 4, even when the sort is descending.
void TestGrid::sort_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("tags");
    // Case-sensitive: capitals first. Equal keys keep their order.
    QTest::newRow("ascending") << 7 << QStringList {"Banca", "Comune", "Comune", "banca", "comune"}
                               << QStringList {"2", "1", "4", "3", "5"};
    QTest::newRow("descending") << 8 << QStringList {"comune", "banca", "Comune", "Comune", "Banca"}
                                << QStringList {"5", "3", "1", "4", "2"};
}

void TestGrid::sort()
{
    QFETCH(int, order);
    QFETCH(QStringList, names);
    QFETCH(QStringList, tags);
    GridControl grid;
    const QStringList input = {"Comune", "Banca", "banca", "Comune", "comune"};
    for (int i = 0; i < input.size(); ++i)
        grid.AddItem({QString::number(i + 1), input.at(i)}, grid.Rows());
    grid.RemoveItem(1);
    grid.setTextMatrix(0, 1, "header");
    // Row 2 holds Banca before the sort. After either sort the colour is still on row 2, whatever
    // record is there now.
    Module1::HighlightRow(grid, 2, Colors::kHighlight);
    grid.setCol(1);
    grid.setColSel(1);
    grid.setRow(0);
    grid.setRowSel(0);
    grid.setSort(order);
    QCOMPARE(column(grid, 1), names);
    QCOMPARE(column(grid, 0), tags);
    QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("header"));
    // Colours stay with the row number.
    QCOMPARE(grid.cellBackColor(2, 0), Colors::kHighlight);
}

void TestGrid::columnWidths()
{
    GridControl grid;
    grid.setColWidth(2, 1000);
    QCOMPARE(grid.ColWidth(2), 1000);
    // 1000 units show as 67 pixels, and 100 pixels read back as 1500, so one pixel is 15 units and
    // the pixels are rounded.
    QCOMPARE(grid.view()->horizontalHeader()->sectionSize(2), 67);
    // A negative width leaves the width as it was.
    grid.setColWidth(2, -15);
    QCOMPARE(grid.ColWidth(2), 1000);
    grid.view()->horizontalHeader()->resizeSection(2, 100);
    QCOMPARE(grid.ColWidth(2), 1500);
}

void TestGrid::mouseEvents()
{
    GridControl grid;
    grid.resize(600, 300);
    for (int i = 0; i < 3; ++i)
        grid.AddItem({QString::number(i)}, grid.Rows());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QStringList events;
    connect(&grid, &GridControl::Click, this,
        [&] { events << QStringLiteral("Click %1,%2").arg(grid.Row()).arg(grid.Col()); });
    connect(&grid, &GridControl::DblClick, this,
        [&] { events << QStringLiteral("DblClick %1,%2").arg(grid.Row()).arg(grid.Col()); });
    connect(&grid, &GridControl::MouseUp, this,
        [&] { events << QStringLiteral("MouseUp %1,%2").arg(grid.MouseRow()).arg(grid.MouseCol()); });

    QTableView *view = grid.view();
    // Model index (2,1) is grid row 3, because of the header row.
    const QPoint cell = view->visualRect(view->model()->index(2, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    // A real double-click: press, release, double-click, release.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cell);
    // MouseUp comes before Click. The double click gives DblClick and then MouseUp, with no second
    // Click.
    QCOMPARE(events, (QStringList {"MouseUp 3,1", "Click 3,1", "DblClick 3,1", "MouseUp 3,1"}));

    events.clear();
    QHeaderView *header = view->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::RightButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
    // A right click on the header reports row 0 and the header column. The current row stays 3.
    QCOMPARE(events, QStringList {"MouseUp 0,2"});
    QCOMPARE(grid.Row(), 3);

    // Other events over the header are no release (and are never read as mouse events).
    events.clear();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(header->viewport(), &enter);
    QTest::keyClick(header->viewport(), Qt::Key_A);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(header->viewport(), &leave);
    QCOMPARE(events, QStringList());

    // Below the last row: no cell, no Click.
    events.clear();
    // The grid is 600 by 300 pixels with only four rows, so this point is below the last row.
    // MouseRow and MouseCol report -1.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
    QCOMPARE(events, QStringList {"MouseUp -1,-1"});
}

// KeyPress carries a character code. It is the code point of the typed text, 8, 13 or 27 for
// Backspace, Enter and Escape, and 3 for Ctrl+C. A character beyond 16 bits gives its full code
// point, not a surrogate.
void TestGrid::keyPressCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a") << int('a');
    QTest::newRow("accented") << int(Qt::Key_Agrave) << QStringLiteral("à") << 0xE0;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QString() << 8;
    QTest::newRow("Enter") << int(Qt::Key_Return) << QString() << 13;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QString() << 27;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << QStringLiteral("c") << 3;
    QTest::newRow("beyond 16 bits") << int(Qt::Key_unknown) << QStringLiteral("😀") << 0x1F600;
}

void TestGrid::keyPressCodes()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    GridControl grid;
    QSignalSpy spy(&grid, &GridControl::KeyPress);
    // Only the Ctrl+C row, whose code is 3, is sent with Control.
    const Qt::KeyboardModifiers modifiers = code == 3 ? Qt::ControlModifier : Qt::NoModifier;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(grid.view(), &event);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), code);
}

// With 8 rows and 4 columns, the keys stop at the last column and the last row. Ctrl+Home goes to
// row 1, column 0, the first row below the header.
void TestGrid::navigationKeys()
{
    GridControl grid;
    grid.setRows(8);
    grid.setRow(5);
    grid.setCol(3);
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(grid.view(), &event);
        return QPoint(grid.Row(), grid.Col());
    };
    QCOMPARE(press(Qt::Key_Right), QPoint(5, 3));
    QCOMPARE(press(Qt::Key_Home), QPoint(5, 0));
    QCOMPARE(press(Qt::Key_Right), QPoint(5, 1));
    QCOMPARE(press(Qt::Key_Down), QPoint(6, 1));
    QCOMPARE(press(Qt::Key_Down), QPoint(7, 1));
    QCOMPARE(press(Qt::Key_Down), QPoint(7, 1));
    QCOMPARE(press(Qt::Key_Home, Qt::ControlModifier), QPoint(1, 0));
    // From the header row the keys move along the header.
    grid.setRow(0);
    QCOMPARE(press(Qt::Key_Right), QPoint(0, 1));
    // Down from the header row goes to row 1 and keeps the column.
    QCOMPARE(press(Qt::Key_Down), QPoint(1, 1));
}

// A grid filled by adoptRows must end up like one filled by clearing to a single blank row and
// appending. The texts, the colours, the current cell and what the view shows must all match.
void TestGrid::adoptedRowsEndAsAppendedOnes_data()
{
    // From a grid with painted rows and a current cell deep in it, or from one blank row, to no fax,
    // one, or several (one beyond Latin-1).
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("many to several") << 8 << 3;
    QTest::newRow("many to one") << 8 << 1;
    QTest::newRow("many to none") << 8 << 0;
    QTest::newRow("none to several") << 0 << 3;
    QTest::newRow("none to none") << 0 << 0;
}

void TestGrid::adoptedRowsEndAsAppendedOnes()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // With 8 old rows the blank row is removed, leaving old0 to old7 in rows 1 to 8. Rows 1 and 5
    // are painted, and the current cell is set to row 6, column 2, with RowSel 7.
    const auto start = [before](GridControl &grid) {
        for (int r = 0; r < before; ++r)
            grid.AddItem({QStringLiteral("old%1.pdf").arg(r), "m", "d", "n"}, grid.Rows());
        if (before > 0) {
            grid.RemoveItem(1);
            Module1::HighlightRow(grid, 1, Colors::kHighlight);
            Module1::HighlightRow(grid, 5, Colors::kHighlight);
            grid.setRow(6);
            grid.setRowSel(7);
            grid.setCol(2);
        }
    };
    QList<QStringList> rows;
    for (int r = 0; r < after; ++r)
        rows.append({QStringLiteral("new%1.pdf").arg(r), QStringLiteral("Mittente %1").arg(r),
            r == 1 ? QStringLiteral("Ufficio €") : QStringLiteral("Ufficio"), QStringLiteral("nota")});

    GridControl appended;
    start(appended);
    // The grid is cut to the header and one row, whose four cells are then blanked.
    appended.setRows(2);
    for (int c = 0; c < 4; ++c)
        appended.setTextMatrix(1, c, QString());
    for (const QStringList &row : rows)
        appended.AddItem(row, appended.Rows());
    // More than two rows means at least one row was appended, so the blank row is removed. With no
    // new rows the blank row stays, and Rows() is 2.
    if (appended.Rows() > 2)
        appended.RemoveItem(1);

    GridControl adopted;
    start(adopted);
    GridModel::Rows made;
    for (const QStringList &row : rows)
        made.push_back(GridModel::makeRow(row.at(0), row.at(1), row.at(2), row.at(3)));
    adopted.adoptRows(std::move(made));

    QCOMPARE(adopted.Rows(), appended.Rows());
    QCOMPARE(adopted.Row(), appended.Row());
    QCOMPARE(adopted.RowSel(), appended.RowSel());
    QCOMPARE(adopted.Col(), appended.Col());
    for (int r = 0; r < appended.Rows(); ++r) {
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(adopted.TextMatrix(r, c), appended.TextMatrix(r, c));
            QCOMPARE(adopted.cellBackColor(r, c), appended.cellBackColor(r, c));
        }
    }
    // What the view was told, once the appends are announced.
    QCoreApplication::processEvents();
    QCOMPARE(adopted.view()->model()->rowCount(), appended.view()->model()->rowCount());
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
