// Working the list: selection and preview, opening, the search filter, sorting and typing into cells.
#include "dialogs/Form2.h"
#include "files/FileName.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/Colors.h"
#include "widgets/GridControl.h"
#include "widgets/PdfViewer.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Module1;

namespace {

// The faxes of the fixture: name and key string.
const QList<QPair<QString, QString>> kFaxes = {
    {"2026-01 Comune.pdf", "urgente|Comune di Bologna|Protocollo"},
    {"2026-02 banca.pdf", "estratto|Banca Centrale|Contabilità"},
    {"2026-03 nota.pdf", "|Studio Rossi|Ufficio legale"},
    {"2026-04 fornitore.pdf", "carta A4|Fornitore|Magazzino"},
    {"2026-05 comune.pdf", "delibera|COMUNE di Imola|Protocollo"},
    {"2026-06 vuoto.pdf", ""},
};

} // namespace

// Each test gets a fresh program folder with six faxes and their .rsx records, and a shown window
// whose grid holds a header row plus six rows. Assertions read the shared globals SelectedRow,
// FileCount, FileNames, FileKeys and RepositoryPath. Grid row 0 is the header, so grid row r is
// model row r − 1.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selectAndClear();
    void secondClickOpens_data();
    void secondClickOpens();
    void clicksThatChangeNothing();
    void clearBeyondAShrunkenList();
    void reloadKeepsTheSelectedIndex();
    void search_data();
    void search();
    void searchMatchesTheRowLoop();
    void searchStates();
    void searchKeys();
    void searchReadsTypedCells();
    void loadsFromTheWindowEndAsLoadFiles();
    void sorting();
    void sortByHeaderRelease();
    void typing();
    void typingAfterASortEditsTheHeader();
    void openingWithNoApplication_data();
    void openingWithNoApplication();

private:
    GridControl *grid() const { return m_form->List1(); }
    // Collects one column from the data rows only, skipping header row 0.
    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 1; row < grid()->Rows(); ++row)
            texts.append(grid()->TextMatrix(row, col));
        return texts;
    }
    void clickCell(int row, int col)
    {
        QTableView *view = grid()->view();
        // The model has no header row, so grid row r maps to model index r − 1.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            view->visualRect(view->model()->index(row - 1, col)).center());
    }
    // True only when all four cells of the row carry the colour.
    bool rowPainted(int row, quint32 color) const
    {
        for (int c = 0; c < 4; ++c) {
            if (grid()->cellBackColor(row, c) != color)
                return false;
        }
        return true;
    }
    // Only sets the text. Filtering waits for Command1_Click or Return, as searchKeys checks.
    void typeInSearch(const QString &text) { m_form->text_search()->setText(text); }
    // Every cell including the header row, so two whole grids can be compared.
    QStringList cells() const
    {
        QStringList all;
        for (int row = 0; row < grid()->Rows(); ++row) {
            for (int c = 0; c < grid()->Cols(); ++c)
                all.append(grid()->TextMatrix(row, c));
        }
        return all;
    }

    // Replaced in each init, so every test works in a new temporary folder.
    std::unique_ptr<TestSupport::ProgramFolder> m_folder;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    std::unique_ptr<Form1> m_form;
};

