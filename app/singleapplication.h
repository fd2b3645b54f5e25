#pragma once
// The application object that lets one instance run per user.

#include <QApplication>
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

class SingleApplicationPrivate;

// A QApplication that meets the other processes of the same key (program
// identity and, with PerUser, the user name) in a small shared-memory block.
// The first process to start listens on a local server named by the key; a
// later process greets it and, unless later instances are allowed, ends
// with exit code 0 inside the constructor. A first instance that died
// without cleaning up (its process is gone) is replaced by the next start.
//
// Thread contract: made and used on the GUI thread only, before and inside
// its event loop. The signals are emitted on the GUI thread while the event
// loop runs; they report peers that passed the greeting (same key, valid
// checksum) only.
class SingleApplication : public QApplication {
    Q_OBJECT

public:
    enum Option {
        // The user name goes into the key, and only the same user may
        // connect to the server.
        PerUser = 0x1,
        // A later instance that keeps running announces itself.
        NotifyLaterInstance = 0x4,
        // The application version stays out of the key.
        IgnoreVersion = 0x8,
        // The executable path stays out of the key.
        IgnorePath = 0x10,
    };
    Q_DECLARE_FLAGS(Options, Option)

    SingleApplication(int &argc, char *argv[], bool allowLaterInstances = false, Options options = PerUser,
                      int timeout = 1000, const QString &keyData = QString());
    ~SingleApplication() override;

    bool isFirstInstance() const;
    bool isLaterInstance() const;
    // 0 for the first instance, else the count of later instances at its start.
    quint32 instanceNumber() const;
    // Read from the shared block under its lock.
    qint64 firstInstancePid() const;
    QString firstInstanceUser() const;
    // The effective user's name from the user database; the USERNAME, then
    // the USER environment variable when the database has none.
    static QString currentUserName();
    // Sends `message` to the first instance as one frame. False for the
    // first instance itself, for a message over 1 MiB, or when the first
    // instance did not acknowledge both parts within `timeout` ms.
    bool sendToFirstInstance(const QByteArray &message, int timeout = 100);
    QStringList keyData() const;

    // The key that names the shared block and the local server.
    QString instanceKey() const;
    // The local server's name: a socket path under $XDG_RUNTIME_DIR when
    // that folder exists, else the bare key (the toolkit's temporary folder).
    QString serverName() const;

Q_SIGNALS:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    friend class SingleApplicationPrivate;
    SingleApplicationPrivate *d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
