#pragma once

#include "dialogs/DetailsSave.h"
#include "dialogs/NewFaxLayout.h"
#include "widgets/Platform.h"

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>

#include <memory>

class AutoCompleteComboBox;
class PdfViewer;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;

// "Nuovo fax in arrivo!": asks for the details of the fax named by NewFileName while showing it.
class Form3 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form3)

public:
    explicit Form3(const Services &services, QWidget *parent = nullptr);
    ~Form3() override;

    // "Salva": stores the record and closes; stays open with what was typed when the record could not be
    // written, or when the user goes back to the fields after another desktop's save.
    void Command1_Click();

    QString fileName() const { return m_fileName; }
    // True once the fax's record, read when the dialog opened, has been taken into the fields.
    bool hasReadRecord() const { return m_recordTaken; }

    PdfViewer *PdfViewer1() const { return m_viewer; }
    AutoCompleteComboBox *Text2() const { return m_sender; }
    AutoCompleteComboBox *Text3() const { return m_recipient; }
    QTextEdit *Text1() const { return m_note; }
    QPlainTextEdit *txt_name() const { return m_name; }
    const NewFaxLayout &layoutState() const { return m_layout; }
    void applyResize(double outerWidth, double outerHeight);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takeRecord();

    Services m_services;
    // The fax as listed: saved under exactly this name, whatever the field shows.
    QString m_fileName;
    // What the user's view of each field began from: the record when the dialog opened, or "" where the
    // user typed before that record could be read.
    QStringList m_base;
    // The record as the dialog opened, read off the window's thread.
    QFuture<QStringList> m_record;
    QFutureWatcher<QStringList> m_recordRead;
    bool m_recordTaken = false;
    QList<QWidget *> m_focusOrder;
    PdfViewer *m_viewer;
    AutoCompleteComboBox *m_sender;
    AutoCompleteComboBox *m_recipient;
    QTextEdit *m_note;
    QPlainTextEdit *m_name;
    QToolButton *m_save;
    QToolButton *m_cancel;
    NewFaxLayout m_layout;
    std::unique_ptr<DetailsSave::Fields> m_fields;
    DetailsSave::Waiting *m_waiting;
};
