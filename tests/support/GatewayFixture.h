#pragma once

#include "core/AppState.h"
#include "tests/support/Client.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Testing.h"

/// A fake local model server, and one fake for all the outside services.
class UpstreamFixture : public testing::Test
{
protected:
    UpstreamFixture();

    void enableTelegram();

    static constexpr auto chatPath = "/v1/chat/completions";
    static constexpr auto sendMessagePath = "/bot123:SECRET/sendMessage";
    static constexpr auto getUpdatesPath = "/bot123:SECRET/getUpdates";

    FakeServer ollama;
    FakeServer web;
    AppState &state = AppState::shared();
};

/// The real gateway in this process, at level `fullAccess` and without a rate limit worth the name.
/// The memory waits for its first embedding, so it stays out of the way, unless a test scripts "/api/embed" before
/// SetUp().
class GatewayFixture : public UpstreamFixture
{
protected:
    GatewayFixture();
    void SetUp() override;

    void startGateway();
    static void stopGateway();

    /// The conversation log as "role: content".
    [[nodiscard]] QStringList conversation() const;

    Client client;
    Client stranger;
};