void TestMainWindow::init()
{
    // The opener outlives single tests, so its record is cleared to hold only this test's opens.
    m_opener.opened.clear();
    m_folder = std::make_unique<TestSupport::ProgramFolder>();
    const QString db = m_folder->database();
    QVERIFY(QDir().mkdir(db));
    const QByteArray pdf = SamplePdf::make();
    for (const auto &fax : kFaxes) {
        QVERIFY(m_folder->addFax(fax.first, pdf));
        // Each record is stored as the fax name plus ".rsx" in the database folder. The sixth fax
        // gets an empty key.
        QVERIFY(TestSupport::writeFile(db + "/" + fax.first + ".rsx", recordContents(fax.second)));
    }
    m_form = m_folder->startMainWindow(Services {&m_messages, &m_opener});
    QVERIFY(m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Seven rows: the header plus the six faxes.
    QCOMPARE(grid()->Rows(), 7);
}

void TestMainWindow::cleanup()
{
    // Destroying the form after each test lets the next init start a new window on a new folder.
    m_form.reset();
}

void TestMainWindow::selectAndClear()
{
    clickCell(3, 1);
    QCOMPARE(SelectedRow, 3);
    QVERIFY(rowPainted(3, Colors::kHighlight));
    clickCell(5, 2);
    QCOMPARE(SelectedRow, 5);
    QVERIFY(rowPainted(3, Colors::kGrey));
    QVERIFY(rowPainted(5, Colors::kHighlight));
    QVERIFY(m_form->PdfViewer1()->isVisible());
    QCOMPARE(m_form->PdfViewer1()->path(), RepositoryPath + grid()->TextMatrix(5, 0));
    // QTRY_VERIFY retries until the viewer reports a document, since showing it need not finish
    // within the click.
    QTRY_VERIFY(m_form->PdfViewer1()->isShowingDocument());
    QCOMPARE(grid()->Row(), 5);
    QCOMPARE(grid()->Col(), 2);

    // A click on the window's free area clears.
    QTest::mouseClick(m_form.get(), Qt::LeftButton, {}, QPoint(m_form->width() - 5, m_form->height() - 5));
    QCOMPARE(SelectedRow, -1);
    QVERIFY(rowPainted(5, Colors::kGrey));
    QVERIFY(!m_form->PdfViewer1()->isVisible());
    // A second free-area click with nothing selected keeps -1 and opens nothing.
    m_form->Form_Click();
    QCOMPARE(SelectedRow, -1);
    QVERIFY(m_opener.opened.isEmpty());
}

void TestMainWindow::secondClickOpens_data()
{
    // Column 0 opens the fax through the opener. Any other column shows a Form2 editor instead of
    // opening a file.
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("twice");
    QTest::newRow("second click, file name") << 0 << false;
    QTest::newRow("second click, sender") << 1 << false;
    QTest::newRow("second click, note") << 3 << false;
    QTest::newRow("double-click, file name") << 0 << true;
    QTest::newRow("double-click, recipient") << 2 << true;
    QTest::newRow("double-click, note") << 3 << true;
}

void TestMainWindow::secondClickOpens()
{
    QFETCH(int, col);
    QFETCH(bool, twice);
    clickCell(5, 0);
    const QString path = RepositoryPath + grid()->TextMatrix(5, 0);
    // The lambda's clicks run while Form2 dialogs are counted. The count is compared with 0 or 1
    // below.
    const int editors = TestSupport::withModalDialogs<Form2>([&] {
        if (twice) {
            QTableView *view = grid()->view();
            // Model row 4 is grid row 5, the row already selected above.
            const QPoint at = view->visualRect(view->model()->index(4, col)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            clickCell(5, col);
        }
    });
    // Opened exactly once, by a second click or by a whole double-click.
    QCOMPARE(SelectedRow, 5);
    // Only a click on the file name column passes the repository path plus name to the opener.
    QCOMPARE(m_opener.opened, col == 0 ? QStringList {path} : QStringList {});
    QCOMPARE(editors, col == 0 ? 0 : 1);
}

void TestMainWindow::clicksThatChangeNothing()
{
    clickCell(2, 0);
    // The header row.
    grid()->setRow(0);
    m_form->List1_Click();
    QCOMPARE(SelectedRow, 2);
    // A row without a file name (added by typing).
    grid()->setRows(8);
    clickCell(7, 1);
    QCOMPARE(SelectedRow, 2);
    QVERIFY(rowPainted(2, Colors::kHighlight));

    // The placeholder row of an empty list; a double-click there hands over the folder itself.
    for (const auto &fax : kFaxes)
        QVERIFY(QFile::remove(m_folder->fax(fax.first)));
    // With every fax removed, the reload leaves a single placeholder row. Clearing the selection
    // first shows that clicking that row selects nothing.
    m_form->LoadFiles();
    m_form->Form_Click();
    clickCell(1, 0);
    QCOMPARE(SelectedRow, -1);
    grid()->setCol(0);
    m_form->List1_DblClick();
    QCOMPARE(m_opener.opened, QStringList {RepositoryPath});
}

void TestMainWindow::clearBeyondAShrunkenList()
{
    // Row 6 is selected, then four of the six faxes are removed, so the reload gives 3 rows while
    // SelectedRow still says 6. Form_Click must clear it without adding rows to reach it.
    clickCell(6, 0);
    for (int i = 2; i < kFaxes.size(); ++i)
        QVERIFY(QFile::remove(m_folder->fax(kFaxes.at(i).first)));
    m_form->LoadFiles();
    QCOMPARE(grid()->Rows(), 3);
    QCOMPARE(SelectedRow, 6);
    m_form->Form_Click();
    QCOMPARE(SelectedRow, -1);
    QVERIFY(!m_form->PdfViewer1()->isVisible());
    QCOMPARE(grid()->Rows(), 3);
}

void TestMainWindow::reloadKeepsTheSelectedIndex()
{
    clickCell(4, 1);
    m_form->LoadFiles();
    // The index survives the reload, but every row repaints grey.
    QCOMPARE(SelectedRow, 4);
    for (int row = 1; row < grid()->Rows(); ++row)
        QVERIFY(rowPainted(row, Colors::kGrey));
    // A click on that row number now opens whichever fax stands there.
    clickCell(4, 0);
    QCOMPARE(m_opener.opened, QStringList {RepositoryPath + grid()->TextMatrix(4, 0)});
}

void TestMainWindow::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // The search ignores case and matches any of the four columns. Each key splits into note,
    // sender and recipient, in that order.
    QTest::newRow("capitals, any column")
        << "COMUNE" << QStringList {"2026-01 Comune.pdf", "2026-05 comune.pdf"};
    QTest::newRow("inner space") << "e di" << QStringList {"2026-01 Comune.pdf", "2026-05 comune.pdf"};
    QTest::newRow("leading space") << " rossi" << QStringList {"2026-03 nota.pdf"};
    // The trailing space still matches because both senders have a space after "Comune".
    QTest::newRow("space matches only with it")
        << "comune " << QStringList {"2026-01 Comune.pdf", "2026-05 comune.pdf"};
    QTest::newRow("accents") << "CONTABILITÀ" << QStringList {"2026-02 banca.pdf"};
    QTest::newRow("note column") << "carta a4" << QStringList {"2026-04 fornitore.pdf"};
    // No match leaves a single blank row, hence the list holding one empty name.
    QTest::newRow("no match") << "zzz" << QStringList {""};
}

void TestMainWindow::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    typeInSearch(text);
    m_form->Command1_Click();
    QStringList found = column(0);
    found.sort();
    QCOMPARE(found, names);
    if (names == QStringList {""})
        QCOMPARE(column(1), QStringList {""});
    // Filtering changes only the grid. FileCount stays at six.
    QCOMPARE(FileCount, kFaxes.size());
}

