#include "routing/ImageGenerator.h"
#include "tests/support/GatewayFixture.h"

#include <QRegularExpression>

namespace {

class MediaTest : public GatewayFixture
{
protected:
    MediaTest() { state.setCloudAPIKeys({{"OPENAI_API_KEY", "key-o"}, {"ELEVENLABS_API_KEY", "key-e"}}); }

    Answer transcribe(const QByteArray &contentType)
    {
        return client.send("POST", transcriptionPath, audio, "Content-Type: " + contentType + "\r\n");
    }

    static constexpr auto speechPath = "/v1/audio/speech";
    static constexpr auto transcriptionPath = "/v1/audio/transcriptions";
    static constexpr auto imagePath = "/v1/images/generations";
    const QByteArray audio{"\xFF\xFB\0\r\n\r\n", 7};
};

} // namespace

TEST_F(MediaTest, NamesWhatIsMissing)
{
    for (const auto &[path, error] : {std::pair{"/v1/search", "Missing 'query'"},
                                      {"/v1/fetch", "Missing 'url'"},
                                      {speechPath, "Missing 'input'"},
                                      {imagePath, "Missing 'prompt'"},
                                      {transcriptionPath, "Missing audio data"}}) {
        EXPECT_EQ(client.post(path, "").error(), error);
    }
    state.setCloudAPIKeys({{"ELEVENLABS_API_KEY", ""}});
    EXPECT_EQ(client.post(speechPath, "{'input':'a'}").error(),
              "TTS failed — configure an ElevenLabs or OpenAI API key");
    EXPECT_EQ(transcribe("audio/mpeg").error(), "STT failed — configure an OpenAI API key");
    EXPECT_EQ(transcribe("multipart/form-data").error(), "STT requires an OpenAI API key");
    EXPECT_EQ(client.post(imagePath, "{'prompt':'a'}").error(), "Image generation requires an OpenAI API key");
    EXPECT_TRUE(web.received("").isEmpty());
}

TEST_F(MediaTest, SpeaksThroughElevenLabs)
{
    web.on("/v1/text-to-speech/", 200, audio);
    const Answer answer = client.post(speechPath, "{'input':'Hi'}");
    EXPECT_EQ(answer.body, audio);
    EXPECT_THAT(answer.head, Holds("Content-Type: audio/mpeg\r\n"));

    const FakeExchange &sent = web.last("/");
    EXPECT_EQ(sent.target, "/v1/text-to-speech/21m00Tcm4TlvDq8ikWAM");
    EXPECT_EQ(sent.request.headers["xi-api-key"], "key-e");
    EXPECT_EQ(sent.json(), json(R"({'text':'Hi','model_id':'eleven_turbo_v2_5',
        'voice_settings':{'stability':0.5,'similarity_boost':0.75,'style':0,'use_speaker_boost':true}})"));
}

TEST_F(MediaTest, FallsBackToOpenAIsSpeech)
{
    web.on(speechPath, 200, audio);
    EXPECT_EQ(client.post(speechPath, "{'input':'Hi','voice':'a/b?'}").body, audio);
    EXPECT_EQ(web.waitFor("/").target, "/v1/text-to-speech/a%2Fb%3F");
    EXPECT_EQ(logLines("[TTS]"), QStringList{"[TTS] ElevenLabs error: 404"});
    EXPECT_EQ(web.last("/").json(), json("{'model':'tts-1','input':'Hi','voice':'a/b?','response_format':'mp3'}"));
}

TEST_F(MediaTest, WrapsRawAudioInAFormNamedForItsType)
{
    web.on(transcriptionPath, 200, R"({"text":"Hello","extra":1})");
    for (const auto &[type, name] : {std::pair{"Audio/WebM; codecs=opus", "audio.webm"},
                                     {"audio/x-wav", "audio.wav"},
                                     {"text/\"x", "audio.mp3"}}) {
        EXPECT_EQ(transcribe(type).body, R"({"text":"Hello"})");
        const HTTPRequest &sent = web.last("/").request;
        const QString boundary = sent.headers["content-type"].section("multipart/form-data; boundary=", 1);
        EXPECT_THAT(boundary, Holds(QRegularExpression("^VYRBase-[0-9A-F-]{36}$")));
        EXPECT_EQ(QByteArray(sent.body).replace(boundary.toUtf8(), "B"),
                  "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + QByteArray(name)
                      + "\"\r\nContent-Type: audio/mpeg\r\n\r\n" + audio
                      + "\r\n--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n--B--\r\n");
    }
}

TEST_F(MediaTest, ForwardsAFormAsItIsButNoInjectedHeader)
{
    web.on(transcriptionPath, 422, R"({"error":"too short"})");
    EXPECT_EQ(transcribe("multipart/form-data; boundary=x\nX-Evil: 1").status, 400);
    EXPECT_TRUE(web.received("").isEmpty());

    const Answer answer = transcribe("multipart/form-data; boundary=x");
    EXPECT_EQ(answer.status, 422);
    EXPECT_EQ(answer.error(), "too short");
    const HTTPRequest &sent = web.last("/").request;
    EXPECT_EQ(sent.body, audio);
    EXPECT_EQ(sent.headers["content-type"], "multipart/form-data; boundary=x");
    EXPECT_EQ(sent.headers["authorization"], "Bearer key-o");
}

TEST_F(MediaTest, RelaysImageRequests)
{
    web.on(imagePath, 200, R"({"data":[]})");
    EXPECT_EQ(client.post(imagePath, "{'prompt':'cat','n':1.5}").body, R"({"data":[]})");
    EXPECT_EQ(web.last("/").json(),
              json("{'model':'dall-e-3','prompt':'cat','n':1,'size':'1024x1024','quality':'standard'}"));
    const QByteArray chosen = "{'model':'m','prompt':'cat','n':2,'size':'s','quality':'hd'}";
    client.post(imagePath, chosen);
    EXPECT_EQ(web.last("/").json(), json(chosen));
}

TEST_F(MediaTest, TellsTheModelHowItsImageWent)
{
    const std::tuple<int, QByteArray, QString> cases[] = {
        {200, R"({"data":[{"url":"u","revised_prompt":"r"}]})",
         "Image generated successfully.\nURL: u\nRevised prompt: r"},
        {200, R"({"data":[{}]})", "Image generated successfully.\nURL: \nRevised prompt: cat"},
        {200, R"({"data":[]})", "Image generation returned unexpected format"},
        {400, R"({"error":{"message":"no"}})", "Image generation error: no"},
        {502, "<html>", "Image generation failed (HTTP 502)"},
    };
    for (const auto &[status, body, text] : cases) {
        web.on(imagePath, status, body);
        EXPECT_EQ(onServices([] { return ImageGenerator::generate("cat", "1024x1024"); }), text);
    }
}
