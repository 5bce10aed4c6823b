#include "tests/support/Program.h"

#include "core/Json.h"
#include "core/Legal.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/Waiting.h"

#include <sys/prctl.h>

#include <csignal>

using namespace std::chrono_literals;

Program::Program(const QString &path, const QStringList &arguments, const QByteArray &input)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_output += m_process.readAll(); });
    m_process.start(path, arguments);
    m_process.write(input);
    m_process.closeWriteChannel();
}

Program::~Program()
{
    terminate();
}

bool Program::waitForOutput(const QString &piece)
{
    const QByteArray bytes = piece.toUtf8();
    return waitUntil([&] { return m_output.contains(bytes) || m_process.state() == QProcess::NotRunning; })
        && m_output.contains(bytes);
}

int Program::waitForExit()
{
    const bool ended = waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, 120s);
    const bool normally =
        m_process.error() != QProcess::FailedToStart && m_process.exitStatus() == QProcess::NormalExit;
    return ended && normally ? m_process.exitCode() : -1;
}

int Program::terminate()
{
    m_process.terminate();
    return waitForExit();
}

int Program::kill()
{
    // Qt signals the child only until it has seen it end; id() is 0 from then on, and kill(0) would end the whole
    // process group.
    m_process.kill();
    return waitForExit();
}

void Program::signal(int number) const
{
    if (const pid_t process = id(); process > 0 && m_process.state() != QProcess::NotRunning) {
        ::kill(process, number);
    }
}

QString tokenInSecretsFile()
{
    return Json::parse(Files::read(Paths::dataFolder() + "/secrets.json").value)["server.token"].toString();
}

void skipFirstRun()
{
    AppConfig::defaults().set(PreferenceKey::eulaAccepted, true);
    AppConfig::defaults().set(PreferenceKey::eulaVersion, Legal::currentEULAVersion);
    AppConfig::defaults().set(PreferenceKey::setupCompleted, true);
}
