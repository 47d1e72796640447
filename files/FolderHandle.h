#pragma once

#include <QByteArray>
#include <QString>

// A folder held open by its descriptor: whatever is done in it afterwards happens in that very folder,
// even where someone puts a link in its place meanwhile. The files layer's path-based calls reach it
// through path(), which names the descriptor, not the folder's name.
class FolderHandle final
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // The folder at `path`, a link at any level followed as for any folder the settings name.
    static FolderHandle open(const QString &path, int *error = nullptr);

    // The folder `name` inside this one, never through a link standing at `name`. With `create`, one
    // is made first when nothing stands there, with this folder's permission bits (the clerks' group
    // shares it as it shares this one). `error` gets the errno value of a failure: ENOENT when nothing
    // stands there, ELOOP or ENOTDIR when something other than a folder does.
    FolderHandle child(const QByteArray &name, bool create, int *error = nullptr) const;

    bool valid() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // A path naming the held folder, ending in "/".
    QString path() const;

private:
    explicit FolderHandle(int fd) : m_fd(fd) { }
    int m_fd = -1;
};
