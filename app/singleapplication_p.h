#pragma once
// Internals of SingleApplication: the shared block, the greeting frames and
// the first instance's server.

#include "singleapplication.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstddef>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;
class QTimer;

// The block every process of one key shares (native byte order).
struct InstanceBlock {
    bool firstPresent;
    quint8 padding1[3];
    quint32 laterCount;
    qint64 firstPid;
    char firstUser[128];
    quint16 checksum;
    quint8 padding2[6];
};
static_assert(sizeof(InstanceBlock) == 152, "the shared block is 152 bytes");
static_assert(offsetof(InstanceBlock, laterCount) == 4 && offsetof(InstanceBlock, firstPid) == 8 &&
                  offsetof(InstanceBlock, firstUser) == 16 && offsetof(InstanceBlock, checksum) == 144,
              "the shared block's layout is fixed");

namespace singleinstance {

enum ConnectionKind : quint8 {
    ConnectNewInstance = 1,
    ConnectLaterInstance = 2,
    ConnectForMessage = 3,
};

// Limits of what a peer may announce; anything else closes the connection.
constexpr qint64 kMaxGreetingLength = 1024;
constexpr qint64 kMaxMessageLength = 1024 * 1024;
constexpr char kAck = 0x0A;

// The checksum over the first 144 bytes of a block.
quint16 blockChecksum(const InstanceBlock &block);
// The greeting body: key, kind, instance number, checksum.
QByteArray greeting(const QString &key, ConnectionKind kind, quint32 instance);
// The 8-byte big-endian length that precedes every body.
QByteArray frameLength(qint64 length);
// True when a process of that id runs (a zombie does not count).
bool processAlive(qint64 pid);

// An exclusive lock on a file (flock), taken by every start of one key
// around its look at the shared block and, for the first instance, until its
// server listens; and by every end around its clearing of the block. So
// exactly one of any number of simultaneous starts becomes the first
// instance, whatever the shared block's own lock does when a process that
// made it ends. The kernel drops the lock with its process.
class StartLock {
public:
    StartLock() = default;
    ~StartLock() { release(); }
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

    // Takes the lock on `path` (made when missing, never through a link),
    // waiting at most `timeout` ms. False when it could not be taken; the
    // caller then goes on without it, as a start without the file would.
    bool acquire(const QString &path, int timeout);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// How long a start waits for the start lock before it goes on without it.
constexpr int kStartLockTimeoutMs = 10000;

} // namespace singleinstance

class SingleApplicationPrivate : public QObject {
    Q_OBJECT

public:
    enum Stage {
        AwaitGreetingLength = 0,
        AwaitGreeting = 1,
        AwaitMessageLength = 2,
        AwaitMessage = 3,
    };
    struct PeerConnection {
        qint64 length = 0;
        quint32 instance = 0;
        Stage stage = AwaitGreetingLength;
        bool verified = false;
        QTimer *silence = nullptr;
    };

    explicit SingleApplicationPrivate(SingleApplication *owner);
    ~SingleApplicationPrivate() override;

    static QString makeInstanceKey(SingleApplication::Options options, const QStringList &keyData);
    static QString serverNameFor(const QString &key);
    // The start lock's file beside the server's socket.
    static QString startLockPathFor(const QString &serverName);

    // Block access; the caller holds the lock.
    InstanceBlock readBlock() const;
    void writeBlock(InstanceBlock block);
    void resetInstanceBlock();
    static bool blockValid(const InstanceBlock &block);

    void becomeFirstInstance();
    // Greets the first instance. `recordedPid`, when positive, is the first
    // instance the block names; a refused connection to a process that no
    // longer runs ends the retries early.
    bool connectToFirstInstance(int timeout, singleinstance::ConnectionKind kind, qint64 recordedPid = 0);
    bool sendFramed(const QByteArray &body, int timeout);
    bool sendAndAwaitAck(const QByteArray &data, int timeout);

    static void sleepRandomly();

public Q_SLOTS:
    void slotConnectionEstablished();

public:
    void dispatch(QLocalSocket *socket);
    bool readFrameLength(QLocalSocket *socket, PeerConnection &connection);
    bool readGreeting(QLocalSocket *socket, PeerConnection &connection);
    void slotDataAvailable(QLocalSocket *socket, PeerConnection &connection);
    void slotClientConnectionClosed(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    SingleApplication *m_owner;
    QSharedMemory *m_memory = nullptr;
    QLocalSocket *m_socket = nullptr;
    QLocalServer *m_server = nullptr;
    quint32 m_instanceNumber = 0;
    QString m_instanceKey;
    QString m_serverName;
    QString m_startLockPath;
    SingleApplication::Options m_options;
    int m_timeout = 1000;
    QHash<QLocalSocket *, PeerConnection> m_connections;
    QStringList m_keyData;
};
