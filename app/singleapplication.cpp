/*
 * Keeps one running instance per key. Each start takes a file lock, creates or attaches a small
 * shared-memory block, and reads, under the block's own lock, whether a live first instance is
 * recorded. A start that finds none records itself and listens on a local server. A later start
 * either greets that server and exits, or counts itself in the block and stays. Every socket
 * exchange is an 8-byte length followed by a body, and the receiver answers each part with one
 * acknowledgement byte. On the server side a per-connection stage machine checks the greeting
 * before any message is passed on as a signal.
 */
#include "singleapplication.h"
#include "singleapplication_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

using namespace singleinstance;

namespace {

// Frames travel as QDataStream version 17, big-endian.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_6;
// A block whose checksum never matches for this long is taken as damaged.
constexpr qint64 kDamagedBlockMs = 5000;
// sun_path holds 108 bytes; the toolkit binds through a slightly longer
// temporary name before renaming the socket into place.
constexpr int kMaxSocketPath = 90;

// The milliseconds of `timeout` that `timer` has not used yet, clamped at 0 so an overrun never
// gives a negative wait; e.g. timeout 1000 after 1200 ms elapsed gives 0.
int timeLeft(const QElapsedTimer &timer, int timeout)
{
    return int(qMax<qint64>(0, timeout - timer.elapsed()));
}

// Never returns, so callers need no path after it. m_memory is deleted and cleared before `d`
// goes, so the private destructor returns early instead of taking the start lock or touching the
// block.
[[noreturn]] void failFatally(const char *message, const QSharedMemory *memory, SingleApplicationPrivate *d)
{
    qCritical("%s", message);
    if (memory) {
        qCritical("SingleApplication: %d %s", int(memory->error()), qPrintable(memory->errorString()));
    }
    if (d) {
        delete d->m_memory;
        d->m_memory = nullptr;
        delete d;
    }
    ::exit(EXIT_FAILURE);
}

} // namespace

namespace singleinstance {

// Covers bytes 0 to 143, everything before the checksum field, so storing the checksum does not
// change what it covers; padding1 lies inside that range and counts as stored.
quint16 blockChecksum(const InstanceBlock &block)
{
    return qChecksum(QByteArrayView(reinterpret_cast<const char *>(&block), offsetof(InstanceBlock, checksum)),
                     Qt::ChecksumIso3309);
}

// readGreeting recomputes the CRC over all but the last two bytes, which are exactly the quint16
// written last here.
QByteArray greeting(const QString &key, ConnectionKind kind, quint32 instance)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << key.toLatin1() << quint8(kind) << instance;
    out << qChecksum(QByteArrayView(body), Qt::ChecksumIso3309);
    return body;
}

// A qint64 through QDataStream is 8 bytes; readFrameLength waits for exactly 8 buffered bytes
// before reading one.
QByteArray frameLength(qint64 length)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << length;
    return bytes;
}

bool processAlive(qint64 pid)
{
    // This process's own pid counts as not alive, so a block naming it is treated like one naming
    // a gone process. The pid_t round trip rejects ids that would be truncated.
    if (pid <= 0 || pid == qint64(::getpid()) || pid != qint64(pid_t(pid))) {
        return false;
    }
    // Signal 0 only tests for the process. EPERM means it exists under another user, so it still
    // counts as alive.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    // A killed process stays in the table as a zombie until its parent
    // reaps it; it serves nobody.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The state letter follows the command name's closing parenthesis and one space. Searching
        // for the last ')' copes with names that contain one; e.g. "1234 (a)b) S" gives close 9
        // and state 'S' at 11.
        const int close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size()) {
            const char state = text.at(close + 2);
            return state != 'Z' && state != 'X';
        }
    }
    // When /proc cannot be read or parsed, the kill test alone decides.
    return true;
}

