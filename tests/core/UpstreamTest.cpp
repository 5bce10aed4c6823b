#include "core/Upstream.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Testing.h"

namespace {

class UpstreamTest : public testing::Test
{
protected:
    Upstream::Reply get(const QString &path, Upstream::Request request = {})
    {
        request.url = QUrl(server.url() + path);
        return onServices([&] { return Upstream::send(request); });
    }

    FakeServer server;
};

} // namespace

TEST_F(UpstreamTest, AnErrorStatusIsAnAnswerWithItsBody)
{
    for (const int status : {400, 401, 403, 404, 429, 500, 503}) {
        server.on("/", [&](FakeExchange &exchange) {
            exchange.reply(status, "why", "WWW-Authenticate: Bearer realm=\"x\"\r\n");
        });
        const Upstream::Reply reply = get("/");
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, "why") << status;
        EXPECT_EQ(reply.failure, std::nullopt) << status;
    }
}

TEST_F(UpstreamTest, SilenceTimesOut)
{
    server.hold("/");
    EXPECT_EQ(get("/", {.timeout = 50ms}).failure, "The request timed out");
}

TEST_F(UpstreamTest, KeysAndCookiesGoNowhereElse)
{
    const FakeServer elsewhere;
    const auto redirectTo = [](const QString &location) {
        return [=](FakeExchange &exchange) {
            exchange.reply(307, "moved", "Set-Cookie: a=b\r\nLocation: " + location.toUtf8() + "\r\n");
        };
    };
    server.on("/away", redirectTo(elsewhere.url()));
    server.on("/near", redirectTo("/target"));
    server.on("/target", 200, "here");

    EXPECT_TRUE(get("/away", {.headers = {{"x-api-key", "secret"}}}).failure);
    EXPECT_TRUE(elsewhere.received("").isEmpty());

    const Upstream::Reply followed = get("/near");
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "here");
    EXPECT_FALSE(server.last("/target").request.headers.contains("cookie"));
}

TEST_F(UpstreamTest, ALineBreakInAHeaderIsNeverSent)
{
    EXPECT_EQ(get("/", {.headers = {{"x-api-key", "secret\r\nX-Evil: 1"}}}).failure,
              "Invalid value for the header x-api-key");
    EXPECT_TRUE(server.received("").isEmpty());
}
