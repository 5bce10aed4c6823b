#pragma once

#include "core/Records.h"

#include <optional>

namespace KeychainAccount {

inline constexpr auto serverToken = "server.token";
inline constexpr auto telegramBotToken = "telegram.botToken";

} // namespace KeychainAccount

/// The application's secrets by account name; callable from any thread.
namespace KeychainManager {

/// Nothing when there is no such item or it cannot be read.
[[nodiscard]] std::optional<QString> get(const QString &account);

/// Answers whether the account now holds `value`; after a failure it still holds what it held before.
/// An empty value removes the item.
bool set(const QString &value, const QString &account);

/// The keys that are set, those of the cloud providers and the ElevenLabs one.
[[nodiscard]] APIKeys getAllAPIKeys();
/// A key that is missing from `keys` is removed.
void setAllAPIKeys(const APIKeys &keys);

enum class Adoption { stored, alreadyPresent, failed };

/// Stores a secret that was found elsewhere, unless the account has one: an existing item is never replaced.
Adoption adopt(const QString &value, const QString &account);

/// Moves the secrets that earlier versions kept in the preferences. One that cannot be stored stays where it is.
void migrateFromUserDefaults();

} // namespace KeychainManager