bool StartLock::acquire(const QString &path, int timeout)
{
    // Any lock this object already holds is given up first, so calling acquire again re-takes the
    // lock rather than stacking descriptors.
    release();
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        qWarning("SingleApplication: cannot open the start lock %s: %s", name.constData(), std::strerror(errno));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // The lock is polled without blocking every 2 ms so the wait can end after `timeout` ms. Any
    // error other than EWOULDBLOCK or EINTR ends it at once, and on failure m_fd stays -1.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || timer.elapsed() >= timeout) {
            qWarning("SingleApplication: cannot take the start lock %s: %s", name.constData(),
                     errno == EWOULDBLOCK ? "timed out" : std::strerror(errno));
            ::close(fd);
            return false;
        }
        QThread::msleep(2);
    }
    m_fd = fd;
    return true;
}

// Setting m_fd to -1 makes repeated calls harmless, so the destructor after an explicit release
// does nothing.
void StartLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // drops the lock
        m_fd = -1;
    }
}

} // namespace singleinstance

// ---------------------------------------------------------------------------
// SingleApplicationPrivate

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication *owner) : m_owner(owner) {}

// A process that never got a block handle, or whose handle failFatally cleared, returns before
// taking any lock. Only a first instance, one with a server, rewrites the record.
SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    if (!m_memory) {
        return;
    }
    // Serialised with the starts: one that reads the block meanwhile sees it
    // either with this first instance or without it.
    StartLock startLock;
    // The results are not used. If the file lock could not be taken, the clearing goes on under
    // the block lock alone.
    startLock.acquire(m_startLockPath, kStartLockTimeoutMs);
    m_memory->lock();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
        // The later-instance count stays; the next start becomes first.
        InstanceBlock block = readBlock();
        // A damaged block restarts the count at 0. firstPresent false and firstPid -1 tell the
        // next start there is no first instance to greet.
        const quint32 later = blockValid(block) ? block.laterCount : 0;
        std::memset(&block, 0, sizeof block);
        block.laterCount = later;
        block.firstPid = -1;
        writeBlock(block);
    }
    m_memory->unlock();
    delete m_memory;
    m_memory = nullptr;
}

// Hashes a fixed prefix, the application and organisation names, the domain and any key data.
// Unless options leave them out, it also hashes the version, the lowercased executable path and,
// with PerUser, the user name, all as UTF-8 in this fixed order. Key data is joined with no
// separator, so ["ab","c"] and ["a","bc"] give the same key. The 32-byte digest becomes 44 Base64
// characters; '/' becomes '_' because serverNameFor appends the key to a folder path.
QString SingleApplicationPrivate::makeInstanceKey(SingleApplication::Options options, const QStringList &keyData)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("SingleApplication", 17));
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!keyData.isEmpty()) {
        hash.addData(keyData.join(QString()).toUtf8());
    }
    if (!options.testFlag(SingleApplication::IgnoreVersion)) {
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    }
    if (!options.testFlag(SingleApplication::IgnorePath)) {
        hash.addData(QCoreApplication::applicationFilePath().toLower().toUtf8());
    }
    if (options.testFlag(SingleApplication::PerUser)) {
        hash.addData(SingleApplication::currentUserName().toUtf8());
    }
    return QString::fromLatin1(hash.result().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

// An absolute server name gets ".lock" appended beside its socket. A bare key is placed in
// QDir::tempPath(); e.g. key K with no runtime folder gives <temp>/K.lock.
QString SingleApplicationPrivate::startLockPathFor(const QString &serverName)
{
    const QString base =
        QDir::isAbsolutePath(serverName) ? serverName : QDir::tempPath() + QLatin1Char('/') + serverName;
    return base + QLatin1String(".lock");
}

QString SingleApplicationPrivate::serverNameFor(const QString &key)
{
    // The runtime folder belongs to the user alone (mode 0700), so nobody
    // else can reach, replace or pre-create the socket there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Falls back to the bare key, which QLocalServer resolves in its own temporary folder, when
    // the variable is unset, relative or names no folder, or when the path exceeds kMaxSocketPath
    // bytes. E.g. a 40-byte runtime path plus '/' plus the 44-character key is 85 bytes, which is
    // kept.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QString path = QDir::cleanPath(runtime) + QLatin1Char('/') + key;
        if (path.toLocal8Bit().size() <= kMaxSocketPath) {
            return path;
        }
    }
    return key;
}

