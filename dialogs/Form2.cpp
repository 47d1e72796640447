/*
 * Builds the dialog that edits the sender, recipient and note of the grid's current row, offering
 * suggestions drawn from every listed fax's key. The row's cells fill the fields at once. m_base,
 * the record as last read, comes either from the loaded keys or from a read on another thread. The
 * Waiting helper, given the controls and a notice line, is told about that read. When the last
 * load left the rows unconfirmed, the finished read is handed to the fields helper along with what
 * the fields showed at opening. "Salva" waits for the base, calls DetailsSave::save, then rebuilds
 * the list, stays open or returns to the fields.
 */
#include "dialogs/Form2.h"

#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/DetailsSave.h"
#include "dialogs/NoteText.h"
#include "faxlist/OwnThread.h"
#include "faxlist/SharedState.h"
#include "faxlist/Suggestions.h"
#include "files/FileName.h"
#include "records/KeyString.h"
#include "records/RecordFiles.h"
#include "widgets/Controls.h"
#include "widgets/GridControl.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

using namespace Controls;

namespace {

QStringList distinctSuggestions(KeyString::Field field)
{
    // removeRepeats only drops identical neighbours, so sorting first is what brings equal names
    // together. Names differing only in letter case are both kept.
    QStringList items = Suggestions::fromKeys(Module1::FileKeys, field);
    Suggestions::sortIgnoringCase(items);
    Suggestions::removeRepeats(items);
    return items;
}

// What the row's details were as last read from the record: the grid's cells may hold typing not
// stored yet, which counts as the user's change. A row the last load did not list, or one kept from an
// earlier start, is read now, on a thread of its own: the folder may be a share that keeps the window
// waiting.
QFuture<QStringList> recordAsLoaded(const QString &name)
{
    // An empty name is never looked up. The index is checked against FileKeys' size so that at()
    // stays in range.
    const qsizetype at = name.isEmpty() ? -1 : Module1::FileNames.indexOf(name);
    if (Module1::RowsConfirmed && at >= 0 && at < Module1::FileKeys.size())
        return QtFuture::makeReadyFuture(
            RecordMerge::threeFields(KeyString::split(Module1::FileKeys.at(at))));
    // Places::now() is called here on the window's thread, and its copy goes to the worker along
    // with the name.
    return onOwnThread(
        [places = Module1::Places::now(), name] { return Module1::PeekRecord(places, name); });
}

} // namespace