void TestMainWindow::searchMatchesTheRowLoop()
{
    // The filter must leave exactly what removing non-matching rows one by one leaves.
    const auto rowLoop = [](QList<QStringList> rows, const QString &text) {
        const QString needle = text.toLower();
        qsizetype i = 0;
        while (i < rows.size()) {
            bool match = false;
            for (const QString &cell : rows.at(i))
                match = match || cell.toLower().contains(needle);
            if (match)
                ++i;
            else if (rows.size() != 1)
                rows.removeAt(i);
            else
                rows[i++] = QStringList {"", "", "", ""};
        }
        return rows;
    };
    // The fixed seed makes the fifty rounds reproducible.
    QRandomGenerator random(42);
    // Case variants and spaces exercise case folding and spaces as significant characters.
    const QStringList words = {"ab", "Ab", "b", "ba", "c", " a", "a b"};
    for (int round = 0; round < 50; ++round) {
        const int count = 1 + random.bounded(12);
        QList<QStringList> rows;
        // Between 1 and 12 data rows are written straight into the grid, bypassing the records.
        grid()->setRows(1 + count);
        for (int r = 0; r < count; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) {
                cells.append(words.at(random.bounded(words.size())) + words.at(random.bounded(words.size())));
                grid()->setTextMatrix(r + 1, c, cells.last());
            }
            rows.append(cells);
        }
        // Disabling Command2 makes the grid look unfiltered. A search from the filtered state
        // first reloads from the records, as searchReadsTypedCells shows, and that would wipe
        // these random rows.
        m_form->Command2()->setEnabled(false);
        const QString text = words.at(random.bounded(words.size()));
        typeInSearch(text);
        m_form->Command1_Click();
        QList<QStringList> shown;
        for (int r = 1; r < grid()->Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells.append(grid()->TextMatrix(r, c));
            shown.append(cells);
        }
        QCOMPARE(shown, rowLoop(rows, text));
    }
}

