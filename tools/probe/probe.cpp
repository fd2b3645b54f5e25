/*
 * Keeps the table of subcommands that main looks up by name, filled by Registrar objects as static
 * ones are constructed, and supplies the JSON output, the failure exit and the option parsing the
 * commands share. Options consumes its list: each take or flag removes what it matched, so
 * positional() and unknownOption() see only what is left.
 */
#include "probe.h"

#include <QJsonDocument>

#include <cstdio>

namespace probe {

std::map<std::string, Entry> &registry()
{
    // A function-local static exists on first use, whatever order the static Registrar objects of
    // other files are constructed in.
    static std::map<std::string, Entry> commands;
    return commands;
}

Registrar::Registrar(const char *name, const char *usage, Command command, bool ownsApplication)
{
    // A second registration under the same name replaces the first.
    registry()[name] = Entry{usage, command, ownsApplication};
}

void printJson(const QJsonObject &object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "skylace-probe: %s\n", message.toLocal8Bit().constData());
    return 2;
}

QString Options::take(const QString &name, const QString &fallback)
{
    const int i = m_args.indexOf(name);
    // Only the first occurrence is taken; a name given last, with no value after it, counts as not
    // given and stays in the list.
    if (i < 0 || i + 1 >= m_args.size()) {
        return fallback;
    }
    const QString value = m_args.at(i + 1);
    m_args.remove(i, 2);
    return value;
}

bool Options::takeInt(const QString &name, int lo, int hi, int *value, bool *given)
{
    const QString text = take(name);
    if (given) {
        *given = !text.isNull();
    }
    if (text.isNull()) {
        return true;
    }
    bool ok = false;
    *value = text.toInt(&ok);
    // When the option is given, *value is written even if false comes back: "--n 7" with lo 1 and
    // hi 5 leaves 7 there.
    return ok && *value >= lo && *value <= hi;
}

bool Options::flag(const QString &name)
{
    // Every occurrence of the flag is removed.
    return m_args.removeAll(name) > 0;
}

QString Options::unknownOption() const
{
    for (const QString &a : m_args) {
        // Only the first leftover starting with "--" is returned; a single-dash argument is never
        // reported.
        if (a.startsWith(QLatin1String("--"))) {
            return a;
        }
    }
    return QString();
}

} // namespace probe
