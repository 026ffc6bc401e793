// The gateway simulator as a program, for trying the client without a provider:
//   gateway-sim [--port N]     (default 8089, 127.0.0.1 only)
// Accounts: demo/demo123 with two products; agent/agent123 with the sub-accounts sub01 and sub02.
// It also answers the number area lookup: /phonearea.php?number=13800138000.
#include "tools/gateway-sim/GatewaySimulator.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int port = 8089;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--port") && i + 1 < args.size())
            port = args.at(++i).toInt(&ok);
        else if (a.startsWith(QLatin1String("--port=")))
            port = a.mid(7).toInt(&ok);
        else
            ok = false;
        if (!ok || port <= 0 || port > 65535) {
            std::fprintf(stderr, "usage: gateway-sim [--port N]\n");
            return 2;
        }
    }

    // Wait for Ctrl+C or a termination request on this thread while the server runs on its own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    GatewaySimulator sim;
    sim.seedDemo();
    if (!sim.start(port)) {
        std::fprintf(stderr, "gateway-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("gateway-sim listening on %s (accounts demo/demo123, agent/agent123); Ctrl+C ends it\n",
                qPrintable(sim.baseUrl()));
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    sim.stop();
    return 0;
}
