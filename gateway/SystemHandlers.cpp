#include "core/Json.h"
#include "gateway/AccessControl.h"
#include "gateway/Handlers.h"
#include "platform/ChildProcess.h"
#include "platform/Host.h"

#include <QDir>

namespace {

constexpr qsizetype maxOutputSize = 8 * 1024 * 1024;

QCoro::Task<HTTPResponse> execute(ClientRequest request, bool sandboxed)
{
    const std::optional<QString> command = Json::text(request.field(u"command"));
    if (!command) {
        co_return HTTPResponse::badRequest("Missing 'command'");
    }
    if (const auto refusal = sandboxed ? AccessControl::filterCommand(*command) : std::nullopt) {
        co_return HTTPResponse::forbidden(*refusal);
    }
    // The shell would be given only what stands before it, which is another command.
    if (command->contains(QChar::Null)) {
        co_return HTTPResponse::serverError("Exec error: The command contains a NUL character");
    }

    const QString workingFolder = sandboxed ? QDir::homePath() + "/Desktop" : QString();
    const auto result = co_await ChildProcess::run({"/bin/zsh", {"-c", *command}, workingFolder}, maxOutputSize);
    if (result.failure) {
        co_return HTTPResponse::serverError("Exec error: " + *result.failure);
    }
    co_return co_await Async::onPool([&] {
        return HTTPResponse::json({
            {"exitCode", result.value.exitCode},
            {"stdout", QString::fromUtf8(QByteArrayView(result.value.standardOutput))},
            {"stderr", QString::fromUtf8(QByteArrayView(result.value.standardError))},
        });
    });
}

} // namespace

QCoro::Task<HTTPResponse> handleSystemInfo(ClientRequest /*request*/)
{
    co_return co_await Async::onPool([] {
        const QString name = Host::computerName();
        return HTTPResponse::json({
            {"hostname", name.isEmpty() ? "Unknown" : name},
            {"os", QSysInfo::prettyProductName()},
            {"uptime", Host::uptimeSeconds()},
            {"cpuCount", Host::processorCount()},
            {"memoryGB", Host::memory().value_or(Host::Memory()).totalBytes >> 30},
        });
    });
}

QCoro::Task<HTTPResponse> handleExec(ClientRequest request)
{
    return execute(std::move(request), true);
}

QCoro::Task<HTTPResponse> handleExecShell(ClientRequest request)
{
    return execute(std::move(request), false);
}
