// skylace-probe: runs one subcommand and prints its JSON result.

#include "probe.h"

#include "vtimagememory.h"
#include "vtphotoreader.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

static void printHelp(FILE *out)
{
    std::fprintf(out, "usage: skylace-probe <command> [arguments]\n\ncommands:\n");
    for (const auto &[name, entry] : probe::registry()) {
        std::fprintf(out, "  %s\n", entry.usage.c_str());
    }
}

int main(int argc, char **argv)
{
    VtImageMemory::shareOneHeap();
    VtPhotoReader::installAllocationLimit();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        printHelp(stdout);
        return 0;
    }
    const auto it = probe::registry().find(argv[1]);
    if (it == probe::registry().end()) {
        std::fprintf(stderr, "skylace-probe: unknown command '%s'\n", argv[1]);
        printHelp(stderr);
        return 2;
    }
    if (it->second.ownsApplication) {
        QStringList all;
        for (int i = 0; i < argc; ++i) {
            all << QString::fromLocal8Bit(argv[i]);
        }
        return it->second.command(all);
    }
    QCoreApplication app(argc, argv);
    return it->second.command(QCoreApplication::arguments().mid(2));
}
