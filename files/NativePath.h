#pragma once

#include <QString>

#include <filesystem>

namespace NativePath {

// The path as the file system's own calls take it.
std::filesystem::path of(const QString &path);

} // namespace NativePath
