// The single-instance guard, exercised across real processes: every start
// is a run of `skylace-probe single`, which prints one JSON line about its
// start and, as first instance, one line per event it receives.

#include "singleapplication.h"

#include "support_app.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

#ifdef SKYLACE_PROBE_PATH
const char kProbe[] = SKYLACE_PROBE_PATH;
#else
const char kProbe[] = "";
#endif

// Greeting and silence timeout for runs whose timing is not under test: a
// loaded machine may take seconds to start a process or to answer, and
// nothing these runs prove depends on the timeout being short. The bounds
// that tell a quick answer from a waited-out timeout stay well below it.
const QString kPatient = QStringLiteral("10000");

// One start of the probe. Ended cleanly through its standard input, or
// killed when the test is over.
class ProbeRun {
public:
    ProbeRun(const QString &runtimeDir, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QString::fromLocal8Bit(kProbe), QStringList{QStringLiteral("single")} + args);
        m_started = m_process.waitForStarted(30000);
    }
    ~ProbeRun()
    {
        // A clean end removes the shared block; a killed run would leave it
        // behind on the machine.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished(30000);
            }
        }
    }

    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }

    // The next JSON line on standard output, or an empty object when none
    // came within `timeout` ms.
    QJsonObject next(int timeout = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            const int left = int(timeout - timer.elapsed());
            if (left <= 0 || (!m_process.waitForReadyRead(left) && !m_process.canReadLine())) {
                return QJsonObject();
            }
        }
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    // Whatever is left on standard output once the process has ended.
    QByteArray rest() { return m_process.readAllStandardOutput(); }

    // Waits for the end; -1 when it did not end within `timeout` ms.
    int exitCode(int timeout = 15000)
    {
        if (!m_process.waitForFinished(timeout) && m_process.state() != QProcess::NotRunning) {
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    void endCleanly()
    {
        m_process.closeWriteChannel();
        EXPECT_EQ(exitCode(), 0) << m_process.readAllStandardError().toStdString();
    }
    void killHard()
    {
        m_process.kill();
        // The restart that follows must not find the killed process alive.
        EXPECT_TRUE(m_process.waitForFinished(30000) || m_process.state() == QProcess::NotRunning);
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// Frames as a peer writes them: 8-byte big-endian length, then the body.
QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
    return out;
}

QByteArray lengthFrame(qint64 length)
{
    return bigEndian(quint64(length), 8);
}

// Greeting body: key as a 32-bit-length byte array, kind, instance number,
// then the ISO 3309 checksum of everything before it.
QByteArray greetingBody(const QByteArray &key, quint8 kind, quint32 instance, int checksumError = 0)
{
    QByteArray body = bigEndian(quint64(key.size()), 4) + key;
    body.append(char(kind));
    body += bigEndian(instance, 4);
    const quint16 checksum = quint16(qChecksum(QByteArrayView(body), Qt::ChecksumIso3309) + checksumError);
    return body + bigEndian(checksum, 2);
}

// A client connection to the first instance's server.
class Peer {
public:
    explicit Peer(const QString &server)
    {
        m_socket.connectToServer(server);
        m_connected = m_socket.waitForConnected(2000);
    }
    bool connected() const { return m_connected; }
    // Sends `data` and tells whether the one acknowledgement byte came back.
    bool sendAndAwaitAck(const QByteArray &data, int timeout = 5000)
    {
        m_socket.write(data);
        m_socket.flush();
        QElapsedTimer timer;
        timer.start();
        while (m_socket.bytesAvailable() < 1 && timer.elapsed() < timeout) {
            if (m_socket.state() != QLocalSocket::ConnectedState) {
                return false;
            }
            m_socket.waitForReadyRead(int(qMax<qint64>(1, timeout - timer.elapsed())));
        }
        char ack = 0;
        return m_socket.getChar(&ack) && ack == 0x0A;
    }
    bool closedByServer(int timeout = 5000)
    {
        if (m_socket.state() == QLocalSocket::UnconnectedState) {
            return true;
        }
        return m_socket.waitForDisconnected(timeout) || m_socket.state() == QLocalSocket::UnconnectedState;
    }
    bool stillOpenAfter(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (m_socket.state() != QLocalSocket::ConnectedState) {
                return false;
            }
            m_socket.waitForReadyRead(20);
        }
        return m_socket.state() == QLocalSocket::ConnectedState;
    }
    QLocalSocket &socket() { return m_socket; }

private:
    QLocalSocket m_socket;
    bool m_connected = false;
};

class SingleApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::strlen(kProbe) == 0) {
            GTEST_SKIP() << "the probe host is not built";
        }
        apptesting::application();
        ASSERT_TRUE(m_dir.isValid());
        m_runtime = m_dir.path() + QLatin1String("/run");
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Names unique to this test and process: the shared blocks are
        // machine-wide.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_app = QStringLiteral("skylace-test-%1-%2").arg(QString::fromLatin1(info->name())).arg(::getpid());
    }

    std::unique_ptr<ProbeRun> start(const QStringList &extra, const QString &app = QString())
    {
        auto run = std::make_unique<ProbeRun>(
            m_runtime, QStringList{QStringLiteral("--app"), app.isEmpty() ? m_app : app} + extra);
        EXPECT_TRUE(run->started());
        return run;
    }
    // A first instance that holds for a while; its start line in `line`.
    std::unique_ptr<ProbeRun> startFirst(QJsonObject &line, const QStringList &extra = {})
    {
        auto run = start(QStringList{QStringLiteral("--hold"), QStringLiteral("60000")} + extra);
        line = run->next();
        EXPECT_TRUE(line.value(QStringLiteral("first")).toBool()) << QJsonDocument(line).toJson().toStdString();
        return run;
    }

    QTemporaryDir m_dir;
    QString m_runtime;
    QString m_app;
};

} // namespace