void TestMainWindow::searchStates()
{
    QVERIFY(m_form->Command1()->isEnabled());
    QVERIFY(!m_form->Command2()->isEnabled());
    clickCell(2, 0);

    // Only spaces: nothing changes, the selection stays.
    typeInSearch("   ");
    m_form->Command1_Click();
    QCOMPARE(SelectedRow, 2);
    QVERIFY(!m_form->Command2()->isEnabled());

    typeInSearch("zzz");
    m_form->Command1_Click();
    QCOMPARE(SelectedRow, -1);
    QVERIFY(!m_form->PdfViewer1()->isVisible());
    // No match leaves the header plus one blank row, and clicking that blank row selects nothing.
    QCOMPARE(grid()->Rows(), 2);
    QVERIFY(m_form->Command1()->isEnabled());
    QVERIFY(m_form->Command2()->isEnabled());
    QCOMPARE(grid()->BackColorBkg(), Colors::kLightYellow);
    clickCell(1, 0);
    QCOMPARE(SelectedRow, -1);

    // A second, wider search starts again from the full list.
    typeInSearch("pdf");
    m_form->Command1_Click();
    QCOMPARE(grid()->Rows(), 7);

    // A reload from elsewhere lists everything and keeps the filtered look.
    typeInSearch("banca");
    m_form->Command1_Click();
    QCOMPARE(grid()->Rows(), 2);
    // A reload lists everything but leaves Command2 enabled and the yellow background.
    m_form->LoadFiles();
    QCOMPARE(grid()->Rows(), 7);
    QVERIFY(m_form->Command2()->isEnabled());
    QCOMPARE(grid()->BackColorBkg(), Colors::kLightYellow);

    m_form->Command2()->click();
    QVERIFY(!m_form->Command2()->isEnabled());
    QCOMPARE(grid()->BackColorBkg(), Colors::kGrey);
    // The reset keeps the search text.
    QCOMPARE(m_form->text_search()->text(), QStringLiteral("banca"));
}

void TestMainWindow::searchKeys()
{
    QLineEdit *box = m_form->text_search();
    box->setFocus();
    QTest::keyClicks(box, "banca");
    // Typing alone does not filter. Return does.
    QCOMPARE(grid()->Rows(), 7);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(grid()->Rows(), 2);

    // Deleting the last character does not reset; a Backspace in the empty box does.
    box->setText("b");
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(grid()->Rows(), 2);
    QVERIFY(box->text().isEmpty());
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(!m_form->Command2()->isEnabled());
    // QTRY_COMPARE waits because the reload need not be done when the key event returns.
    QTRY_COMPARE(grid()->Rows(), 7);

    // ... and reloads even without a filter: typed cells go back to the records.
    grid()->setTextMatrix(1, 3, "typed");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTRY_VERIFY(grid()->TextMatrix(1, 3) != QStringLiteral("typed"));
}

void TestMainWindow::loadsFromTheWindowEndAsLoadFiles()
{
    // A record changed behind the window's back, a search and a sort under way, a typed cell: whatever
    // the window holds, a load from the window ends with the very grid and lists that LoadFiles gives.
    QVERIFY(SaveRecord("2026-04 fornitore.pdf", "cambiata|Altro mittente|Altro destinatario"));
    m_form->SortByColumn(1);
    typeInSearch("banca");
    m_form->Command1()->click();
    QCOMPARE(grid()->Rows(), 2);
    grid()->setTextMatrix(1, 3, "typed");

    // startLoad runs asynchronously. isLoading stays true until the new rows replace the old ones.
    m_form->startLoad();
    // The rows stay until the new ones are in.
    QCOMPARE(grid()->Rows(), 2);
    QTRY_VERIFY(!m_form->isLoading());
    const QStringList background = cells();
    const QStringList names = FileNames;
    const QStringList keys = FileKeys;
    m_form->LoadFiles();
    QCOMPARE(background, cells());
    QCOMPARE(names, FileNames);
    QCOMPARE(keys, FileKeys);
    QVERIFY(background.contains(QStringLiteral("Altro mittente")));

    // A search asked for while a load runs searches what the load brings.
    m_form->startLoad();
    typeInSearch("Altro");
    m_form->Command1()->click();
    QTRY_VERIFY(!m_form->isLoading());
    // "Altro" is only in the changed record, so one row matches, and Command2 shows the filter in
    // force.
    QCOMPARE(grid()->Rows(), 2);
    QCOMPARE(grid()->TextMatrix(1, 1), QStringLiteral("Altro mittente"));
    QVERIFY(m_form->Command2()->isEnabled());
}

