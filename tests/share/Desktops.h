#pragma once

// Two desktops on one share, each a program instance in a child process of the test, driven through its
// real windows by a line protocol. The test writes commands to the child's standard input; the child
// answers each with one reply line and, at any time, tells of events: a dialog opened, a message shown,
// the list's fax count changed. Every value on a line is percent-encoded, so the words are split at
// spaces.
//
// Commands and their replies:
//   edit NAME            the edit dialog on the fax's row (reply: the "dialog edit" event; "error" when
//                        the list has no such row)
//   set FIELD VALUE      types into note, sender or recipient of the dialog open now: "ok"
//   salva                presses "Salva" of that dialog: "saved" once it closed, or "open" with what its
//                        fields hold when it stayed open
//   conflict CHOICE      in the question about another desktop's values: "mine" and "theirs" pick that
//                        value for every field asked about and press "Salva", "back" presses "Torna a
//                        modificare": "ok"
//   row NAME             "row" with the note, sender and recipient the list shows for the fax
//   saves NAME TAG N     N saves of the fax through the edit dialog, note "TAG i" each time: "saves" with
//                        how many left the dialog open
//   notice               "notice" with the main window's notice, "" while none is shown
// Events:
//   ready COUNT CLOCK    once, after the start: the list's fax count and the desktop's clock (ms since 1970)
//   kept COUNT           the rows kept from the last start are shown, before the records are read
//   count COUNT          the list's fax count changed
//   dialog new|edit NAME NOTE SENDER RECIPIENT      a details dialog opened, with what its fields show
//   dialog conflict FIELD MINE THEIRS [FIELD ...]   the question, with the texts of each field's choices
//   message TITLE TEXT   a message box
#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/ConflictDialog.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "faxlist/SharedState.h"
#include "mainwindow/Form1.h"
#include "support/GuiSupport.h"
#include "widgets/GridControl.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>

#include <unistd.h>

namespace Desktops {

inline QByteArray line(const QStringList &words)
{
    QByteArrayList encoded;
    for (const QString &word : words)
        encoded.append(word.toUtf8().toPercentEncoding());
    return encoded.join(' ');
}

inline QStringList words(const QByteArray &line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    QStringList decoded;
    // An empty value is an empty word between two spaces.
    for (const QByteArray &word : text.split(' '))
        decoded.append(QString::fromUtf8(QByteArray::fromPercentEncoding(word)));
    return decoded;
}

// The child's side: the program's main window on `program`, as the program starts it, timer running.
class Harness final : public MessageBoxes
{
public:
    explicit Harness(const QString &program)
        : m_form(Services {this, &m_opener}, program), m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] { readInput(); });
        // Dialogs open from the timer as well as from commands: a look every few milliseconds tells of
        // each one once.
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { watch(); });
    }

    int run()
    {
        if (!m_form.Load(Form1::Loading::InBackground))
            return 100;
        QTimer started;
        started.setInterval(10);
        QObject::connect(&started, &QTimer::timeout, [this, &started] {
            if (!Module1::RowsConfirmed && !m_keptTold) {
                m_keptTold = true;
                say({"kept", QString::number(Module1::FileCount)});
            }
            if (m_form.isLoading())
                return;
            started.stop();
            m_count = Module1::FileCount;
            say({"ready", QString::number(m_count), QString::number(QDateTime::currentMSecsSinceEpoch())});
            m_watch.start();
        });
        started.start();
        return QApplication::exec();
    }

    void critical(QWidget *, const QString &title, const QString &text) override
    {
        say({"message", title, text});
    }