TEST_F(SingleApplicationTest, SecondStartOfTheSameUserGreetsTheFirstAndEndsWithZero)
{
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--timeout"), kPatient});
    EXPECT_EQ(line.value(QStringLiteral("instance")).toInt(-1), 0);
    // The server lives in the user's runtime folder, for the user only.
    const QString server = line.value(QStringLiteral("server")).toString();
    EXPECT_TRUE(server.startsWith(m_runtime + QLatin1Char('/'))) << server.toStdString();
    EXPECT_EQ(QFileInfo(server).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    QElapsedTimer timer;
    timer.start();
    auto second = start({QStringLiteral("--timeout"), kPatient});
    EXPECT_EQ(second->exitCode(), 0);
    // Greeted at once, not after waiting out its timeout.
    EXPECT_LT(timer.elapsed(), kPatient.toInt() - 2000);
    EXPECT_TRUE(second->rest().isEmpty()) << "a second start ends inside the constructor";
    EXPECT_EQ(first->next().value(QStringLiteral("event")).toString(), QStringLiteral("instanceStarted"));

    // Another application name is another key: a first instance of its own.
    auto other = start({QStringLiteral("--hold"), QStringLiteral("0")}, m_app + QLatin1String("-other"));
    const QJsonObject otherLine = other->next();
    EXPECT_TRUE(otherLine.value(QStringLiteral("first")).toBool());
    EXPECT_NE(otherLine.value(QStringLiteral("key")).toString(), line.value(QStringLiteral("key")).toString());
    EXPECT_EQ(other->exitCode(), 0);

    // Once the first has ended, the next start is first.
    first->endCleanly();
    auto next = start({QStringLiteral("--hold"), QStringLiteral("0")});
    EXPECT_TRUE(next->next().value(QStringLiteral("first")).toBool());
    EXPECT_EQ(next->exitCode(), 0);
}

// Many starts within milliseconds of each other: exactly one becomes the
// first instance, and every other one greets it and ends with exit code 0.
TEST_F(SingleApplicationTest, SimultaneousStartsMakeExactlyOneFirstInstance)
{
    constexpr int kStarts = 40;
    // All wait for one moment well after the last has been spawned.
    const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 3000);
    std::vector<std::unique_ptr<ProbeRun>> runs;
    for (int i = 0; i < kStarts; ++i) {
        runs.push_back(start({QStringLiteral("--hold"), QStringLiteral("8000"), QStringLiteral("--timeout"), kPatient,
                              QStringLiteral("--start-at"), startAt}));
    }
    int firsts = 0;
    for (auto &run : runs) {
        EXPECT_EQ(run->exitCode(60000), 0);
        const QByteArray out = run->rest();
        const QJsonObject line = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
        firsts += line.value(QStringLiteral("first")).toBool() ? 1 : 0;
    }
    EXPECT_EQ(firsts, 1);
}

