#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {
void Describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Watches SETI@home clients on this computer and on the network: their "
                       "progress, hours and work units, and each one's share of the work."));
    parser.addHelpOption();
    parser.addVersionOption();
}
} // namespace

namespace CommandLine {
void SetIdentity(QCoreApplication& app)
{
    app.setOrganizationName(QStringLiteral("Quillmarsh"));
    app.setApplicationName(QStringLiteral("Vantorel"));
    app.setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
}

bool AsksForInformation(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

int PrintInformation(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetIdentity(app);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app); // prints and exits
    return 0;
}

void Check(QCoreApplication& app)
{
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
}
} // namespace CommandLine