private:
    static void say(const QStringList &words)
    {
        const QByteArray text = line(words) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }

    void readInput()
    {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            return;
        // The test has ended or dropped this desktop: nothing is left to do, whatever dialog is open.
        if (got <= 0)
            ::_exit(got == 0 ? 0 : 1);
        m_buffer.append(chunk, got);
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            m_commands.push_back(words(m_buffer.left(end)));
            m_buffer.remove(0, end + 1);
            // One command at a time from the event loop: one that opens a dialog is still running while the
            // next ones, for that dialog, are carried out in the dialog's own loop.
            QTimer::singleShot(0, [this] { next(); });
        }
    }

    void next()
    {
        if (m_commands.empty())
            return;
        // What the list shows is read from the grid: a load under way brings it up to date first.
        const QString verb = m_commands.front().value(0);
        if ((verb == "edit" || verb == "row" || verb == "saves") && m_form.isLoading()) {
            QTimer::singleShot(20, [this] { next(); });
            return;
        }
        const QStringList command = m_commands.front();
        m_commands.pop_front();
        carryOut(command);
    }

    void carryOut(const QStringList &command)
    {
        const QString verb = command.value(0);
        if (verb == "edit" && command.size() == 2) {
            if (!selectRow(command.at(1)))
                return say({"error", "no row", command.at(1)});
            m_form.List1_DblClick();
        } else if (verb == "set" && command.size() == 3) {
            if (!setField(command.at(1), command.at(2)))
                return say({"error", "no field", command.at(1)});
            say({"ok"});
        } else if (verb == "salva" && command.size() == 1) {
            salva();
        } else if (verb == "conflict" && command.size() == 2) {
            if (!answer(command.at(1)))
                return say({"error", "no question"});
            say({"ok"});
        } else if (verb == "row" && command.size() == 2) {
            const int row = rowOf(command.at(1));
            if (row < 0)
                return say({"error", "no row", command.at(1)});
            say({"row", m_form.List1()->TextMatrix(row, 3), m_form.List1()->TextMatrix(row, 1),
                m_form.List1()->TextMatrix(row, 2)});
        } else if (verb == "notice" && command.size() == 1) {
            QLabel *notice = m_form.setupNotice();
            say({"notice", notice->isHidden() ? QString() : notice->accessibleDescription()});
        } else if (verb == "saves" && command.size() == 4) {
            say({"saves", QString::number(saves(command.at(1), command.at(2), command.at(3).toInt()))});
        } else {
            say({"error", "unknown command", command.join(u' ')});
        }
    }

    int rowOf(const QString &fax) const
    {
        for (int row = 1; row < m_form.List1()->Rows(); ++row) {
            if (m_form.List1()->TextMatrix(row, 0) == fax)
                return row;
        }
        return -1;
    }

    bool selectRow(const QString &fax)
    {
        const int row = rowOf(fax);
        if (row < 0)
            return false;
        m_form.List1()->setRow(row);
        m_form.List1()->setCol(1);
        return true;
    }

    // The fields of the details dialog open now, in key-string order, or nothing.
    template<typename Dialog> static QStringList fieldsOf(Dialog *dialog)
    {
        return {dialog->Text1()->toPlainText(), dialog->Text2()->Text(), dialog->Text3()->Text()};
    }

    static std::optional<QStringList> openFields()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *edit = qobject_cast<Form2 *>(modal))
            return fieldsOf(edit);
        if (auto *arrival = qobject_cast<Form3 *>(modal))
            return fieldsOf(arrival);
        return std::nullopt;
    }

    static bool setField(const QString &field, const QString &value)
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *edit = qobject_cast<Form2 *>(modal);
        auto *arrival = qobject_cast<Form3 *>(modal);
        if (!edit && !arrival)
            return false;
        if (field == "note")
            (edit ? edit->Text1() : arrival->Text1())->setPlainText(value);
        else if (field == "sender")
            (edit ? edit->Text2() : arrival->Text2())->setText(value);
        else if (field == "recipient")
            (edit ? edit->Text3() : arrival->Text3())->setText(value);
        else
            return false;
        return true;
    }

    void salva()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // "Salva" is Command2 in the edit dialog and Command1 in the new-fax one.
        const char *button = qobject_cast<Form2 *>(modal) ? "Command2" : "Command1";
        if (!qobject_cast<Form2 *>(modal) && !qobject_cast<Form3 *>(modal))
            return say({"error", "no dialog"});
        const QPointer<QWidget> dialog = modal;
        dialog->findChild<QToolButton *>(button)->click();
        if (!dialog || !dialog->isVisible())
            return say({"saved"});
        QStringList reply = {"open"};
        reply += *openFields();
        say(reply);
    }

    static bool answer(const QString &choice)
    {
        auto *question = qobject_cast<ConflictDialog *>(QApplication::activeModalWidget());
        if (!question || (choice != "mine" && choice != "theirs" && choice != "back"))
            return false;
        for (int field = 0; field < 3; ++field) {
            if (QRadioButton *pick
                = choice == "theirs" ? question->theirsButton(field) : question->mineButton(field))
                pick->setChecked(true);
        }
        question->findChild<QPushButton *>(choice == "back" ? "back" : "save")->click();
        return true;
    }

    int saves(const QString &fax, const QString &tag, int rounds)
    {
        int stayedOpen = 0;
        m_quiet = true;
        for (int round = 0; round < rounds; ++round) {
            if (!selectRow(fax)) {
                ++stayedOpen;
                continue;
            }
            // The other desktop saves other faxes: a question would be a fault, answered so as not to hang.
            TestSupport::withModalDialogs<ConflictDialog>(
                [&] {
                    TestSupport::withModalDialogs<Form2>([this] { m_form.List1_DblClick(); },
                        [&](Form2 *dialog) {
                            dialog->Text1()->setPlainText(QStringLiteral("%1 %2").arg(tag).arg(round));
                            dialog->findChild<QToolButton *>("Command2")->click();
                            if (dialog->isVisible())
                                ++stayedOpen;
                        });
                },
                [&](ConflictDialog *question) {
                    say({"message", "unexpected question"});
                    question->findChild<QPushButton *>("save")->click();
                });
        }
        m_quiet = false;
        return stayedOpen;
    }

    void watch()
    {
        if (Module1::FileCount != m_count) {
            m_count = Module1::FileCount;
            say({"count", QString::number(m_count)});
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_told || m_quiet)
            return;
        // The new-fax dialog is told once the record it reads off the window's thread is in its fields.
        if (auto *arrival = qobject_cast<Form3 *>(modal); arrival && !arrival->hasReadRecord())
            return;
        m_told = modal;
        if (auto *edit = qobject_cast<Form2 *>(modal))
            say(QStringList {"dialog", "edit", edit->EditFileName()} + fieldsOf(edit));
        else if (auto *arrival = qobject_cast<Form3 *>(modal))
            say(QStringList {"dialog", "new", arrival->fileName()} + fieldsOf(arrival));
        else if (auto *question = qobject_cast<ConflictDialog *>(modal)) {
            QStringList told = {"dialog", "conflict"};
            for (int field = 0; field < 3; ++field) {
                if (question->mineButton(field))
                    told += {QString::number(field), question->mineButton(field)->text(),
                        question->theirsButton(field)->text()};
            }
            say(told);
        }
    }

    TestSupport::RecordingOpener m_opener;
    Form1 m_form;
    QSocketNotifier m_input;
    QTimer m_watch;
    QByteArray m_buffer;
    std::deque<QStringList> m_commands;
    QPointer<QWidget> m_told;
    int m_count = 0;
    bool m_quiet = false;
    bool m_keptTold = false;
};

