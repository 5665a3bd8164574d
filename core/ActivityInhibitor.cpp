/*
 * Asks for the sleep inhibition without blocking. The constructor tries the portal on the session
 * bus first. If that bus is not connected, or the portal call fails, it falls through to logind on
 * the system bus. If logind also fails, or that bus is not connected, the state settles as None.
 * Each chain of calls ends in one call to settle, which stores the state before emitting settled,
 * so listeners can read state() at once. What is held is the portal's request path, closed by the
 * destructor, or logind's descriptor, kept in a member.
 */
#include "core/ActivityInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
constexpr int kCallTimeoutMs = 5000;
constexpr uint kPortalInhibitSuspend = 4;  // the portal's flag for "suspending the session or computer"
}  // namespace

ActivityInhibitor::ActivityInhibitor(const QString& reason, QObject* parent)
    : ActivityInhibitor(reason, QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent) {}

ActivityInhibitor::ActivityInhibitor(const QString& reason, QDBusConnection sessionBus, QDBusConnection systemBus,
                                     QObject* parent)
    : QObject(parent), reason_(reason), session_(std::move(sessionBus)), system_(std::move(systemBus)) {
    askPortal();
}

ActivityInhibitor::~ActivityInhibitor() {
    // Closing the portal's request ends its inhibition at once instead of at exit.
    if (state_ == State::Portal && !portalRequest_.isEmpty()) {
        // NoBlock sends the Close without waiting for a reply, so destruction never stalls on the
        // bus. A logind inhibition needs no call here: it ends when logindFd_ goes with this
        // object.
        if (session_.isConnected())
            session_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), portalRequest_,
                                                    QStringLiteral("org.freedesktop.portal.Request"),
                                                    QStringLiteral("Close")),
                     QDBus::NoBlock);
    }
}

void ActivityInhibitor::settle(State s) {
    state_ = s;
    emit settled();
}

void ActivityInhibitor::askPortal() {
    QDBusConnection& bus = session_;
    if (!bus.isConnected()) {
        askLogind();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), reason_);
    // The arguments are an empty window identifier, the suspend flag, and an options map that
    // carries the reason.
    call << QString() << kPortalInhibitSuspend << options;
    // The watcher is a child of this object, so it and its slot go away if the inhibitor is
    // destroyed before the reply comes. deleteLater frees it once the slot returns.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        // An error reply, including a timeout after kCallTimeoutMs, counts as no portal.
        if (reply.isError()) {
            askLogind();
            return;
        }
        // The request's object path is kept so the destructor can close it.
        portalRequest_ = reply.value().path();
        settle(State::Portal);
    });
}

void ActivityInhibitor::askLogind() {
    QDBusConnection& bus = system_;
    if (!bus.isConnected()) {
        settle(State::None);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "idle" keeps the session from counting as idle, so no idle action (sleep)
    // starts; the user can still suspend the computer on purpose.
    call << QStringLiteral("idle") << QStringLiteral("Vornak Pexarin ACARS") << reason_ << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A reply without a valid descriptor is treated as a refusal.
        if (reply.isError() || !reply.value().isValid()) {
            settle(State::None);
            return;
        }
        // Storing the descriptor keeps logind's inhibitor in force for as long as this object
        // lives.
        logindFd_ = reply.value();
        settle(State::Logind);
    });
}
