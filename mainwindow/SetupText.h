#pragma once

#include "settings/SetupCheck.h"

#include <QByteArrayList>
#include <QString>

// The words for what is wrong with the setup: each names the path and the cause, in the program's
// Italian. Paths are shown as the settings give them, odd bytes as "�".
namespace SetupText {

// The cause behind an errno value, in a few words ("permesso negato", "non esiste", ...).
QString cause(int error);

// conf.ini is there but cannot be read.
QString settingsUnreadable(const QString &path, const SetupCheck::SettingsFile &found);

// Folder keys of section [Default] that are missing or empty.
QString folderKeysMissing(const QString &path, const QByteArrayList &keys);

// The database folder could not be created, or records cannot be written in it.
QString databaseFolder(const QString &path, const SetupCheck::DatabaseFolder &state);

// The repository folder cannot be listed.
QString repositoryFolder(const QString &path, int error);

// The few words of the main window's notice that say which folder and where ("Cartella dei fax
// /srv/fax/in/"); the cause follows them.
QString repositoryNotice(const QString &path);
QString databaseNotice(const QString &path);

// A folder that has not answered for a while; `where` is its notice's words ("Cartella dei fax ...").
QString notAnswering(const QString &where);

// The column widths could not be saved into the file at `path`.
QString widthsNotSaved(const QString &path, int error);

} // namespace SetupText
