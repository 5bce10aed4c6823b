#include "routing/OllamaManager.h"

#include "core/AppState.h"
#include "http/LocalModelServer.h"
#include "memory/InstalledModels.h"
#include "platform/ChildProcess.h"
#include "platform/Log.h"

#include <QCoroTimer>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

constexpr int maxProbes = 20;

/// The installed models; nothing when the server is not running.
QCoro::Task<std::optional<QStringList>> fetchModelNames()
{
    const Upstream::Reply tags = co_await LocalModelServer::tags();
    if (tags.failure || tags.status != 200) {
        co_return std::nullopt;
    }
    co_return LocalModelServer::modelNames(tags).value_or(QStringList());
}

void publish(AppState &state, const std::optional<QStringList> &models)
{
    state.setOllamaRunning(models.has_value());
    state.setOllamaModels(models.value_or(QStringList()));
}

void startOllama(const QString &path)
{
    ChildProcess::Command command{path, {"serve"}};
    command.environment.insert("OLLAMA_HOST", LocalModelServer::hostAndPort);
    const Failure failure = ChildProcess::startDetached(command);
    Log::line(failure ? "[Ollama] Failed to start: " + *failure : "[Ollama] Started");
}

} // namespace

OllamaManager &OllamaManager::shared()
{
    static auto *const manager =
        new OllamaManager({"/opt/homebrew/bin/ollama", "/usr/local/bin/ollama", "/usr/bin/ollama"}, 500ms);
    return *manager;
}

OllamaManager::OllamaManager(QStringList installPaths, std::chrono::milliseconds probeInterval)
    : m_installPaths(std::move(installPaths))
    , m_probeInterval(probeInterval)
{
}

QCoro::Task<bool> OllamaManager::isRunning()
{
    co_return (co_await fetchModelNames()).has_value();
}

QCoro::Task<> OllamaManager::checkAndUpdate() const
{
    const bool installed = isInstalled();
    const std::optional<QStringList> models = co_await fetchModelNames();
    co_await withState(&AppState::shared(), [&](AppState &state) {
        publish(state, models);
        if (!installed) {
            state.setServerError("Ollama not installed");
        }
    });
}

QCoro::Task<> OllamaManager::ensureRunning() const
{
    const std::optional<QString> path = ollamaPath();
    if (!path) {
        co_return;
    }
    if (co_await isRunning()) {
        co_await withState(&AppState::shared(), [](AppState &state) { state.setOllamaRunning(true); });
        co_return;
    }
    co_await Async::onPool([&] { startOllama(*path); });

    for (int probe = 0; probe < maxProbes; ++probe) {
        co_await QCoro::sleepFor(m_probeInterval);
        if (const std::optional<QStringList> models = co_await fetchModelNames()) {
            // The memory may have found no server a moment ago.
            InstalledModels::changed();
            co_await withState(&AppState::shared(), [&](AppState &state) { publish(state, models); });
            co_return;
        }
    }
    co_await withState(&AppState::shared(), [](AppState &state) { state.setServerError("Ollama failed to start"); });
}

std::optional<QString> OllamaManager::ollamaPath() const
{
    const auto found =
        std::ranges::find_if(m_installPaths, [](const QString &path) { return QFileInfo::exists(path); });
    return found == m_installPaths.end() ? std::nullopt : std::optional(*found);
}