TEST_F(SingleApplicationTest, ACopyInAnotherFolderRunsAsAFirstInstanceOfItsOwn)
{
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--timeout"), kPatient});

    // The same program under another path is another key: both run side
    // by side.
    const QString copyDir = m_dir.path() + QLatin1String("/Copy");
    ASSERT_TRUE(QDir().mkpath(copyDir));
    const QString copy = copyDir + QLatin1String("/skylace-probe");
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(kProbe), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    other.setProcessEnvironment(env);
    other.start(copy, {QStringLiteral("single"), QStringLiteral("--app"), m_app, QStringLiteral("--hold"),
                       QStringLiteral("0"), QStringLiteral("--timeout"), kPatient});
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const QJsonObject otherLine = QJsonDocument::fromJson(other.readAllStandardOutput().split('\n').first()).object();
    EXPECT_TRUE(otherLine.value(QStringLiteral("first")).toBool()) << QJsonDocument(otherLine).toJson().toStdString();
    EXPECT_NE(otherLine.value(QStringLiteral("key")).toString(), line.value(QStringLiteral("key")).toString());

    // The original still answers its own second start.
    auto second = start({QStringLiteral("--timeout"), kPatient});
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->next().value(QStringLiteral("event")).toString(), QStringLiteral("instanceStarted"));
}

TEST_F(SingleApplicationTest, LaterInstancesCountUpAndTheirMessagesArrive)
{
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--later"), QStringLiteral("--timeout"), kPatient});
    for (int n = 1; n <= 2; ++n) {
        const QString text = QStringLiteral("hello %1").arg(n);
        auto later =
            start({QStringLiteral("--later"), QStringLiteral("--send"), text, QStringLiteral("--timeout"), kPatient});
        const QJsonObject laterLine = later->next();
        EXPECT_FALSE(laterLine.value(QStringLiteral("first")).toBool(true));
        EXPECT_EQ(laterLine.value(QStringLiteral("instance")).toInt(), n);
        EXPECT_TRUE(laterLine.value(QStringLiteral("sent")).toBool());
        EXPECT_EQ(later->exitCode(), 0);
        EXPECT_EQ(first->next().value(QStringLiteral("event")).toString(), QStringLiteral("instanceStarted"));
        const QJsonObject message = first->next();
        EXPECT_EQ(message.value(QStringLiteral("event")).toString(), QStringLiteral("receivedMessage"));
        EXPECT_EQ(message.value(QStringLiteral("instance")).toInt(), n);
        EXPECT_EQ(message.value(QStringLiteral("message")).toString(), text);
    }
}

TEST_F(SingleApplicationTest, RestartAfterTheFirstInstanceWasKilledBecomesFirst)
{
    QJsonObject line;
    auto first = startFirst(line);
    first->killHard();

    // A greeting timeout of 60 s: the start must see that the recorded first
    // instance is gone instead of waiting it out. Half the timeout leaves a
    // slow machine ample time to start the process.
    const int timeout = 60000;
    QElapsedTimer timer;
    timer.start();
    auto restart = start(
        {QStringLiteral("--hold"), QStringLiteral("60000"), QStringLiteral("--timeout"), QString::number(timeout)});
    const QJsonObject restartLine = restart->next(timeout + 10000);
    ASSERT_TRUE(restartLine.value(QStringLiteral("first")).toBool())
        << QJsonDocument(restartLine).toJson().toStdString();
    EXPECT_LT(timer.elapsed(), timeout / 2);

    // And it serves the starts that follow.
    auto second = start({QStringLiteral("--timeout"), kPatient});
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(restart->next().value(QStringLiteral("event")).toString(), QStringLiteral("instanceStarted"));
}

