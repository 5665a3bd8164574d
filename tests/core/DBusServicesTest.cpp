// The desktop services against stand-in D-Bus services on a private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/ActivityInhibitor.h"
#include "core/App.h"

namespace {

// Exported on the service connection under the FileManager1 interface. ShowItems records every URI
// it is handed and ignores its second string.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Inhibit keeps the flags and the "reason" entry of the options, then replies with a fixed request
// object path.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    uint flags = 0;
    QString reason;
public slots:
    QDBusObjectPath Inhibit(const QString&, uint f, const QVariantMap& options) {
        flags = f;
        reason = options.value("reason").toString();
        return QDBusObjectPath("/org/freedesktop/portal/desktop/request/1_1/t");
    }
};

// A private session bus: one connection for the program, one for the fake services.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        // dbus-daemon runs in the foreground and prints its address as its first line, which is
        // read after waiting up to ten seconds.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted());
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        // Connection names are shared by the whole process, and connectToBus with a name still in
        // use returns the old connection. The counter gives each test names of its own.
        static int n = 0;
        clientName_ = QString("client%1").arg(++n);
        serviceName_ = QString("service%1").arg(n);
        // The program and the fake services sit on separate connections, so every call really
        // crosses the bus to another peer.
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, clientName_));
        services_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, serviceName_));
        ASSERT_TRUE(client_->isConnected());
        ASSERT_TRUE(services_->isConnected());
    }
    void TearDown() override {
        // The connection objects are dropped before disconnectFromBus, and the daemon is ended
        // last. The state check covers a SetUp that skipped or failed before the daemon started.
        client_.reset();
        services_.reset();
        QDBusConnection::disconnectFromBus(clientName_);
        QDBusConnection::disconnectFromBus(serviceName_);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(5000);
        }
    }
    QProcess daemon_;
    QString clientName_, serviceName_;
    std::unique_ptr<QDBusConnection> client_, services_;
};

}  // namespace

TEST_F(PrivateBus, RevealAsksTheFileManagerToSelectTheFile) {
    FakeFileManager fm;
    ASSERT_TRUE(services_->registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services_->registerService("org.freedesktop.FileManager1"));
    ScopedDataHome home;
    home.makeVendor();
    const QString file = home.vendor() + "/temp";
    // The file must exist at the path that is revealed.
    QFile(file).open(QIODevice::WriteOnly);
    UrlCatcher catcher;
    // QDesktopServices::openUrl calls for file URLs reach the catcher instead of launching a
    // program.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    App a;
    a.mShowFile(file, *client_);
    // The call is asynchronous, so the check polls the event loop for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(fm.shown.size(), 1, 10000);
    EXPECT_EQ(fm.shown[0], QUrl::fromLocalFile(file).toString());
    // This gives a late fallback time to arrive before checking that none came.
    QTest::qWait(50);
    EXPECT_TRUE(catcher.urls.isEmpty());  // no fallback when the file manager answered
    QDesktopServices::unsetUrlHandler("file");
}

// Nothing owns FileManager1 on this private bus, so the reveal falls back to opening the folder
// that holds the file. The file itself need not exist.
TEST_F(PrivateBus, RevealWithoutAFileManagerOpensTheFolder) {
    ScopedDataHome home;
    home.makeVendor();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    App a;
    a.mShowFile(home.vendor() + "/temp", *client_);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls.size(), 1, 10000);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(home.vendor()));
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(PrivateBus, InhibitorAsksThePortalWithTheReason) {
    FakePortal portal;
    ASSERT_TRUE(services_->registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services_->registerService("org.freedesktop.portal.Desktop"));
    // A QDBusConnection made from an empty name is not connected, so no system bus is offered
    // here.
    ActivityInhibitor inhibitor("Sync running", *client_, QDBusConnection(QString()));
    QSignalSpy settled(&inhibitor, &ActivityInhibitor::settled);
    // settled is awaited because the portal's reply arrives through the event loop.
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(inhibitor.state(), ActivityInhibitor::State::Portal);
    EXPECT_EQ(portal.reason, "Sync running");
    EXPECT_EQ(portal.flags, 4u);  // suspend
}

TEST_F(PrivateBus, InhibitorWithoutAnyServiceDoesNothing) {
    // No portal on the session bus and no system bus: settles on nothing, quietly.
    ActivityInhibitor inhibitor("Sync running", *client_, QDBusConnection(QString()));
    QSignalSpy settled(&inhibitor, &ActivityInhibitor::settled);
    ASSERT_TRUE(settled.wait(10000));
    // With no service answering, the state settles on None.
    EXPECT_EQ(inhibitor.state(), ActivityInhibitor::State::None);
}

#include "DBusServicesTest.moc"
