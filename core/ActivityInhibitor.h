#pragma once
// Keeps the desktop from putting the computer to sleep while the program runs.
//
// Asks the desktop portal (org.freedesktop.portal.Inhibit, session bus) first and,
// when no portal answers, systemd-logind (org.freedesktop.login1, system bus),
// whose inhibitor lasts while its file descriptor stays open. The request is
// asynchronous, so start-up never waits on the bus; without D-Bus, or when both
// refuse, nothing happens and nothing is reported. The inhibition is held until
// this object is destroyed (in practice: until the program ends).
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class ActivityInhibitor : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Portal, Logind, None };

    explicit ActivityInhibitor(const QString& reason, QObject* parent = nullptr);
    // The same on the given buses (tests use private ones).
    ActivityInhibitor(const QString& reason, QDBusConnection sessionBus, QDBusConnection systemBus,
                      QObject* parent = nullptr);
    ~ActivityInhibitor() override;

    State state() const { return state_; }
    QString reason() const { return reason_; }

signals:
    // Emitted once the request has settled (held by one of the services, or by none).
    void settled();

private:
    void askPortal();
    void askLogind();
    void settle(State s);

    QString reason_;
    QDBusConnection session_;
    QDBusConnection system_;
    State state_ = State::Pending;
    QString portalRequest_;              // object path of the portal's request
    QDBusUnixFileDescriptor logindFd_;   // logind's inhibitor lives while this is open
};
