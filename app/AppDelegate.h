#pragma once

#include <QCoroTask>

/// The application's start-up and termination sequences. Lives on the UI thread.
class AppDelegate
{
public:
    /// Returns once the start-up is under way.
    void applicationDidFinishLaunching();

    /// Stops the gateway and writes what is queued. A local model server that we started is left running.
    QCoro::Task<> applicationWillTerminate();

private:
    QCoro::Task<> startServices() const;

    bool m_isTerminating = false;
};
