#pragma once
// Running one of the probe's commands inside the test process (where the
// test links the command's source, for example against the scripted fake
// engine): what it returns and the JSON it prints.

#include "probe.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace probetest {

struct CommandRun {
    int exitCode = -1;
    QJsonObject json; // standard output as one JSON object, empty if it is not one
};

// Runs the registered probe command `name` with `args`; a command that is
// not registered fails the test and gives exit code -1.
inline CommandRun runCommandInProcess(const char *name, const QStringList &args)
{
    const auto it = probe::registry().find(name);
    EXPECT_NE(it, probe::registry().end()) << name;
    if (it == probe::registry().end()) {
        return {};
    }
    ::testing::internal::CaptureStdout();
    CommandRun run;
    run.exitCode = it->second.command(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    run.json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    return run;
}

} // namespace probetest
