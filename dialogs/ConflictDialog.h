#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QRadioButton;

// Shown over a details dialog when another desktop saved other values into fields the user changed
// too: for each such field both values side by side, and the user picks the one that stands.
class ConflictDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConflictDialog)

public:
    // `mine` and `theirs` are whole key-string field lists; `conflicts` the fields in question.
    ConflictDialog(const QStringList &mine, const QStringList &theirs, const QList<int> &conflicts,
        QWidget *parent = nullptr);
    ~ConflictDialog() override;

    // `mine` with each field in question set to the value the user picked.
    QStringList chosen() const;

    // The radio buttons of field `field`: the user's value and the other desktop's.
    QRadioButton *mineButton(int field) const;
    QRadioButton *theirsButton(int field) const;

private:
    QStringList m_mine;
    QStringList m_theirs;
    QList<int> m_conflicts;
    QList<QRadioButton *> m_mineButtons;
    QList<QRadioButton *> m_theirsButtons;
};
