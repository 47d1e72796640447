/*
 * Builds the Italian messages the program shows when its setup fails: each function fills a fixed
 * sentence with the displayed path and a cause. cause turns an errno value into words and is the
 * fallback of the others; settingsUnreadable and databaseFolder first pick a more precise phrase
 * for the cases their inputs tell apart.
 */
#include "mainwindow/SetupText.h"

#include "files/FileName.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace SetupText {

namespace {

QString shown(const QString &path)
{
    return FileName::display(path);
}

// The folder that holds `path`, with its separator.
QString parentOf(const QString &path)
{
    QString trimmed = path;
    // Trailing separators are dropped first so that a folder path names its own parent:
    // "/srv/fax/" becomes "/srv/fax" and yields "/srv/".
    while (trimmed.size() > 1 && trimmed.endsWith(QDir::separator()))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QDir::separator());
    // A name with no separator, or one directly under the root, gives the root separator itself.
    return slash <= 0 ? QString(QDir::separator()) : trimmed.left(slash + 1);
}

QString keyFolder(const QByteArray &key)
{
    // Any key other than path_database is named as the fax folder.
    return key == "path_database" ? QStringLiteral("la cartella del database")
                                  : QStringLiteral("la cartella dei fax");
}

} // namespace

QString cause(int error)
{
    switch (error) {
    // An error of 0 carries no cause, so it is reported as unknown.
    case 0: return QStringLiteral("causa sconosciuta");
    case ENOENT: return QStringLiteral("non esiste");
    case EACCES:
    case EPERM: return QStringLiteral("permesso negato");
    case ENOTDIR: return QStringLiteral("non è una cartella");
    case EISDIR: return QStringLiteral("è una cartella");
    case EROFS: return QStringLiteral("il disco è in sola lettura");
    case ENOSPC: return QStringLiteral("il disco è pieno");
    case EDQUOT: return QStringLiteral("spazio su disco dell'utente esaurito");
    case ELOOP: return QStringLiteral("troppi collegamenti simbolici");
    case ENAMETOOLONG: return QStringLiteral("nome troppo lungo");
    case EIO: return QStringLiteral("errore del disco");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case ENOMEM: return QStringLiteral("memoria esaurita");
    // What a share that has dropped out or stopped answering gives.
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ECONNRESET: return QStringLiteral("la cartella di rete non risponde");
    default: break;
    }
    // Values not listed get their symbolic errno name from the C library, or the bare number when
    // the library has no name for it.
    const char *name = ::strerrorname_np(error);
    return name ? QStringLiteral("errore di sistema %1").arg(QLatin1String(name))
                : QStringLiteral("errore di sistema %1").arg(error);
}

QString settingsUnreadable(const QString &path, const SetupCheck::SettingsFile &found)
{
    QString why;
    // Not-regular and too-large are named directly; any other result is described by found.error
    // through cause.
    switch (found.result) {
    case WholeFile::ReadResult::NotRegular: why = QStringLiteral("non è un file regolare"); break;
    case WholeFile::ReadResult::TooLarge: why = QStringLiteral("è troppo grande"); break;
    default: why = cause(found.error); break;
    }
    // When the settings path is a link, both the link and the file it leads to are named.
    const QString file = found.linkTarget.isEmpty()
        ? shown(path)
        : QStringLiteral("%1 (collegamento a %2)").arg(shown(path), shown(found.linkTarget));
    return QStringLiteral("Impossibile leggere il file di configurazione %1: %2.").arg(file, why);
}

QString folderKeysMissing(const QString &path, const QByteArrayList &keys)
{
    // A single key gets the singular sentence; for path_database plus one other key the folders
    // read "la cartella del database né la cartella dei fax", and the key names are joined with "
    // e ".
    if (keys.size() == 1) {
        return QStringLiteral("Il file di configurazione %1 non indica %2: la chiave %3 nella sezione "
                              "[Default] manca o è vuota.")
            .arg(shown(path), keyFolder(keys.front()), QString::fromLatin1(keys.front()));
    }
    QStringList folders;
    QStringList names;
    for (const QByteArray &key : keys) {
        folders.append(keyFolder(key));
        names.append(QString::fromLatin1(key));
    }
    return QStringLiteral("Il file di configurazione %1 non indica né %2: le chiavi %3 nella sezione "
                          "[Default] mancano o sono vuote.")
        .arg(shown(path), folders.join(QStringLiteral(" né ")), names.join(QStringLiteral(" e ")));
}

QString databaseFolder(const QString &path, const SetupCheck::DatabaseFolder &state)
{
    using Step = SetupCheck::DatabaseFolder::Step;
    if (state.step == Step::Create) {
        // Only the last level is created: a missing parent is what to name.
        const QString why = state.error == ENOENT
            ? QStringLiteral("la cartella %1 non esiste").arg(shown(parentOf(path)))
            : cause(state.error);
        return QStringLiteral("Impossibile creare la cartella del database %1: %2.").arg(shown(path), why);
    }
    // Every step other than Create is reported as a write failure, with the errno's words.
    return QStringLiteral("Impossibile scrivere nella cartella del database %1: %2.")
        .arg(shown(path), cause(state.error));
}

QString repositoryFolder(const QString &path, int error)
{
    return QStringLiteral("Impossibile leggere la cartella dei fax %1: %2.").arg(shown(path), cause(error));
}

QString repositoryNotice(const QString &path)
{
    return QStringLiteral("Cartella dei fax %1").arg(shown(path));
}

QString databaseNotice(const QString &path)
{
    return QStringLiteral("Cartella del database %1").arg(shown(path));
}

QString notAnswering(const QString &where)
{
    // `where` is inserted as given, not passed through the path display, since it already holds a
    // displayed path.
    return QStringLiteral("%1 non risponde: il programma riprende appena risponde di nuovo.").arg(where);
}

QString widthsNotSaved(const QString &path, int error)
{
    return QStringLiteral("Impossibile salvare la larghezza delle colonne in %1: %2.")
        .arg(shown(path), cause(error));
}

} // namespace SetupText