TEST_F(SingleApplicationTest, DamagedBlockIsNotTrustedAndIsResetAfterTheGracePeriod)
{
    // Learn the key with a start that ends at once (and removes its block).
    auto probeRun = start({QStringLiteral("--hold"), QStringLiteral("0")});
    const QString key = probeRun->next().value(QStringLiteral("key")).toString();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_EQ(probeRun->exitCode(), 0);

    struct Row {
        const char *name;
        int checksumError;
        bool becomesFirst;
    };
    // The block names this test process, which is alive but serves nothing.
    // With a valid checksum the start trusts it: the greeting fails, the
    // process lives, so the start ends as a second instance. With a damaged
    // checksum nothing in it counts; after 5 s the block is reset.
    for (const Row &row : {Row{"valid block", 0, false}, Row{"checksum off by one", 1, true}}) {
        QSharedMemory memory(key);
        ASSERT_TRUE(memory.create(152)) << row.name << ": " << memory.errorString().toStdString();
        unsigned char block[152] = {};
        block[0] = 1;
        const qint64 self = ::getpid();
        std::memcpy(block + 8, &self, 8);
        std::memcpy(block + 16, "intruder", 8);
        const quint16 checksum =
            quint16(qChecksum(QByteArrayView(reinterpret_cast<const char *>(block), 144), Qt::ChecksumIso3309) +
                    row.checksumError);
        std::memcpy(block + 144, &checksum, 2);
        memory.lock();
        std::memcpy(memory.data(), block, sizeof block);
        memory.unlock();

        QElapsedTimer timer;
        timer.start();
        auto run = start({QStringLiteral("--hold"), QStringLiteral("60000")});
        if (!row.becomesFirst) {
            EXPECT_EQ(run->exitCode(), 0) << row.name;
            EXPECT_TRUE(run->rest().isEmpty()) << row.name;
            continue;
        }
        const QJsonObject runLine = run->next(20000);
        EXPECT_TRUE(runLine.value(QStringLiteral("first")).toBool()) << row.name;
        EXPECT_GE(timer.elapsed(), 5000) << row.name;

        memory.lock();
        std::memcpy(block, memory.constData(), sizeof block);
        memory.unlock();
        qint64 pid = 0;
        std::memcpy(&pid, block + 8, 8);
        quint16 stored = 0;
        std::memcpy(&stored, block + 144, 2);
        EXPECT_EQ(block[0], 1) << row.name;
        EXPECT_EQ(pid, run->pid()) << row.name;
        EXPECT_EQ(stored, qChecksum(QByteArrayView(reinterpret_cast<const char *>(block), 144), Qt::ChecksumIso3309))
            << row.name;
        run->endCleanly();
    }
}

TEST_F(SingleApplicationTest, GreetingsThatDoNotVerifyCloseTheConnectionAndCountForNothing)
{
    // A patient server: only its verdict on what a peer sent, not the
    // silence timeout, can close these connections while the test waits.
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--timeout"), kPatient});
    const QByteArray key = line.value(QStringLiteral("key")).toString().toLatin1();
    const QString server = line.value(QStringLiteral("server")).toString();
    QByteArray otherKey = key;
    otherKey[0] = otherKey[0] == 'A' ? 'B' : 'A';

    struct Row {
        const char *name;
        QByteArray body;
    };
    const Row rows[] = {
        {"checksum off by one", greetingBody(key, 1, 0, 1)},
        {"other key", greetingBody(otherKey, 1, 0)},
        {"unknown kind", greetingBody(key, 9, 0)},
        {"key length past the body", bigEndian(4000, 4) + key},
        {"trailing byte", greetingBody(key, 1, 0) + QByteArray(1, '\0')},
        {"message without greeting", QByteArrayLiteral("hello")},
        {"empty body", QByteArray()},
    };
    for (const Row &row : rows) {
        Peer peer(server);
        ASSERT_TRUE(peer.connected()) << row.name;
        const bool lengthAcknowledged = peer.sendAndAwaitAck(lengthFrame(row.body.size()));
        // An empty body is complete with its length; the server may close
        // before its acknowledgement leaves.
        if (!row.body.isEmpty()) {
            ASSERT_TRUE(lengthAcknowledged) << row.name;
            EXPECT_FALSE(peer.sendAndAwaitAck(row.body)) << row.name;
        }
        EXPECT_TRUE(peer.closedByServer()) << row.name;
    }

    // The same connection steps with a verified greeting are served, and
    // only they produce events.
    Peer peer(server);
    ASSERT_TRUE(peer.connected());
    const QByteArray good = greetingBody(key, 3, 7);
    ASSERT_TRUE(peer.sendAndAwaitAck(lengthFrame(good.size())));
    ASSERT_TRUE(peer.sendAndAwaitAck(good));
    ASSERT_TRUE(peer.sendAndAwaitAck(lengthFrame(5)));
    ASSERT_TRUE(peer.sendAndAwaitAck(QByteArrayLiteral("hello")));
    const QJsonObject event = first->next();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("receivedMessage"));
    EXPECT_EQ(event.value(QStringLiteral("instance")).toInt(), 7);
    EXPECT_EQ(event.value(QStringLiteral("message")).toString(), QStringLiteral("hello"));
}

