#pragma once
// A real file system that fills up: a 64 kB tmpfs mounted in a private mount
// namespace of the calling process (as a user namespace's root where the
// process is not root). Call it in a child (see InChild.h): the mount stays
// there.
#include <QFile>
#include <QString>
#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

// Mounts the file system at `where`; empty on success, else "skip: " and why.
inline std::string mountSmallFileSystem(const QString& where) {
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip: no private mount namespace";
        auto put = [](const char* file, const std::string& text) {
            FILE* f = std::fopen(file, "w");
            if (!f) return;
            std::fputs(text.c_str(), f);
            std::fclose(f);
        };
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return "skip: no private mount namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=64k") != 0)
        return "skip: no small file system can be mounted";
    return {};
}

// Fills the file system holding `folder` to the last byte, with the file
// `folder`/filler; removing that file gives the room back.
inline void fillFileSystem(const QString& folder) {
    QFile f(folder + "/filler");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'f');
    while (f.write(block) == block.size()) {}
    while (f.write("f", 1) == 1) {}
}
