#pragma once

#include <QString>

// The two folders the settings name, part of the program's shared state: set once by start-up, each
// ending in the native separator so that a file name is appended directly. Every record and list
// routine builds its paths from them when it runs.
namespace Module1 {

inline QString DatabasePath;
inline QString RepositoryPath;

} // namespace Module1
