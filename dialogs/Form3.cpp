#include "dialogs/Form3.h"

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
#include "widgets/OuterSize.h"
#include "widgets/PdfViewer.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

using namespace Controls;

Form3::Form3(const Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setWindowTitle(QStringLiteral("Nuovo fax in arrivo!"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(Twips::size(12660, 8835));

    m_viewer = new PdfViewer(this);
    m_viewer->setObjectName(QStringLiteral("PdfViewer1"));
    m_viewer->setSpokenName(QStringLiteral("Anteprima del fax"));
    m_viewer->setFocusPolicy(Qt::StrongFocus);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    place(frame, m_layout.frameLeft, 135, m_layout.frameWidth, 5385);

    place(picture(frame, QStringLiteral("Image1"), QStringLiteral(":/images/fax.xpm")), 120, 240, 720, 720);
    place(label(frame, QStringLiteral("Label1"), QStringLiteral("Nuovo Fax"), 12), 960, 480, 2535, 375);
    auto *line = new QFrame(frame);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(Twips::toPixels(840), Twips::toPixels(840), Twips::toPixels(3720 - 840), 1);
    QLabel *nameLabel = label(frame, QStringLiteral("Label3"), QStringLiteral("Nome del file:"), 9.75);
    place(nameLabel, 120, 1575, 2535, 255);

    m_name = new QPlainTextEdit(frame);
    m_name->setObjectName(QStringLiteral("txt_name"));
    m_name->setReadOnly(true);
    m_name->setTabChangesFocus(true);
    m_name->setFont(verdana(9.75));
    m_name->setStyleSheet(QStringLiteral("background-color: #e0e0e0;"));
    m_name->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(m_name, 120, 1800, 4815, 375);
    labelFor(nameLabel, m_name);

    QLabel *senderLabel = label(frame, QStringLiteral("Label5"), QStringLiteral("Mittente:"), 9);
    place(senderLabel, 120, 2355, 930, 375);
    QLabel *recipientLabel = label(frame, QStringLiteral("Label6"), QStringLiteral("Destinatario:"), 9);
    place(recipientLabel, 120, 3030, 3135, 375);
    QLabel *noteLabel = label(frame, QStringLiteral("Label4"), QStringLiteral("Note:"), 9);
    place(noteLabel, 120, 3705, 3135, 375);

    m_note = new QTextEdit(frame);
    m_note->setObjectName(QStringLiteral("Text1"));
    m_note->setAcceptRichText(false);
    m_note->setTabChangesFocus(true);
    m_note->setFont(verdana(9.75));
    QTextOption centred = m_note->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    m_note->document()->setDefaultTextOption(centred);
    place(m_note, 120, 3930, 4815, 1290);
    labelFor(noteLabel, m_note);

    // The combo boxes belong to the dialog and lie over the frame, each under its label.
    m_sender = new AutoCompleteComboBox(this);
    m_sender->setObjectName(QStringLiteral("Text2"));
    m_sender->setFont(verdana(9.75));
    place(m_sender, 270, 2720, 4785, 360);
    m_recipient = new AutoCompleteComboBox(this);
    m_recipient->setObjectName(QStringLiteral("Text3"));
    m_recipient->setFont(verdana(9.75));
    place(m_recipient, 270, 3395, 4785, 360);
    labelFor(senderLabel, m_sender);
    labelFor(recipientLabel, m_recipient);

    m_cancel = button(
        this, QStringLiteral("Command2"), QStringLiteral("Annulla"), QStringLiteral(":/images/cancel.xpm"));
    place(m_cancel, 135, m_layout.cancelTop, 2010, 1005);
    m_save = button(
        this, QStringLiteral("Command1"), QStringLiteral("Salva"), QStringLiteral(":/images/save.xpm"));
    place(m_save, 2295, m_layout.saveTop, 2865, 1005);
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_save, &QToolButton::clicked, this, &Form3::Command1_Click);

    // Load: the suggestions of every listed fax, repeats kept, then the fax itself.
    m_focusOrder = {m_viewer, m_sender, m_recipient, m_note, m_cancel, m_save, m_name};

    m_sender->setSortedItems(Suggestions::fromKeys(Module1::FileKeys, KeyString::Sender));
    m_recipient->setSortedItems(Suggestions::fromKeys(Module1::FileKeys, KeyString::Recipient));
    // The name is kept as listed; the field only shows it.
    m_fileName = Module1::NewFileName;
    m_name->setPlainText(FileName::display(m_fileName));
    // A fax can come with details already: another desktop saved first, or the list was loaded while
    // the share was away. The dialog starts from them once they are read; the folder may be a share
    // that keeps the window waiting, so they are read on a thread of their own.
    m_base = RecordMerge::threeFields({});
    m_fields = std::make_unique<DetailsSave::Fields>(m_sender, m_recipient, m_note);
    m_fields->show(m_base);
    QLabel *notice = DetailsSave::noticeLine(this);
    place(notice, m_layout.frameLeft, 5640, m_layout.frameWidth, 900);
    m_waiting = new DetailsSave::Waiting(this, {m_sender, m_recipient, m_note, m_save, m_cancel}, notice);
    m_record = onOwnThread(
        [places = Module1::Places::now(), name = m_fileName] { return Module1::PeekRecord(places, name); });
    connect(&m_recordRead, &QFutureWatcherBase::finished, this, &Form3::takeRecord);
    m_recordRead.setFuture(m_record);
    m_waiting->sayWhileSlow(m_record);
    // Laid out first, so the fax is drawn at the viewer's own width from the start.
    applyResize(Twips::fromPixels(width()), Twips::fromPixels(height()));
    m_viewer->LoadFile(Module1::RepositoryPath + m_fileName);
    m_viewer->setFocus();
}

Form3::~Form3() = default;

bool Form3::focusNextPrevChild(bool next)
{
    return moveFocus(m_focusOrder, next) || QDialog::focusNextPrevChild(next);
}

void Form3::takeRecord()
{
    if (m_recordTaken)
        return;
    m_recordTaken = true;
    m_base = m_fields->takeRecord(m_base, m_record.result());
}

void Form3::Command1_Click()
{
    // What the user saw is the base of the save: the record read at the opening is waited for.
    m_waiting->wait(m_record);
    takeRecord();
    QStringList mine = m_fields->current();
    switch (DetailsSave::save(this, *m_waiting, m_services, m_fileName, m_base, mine)) {
    case DetailsSave::Outcome::Saved:
        accept();
        return;
    case DetailsSave::Outcome::Failed:
        // What was typed stays, for another "Salva" or "Annulla".
        return;
    case DetailsSave::Outcome::BackToEditing:
        m_fields->show(mine);
        return;
    }
}

void Form3::keyPressEvent(QKeyEvent *event)
{
    // Only "Salva", "Annulla" and the close box end the dialog: Escape would lose what was typed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form3::applyResize(double outerWidth, double outerHeight)
{
    applyNewFaxResizeRule(m_layout, outerWidth, outerHeight);
    m_viewer->placement().place(m_layout.viewerLeft, 120, m_layout.viewerWidth, m_layout.viewerHeight);
    place(m_save, 2295, m_layout.saveTop, 2865, 1005);
    place(m_cancel, 135, m_layout.cancelTop, 2010, 1005);
}

bool Form3::event(QEvent *event)
{
    if (OuterSize::mayHaveChanged(event->type())) {
        const QRect outer = frameGeometry();
        applyResize(Twips::fromPixels(outer.width()), Twips::fromPixels(outer.height()));
    }
    return QDialog::event(event);
}
