#include "routing/StreamConverter.h"
#include "routing/ChatFormats.h"
#include "tests/support/Testing.h"

#include <QRegularExpression>

namespace {

/// Runs a stream through a converter and describes each chunk as its delta or its finish reason.
QStringList convert(CloudProvider provider, const QByteArrayList &events)
{
    const std::unique_ptr<StreamConverter> converter = StreamConverter::create(provider, "the-model");
    QStringList described;
    QSet<QString> ids;
    const auto isEndedBy = [&](const StreamConverter::Step &step) {
        for (const QByteArray &data : step.chunks) {
            const QJsonObject chunk = Json::parse(data).toObject();
            const QJsonObject choice = firstChoice(chunk);
            EXPECT_EQ(chunk.keys().join(u' ') + '|' + choice.keys().join(u' '),
                      "choices id model object|delta finish_reason index");
            EXPECT_EQ(chunk["object"], "chat.completion.chunk");
            EXPECT_EQ(chunk["model"], "the-model");
            ids << chunk["id"].toString();
            QJsonObject members = choice["delta"].toObject();
            EXPECT_EQ(members.take("role").toString(), described.isEmpty() ? "assistant" : "");
            QString delta = QString::fromUtf8(Json::compact(members)).replace(u'"', u'\'');
            described << choice["finish_reason"].toString(
                delta.replace(QRegularExpression("call_[0-9A-F]{8}"), "call_X"));
        }
        if (step.failure) {
            described << "failure: " + *step.failure;
        }
        return step.isLast || step.failure;
    };
    if (std::ranges::none_of(
            events, [&](const QByteArray &e) { return isEndedBy(converter->convert({{}, json(e).toObject()})); })) {
        isEndedBy(converter->finish());
    }
    EXPECT_THAT(ids.values(), testing::ElementsAre(Holds(QRegularExpression("^chatcmpl-(vyr|gemini)-[0-9A-F]{8}$"))));
    return described;
}

QString callStart(int index, const QString &id, const QString &name)
{
    return QString("{'tool_calls':[{'function':{'arguments':'','name':'%1'},'id':'%2','index':%3,'type':'function'}]}")
        .arg(name, id)
        .arg(index);
}

QString callArguments(int index, const QString &fragment)
{
    return QString("{'tool_calls':[{'function':{'arguments':'%1'},'index':%2}]}").arg(fragment).arg(index);
}

const QByteArray textStart = "{'type':'content_block_start','content_block':{'type':'text','text':''}}";
const QByteArray hello = "{'type':'content_block_delta','delta':{'type':'text_delta','text':'Hello'}}";
const QByteArray blockStop = "{'type':'content_block_stop'}";
const QByteArray messageStop = "{'type':'message_stop'}";

QByteArray stopReason(const QByteArray &reason)
{
    return "{'type':'message_delta','delta':{'stop_reason':'" + reason + "'}}";
}

const QByteArray geminiStop = "{'candidates':[{'finishReason':'STOP'}]}";

} // namespace

TEST(StreamConverter, AnthropicTextEndsWithOneFinishChunk)
{
    for (const auto &[reason, finish] : {std::pair{"end_turn", "stop"},
                                         {"max_tokens", "length"},
                                         {"stop_sequence", "stop"},
                                         {"refusal", "content_filter"}}) {
        EXPECT_THAT(convert(CloudProvider::anthropic, {"{'type':'message_start'}", "{'type':'ping'}", textStart, hello,
                                                       blockStop, stopReason(reason), messageStop}),
                    testing::ElementsAre("{'content':'Hello'}", finish));
    }
}

TEST(StreamConverter, AnthropicToolCallsAreNumberedAmongThemselvesAndAlwaysHaveArguments)
{
    const QByteArray arguments = "{'type':'content_block_delta','delta':{'partial_json':'{ }'}}";
    const QByteArray noArguments = "{'type':'content_block_delta','delta':{'partial_json':''}}";
    EXPECT_THAT(convert(CloudProvider::anthropic,
                        {"{'type':'content_block_start','content_block':{'type':'tool_use','id':'t1','name':'f'}}",
                         arguments, blockStop, textStart, hello, blockStop,
                         "{'type':'content_block_start','content_block':{'type':'tool_use'}}", noArguments, blockStop,
                         stopReason("tool_use"), messageStop}),
                testing::ElementsAre(callStart(0, "t1", "f"), callArguments(0, "{ }"), "{'content':'Hello'}",
                                     callStart(1, "call_X", ""), callArguments(1, "{}"), "tool_calls"));
}

TEST(StreamConverter, AnAnswerCutShortIsAFailure)
{
    EXPECT_EQ(convert(CloudProvider::anthropic, {hello, "{'type':'error','error':{'message':'Overloaded'}}"}).last(),
              "failure: Overloaded");
    EXPECT_THAT(convert(CloudProvider::anthropic, {hello}).last(), BeginsWith("failure: "));
    EXPECT_EQ(convert(CloudProvider::google,
                      {"{'candidates':[{'content':{'parts':[{'text':'a'}]}}]}", "{'error':{'message':'Quota'}}"})
                  .last(),
              "failure: Quota");
}

TEST(StreamConverter, GeminiTextAndFunctionCalls)
{
    const QByteArray text = "{'candidates':[{'content':{'parts':[{'text':'Hel'},{'text':'lo'}]}}]}";
    EXPECT_THAT(
        convert(CloudProvider::google, {"{'candidates':[]}", geminiStop, text, geminiStop, "{'usageMetadata':{}}"}),
        testing::ElementsAre("{'content':'Hello'}", "stop"));

    const QByteArray calls = "{'candidates':[{'content':{'parts':[{'functionCall':{'name':'f','args':{'x':1}}},"
                             "{'text':'and'},{'functionCall':{'name':'g'}}]}}]}";
    EXPECT_THAT(convert(CloudProvider::google, {calls, geminiStop}),
                testing::ElementsAre("{'content':'and'}", callStart(0, "call_X", "f"), callArguments(0, R"({\'x\':1})"),
                                     callStart(1, "call_X", "g"), callArguments(1, "{}"), "tool_calls"));
}
