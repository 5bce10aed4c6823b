#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <optional>

/// Finds, starts and probes the local model server, and tells AppState what it found. Lives on the service thread.
/// A server that it started is left running when the application ends.
class OllamaManager
{
public:
    static OllamaManager &shared();

    /// `installPaths` are the places to look for the program, the preferred one first.
    OllamaManager(QStringList installPaths, std::chrono::milliseconds probeInterval);

    [[nodiscard]] bool isInstalled() const { return ollamaPath().has_value(); }
    static QCoro::Task<bool> isRunning();

    QCoro::Task<> checkAndUpdate() const;
    /// Starts the server when it is installed and silent, and waits for it.
    QCoro::Task<> ensureRunning() const;

private:
    [[nodiscard]] std::optional<QString> ollamaPath() const;

    const QStringList m_installPaths;
    const std::chrono::milliseconds m_probeInterval;
};
