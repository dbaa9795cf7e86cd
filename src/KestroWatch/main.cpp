// The watch agent: a thin entry over the agent library. No window, no log.
#include <QCoreApplication>

#include "KestroWatch/WatchAgent.h"

int main(int argc, char** argv) {
    vantorel::raiseOpenFileLimit();
    QCoreApplication application(argc, argv);
    vantorel::WatchAgent agent(vantorel::WatchAgent::live());
    agent.begin();
    application.exec();
    return 0;
}
