#include "routing/OllamaManager.h"
#include "tests/support/GatewayFixture.h"

#include <QFile>

namespace {

class OllamaManagerTest : public UpstreamFixture
{
protected:
    /// A program that writes down how it was started.
    static void install(const QString &name)
    {
        writeFile(inHome(name), "#!/bin/sh\necho \"$(basename \"$0\") $* $OLLAMA_HOST\" > \"$HOME/started\"\n");
        QFile::setPermissions(inHome(name), QFile::ReadOwner | QFile::ExeOwner);
    }

    const OllamaManager manager{{inHome("preferred"), inHome("other")}, 1ms};
};

} // namespace

TEST_F(OllamaManagerTest, StartsASilentServerAndPublishesItsModels)
{
    install("preferred");
    install("other");
    qputenv("OLLAMA_HOST", "0.0.0.0:1");
    ollama.on("/api/tags", [&](FakeExchange &probe) {
        probe.reply(ollama.received("").size() <= 20 ? 500 : 200, FakeAnswers::tags({"b", "a"}));
    });
    onServices([&] { return manager.ensureRunning(); });

    EXPECT_TRUE(state.ollamaRunning());
    EXPECT_EQ(state.ollamaModels(), (QStringList{"b", "a"}));
    EXPECT_TRUE(waitUntil([] { return readFile(inHome("started")) == "preferred serve 127.0.0.1:11434\n"; }));

    onServices([&] { return manager.ensureRunning(); });
    EXPECT_EQ(logLines("[Ollama]"), QStringList{"[Ollama] Started"});
}

TEST_F(OllamaManagerTest, GivesUpAfterTwentyProbes)
{
    writeFile(inHome("other"), "not a program");
    onServices([&] { return manager.ensureRunning(); });
    EXPECT_EQ(logLines("[Ollama] Failed to start: ").size(), 1);
    EXPECT_EQ(ollama.received("/api/tags").size(), 1 + 20);
    EXPECT_EQ(state.serverError(), "Ollama failed to start");
    EXPECT_FALSE(state.ollamaRunning());
}

TEST_F(OllamaManagerTest, UsesAServerThatItDidNotFindInstalled)
{
    ollama.on("/api/tags", 200, FakeAnswers::tags({"a"}));
    onServices([&] { return manager.ensureRunning(); });
    EXPECT_TRUE(ollama.received("").isEmpty());

    onServices([&] { return manager.checkAndUpdate(); });
    EXPECT_TRUE(state.ollamaRunning());
    EXPECT_EQ(state.ollamaModels(), QStringList{"a"});
    EXPECT_EQ(state.serverError(), "Ollama not installed");

    ollama.on("/api/tags", 500, FakeAnswers::tags({"a"}));
    onServices([&] { return manager.checkAndUpdate(); });
    EXPECT_FALSE(state.ollamaRunning());
    EXPECT_TRUE(state.ollamaModels().isEmpty());
}