Form2::Form2(
    const Services &services, const GridControl &grid, std::function<void()> loadFiles, QWidget *parent)
    : QDialog(parent), m_services(services), m_loadFiles(std::move(loadFiles))
{
    setWindowTitle(QStringLiteral("Inserisci i dati relativi al file"));
    // A fixed-size tool window: a small title bar with only a close box, no taskbar entry.
    setWindowFlags(
        Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The fixed size is given in twips, like every placement below.
    setFixedSize(Twips::size(3975, 3960));

    const int row = grid.Row();
    m_editFileName = grid.TextMatrix(row, 0);
    const QString sender = grid.TextMatrix(row, 1);
    const QString recipient = grid.TextMatrix(row, 2);
    m_originalNote = grid.TextMatrix(row, 3);
    // The read is started before the widgets are built, so it runs while the dialog is laid out.
    m_base = recordAsLoaded(m_editFileName);

    place(picture(this, QStringLiteral("Image1"), QStringLiteral(":/images/page.xpm")), 120, 30, 480, 480);
    place(
        label(this, QStringLiteral("Label1"), FileName::display(m_editFileName), 9.75), 630, 180, 3135, 330);
    QLabel *senderLabel = label(this, QStringLiteral("Label3"), QStringLiteral("Mittente:"), 9);
    place(senderLabel, 120, 630, 3135, 375);
    m_sender = new AutoCompleteComboBox(this);
    m_sender->setObjectName(QStringLiteral("Text2"));
    m_sender->setFont(verdana(9.75));
    place(m_sender, 120, 855, 3735, 360);
    labelFor(senderLabel, m_sender);
    QLabel *recipientLabel = label(this, QStringLiteral("Label2"), QStringLiteral("Destinatario:"), 9);
    place(recipientLabel, 135, 1305, 3135, 375);
    m_recipient = new AutoCompleteComboBox(this);
    m_recipient->setObjectName(QStringLiteral("Text3"));
    m_recipient->setFont(verdana(9.75));
    place(m_recipient, 135, 1530, 3705, 360);
    labelFor(recipientLabel, m_recipient);
    QLabel *noteLabel = label(this, QStringLiteral("Label4"), QStringLiteral("Note:"), 9);
    place(noteLabel, 135, 1980, 3135, 375);
    m_note = new QTextEdit(this);
    m_note->setObjectName(QStringLiteral("Text1"));
    m_note->setAcceptRichText(false);
    m_note->setTabChangesFocus(true);
    m_note->setFont(verdana(9.75));
    place(m_note, 120, 2205, 3735, 1020);
    labelFor(noteLabel, m_note);

    auto *cancel = button(
        this, QStringLiteral("Command1"), QStringLiteral("Annulla"), QStringLiteral(":/images/cancel.xpm"));
    place(cancel, 120, 3285, 1695, 600);
    auto *save = button(
        this, QStringLiteral("Command2"), QStringLiteral("Salva"), QStringLiteral(":/images/save.xpm"));
    place(save, 2160, 3285, 1695, 600);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(save, &QToolButton::clicked, this, &Form2::Command2_Click);

    // Tab and Shift+Tab follow this list through focusNextPrevChild.
    m_focusOrder = {m_sender, m_recipient, m_note, cancel, save};

    m_sender->setSortedItems(distinctSuggestions(KeyString::Sender));
    m_recipient->setSortedItems(distinctSuggestions(KeyString::Recipient));
    m_fields = std::make_unique<DetailsSave::Fields>(m_sender, m_recipient, m_note);
    // The cells are given in the order note, sender, recipient.
    m_fields->show({m_originalNote, sender, recipient});
    QLabel *notice = DetailsSave::noticeLine(this);
    place(notice, 60, 15, 3855, 585);
    m_waiting = new DetailsSave::Waiting(this, {m_sender, m_recipient, m_note, cancel, save}, notice);
    m_waiting->sayWhileSlow(m_base);
    // The fields as first shown are kept so that takeRecord can pass them with the record once it
    // is read.
    if (!Module1::RowsConfirmed) {
        m_shownUnread = QStringList {m_originalNote, sender, recipient};
        connect(&m_recordRead, &QFutureWatcherBase::finished, this, &Form2::takeRecord);
        m_recordRead.setFuture(m_base);
    }
    m_sender->setFocus();
}

void Form2::takeRecord()
{
    // Runs at most once: the first call that finds the read finished clears m_shownUnread through
    // std::exchange, so the watcher's signal and a later "Salva" cannot both take the record. A
    // call made before the read ends does nothing.
    if (!m_shownUnread || !m_base.isFinished())
        return;
    m_base = QtFuture::makeReadyFuture(m_fields->takeRecord(*std::exchange(m_shownUnread, std::nullopt), m_base.result()));
}

Form2::~Form2() = default;

bool Form2::focusNextPrevChild(bool next)
{
    // The dialog's own order is tried first. Qt's default chain is used only when moveFocus
    // declines.
    return moveFocus(m_focusOrder, next) || QDialog::focusNextPrevChild(next);
}

void Form2::Command2_Click()
{
    // Blocks until the base is read. takeRecord then runs here in case the watcher's signal has
    // not yet been delivered, so the save starts from what the user saw.
    m_waiting->wait(m_base);
    takeRecord();
    QStringList base = m_base.result();
    QStringList mine = m_fields->current();
    const DetailsSave::Outcome outcome
        = DetailsSave::save(this, *m_waiting, m_services, m_editFileName, base, mine);
    // base is stored back as a ready future after the call, so another "Salva" starts from base as
    // it stands now.
    m_base = QtFuture::makeReadyFuture(base);
    switch (outcome) {
    case DetailsSave::Outcome::Saved:
        // The list is rebuilt before accept(), so it shows the stored record once the dialog
        // closes.
        m_loadFiles();
        accept();
        return;
    case DetailsSave::Outcome::Failed:
        // What was typed stays, for another "Salva" or "Annulla"; the list shows what the records hold.
        m_loadFiles();
        return;
    case DetailsSave::Outcome::BackToEditing:
        m_fields->show(mine);
        return;
    }
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // Only "Salva", "Annulla" and the close box end the dialog: Escape would lose what was typed.
    if (event->key() == Qt::Key_Escape) {
        // Accepting and returning keeps the key from QDialog::keyPressEvent, which would call
        // reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
