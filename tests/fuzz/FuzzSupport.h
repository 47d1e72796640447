#pragma once

#include <QTemporaryDir>

#include <cstdlib>

namespace FuzzSupport {

// One folder for the whole run, for the files the targets write.
inline QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A broken property is a crash, so libFuzzer keeps the input that shows it.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace FuzzSupport