TEST_F(SingleApplicationTest, AnnouncedLengthsOutsideTheLimitsCloseTheConnection)
{
    // A patient server: only its verdict on what a peer sent, not the
    // silence timeout, can close these connections while the test waits.
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--timeout"), kPatient});
    const QByteArray key = line.value(QStringLiteral("key")).toString().toLatin1();
    const QString server = line.value(QStringLiteral("server")).toString();
    const QByteArray greeting = greetingBody(key, 3, 1);

    struct Row {
        const char *name;
        bool afterGreeting;
        qint64 length;
        bool accepted;
    };
    const Row rows[] = {
        {"greeting of 1 KiB", false, 1024, true},
        {"greeting over 1 KiB", false, 1025, false},
        {"negative greeting", false, -1, false},
        {"huge greeting", false, std::numeric_limits<qint64>::max(), false},
        {"message over 1 MiB", true, 1024 * 1024 + 1, false},
        {"negative message", true, -5, false},
        {"message of 1 MiB", true, 1024 * 1024, true},
    };
    for (const Row &row : rows) {
        Peer peer(server);
        ASSERT_TRUE(peer.connected()) << row.name;
        if (row.afterGreeting) {
            ASSERT_TRUE(peer.sendAndAwaitAck(lengthFrame(greeting.size()))) << row.name;
            ASSERT_TRUE(peer.sendAndAwaitAck(greeting)) << row.name;
        }
        EXPECT_EQ(peer.sendAndAwaitAck(lengthFrame(row.length)), row.accepted) << row.name;
        if (!row.accepted) {
            EXPECT_TRUE(peer.closedByServer()) << row.name;
        } else if (row.afterGreeting) {
            EXPECT_TRUE(peer.sendAndAwaitAck(QByteArray(int(row.length), 'x'), 3000)) << row.name;
        }
    }
    const QJsonObject event = first->next();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("receivedMessage"));
    EXPECT_EQ(event.value(QStringLiteral("size")).toInt(), 1024 * 1024);
}

TEST_F(SingleApplicationTest, SilentPeersAreDroppedButAVerifiedPeerMayWait)
{
    // Long enough that a loaded machine finishes a greeting well inside it.
    const int timeout = 2000;
    QJsonObject line;
    auto first = startFirst(line, {QStringLiteral("--timeout"), QString::number(timeout)});
    const QByteArray key = line.value(QStringLiteral("key")).toString().toLatin1();
    const QString server = line.value(QStringLiteral("server")).toString();
    const QByteArray greeting = greetingBody(key, 3, 2);

    // The peers that must pass their greeting do so right after connecting;
    // the silent ones connect afterwards.
    Peer idle(server);
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.sendAndAwaitAck(lengthFrame(greeting.size())));
    ASSERT_TRUE(idle.sendAndAwaitAck(greeting));
    QElapsedTimer idleFor;
    idleFor.start();
    Peer halfMessage(server);
    ASSERT_TRUE(halfMessage.connected());
    ASSERT_TRUE(halfMessage.sendAndAwaitAck(lengthFrame(greeting.size())));
    ASSERT_TRUE(halfMessage.sendAndAwaitAck(greeting));
    ASSERT_TRUE(halfMessage.sendAndAwaitAck(lengthFrame(10)));
    halfMessage.socket().write("abc");
    halfMessage.socket().flush();

    Peer silent(server);
    Peer halfGreeting(server);
    ASSERT_TRUE(silent.connected() && halfGreeting.connected());
    ASSERT_TRUE(halfGreeting.sendAndAwaitAck(lengthFrame(greeting.size())));
    halfGreeting.socket().write(greeting.left(5));
    halfGreeting.socket().flush();

    EXPECT_TRUE(silent.closedByServer(timeout + 8000));
    EXPECT_TRUE(halfGreeting.closedByServer(timeout + 8000));
    EXPECT_TRUE(halfMessage.closedByServer(timeout + 8000));
    // The verified peer, quiet between frames for well past the timeout,
    // is still served.
    EXPECT_TRUE(idle.stillOpenAfter(int(qMax<qint64>(300, timeout + 1000 - idleFor.elapsed()))));
    EXPECT_TRUE(idle.sendAndAwaitAck(lengthFrame(2)));
    EXPECT_TRUE(idle.sendAndAwaitAck(QByteArrayLiteral("ok")));
    const QJsonObject event = first->next();
    EXPECT_EQ(event.value(QStringLiteral("message")).toString(), QStringLiteral("ok"));
}

TEST(SingleApplicationUser, NameComesFromTheUserDatabase)
{
    if (!::getpwuid(::geteuid())) {
        GTEST_SKIP() << "the effective user has no entry in the user database";
    }
    // The database knows the effective user, so the environment is not asked.
    const QByteArray saved = qgetenv("USER");
    const bool hadUser = qEnvironmentVariableIsSet("USER");
    qputenv("USER", "somebody-else");
    const QString name = SingleApplication::currentUserName();
    if (hadUser) {
        qputenv("USER", saved);
    } else {
        qunsetenv("USER");
    }
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, QStringLiteral("somebody-else"));
}