// Copying the bytes out gives a snapshot the caller can check and change before writeBlock puts it
// back whole.
InstanceBlock SingleApplicationPrivate::readBlock() const
{
    InstanceBlock block;
    std::memcpy(&block, m_memory->constData(), sizeof block);
    return block;
}

// Forces a NUL into the user name's last byte so readers find its end within 128 bytes. The
// checksum is computed after every other field is final, so blockValid accepts what is written
// here.
void SingleApplicationPrivate::writeBlock(InstanceBlock block)
{
    block.firstUser[sizeof block.firstUser - 1] = '\0';
    block.checksum = blockChecksum(block);
    std::memcpy(m_memory->data(), &block, sizeof block);
}

// The empty record: no first instance, laterCount 0, firstPid -1. Its checksum is valid, so the
// next reader goes on instead of waiting out a damaged block.
void SingleApplicationPrivate::resetInstanceBlock()
{
    InstanceBlock block;
    std::memset(&block, 0, sizeof block);
    block.firstPid = -1;
    writeBlock(block);
}

// A mismatch makes the constructor sleep and re-read, and after kDamagedBlockMs reset the block.
bool SingleApplicationPrivate::blockValid(const InstanceBlock &block)
{
    return block.checksum == blockChecksum(block);
}

// Keeps laterCount from a valid block and starts from zeros otherwise. A stale socket left under
// the name is removed before listening. A failed listen is only logged; m_server stays set, so
// isFirstInstance reports true.
void SingleApplicationPrivate::becomeFirstInstance()
{
    InstanceBlock block = readBlock();
    if (!blockValid(block)) {
        std::memset(&block, 0, sizeof block);
    }
    block.firstPresent = true;
    block.firstPid = QCoreApplication::applicationPid();
    std::memset(block.firstUser, 0, sizeof block.firstUser);
    const QByteArray user = SingleApplication::currentUserName().toUtf8();
    std::memcpy(block.firstUser, user.constData(), size_t(qMin<qsizetype>(user.size(), sizeof block.firstUser - 1)));
    writeBlock(block);
    m_instanceNumber = 0;

    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    // With PerUser only the same user may connect; otherwise any user may.
    m_server->setSocketOptions(m_options.testFlag(SingleApplication::PerUser) ? QLocalServer::UserAccessOption
                                                                              : QLocalServer::WorldAccessOption);
    if (!m_server->listen(m_serverName)) {
        qWarning("SingleApplication: cannot listen on %s: %s", qPrintable(m_serverName),
                 qPrintable(m_server->errorString()));
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
}

void SingleApplicationPrivate::sleepRandomly()
{
    // Sleeps 8 to 17 ms, since bounded(10) yields 0 to 9, which spreads apart processes that start
    // or retry together.
    QThread::msleep(8 + QRandomGenerator::global()->bounded(10));
}

// An already connected socket is reused, and the greeting is skipped then. Otherwise it retries
// after each short random sleep until connected, until `timeout` ms pass, or until the recorded
// first instance is found dead. A connection still pending is waited on rather than restarted. The
// greeting then goes as one frame in whatever time is left.
bool SingleApplicationPrivate::connectToFirstInstance(int timeout, ConnectionKind kind, qint64 recordedPid)
{
    QElapsedTimer timer;
    timer.start();
    if (!m_socket) {
        m_socket = new QLocalSocket(this);
    }
    if (m_socket->state() == QLocalSocket::ConnectedState) {
        return true;
    }
    for (;;) {
        sleepRandomly();
        if (m_socket->state() != QLocalSocket::ConnectingState) {
            m_socket->connectToServer(m_serverName, QIODevice::ReadWrite);
        }
        if (m_socket->state() == QLocalSocket::ConnectingState) {
            m_socket->waitForConnected(timeLeft(timer, timeout));
        }
        if (m_socket->state() == QLocalSocket::ConnectedState) {
            break;
        }
        if (timer.elapsed() >= timeout) {
            return false;
        }
        if (recordedPid > 0 && !processAlive(recordedPid)) {
            return false;
        }
    }
    return sendFramed(greeting(m_instanceKey, kind, m_instanceNumber), timeLeft(timer, timeout));
}

// Two acknowledged steps share one `timeout`; e.g. with 100 ms and the length acknowledged after
// 30 ms, the body has 70 ms.
bool SingleApplicationPrivate::sendFramed(const QByteArray &body, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    if (!sendAndAwaitAck(frameLength(body.size()), timeout)) {
        return false;
    }
    return sendAndAwaitAck(body, timeLeft(timer, timeout));
}

// A short write fails at once. Otherwise it waits, in slices of the time left, for at least one
// byte and accepts only kAck; any other byte, or none in time, gives false.
bool SingleApplicationPrivate::sendAndAwaitAck(const QByteArray &data, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    if (m_socket->write(data) != data.size()) {
        return false;
    }
    m_socket->flush();
    while (m_socket->bytesAvailable() < 1) {
        const int left = timeLeft(timer, timeout);
        if (left <= 0 || !m_socket->waitForReadyRead(left)) {
            return false;
        }
    }
    char ack = 0;
    return m_socket->getChar(&ack) && ack == kAck;
}

// Takes every pending connection. Each gets a single-shot timer parented to the socket, so the
// timer dies with it. The socket is dropped if its greeting is not complete within m_timeout. On
// disconnect the socket is deleted later, and its destroyed signal removes its entry, so the map
// entry goes with the socket.
void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        PeerConnection connection;
        // An unverified peer gets one timeout for the whole greeting.
        connection.silence = new QTimer(socket);
        connection.silence->setSingleShot(true);
        connect(connection.silence, &QTimer::timeout, this, [this, socket]() { drop(socket); });
        connection.silence->start(m_timeout);
        m_connections.insert(socket, connection);

        connect(socket, &QLocalSocket::aboutToClose, this, [this, socket]() { slotClientConnectionClosed(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_connections.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { dispatch(socket); });
    }
}

void SingleApplicationPrivate::drop(QLocalSocket *socket)
{
    // A socket that is no longer tracked returns here, so a second drop, e.g. from the silence
    // timer after a bad frame, does nothing.
    if (m_connections.remove(socket) == 0) {
        return;
    }
    socket->abort();
    socket->deleteLater();
}

// Runs the stage machine until a step makes no progress, so several frames arriving in one read
// are all handled. Slots run inside a step may close or delete the socket. That is why the guard
// and a fresh lookup are checked before every step, and no reference into m_connections is kept
// across passes.
void SingleApplicationPrivate::dispatch(QLocalSocket *socket)
{
    QPointer<QLocalSocket> guard(socket);
    for (;;) {
        if (!guard) {
            return;
        }
        auto it = m_connections.find(socket);
        if (it == m_connections.end()) {
            return;
        }
        PeerConnection &connection = it.value();
        bool progressed = false;
        switch (connection.stage) {
        case AwaitGreetingLength:
        case AwaitMessageLength:
            progressed = readFrameLength(socket, connection);
            break;
        case AwaitGreeting:
            progressed = readGreeting(socket, connection);
            break;
        case AwaitMessage:
            // Waits until the whole body is buffered; a partial message leaves the stage
            // unchanged.
            if (socket->bytesAvailable() >= connection.length) {
                slotDataAvailable(socket, connection);
                progressed = true;
            }
            break;
        }
        if (!progressed) {
            break;
        }
    }
    if (!guard) {
        return;
    }
    auto it = m_connections.find(socket);
    // An unverified peer keeps the single greeting deadline set when it connected.
    if (it == m_connections.end() || !it->verified) {
        return;
    }
    // A verified peer may stay connected between frames; inside a frame it
    // must keep sending.
    if (it->stage == AwaitMessageLength && socket->bytesAvailable() == 0) {
        it->silence->stop();
    } else {
        it->silence->start(m_timeout);
    }
}

bool SingleApplicationPrivate::readFrameLength(QLocalSocket *socket, PeerConnection &connection)
{
    // The limit depends on the stage: 1024 for a greeting, 1 MiB for a message. E.g. a length of
    // 2000 while awaiting a greeting length exceeds 1024 and drops the peer. An accepted length
    // moves the stage to its body and sends one ack.
    if (socket->bytesAvailable() < 8) {
        return false;
    }
    QDataStream in(socket);
    in.setVersion(kStreamVersion);
    qint64 length = -1;
    in >> length;
    const bool greeting = connection.stage == AwaitGreetingLength;
    const qint64 limit = greeting ? kMaxGreetingLength : kMaxMessageLength;
    if (in.status() != QDataStream::Ok || length < 0 || length > limit) {
        drop(socket);
        return false;
    }
    connection.length = length;
    connection.stage = greeting ? AwaitGreeting : AwaitMessage;
    socket->putChar(kAck);
    return true;
}

bool SingleApplicationPrivate::readGreeting(QLocalSocket *socket, PeerConnection &connection)
{
    // Accepted only when the stream read exactly the four fields with nothing left over, the CRC
    // over all but the last two bytes matches, the key equals ours, and the kind is 1 to 3.
    if (socket->bytesAvailable() < connection.length) {
        return false;
    }
    const QByteArray body = socket->read(connection.length);
    QDataStream in(body);
    in.setVersion(kStreamVersion);
    QByteArray key;
    quint8 kind = 0;
    quint32 instance = 0;
    quint16 checksum = 0;
    in >> key >> kind >> instance >> checksum;
    // Bytes from the first NUL on are left out of the key comparison.
    const int nul = key.indexOf('\0');
    if (nul >= 0) {
        key.truncate(nul);
    }
    const bool valid = in.status() == QDataStream::Ok && in.atEnd() && body.size() >= 2 &&
                       checksum == qChecksum(QByteArrayView(body).first(body.size() - 2), Qt::ChecksumIso3309) &&
                       key == m_instanceKey.toLatin1() && kind >= ConnectNewInstance && kind <= ConnectForMessage;
    if (!valid) {
        drop(socket);
        return false;
    }
    connection.instance = instance;
    connection.stage = AwaitMessageLength;
    connection.verified = true;

    QPointer<QLocalSocket> guard(socket);
    // instanceStarted is emitted for every new start, and for later instances only with
    // NotifyLaterInstance; a ConnectForMessage greeting emits nothing. The peer is already
    // verified here; if a slot closes the socket, no ack goes out and dispatch stops.
    if (kind == ConnectNewInstance ||
        (kind == ConnectLaterInstance && m_options.testFlag(SingleApplication::NotifyLaterInstance))) {
        emit m_owner->instanceStarted();
    }
    if (!guard) {
        return false;
    }
    socket->putChar(kAck);
    return true;
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *socket, PeerConnection &connection)
{
    // The instance number is copied and the stage reset before the signal, because a slot may
    // remove the entry that `connection` refers to.
    const QByteArray message = socket->read(connection.length);
    const quint32 instance = connection.instance;
    connection.stage = AwaitMessageLength;
    QPointer<QLocalSocket> guard(socket);
    emit m_owner->receivedMessage(instance, message);
    if (guard && socket->isOpen()) {
        socket->putChar(kAck);
    }
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *socket)
{
    // A peer may close right after its last frame; what it fully sent still
    // counts, and only as a message after a verified greeting.
    auto it = m_connections.find(socket);
    // AwaitMessage can only follow a verified greeting, so checking the stage alone rules out
    // unverified peers.
    if (it != m_connections.end() && it->stage == AwaitMessage && socket->bytesAvailable() >= it->length) {
        slotDataAvailable(socket, it.value());
    }
}

// ---------------------------------------------------------------------------
// SingleApplication

SingleApplication::SingleApplication(int &argc, char *argv[], bool allowLaterInstances, Options options, int timeout,
                                     const QString &keyData)
    : QApplication(argc, argv), d(new SingleApplicationPrivate(this))
{
    d->m_options = options;
    d->m_timeout = timeout;
    if (!keyData.isEmpty()) {
        d->m_keyData << keyData;
    }
    // The server name is built from the key and the lock path from the server name, so this order
    // is needed.
    d->m_instanceKey = SingleApplicationPrivate::makeInstanceKey(options, d->m_keyData);
    d->m_serverName = SingleApplicationPrivate::serverNameFor(d->m_instanceKey);
    d->m_startLockPath = SingleApplicationPrivate::startLockPathFor(d->m_serverName);

    SingleApplicationPrivate::sleepRandomly();

    // Held from before the block is made or attached until this start is a
    // later instance or a first one whose server listens.
    StartLock startLock;
    // The result is not used; if the file lock cannot be taken, the start goes on under the
    // block's own lock alone.
    startLock.acquire(d->m_startLockPath, kStartLockTimeoutMs);
    d->m_memory = new QSharedMemory(d->m_instanceKey);
    if (d->m_memory->create(sizeof(InstanceBlock))) {
        if (!d->m_memory->lock()) {
            failFatally("SingleApplication: Unable to lock memory block after create.", d->m_memory, d);
        }
        // Only the start that created the segment writes the empty record, and it does so after
        // locking.
        d->resetInstanceBlock();
    } else if (d->m_memory->error() == QSharedMemory::AlreadyExists) {
        if (!d->m_memory->attach()) {
            failFatally("SingleApplication: Unable to attach to shared memory block.", d->m_memory, d);
        }
        // A segment smaller than InstanceBlock cannot hold the record, so the start ends.
        if (d->m_memory->size() < qsizetype(sizeof(InstanceBlock))) {
            failFatally("SingleApplication: Unable to attach to shared memory block.", d->m_memory, d);
        }
        if (!d->m_memory->lock()) {
            failFatally("SingleApplication: Unable to lock memory block after attach.", d->m_memory, d);
        }
    } else {
        failFatally("SingleApplication: Unable to create block.", d->m_memory, d);
    }

    QElapsedTimer timer;
    timer.start();
    // A first instance found dead after a failed greeting; its record no
    // longer counts.
    qint64 deadPid = 0;
    // Each pass runs with the block lock held. It either exits after greeting the first instance,
    // returns as a later or first instance, or retries with the lock taken again.
    for (;;) {
        const InstanceBlock block = d->readBlock();
        if (SingleApplicationPrivate::blockValid(block)) {
            // A record naming the pid already found dead counts as absent, so the next pass takes
            // over instead of greeting it again.
            const bool present = block.firstPresent && !(deadPid > 0 && block.firstPid == deadPid);
            if (present && !allowLaterInstances) {
                const qint64 pid = block.firstPid;
                // Both locks are released before greeting so nothing else waits during it. If the
                // greeting fails but the recorded process still runs, this start still exits with
                // success below.
                d->m_memory->unlock();
                startLock.release();
                if (!d->connectToFirstInstance(timeout, ConnectNewInstance, pid) && !processAlive(pid)) {
                    // The recorded first instance is gone: take its place
                    // rather than leave the user with no instance at all.
                    deadPid = pid;
                    startLock.acquire(d->m_startLockPath, kStartLockTimeoutMs);
                    if (!d->m_memory->lock()) {
                        failFatally("SingleApplication: Unable to lock memory after random wait.", d->m_memory, d);
                    }
                    continue;
                }
                // Deleting the private object closes the socket and the block handle; having no
                // server, it leaves the record untouched.
                delete d;
                d = nullptr;
                ::exit(EXIT_SUCCESS);
            }
            // Later instances are counted only while the recorded first instance runs; e.g.
            // laterCount 2 becomes 3, and this start's instanceNumber is 3.
            if (present && processAlive(block.firstPid)) {
                InstanceBlock later = block;
                later.laterCount += 1;
                d->writeBlock(later);
                d->m_instanceNumber = later.laterCount;
                d->m_memory->unlock();
                startLock.release();
                if (options.testFlag(NotifyLaterInstance)) {
                    d->connectToFirstInstance(timeout, ConnectLaterInstance, block.firstPid);
                }
                return;
            }
            // Reached when there is no valid live record, or when later instances are allowed and
            // the recorded first instance is gone.
            d->becomeFirstInstance();
            d->m_memory->unlock();
            return;
        }
        // Until 5 s pass, an invalid block is only re-read after a short sleep, with its lock
        // released in between.
        if (timer.elapsed() > kDamagedBlockMs) {
            d->resetInstanceBlock();
        }
        d->m_memory->unlock();
        SingleApplicationPrivate::sleepRandomly();
        if (!d->m_memory->lock()) {
            failFatally("SingleApplication: Unable to lock memory after random wait.", d->m_memory, d);
        }
    }
}

SingleApplication::~SingleApplication()
{
    delete d;
}

bool SingleApplication::isFirstInstance() const
{
    // Keyed on the server object, which only becomeFirstInstance creates.
    return d->m_server != nullptr;
}

bool SingleApplication::isLaterInstance() const
{
    return !isFirstInstance();
}

quint32 SingleApplication::instanceNumber() const
{
    return d->m_instanceNumber;
}

qint64 SingleApplication::firstInstancePid() const
{
    // The lock is held for one copy only; the values may change as soon as it is released.
    d->m_memory->lock();
    const InstanceBlock block = d->readBlock();
    d->m_memory->unlock();
    return block.firstPid;
}

QString SingleApplication::firstInstanceUser() const
{
    d->m_memory->lock();
    const InstanceBlock block = d->readBlock();
    d->m_memory->unlock();
    return QString::fromUtf8(block.firstUser, qstrnlen(block.firstUser, sizeof block.firstUser));
}

QString SingleApplication::currentUserName()
{
    // Starts with the size sysconf suggests, or 1024 when it gives none, and doubles the buffer
    // while getpwuid_r reports ERANGE, up to 1 MiB. A missing or empty name falls through to the
    // environment.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 1024));
    passwd entry{};
    passwd *found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found && found->pw_name && *found->pw_name) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    const QString name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? qEnvironmentVariable("USER") : name;
}

bool SingleApplication::sendToFirstInstance(const QByteArray &message, int timeout)
{
    // An oversized message is refused before any connection is opened. Otherwise it connects as
    // ConnectForMessage, reusing an open socket, and sends one frame in what is left of `timeout`.
    if (isFirstInstance() || message.size() > kMaxMessageLength) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!d->connectToFirstInstance(timeout, ConnectForMessage)) {
        return false;
    }
    return d->sendFramed(message, timeLeft(timer, timeout));
}

QStringList SingleApplication::keyData() const
{
    return d->m_keyData;
}

QString SingleApplication::instanceKey() const
{
    return d->m_instanceKey;
}

QString SingleApplication::serverName() const
{
    return d->m_serverName;
}
