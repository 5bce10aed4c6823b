#pragma once

#include "platform/Preferences.h"

namespace PreferenceKey {

inline constexpr auto accessLevel = "vyrAccessLevel";
inline constexpr auto serverPort = "vyrServerPort";
inline constexpr auto rateLimit = "vyrRateLimit";
inline constexpr auto sandboxPaths = "vyrSandboxPaths";
inline constexpr auto systemPrompt = "vyrSystemPrompt";
inline constexpr auto systemPromptEnabled = "vyrSystemPromptEnabled";
inline constexpr auto setupCompleted = "vyrSetupCompleted";
inline constexpr auto eulaAccepted = "vyrEULAAccepted";
inline constexpr auto eulaVersion = "vyrEULAVersion";
inline constexpr auto telegramChatId = "vyrTelegramChatId";
inline constexpr auto telegramEnabled = "vyrTelegramEnabled";
inline constexpr auto pairedDevices = "vyr_paired_devices";

} // namespace PreferenceKey

/// An outside web API whose base address is a preference.
enum class WebService { anthropic, openai, gemini, elevenLabs, search, telegram };

/// Settings, read afresh on every call; callable from any thread.
namespace AppConfig {

inline constexpr auto version = "2.0.0";

[[nodiscard]] Preferences &defaults();

[[nodiscard]] QStringList sandboxPaths();
[[nodiscard]] quint16 serverPort();
/// Requests per minute and client address.
[[nodiscard]] qint64 rateLimit();
/// Scheme and host, without a trailing slash.
[[nodiscard]] QString baseURL(WebService service);

/// 32 secure random bytes as 43 characters of URL-safe base64.
[[nodiscard]] QString generateToken();

} // namespace AppConfig
