#pragma once
// Helpers of the application-core tests: one application object per test
// process, and a private home with its XDG folders.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace apptesting {

// The process's QApplication, made on first use (tests run without a
// display: QT_QPA_PLATFORM is offscreen).
inline QApplication *application()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return app;
    }
    static int argc = 1;
    static char name[] = "tests_app";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Points HOME and the XDG folders (data, config, cache, runtime) at a fresh
// temporary folder while it lives, and puts them back afterwards.
class ScopedHome {
public:
    ScopedHome()
    {
        EXPECT_TRUE(m_dir.isValid());
        set("HOME", m_dir.path());
        set("XDG_DATA_HOME", m_dir.path() + QLatin1String("/.local/share"));
        set("XDG_CONFIG_HOME", m_dir.path() + QLatin1String("/.config"));
        set("XDG_CACHE_HOME", m_dir.path() + QLatin1String("/.cache"));
        QDir().mkpath(m_dir.path() + QLatin1String("/run"));
        QFile::setPermissions(m_dir.path() + QLatin1String("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("XDG_RUNTIME_DIR", m_dir.path() + QLatin1String("/run"));
    }
    ~ScopedHome()
    {
        for (const auto &[name, previous] : m_previous) {
            if (previous.first) {
                qputenv(name.constData(), previous.second);
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString runtimeDir() const { return m_dir.path() + QLatin1String("/run"); }

private:
    void set(const char *name, const QString &value)
    {
        if (m_previous.find(name) == m_previous.end()) {
            m_previous[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
        }
        qputenv(name, value.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_previous;
};

} // namespace apptesting
