/*
 * Builds a dialog with one group of two radio buttons for each conflicting field, with the user's
 * value checked, and reads the picks back as a whole field list. The buttons are kept in per-field
 * lists indexed by field number, holding null for fields not in conflict, so chosen() and the
 * accessors look them up directly. Salva accepts the dialog and the other button rejects it.
 */
#include "dialogs/ConflictDialog.h"

#include "records/KeyString.h"
#include "widgets/Controls.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Any field other than sender or recipient is labelled as the note.
QString fieldName(int field)
{
    switch (field) {
    case KeyString::Sender:
        return QStringLiteral("Mittente");
    case KeyString::Recipient:
        return QStringLiteral("Destinatario");
    default:
        return QStringLiteral("Note");
    }
}

// One line of a value, so that a long note does not make the dialog as tall as itself.
QString shown(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("(vuoto)");
    QString line = value;
    line.replace(QChar::ParagraphSeparator, u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    // A line longer than 80 characters is cut to 77 and given "...", so it shows as 80; a value of
    // 100 characters becomes 77 plus 3.
    return line.size() > 80 ? line.left(77) + QStringLiteral("...") : line;
}

} // namespace

ConflictDialog::ConflictDialog(
    const QStringList &mine, const QStringList &theirs, const QList<int> &conflicts, QWidget *parent)
    : QDialog(parent), m_mine(mine), m_theirs(theirs), m_conflicts(conflicts)
{
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(QStringLiteral("Dati cambiati da un'altra postazione"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Mentre modificavi questo fax, un'altra postazione ha salvato "
                                            "valori diversi negli stessi campi.\nScegli quale valore tenere:"),
        this);
    intro->setFont(Controls::verdana(9));
    layout->addWidget(intro);
    // Only fields 0 to 2 get a group. Each field not in conflict gets a null pair, so that index i
    // of both button lists is field i.
    for (int field = 0; field < 3; ++field) {
        if (!conflicts.contains(field)) {
            m_mineButtons.append(nullptr);
            m_theirsButtons.append(nullptr);
            continue;
        }
        auto *box = new QGroupBox(fieldName(field), this);
        box->setObjectName(QStringLiteral("field%1").arg(field));
        auto *rows = new QVBoxLayout(box);
        auto *keepMine = new QRadioButton(QStringLiteral("Il tuo: %1").arg(shown(mine.value(field))), box);
        auto *takeTheirs
            = new QRadioButton(QStringLiteral("Dell'altra postazione: %1").arg(shown(theirs.value(field))), box);
        // The tooltips carry the full value, since the button text may be a shortened single line.
        keepMine->setToolTip(mine.value(field));
        takeTheirs->setToolTip(theirs.value(field));
        // Keeping the user's value is the default, so pressing Salva straight away leaves their
        // values as they are.
        keepMine->setChecked(true);
        auto *group = new QButtonGroup(box);
        group->addButton(keepMine);
        group->addButton(takeTheirs);
        rows->addWidget(keepMine);
        rows->addWidget(takeTheirs);
        layout->addWidget(box);
        m_mineButtons.append(keepMine);
        m_theirsButtons.append(takeTheirs);
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("Salva"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    QPushButton *back = buttons->addButton(QStringLiteral("Torna a modificare"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("back"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ConflictDialog::~ConflictDialog() = default;

QStringList ConflictDialog::chosen() const
{
    // Starts from the user's values; only fields in conflict whose other-desktop button is checked
    // take the other value.
    QStringList fields = m_mine;
    for (const int field : m_conflicts) {
        if (m_theirsButtons.at(field)->isChecked())
            fields[field] = m_theirs.value(field);
    }
    return fields;
}

QRadioButton *ConflictDialog::mineButton(int field) const
{
    // value() gives null for a field that had no conflict or lies outside 0 to 2.
    return m_mineButtons.value(field);
}

QRadioButton *ConflictDialog::theirsButton(int field) const
{
    return m_theirsButtons.value(field);
}
