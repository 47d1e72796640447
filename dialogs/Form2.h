#pragma once

#include "dialogs/DetailsSave.h"
#include "widgets/Platform.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class AutoCompleteComboBox;
class GridControl;
class QLabel;
class QTextEdit;
class QToolButton;

// "Inserisci i dati relativi al file": edits the details of the fax in the grid's current row.
class Form2 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form2)

public:
    // `loadFiles` rebuilds the fax list after a save.
    Form2(const Services &services, const GridControl &grid, std::function<void()> loadFiles,
        QWidget *parent = nullptr);
    ~Form2() override;

    // "Salva": stores the record, rebuilds the list and closes; stays open when the record could not be
    // written or the user goes back to the fields after another desktop's save.
    void Command2_Click();

    QString EditFileName() const { return m_editFileName; }
    AutoCompleteComboBox *Text2() const { return m_sender; }
    AutoCompleteComboBox *Text3() const { return m_recipient; }
    QTextEdit *Text1() const { return m_note; }

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takeRecord();

    Services m_services;
    QList<QWidget *> m_focusOrder;
    std::function<void()> m_loadFiles;
    QString m_editFileName;
    // The note as the row held it.
    QString m_originalNote;
    // The record as the user's view of it began: what another desktop changed since then is kept. A row
    // the last load did not list has its record read off the window's thread.
    QFuture<QStringList> m_base;
    // A row kept from an earlier start (not read since) is read before the dialog is trusted: the record
    // fills the fields the user has not typed into, as shown at the opening.
    QFutureWatcher<QStringList> m_recordRead;
    std::optional<QStringList> m_shownUnread;
    AutoCompleteComboBox *m_sender;
    AutoCompleteComboBox *m_recipient;
    QTextEdit *m_note;
    std::unique_ptr<DetailsSave::Fields> m_fields;
    DetailsSave::Waiting *m_waiting;
};
