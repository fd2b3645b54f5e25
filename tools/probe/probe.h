#pragma once
// The probe's command registry and output helpers. A subcommand is a
// function of its arguments (those after its name) that prints one JSON
// object on standard output and returns the process exit code.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace probe {

using Command = int (*)(const QStringList &args);

struct Entry {
    std::string usage;
    Command command;
    // A command that constructs its own application object (for example a
    // QApplication subclass) runs before any is made; others run inside a
    // QCoreApplication made by main.
    bool ownsApplication = false;
};
// Every registered subcommand by name.
std::map<std::string, Entry> &registry();

struct Registrar {
    Registrar(const char *name, const char *usage, Command command, bool ownsApplication = false);
};

// Prints `object` as one compact JSON line on standard output.
void printJson(const QJsonObject &object);
// Prints `message` on standard error and returns the failure exit code 2.
int fail(const QString &message);

// Option parsing over the argument list: takes "--name value" pairs and
// flags out of `args`, leaving the positional arguments in place.
class Options {
public:
    explicit Options(QStringList args) : m_args(std::move(args)) {}
    // Removes "--name value" and returns the value, or `fallback`.
    QString take(const QString &name, const QString &fallback = QString());
    // Removes "--name value" and reads the value into *value, which stays as
    // it is when the option is not given (*given, when asked, says which).
    // False when the value given is not a whole number from lo to hi.
    bool takeInt(const QString &name, int lo, int hi, int *value, bool *given = nullptr);
    // Removes "--name" and tells whether it was there.
    bool flag(const QString &name);
    // Whatever "--x" is left over, or empty.
    QString unknownOption() const;
    const QStringList &positional() const { return m_args; }

private:
    QStringList m_args;
};

} // namespace probe

#define SKYLACE_PROBE_CONCAT2(a, b) a##b
#define SKYLACE_PROBE_CONCAT(a, b) SKYLACE_PROBE_CONCAT2(a, b)
// SKYLACE_PROBE_COMMAND("name", "usage text", function)
#define SKYLACE_PROBE_COMMAND(name, usage, fn)                                                                         \
    static const probe::Registrar SKYLACE_PROBE_CONCAT(s_probeRegistrar, __LINE__)(name, usage, fn)
// The same for a command that makes its own application object; its
// arguments are then the whole command line, program name first.
#define SKYLACE_PROBE_COMMAND_OWNING_APP(name, usage, fn)                                                              \
    static const probe::Registrar SKYLACE_PROBE_CONCAT(s_probeRegistrar, __LINE__)(name, usage, fn, true)
