#include "core/Records.h"
#include "core/Text.h"
#include "tests/support/Testing.h"

TEST(AccessLevel, HasOnlyTheNumbersZeroToFive)
{
    QStringList names;
    for (const qint64 number : {-1, 0, 1, 2, 3, 4, 5, 6, 99}) {
        const std::optional<AccessLevel> level = accessLevelFrom(number);
        names << (level ? numberAndName(*level) : "none");
    }
    EXPECT_EQ(names.join(u','), "none,0 (OFF),1 (CHAT),2 (READ),3 (WRITE),4 (EXEC),5 (FULL),none,none");
}

TEST(ConversationMessage, IsWrittenInFieldOrderAndReadStrictly)
{
    const QByteArray line = R"({"id":"0A1B2C3D-0000-4000-8000-00000000000F","role":"user","content":"a\n\"é\"",)"
                            R"("model":"m","timestamp":"2026-02-05T14:03:09Z"})";
    const QJsonObject valid = Json::parse(line).toObject();
    std::optional<ConversationMessage> message = ConversationMessage::fromJson(valid);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->toJson(), line);
    message->clientIP = "::1";
    EXPECT_EQ(message->toJson(), line.chopped(1) + R"(,"clientIP":"::1"})");

    const std::tuple<QString, QJsonValue, bool> changes[] = {
        {"clientIP", QJsonValue::Null, true},
        {"extra", 1, true},
        {"timestamp", "2026-02-05T15:03:09+01:00", true},
        {"timestamp", "2026-02-05T14:03:09.123Z", false},
        {"timestamp", "2026-13-05T14:03:09Z", false},
        {"model", QJsonValue::Undefined, false},
        {"clientIP", 7, false},
        {"id", "not-a-uuid", false},
    };
    for (const auto &[key, value, decodes] : changes) {
        QJsonObject changed = valid;
        changed.insert(key, value);
        EXPECT_EQ(ConversationMessage::fromJson(changed).has_value(), decodes) << testing::PrintToString(changed);
    }
}

TEST(Text, CutsBetweenTheCharactersThatTheUserSees)
{
    const QString family = "👨‍👩‍👧‍👦";
    const QString accented = "e\u0301";
    for (const QString &character : {QString("a"), QString("😀"), accented, family}) {
        for (qsizetype count = -1; count <= 12; ++count) {
            EXPECT_EQ(Text::firstCharacters(character.repeated(10), count),
                      character.repeated(std::clamp<qsizetype>(count, 0, 10)));
        }
        EXPECT_EQ(Text::characterCount(character.repeated(10)), 10);
    }
}