// The test's side: one desktop, started as `program` with arguments, driven by its commands.
class Desktop
{
public:
    Desktop() = default;
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;
    ~Desktop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // End of input ends the child; one stuck in the share is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Starts the child without waiting for it.
    void launch(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }

    // Starts the child and waits for it to be ready; false when it ended or did not answer in time.
    bool start(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        launch(program, arguments, environment);
        return ready();
    }

    // Waits for a launched child to be ready.
    bool ready()
    {
        if (!until([this] { return bool(m_ready); }, 120000) || m_ready->size() != 3)
            return false;
        m_count = m_ready->at(1).toInt();
        m_clock = m_ready->at(2).toLongLong();
        return true;
    }

    // Written through at once: QProcess would otherwise hold it until this desktop is next waited for,
    // and two desktops told to start together would run one after the other.
    void send(const QStringList &command)
    {
        m_process.write(line(command) + '\n');
        m_process.waitForBytesWritten(10000);
    }

    // The next reply, or {"no reply"} when none came in time.
    QStringList reply(int timeout = 120000)
    {
        if (!until([this] { return !m_replies.empty(); }, timeout))
            return {"no reply"};
        const QStringList first = m_replies.front();
        m_replies.pop_front();
        return first;
    }

    QStringList command(const QStringList &command)
    {
        send(command);
        return reply();
    }

    // The next dialog that opened, in order: {"new"|"edit"|"conflict", ...}; empty when none came in time,
    // {"no dialog", reply...} when the command that was to open it ended without one.
    QStringList dialog(int timeout = 120000)
    {
        if (!until([this] { return !m_dialogs.empty() || !m_replies.empty(); }, timeout))
            return {};
        if (m_dialogs.empty())
            return QStringList {"no dialog"} + reply();
        const QStringList first = m_dialogs.front();
        m_dialogs.pop_front();
        return first;
    }

    // Waits, reading what the desktop tells, until `condition` holds; false when it did not in time.
    template<typename Condition> bool until(Condition condition, int timeout = 120000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            read();
            if (condition())
                return true;
            if (elapsed.hasExpired(timeout) || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }

    // The list's fax count as last told.
    int count() const { return m_count; }
    // How many rows kept from the last start it showed before reading the records; -1 none.
    int kept() const { return m_kept; }
    bool dialogsWaiting() const { return !m_dialogs.empty(); }
    QStringList messages()
    {
        read();
        return m_messages;
    }
    qint64 clock() const { return m_clock; }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QStringList told = words(m_process.readLine());
            const QString head = told.value(0);
            if (head == "ready")
                m_ready = told;
            else if (head == "kept")
                m_kept = told.value(1).toInt();
            else if (head == "count")
                m_count = told.value(1).toInt();
            else if (head == "dialog")
                m_dialogs.push_back(told.mid(1));
            else if (head == "message")
                m_messages.append(told.mid(1).join(u'|'));
            else
                m_replies.push_back(told);
        }
    }

    QProcess m_process;
    std::deque<QStringList> m_replies;
    std::deque<QStringList> m_dialogs;
    std::optional<QStringList> m_ready;
    QStringList m_messages;
    int m_count = -1;
    int m_kept = -1;
    qint64 m_clock = 0;
};

} // namespace Desktops
