#pragma once

#include <QProcess>

/// Another program, with its output collected. It is ended with this object.
class Program
{
public:
    explicit Program(const QString &path, const QStringList &arguments = {}, const QByteArray &input = {});
    ~Program();
    Q_DISABLE_COPY_MOVE(Program)

    [[nodiscard]] pid_t id() const { return pid_t(m_process.processId()); }
    [[nodiscard]] QString output() const { return QString::fromUtf8(m_output); }
    [[nodiscard]] bool waitForOutput(const QString &piece);

    /// The exit code; -1 when it crashed, could not start or did not end.
    int waitForExit();
    /// Sends SIGTERM and waits for the exit.
    int terminate();
    /// Sends SIGKILL, if it still runs, and waits for the exit.
    int kill();
    /// Sends a signal, SIGSTOP for instance, while it runs; once it has ended its id is 0, which names the whole
    /// process group.
    void signal(int number) const;

private:
    QByteArray m_output;
    QProcess m_process;
};

/// The gateway token of an application that keeps its secrets in the file.
[[nodiscard]] QString tokenInSecretsFile();

/// The next launch goes straight to the dashboard.
void skipFirstRun();
