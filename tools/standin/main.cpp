// tolvo-standin: runs the stand-in chord and account services on 127.0.0.1
// until it receives SIGINT or SIGTERM.
//
//   tolvo-standin --config FILE [--port N] [--state FILE] [--delay-ms N] [--request-log FILE]
//
// --state names the file that keeps the accounts' sign-ins, credits and bought
// packs across runs (default: standin-state.json beside the configuration);
// --delay-ms holds every answer back that long (a slow or stalled service);
// --request-log appends "METHOD target" for each request as it arrives.
// It refuses to start, with one line naming the port, when another program
// already listens on the port.
#include "StandInService.h"
#include "tools/CommandLine.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace
{
int usage (const char* message)
{
    if (message != nullptr)
        std::cerr << "tolvo-standin: " << message << "\n";
    std::cerr << "usage: tolvo-standin --config FILE [--port N] [--state FILE] [--delay-ms N] [--request-log FILE]\n"
              << "  (default port " << TOLVO_SERVICE_PORT << "; default state file standin-state.json beside the configuration)\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace tolvo::tools;
    const auto args = arguments (argc, argv);

    if (args.contains ("--help") || args.contains ("-h"))
        return usage (nullptr);

    if (const auto unknown = unknownArgument (args, { "--config", "--port", "--state", "--delay-ms", "--request-log" }); unknown.isNotEmpty())
        return usage (("unknown argument " + unknown).toRawUTF8());

    const auto configPath = option (args, "--config");
    const auto port = option (args, "--port", juce::String (TOLVO_SERVICE_PORT)).getIntValue();
    const auto delayMs = option (args, "--delay-ms", "0").getIntValue();
    const auto requestLogPath = option (args, "--request-log");

    if (configPath.isEmpty())
        return usage ("--config is required");
    if (port <= 0 || port > 65535)
        return usage ("the port must be 1 to 65535");
    if (delayMs < 0)
        return usage ("the delay must not be negative");

    const auto configFile = juce::File::getCurrentWorkingDirectory().getChildFile (configPath);
    const auto stateFile = fileOption (args, "--state", tolvo::standin::StandInService::defaultStateFileFor (configFile));

    tolvo::standin::StandInConfig config;
    juce::String error;
    if (! tolvo::standin::StandInConfig::load (configFile, config, error))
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
        // Read before listening, so that no request sees the configuration's state;
        // nothing is written before a change, so a refused start leaves the file alone.
        const auto state = service.keepStateIn (stateFile);

        if (service.start (port) < 0)
        {
            if (juce::StreamingSocket probe; probe.connect ("127.0.0.1", port, 1000))
                std::cerr << "tolvo-standin: port " << port << " on 127.0.0.1 is already served by another program\n";
            else
                std::cerr << "tolvo-standin: cannot listen on port " << port << " of 127.0.0.1\n";
            return 1;
        }
        std::cout << "tolvo-standin listening on " << service.getBaseUrl() << " (sign-in " << service.getLoginUrl() << ", "
                  << config.accounts.size() << " account(s))" << std::endl;
        std::cout << "tolvo-standin: " << state.message << std::endl;

        if (delayMs > 0)
        {
            using Endpoint = tolvo::standin::StandInService::Endpoint;
            tolvo::standin::StandInService::Fault slow;
            slow.delayMs = delayMs;

            for (auto endpoint : { Endpoint::login, Endpoint::newSession, Endpoint::modify, Endpoint::packs, Endpoint::config, Endpoint::telemetry })
                service.setFault (endpoint, slow);
        }

        std::atomic<bool> stopLogging { false };
        std::thread requestLogger;

        if (requestLogPath.isNotEmpty())
        {
            const auto logFile = juce::File::getCurrentWorkingDirectory().getChildFile (requestLogPath);
            requestLogger = std::thread ([&service, &stopLogging, logFile] {
                size_t logged = 0;

                while (! stopLogging)
                {
                    if (! service.waitForRequests (logged + 1, 100))
                        continue;

                    const auto requests = service.getRequests();

                    for (; logged < requests.size(); ++logged)
                        logFile.appendText (requests[logged].method + " " + requests[logged].target + "\n");
                }
            });
        }

        int received = 0;
        sigwait (&signals, &received);
        std::cout << "tolvo-standin stopping" << std::endl;
        stopLogging = true;

        if (requestLogger.joinable())
            requestLogger.join();

        service.stop();
    }
    return exitCode;
}
