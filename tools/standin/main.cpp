// tolvo-standin: runs the stand-in chord and account services on 127.0.0.1
// until it receives SIGINT or SIGTERM.
//
//   tolvo-standin --config FILE [--port N]
#include "StandInService.h"
#include "tools/CommandLine.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

namespace
{
int usage (const char* message)
{
    if (message != nullptr)
        std::cerr << "tolvo-standin: " << message << "\n";
    std::cerr << "usage: tolvo-standin --config FILE [--port N]   (default port " << TOLVO_SERVICE_PORT << ")\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace tolvo::tools;
    const auto args = arguments (argc, argv);

    if (args.contains ("--help") || args.contains ("-h"))
        return usage (nullptr);

    if (const auto unknown = unknownArgument (args, { "--config", "--port" }); unknown.isNotEmpty())
        return usage (("unknown argument " + unknown).toRawUTF8());

    const auto configPath = option (args, "--config");
    const auto port = option (args, "--port", juce::String (TOLVO_SERVICE_PORT)).getIntValue();

    if (configPath.isEmpty())
        return usage ("--config is required");
    if (port <= 0 || port > 65535)
        return usage ("the port must be 1 to 65535");

    tolvo::standin::StandInConfig config;
    juce::String error;
    if (! tolvo::standin::StandInConfig::load (juce::File::getCurrentWorkingDirectory().getChildFile (configPath), config, error))
    {
        std::cerr << "tolvo-standin: " << error << "\n";
        return 1;
    }

    // Block the stop signals before the server's threads exist, so that they
    // inherit the mask and only sigwait below receives them.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    int exitCode = 0;
    {
        tolvo::standin::StandInService service (config);
        if (service.start (port) < 0)
        {
            std::cerr << "tolvo-standin: cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
        }
        std::cout << "tolvo-standin listening on " << service.getBaseUrl() << " (sign-in " << service.getLoginUrl() << ", "
                  << config.accounts.size() << " account(s))" << std::endl;

        int received = 0;
        sigwait (&signals, &received);
        std::cout << "tolvo-standin stopping" << std::endl;
        service.stop();
    }
    return exitCode;
}
