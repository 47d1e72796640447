// The fax list loader and its invariants, on real folders.
#include "faxlist/FaxFiles.h"
#include "mainwindow/Form1.h"
#include "records/RecordFiles.h"
#include "records/Repository.h"
#include "support/GuiSupport.h"
#include "support/TestSupport.h"
#include "widgets/Colors.h"
#include "widgets/GridControl.h"

#include <QTemporaryDir>

using namespace Module1;

// Qt Test runs each private slot as one test, calling init before it and cleanup after it, so
// every test starts on its own empty repository and database folders and its own window.
class TestFaxList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }
    void faxFileNames_data();
    void faxFileNames();
    void emptyFolder();
    void oneFax();
    void onlyFaxFilesInEnumerationOrder();
    void recordsFillTheRows();
    void folderEmptiedLeavesBlankPlaceholder();
    void loadLeavesSelectionColoursAndHeader();
    void tabsStayInTheirCells();
    void missingRepositoryListsNothing();

private:
    QStringList rowTexts(int row) const;
    void addFax(const QString &name, const QString &keys = QString());

    std::unique_ptr<QTemporaryDir> m_repo;
    std::unique_ptr<QTemporaryDir> m_db;
    TestSupport::RecordingMessages m_messages;
    TestSupport::RecordingOpener m_opener;
    std::unique_ptr<Form1> m_form;
};

// The shared lists are reset first so that no names or keys from an earlier test reach this one.
// Both paths end in a slash because the code under test joins them straight to a file name, as in
// DatabasePath + name + ".rsx".
void TestFaxList::init()
{
    TestSupport::resetSharedState();
    m_repo = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<QTemporaryDir>();
    RepositoryPath = m_repo->path() + u'/';
    DatabasePath = m_db->path() + u'/';
    m_form = std::make_unique<Form1>(Services {&m_messages, &m_opener}, m_repo->path());
}

// Reads columns 0 to 3 of one grid row. As oneFax shows, the key string
// "nota|Mittente|Destinatario" fills them as name, Mittente, Destinatario, nota, so the first key
// field is shown last.
QStringList TestFaxList::rowTexts(int row) const
{
    QStringList texts;
    for (int c = 0; c < 4; ++c)
        texts.append(m_form->List1()->TextMatrix(row, c));
    return texts;
}

// A null keys argument writes no record at all. An empty but non-null one writes a record whose
// key string is empty. recordsFillTheRows relies on this difference with "none.pdf" and
// "empty.pdf".
void TestFaxList::addFax(const QString &name, const QString &keys)
{
    QVERIFY(TestSupport::writeFile(m_repo->filePath(name), "%PDF-1.4"));
    if (!keys.isNull())
        QVERIFY(TestSupport::writeFile(DatabasePath + name + ".rsx", recordContents(keys)));
}

// Only a name ending in lowercase "pdf" counts as a fax, and no dot is needed: "xpdf" and "pdf"
// are faxes, while "A.PDF", "df" and "a.pdf.rsx" are not.
void TestFaxList::faxFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fax");
    QTest::newRow("A.pdf") << QStringLiteral("A.pdf") << true;
    QTest::newRow("A.PDF") << QStringLiteral("A.PDF") << false;
    QTest::newRow("A.Pdf") << QStringLiteral("A.Pdf") << false;
    QTest::newRow("xpdf") << QStringLiteral("xpdf") << true;
    QTest::newRow("pdf") << QStringLiteral("pdf") << true;
    QTest::newRow("df") << QStringLiteral("df") << false;
    QTest::newRow("a.pdf.rsx") << QStringLiteral("a.pdf.rsx") << false;
}

void TestFaxList::faxFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, fax);
    QCOMPARE(Repository::isFaxName(name.toStdString()), fax);
}

// With no fax the grid still has a blank row under the header, so Rows is 2. The lists hold a
// single empty placeholder while FileCount stays 0, and that placeholder key splits into no
// fields.
void TestFaxList::emptyFolder()
{
    m_form->LoadFiles();
    QCOMPARE(m_form->List1()->Rows(), 2);
    QCOMPARE(rowTexts(1), (QStringList {"", "", "", ""}));
    QCOMPARE(FileCount, 0);
    QCOMPARE(FileNames, QStringList {QString()});
    QCOMPARE(FileKeys, QStringList {QString()});
    QCOMPARE(FileKeys.first().split(u'|', Qt::SkipEmptyParts), QStringList());
    QCOMPARE(m_form->CountFiles(), 0);
}

void TestFaxList::oneFax()
{
    addFax("only.pdf", "nota|Mittente|Destinatario");
    m_form->LoadFiles();
    QCOMPARE(m_form->List1()->Rows(), 2);
    QCOMPARE(rowTexts(1), (QStringList {"only.pdf", "Mittente", "Destinatario", "nota"}));
    QCOMPARE(FileCount, 1);
    QCOMPARE(FileNames, QStringList {"only.pdf"});
    QCOMPARE(FileKeys, QStringList {"nota|Mittente|Destinatario"});
}