void TestMainWindow::searchReadsTypedCells()
{
    // The first search runs unfiltered, so it reads the typed text in the grid rather than the
    // records.
    grid()->setTextMatrix(3, 3, "parola scritta");
    typeInSearch("SCRITTA");
    m_form->Command1_Click();
    QCOMPARE(grid()->Rows(), 2);
    QCOMPARE(grid()->TextMatrix(1, 3), QStringLiteral("parola scritta"));
    // Filtered: the reset first reloads every text from the records.
    m_form->Command1_Click();
    QCOMPARE(grid()->Rows(), 2);
    // The reload brings back record texts where "scritta" occurs nowhere, so one blank row
    // remains.
    QCOMPARE(grid()->TextMatrix(1, 0), QString());
}

void TestMainWindow::sorting()
{
    const QString sender = grid()->TextMatrix(0, 1);
    const QString note = grid()->TextMatrix(0, 3);
    clickCell(2, 0);
    const int selected = SelectedRow;

    // Sender order is case-sensitive: "COMUNE di Imola" comes before "Comune di Bologna" because
    // 'O' sorts before 'o'. The empty key's sender comes first. The current cell moves to the
    // header, while SelectedRow and its highlight stay on the same row number.
    m_form->SortByColumn(1);
    QCOMPARE(column(1),
        (QStringList {
            "", "Banca Centrale", "COMUNE di Imola", "Comune di Bologna", "Fornitore", "Studio Rossi"}));
    QCOMPARE(grid()->TextMatrix(0, 1), "> " + sender);
    QCOMPARE(grid()->Row(), 0);
    QCOMPARE(grid()->Col(), 1);
    QCOMPARE(SelectedRow, selected);
    QVERIFY(rowPainted(selected, Colors::kHighlight));

    // Sorting the same column again toggles between "> " and "< ".
    m_form->SortByColumn(1);
    QCOMPARE(column(1).first(), QStringLiteral("Studio Rossi"));
    QCOMPARE(grid()->TextMatrix(0, 1), "< " + sender);
    m_form->SortByColumn(1);
    QCOMPARE(grid()->TextMatrix(0, 1), "> " + sender);
    QCOMPARE(m_form->SortOrder(), 7);

    // Sorting another column removes the mark from the previous header.
    m_form->SortByColumn(3);
    QCOMPARE(grid()->TextMatrix(0, 1), sender);
    QCOMPARE(grid()->TextMatrix(0, 3), "> " + note);
    // Two faxes have an empty note, the third and the sixth, so two empty texts lead.
    QCOMPARE(column(3), (QStringList {"", "", "carta A4", "delibera", "estratto", "urgente"}));

    // A reload lists in enumeration order under the mark; the next release goes on toggling.
    m_form->LoadFiles();
    QCOMPARE(column(0), FileNames);
    QCOMPARE(grid()->TextMatrix(0, 3), "> " + note);
    m_form->SortByColumn(3);
    QCOMPARE(grid()->TextMatrix(0, 3), "< " + note);

    // A click right after a sort finds the header row and is ignored.
    m_form->List1_Click();
    QCOMPARE(SelectedRow, selected);
}

void TestMainWindow::sortByHeaderRelease()
{
    QHeaderView *header = grid()->view()->horizontalHeader();
    const QPoint onSender(header->sectionViewportPosition(1) + 10, header->height() / 2);
    // Releasing on the sender header sorts. Either mouse button counts, and the right button
    // toggles to descending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onSender);
    QCOMPARE(m_form->SortColumn(), 1);
    QVERIFY(grid()->TextMatrix(0, 1).startsWith("> "));
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, onSender);
    QVERIFY(grid()->TextMatrix(0, 1).startsWith("< "));
    // A release on a data row does not sort.
    clickCell(2, 3);
    QCOMPARE(m_form->SortColumn(), 1);
    QVERIFY(grid()->TextMatrix(0, 3).startsWith("Note"));
}

