#pragma once

#include "files/WholeFile.h"

#include <QString>

// What stands in the way of the setup that conf.ini describes, as plain values; the window words them.
namespace SetupCheck {

// The program folder's conf.ini as start-up finds it.
struct SettingsFile
{
    enum class State { Readable, Missing, Unreadable };
    State state = State::Missing;
    // Why an existing one cannot be read: what the read gave, and its errno value.
    WholeFile::ReadResult result = WholeFile::ReadResult::Read;
    int error = 0;
    // Where conf.ini points, when it is a symbolic link (the administrator's file elsewhere).
    QString linkTarget;
    bool operator==(const SettingsFile &) const = default;
};

// Missing: no entry named exactly "conf.ini" (another letter case or a folder does not count).
// Unreadable: one stands there but cannot be read whole (no permission, a link to nothing, a FIFO).
SettingsFile checkSettingsFile(const QString &programDir);

// The database folder after start-up's attempt to create it when missing: ready, or the step that
// failed with its errno value.
struct DatabaseFolder
{
    enum class Step { Ready, Create, Write };
    Step step = Step::Ready;
    int error = 0;
    bool operator==(const DatabaseFolder &) const = default;
};

// Creates the last level of `path` when nothing stands there, then checks that records can be
// written in it.
DatabaseFolder prepareDatabaseFolder(const QString &path);

} // namespace SetupCheck