void TestFaxList::onlyFaxFilesInEnumerationOrder()
{
    // Because 17 and 40 share no factor, (i * 17) % 40 names each of fax-0 to fax-39 exactly once,
    // but in scrambled order: i = 1 gives fax-17, and i = 2 gives fax-34.
    for (int i = 0; i < 40; ++i)
        addFax(QStringLiteral("fax-%1.pdf").arg((i * 17) % 40));
    for (const char *other : {"A.PDF", "A.Pdf", ".hidden.pdf", "note.txt"})
        addFax(other);
    // A folder named "B.pdf" ends in "pdf" but is not a file, so it must not be listed.
    QVERIFY(QDir(m_repo->path()).mkdir("B.pdf"));

    m_form->LoadFiles();
    // The unsorted listing reproduces the order in which the loader meets the files. QDir::Files
    // without QDir::Hidden also drops ".hidden.pdf" and the folder, and the filter removes
    // "A.PDF", "A.Pdf" and "note.txt".
    QStringList expected = QDir(m_repo->path()).entryList(QDir::Files, QDir::Unsorted);
    expected.removeIf([](const QString &name) { return !name.endsWith("pdf"); });
    QCOMPARE(expected.size(), 40);
    QCOMPARE(FileNames, expected);
    QCOMPARE(FileCount, 40);
    // That is one header row plus 40 fax rows.
    QCOMPARE(m_form->List1()->Rows(), 41);
    for (int row = 1; row <= 40; ++row)
        QCOMPARE(m_form->List1()->TextMatrix(row, 0), expected.at(row - 1));
    QCOMPARE(m_form->CountFiles(), 40);

    // A second load with nothing changed gives the same list.
    const QStringList names = FileNames;
    m_form->LoadFiles();
    QCOMPARE(FileNames, names);
    QCOMPARE(m_form->List1()->Rows(), 41);
}

// Keys are always brought to three fields. A missing field is padded, as with "nota|mitt|". A
// fourth field is dropped, and a missing or empty record becomes "||".
void TestFaxList::recordsFillTheRows()
{
    addFax("none.pdf");
    addFax("two.pdf", "nota|mitt");
    addFax("four.pdf", "n|m|d|extra");
    addFax("empty.pdf", "");
    m_form->LoadFiles();

    QHash<QString, QString> keyOf;
    for (int i = 0; i < FileCount; ++i)
        keyOf.insert(FileNames.at(i), FileKeys.at(i));
    QCOMPARE(keyOf.value("none.pdf"), QStringLiteral("||"));
    QCOMPARE(keyOf.value("two.pdf"), QStringLiteral("nota|mitt|"));
    QCOMPARE(keyOf.value("four.pdf"), QStringLiteral("n|m|d"));
    QCOMPARE(keyOf.value("empty.pdf"), QStringLiteral("||"));
    // A fax without a record leaves an empty one behind.
    QVERIFY(QFileInfo(DatabasePath + "none.pdf.rsx").isFile());
    QCOMPARE(QFileInfo(DatabasePath + "none.pdf.rsx").size(), 0);

    // Row order is not fixed here, so rows are matched by the name in column 0.
    for (int row = 1; row < m_form->List1()->Rows(); ++row) {
        const QStringList cells = rowTexts(row);
        if (cells.at(0) == "two.pdf")
            QCOMPARE(cells, (QStringList {"two.pdf", "mitt", "", "nota"}));
        if (cells.at(0) == "four.pdf")
            QCOMPARE(cells, (QStringList {"four.pdf", "m", "d", "n"}));
    }
}

void TestFaxList::folderEmptiedLeavesBlankPlaceholder()
{
    addFax("a.pdf", "n|s|r");
    m_form->LoadFiles();
    QVERIFY(QFile::remove(m_repo->filePath("a.pdf")));
    m_form->LoadFiles();
    QCOMPARE(m_form->List1()->Rows(), 2);
    QCOMPARE(rowTexts(1), (QStringList {"", "", "", ""}));
    QCOMPARE(FileNames, QStringList {QString()});
}

// A reload must keep what the user set: the header text, SelectedRow, the grid's background, and
// the grey of the selected row's cells.
void TestFaxList::loadLeavesSelectionColoursAndHeader()
{
    addFax("a.pdf");
    addFax("b.pdf");
    m_form->LoadFiles();
    GridControl *grid = m_form->List1();
    grid->setTextMatrix(0, 1, "> Mittente");
    SelectedRow = 2;
    grid->setBackColorBkg(Colors::kLightYellow);
    m_form->LoadFiles();
    QCOMPARE(SelectedRow, 2);
    QCOMPARE(grid->TextMatrix(0, 1), QStringLiteral("> Mittente"));
    QCOMPARE(grid->BackColorBkg(), Colors::kLightYellow);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(grid->cellBackColor(2, c), Colors::kGrey);
}

void TestFaxList::tabsStayInTheirCells()
{
    // Tabs in a file name or in a field stay inside their own cell and do not split it.
    addFax("tab\tname.pdf", "nota\tcon tab|mitt|dest");
    m_form->LoadFiles();
    QCOMPARE(rowTexts(1), (QStringList {"tab\tname.pdf", "mitt", "dest", "nota\tcon tab"}));
}

void TestFaxList::missingRepositoryListsNothing()
{
    // The repository now points at a subfolder that does not exist. The load then gives the empty
    // placeholder state, and GetNewFileName returns an empty string.
    RepositoryPath = m_repo->filePath("missing/");
    m_form->LoadFiles();
    QCOMPARE(FileCount, 0);
    QCOMPARE(m_form->List1()->Rows(), 2);
    QCOMPARE(m_form->CountFiles(), 0);
    QCOMPARE(m_form->GetNewFileName(), QString());
}

QTEST_MAIN(TestFaxList)
#include "tst_faxlist.moc"
