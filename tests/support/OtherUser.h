#pragma once
// A second user for tests that need one: a writer process of user `nobody`,
// and, for the test's own thread, root's powers over other users' files and
// processes set aside, so that the program meets that writer as an ordinary
// user would (no lease on its file, its /proc entries closed). Runs only as
// root; otherwise each says why it cannot.
#include <QString>
#include <QStringList>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace otheruser {

constexpr int kNobody = 65534;

// Why no second user can be had here; empty when one can.
inline QString unavailable() {
    if (::geteuid() != 0) return QStringLiteral("only root can run a process of another user here");
    if (::access("/usr/bin/setpriv", X_OK) != 0) return QStringLiteral("setpriv is not installed");
    return {};
}

// The program and arguments that run `sh -c script` with `args` as user nobody.
inline QStringList shAsNobody(const QString& script, const QStringList& args) {
    return QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                       QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                       QStringLiteral("sh")} +
           args;
}

// While it lives, this thread (and every thread it starts meanwhile) has none
// of root's powers over other users' files and processes: no lease on them, no
// look into their descriptors, no reading past their permissions.
class WithoutRootPowers {
public:
    WithoutRootPowers() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_LEASE, CAP_SYS_PTRACE, CAP_DAC_READ_SEARCH, CAP_DAC_OVERRIDE, CAP_FOWNER})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        ok_ = ::syscall(SYS_capset, &header_, dropped) == 0;
    }
    ~WithoutRootPowers() {
        if (ok_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutRootPowers(const WithoutRootPowers&) = delete;
    WithoutRootPowers& operator=(const WithoutRootPowers&) = delete;
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

}  // namespace otheruser