void TestMainWindow::typing()
{
    QTableView *view = grid()->view();
    clickCell(6, 0);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Keys edit the grid's current cell: characters append, Backspace drops one, and Backspace on
    // an empty cell leaves it empty. Escape is not treated as a cancel; it adds character 27.
    grid()->setTextMatrix(6, 1, "x");
    grid()->setCol(1);
    QTest::keyClicks(view, "yz");
    QCOMPARE(grid()->TextMatrix(6, 1), QStringLiteral("xyz"));
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(grid()->TextMatrix(6, 1), QStringLiteral("xy"));
    grid()->setTextMatrix(6, 2, QString());
    grid()->setCol(2);
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(grid()->TextMatrix(6, 2), QString());
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(grid()->TextMatrix(6, 2), QString(QChar(27)));

    // Enter moves right, then to the first cell of the next row, adding one after the last.
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(grid()->Col(), 3);
    QCOMPARE(grid()->Row(), 6);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(grid()->Row(), 7);
    QCOMPARE(grid()->Col(), 0);
    QCOMPARE(grid()->Rows(), 8);
    QTest::keyClicks(view, "n");
    QCOMPARE(grid()->TextMatrix(7, 0), QStringLiteral("n"));

    // Enter in the last column of a row that is not the last adds nothing.
    grid()->setRow(2);
    grid()->setCol(3);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(grid()->Row(), 3);
    QCOMPARE(grid()->Rows(), 8);

    // A rebuild brings back the records.
    m_form->LoadFiles();
    QCOMPARE(grid()->Rows(), 7);
    QVERIFY(!column(0).contains("n"));
}

void TestMainWindow::typingAfterASortEditsTheHeader()
{
    grid()->view()->setFocus();
    // The sort makes the header cell of column 2 current, so the typed "!" lands in the header
    // text.
    m_form->SortByColumn(2);
    QTRY_VERIFY(grid()->view()->hasFocus());
    QTest::keyClicks(grid()->view(), "!");
    QVERIFY(grid()->TextMatrix(0, 2).endsWith("!"));
    // The next sort takes two characters off whatever the header now begins with.
    grid()->setTextMatrix(0, 2, "ab" + grid()->TextMatrix(0, 2).mid(2));
    m_form->SortByColumn(0);
    QVERIFY(grid()->TextMatrix(0, 2).startsWith("Destinatario"));
}

void TestMainWindow::openingWithNoApplication_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("an application took it") << true << QStringList();
    // One message is shown for each open that no application takes.
    QTest::newRow("nothing can open it") << false << QStringList {"Ventrola|Impossibile aprire il fax!"};
}

void TestMainWindow::openingWithNoApplication()
{
    QFETCH(bool, taken);
    QFETCH(QStringList, shown);
    TestSupport::RecordingMessages messages;
    QList<QUrl> launched;
    // The launch function records each URL and reports whether it was taken.
    QtDesktopOpener opener(messages, [&](const QUrl &url) {
        launched.append(url);
        return taken;
    });
    // Space, '#', '%' and a non-ASCII letter must give the same URL as QUrl::fromLocalFile, so '#'
    // and '%' are not read as a fragment or an escape.
    opener.open(QString::fromUtf8("/srv/fax/in/caff\u00E8 #1 %.pdf"));
    opener.open(FileName::decode("/srv/fax/in/caff\xe8.pdf"));
    QCOMPARE(launched.size(), 2);
    QCOMPARE(launched.at(0), QUrl::fromLocalFile(QString::fromUtf8("/srv/fax/in/caff\u00E8 #1 %.pdf")));
    // The decoded name keeps the single byte 0xE8, encoded as %E8 rather than as a UTF-8 pair.
    QCOMPARE(launched.at(1).toEncoded(), QByteArray("file:///srv/fax/in/caff%E8.pdf"));
    // Both opens fail when nothing takes them, so the message appears twice.
    QCOMPARE(messages.shown, taken ? shown : shown + shown);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
