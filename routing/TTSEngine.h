#pragma once

#include "core/Records.h"

#include <QCoroTask>

/// Text to speech.
namespace TTSEngine {

inline constexpr auto audioType = "audio/mpeg";

/// Asks ElevenLabs, and OpenAI when that gives nothing; each only with its key. `model` is OpenAI's.
QCoro::Task<std::optional<QByteArray>> synthesize(QString text, std::optional<QString> voice,
                                                  std::optional<QString> model, APIKeys keys);

} // namespace TTSEngine
