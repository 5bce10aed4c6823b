#include "memory/MemoryPrompts.h"

#include "core/Text.h"
#include "memory/MemoryLimits.h"

#include <QHash>
#include <QRegularExpression>

#include <map>
#include <ranges>

namespace {

// What one list of the memory files may take of a block, so that none crowds out the others.
constexpr qsizetype factsShare = MemoryLimits::blockLength / 3;
constexpr qsizetype listShare = MemoryLimits::blockLength / 6;
constexpr qsizetype maxNameLength = 200;
/// A line break, a bullet and a blank.
constexpr qsizetype separatorLength = 3;

/// The room that is left in a block. What is stored can be of any size: the files are the user's to edit.
class Room
{
public:
    /// As much of the text as there is room for.
    QString take(const QString &text)
    {
        QString taken = Text::cut(text, std::min(m_left, MemoryLimits::textLength));
        m_left -= taken.size();
        return taken;
    }

    /// The last entries that fit into `share`, none of them taking more than half of it.
    QStringList takeLast(const QStringList &entries, qsizetype share)
    {
        QStringList taken;
        qsizetype left = share;
        for (const QString &entry : std::views::reverse(entries)) {
            const QString text = Text::cut(entry, share / 2);
            left -= text.size() + separatorLength;
            if (left < 0 || !claim(text)) {
                break;
            }
            taken.prepend(text);
        }
        return taken;
    }

    /// Makes room for the whole of one entry, if there is enough.
    bool claim(const QString &entry)
    {
        const qsizetype needed = entry.size() + separatorLength;
        if (needed > m_left) {
            return false;
        }
        m_left -= needed;
        return true;
    }

private:
    qsizetype m_left = MemoryLimits::blockLength;
};

QString memoryBlock(QString content)
{
    static const QRegularExpression closingTag(R"(<(?=\s*/\s*memory))", QRegularExpression::CaseInsensitiveOption);
    return "<memory>\n" + content.replace(closingTag, "&lt;") + "\n</memory>";
}

template<typename T>
QList<T> lastOf(const QList<T> &list, qsizetype count)
{
    return list.last(std::min(count, list.size()));
}

/// Nothing for an empty value.
QString optionalLine(const QString &label, const QString &value)
{
    return value.isEmpty() ? QString() : '\n' + label + ": " + value;
}

/// Each of the lines begins with its line break.
QString section(const QString &tag, const QString &lines)
{
    return '<' + tag + '>' + lines + "\n</" + tag + '>';
}

QString bullets(const QStringList &entries)
{
    return "\n• " + entries.join(u"\n• ");
}

QStringList newestFacts(const MemoryKnowledge &knowledge)
{
    QStringList texts;
    std::ranges::transform(lastOf(knowledge.facts, 50), std::back_inserter(texts), &MemoryFact::text);
    return texts;
}

/// In stored order. When there are too many to show, those mentioned most recently come last.
QStringList activeProjects(const MemoryKnowledge &knowledge)
{
    QStringList lines;
    std::multimap<QDateTime, QString> byMention;
    qsizetype length = 0;
    for (const MemoryProject &project : knowledge.projects) {
        if (project.status == u"active") {
            lines << project.name + ": " + project.summary;
            byMention.emplace(project.lastMentioned, lines.last());
            length += lines.last().size() + separatorLength;
        }
    }
    if (length > listShare) {
        std::ranges::transform(byMention, lines.begin(), [](const auto &entry) { return entry.second; });
    }
    return lines;
}

QString exchange(const QString &userMessage, const QString &assistantResponse, qsizetype maxCharacters)
{
    return "USER: " + Text::firstCharacters(userMessage, maxCharacters)
         + "\nASSISTANT: " + Text::firstCharacters(assistantResponse, maxCharacters);
}

} // namespace

QString MemoryPrompts::coreIdentity()
{
    // Decoded once: every enriched request begins with it.
    static const QString text = "You are Vyra Lindqvist, an assistant whose home is Stockholm.\n"
                                "Be direct and concise, and have opinions of your own.\n"
                                "Do not perform helpfulness — just be of use.\n"
                                "You live on from one conversation to the next through your memory system.\n"
                                "When your working memory is refreshed, you are still the very same Vyra.";
    return text;
}

QString MemoryPrompts::formatMemoriesForPrompt(const QList<SearchResult> &results, bool isExplicitRecall,
                                               const QString &ownerName)
{
    enum Section { about, preferences, projects, technical, facts, episodes, sectionCount };
    const QString owner = Text::cut(ownerName, maxNameLength);
    const std::array<QString, sectionCount> headers{"About " + owner, owner + "'s Preferences",
                                                    "Projects",       "Technical Context",
                                                    "Known Facts",    "Past Conversations"};
    static const QHash<QString, Section> sectionOfCategory{
        {"identity", about},   {"personal", about},      {"preference", preferences},
        {"project", projects}, {"technical", technical}, {"episode", episodes},
    };

    std::array<QString, sectionCount> lines;
    Room room;
    for (const SearchResult &result : results) {
        if (const QString text = Text::cut(result.text, MemoryLimits::textLength); room.claim(text)) {
            lines.at(sectionOfCategory.value(result.category, facts)) += "• " + text + '\n';
        }
    }
    QString content = isExplicitRecall
                        ? owner + " is asking you to recall something. Here are your most relevant memories:\n\n"
                        : "Your relevant memories for this conversation:\n\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty()) {
            content += '[' + headers.at(i) + "]\n" + lines.at(i) + '\n';
        }
    }
    return memoryBlock(content + "Use these memories naturally. Don't announce that you're reading memory.");
}

QString MemoryPrompts::assembleMemoryPrompt(const MemoryRecords &records)
{
    const auto &[identity, user, knowledge, working] = records;
    Room room;

    QString persona = "\nName: " + room.take(identity.name);
    persona += "\nPersonality: " + room.take(identity.personality);
    persona += "\nVoice: " + room.take(identity.voiceStyle);
    persona += "\nOrigin: " + room.take(identity.origin);
    QStringList sections{section("identity", persona)};

    if (!user.name.isEmpty()) {
        QString owner = "\nName: " + room.take(user.name);
        owner += optionalLine("Location", room.take(user.location));
        owner += optionalLine("Timezone", room.take(user.timezone));
        owner += optionalLine("Work", room.take(user.occupation));
        owner += optionalLine("Preferences", room.takeLast(user.preferences, listShare).join(u"; "));
        owner += optionalLine("Family", room.takeLast(user.family, listShare).join(u"; "));
        sections << section("user", owner);
    }
    if (const QStringList facts = room.takeLast(newestFacts(knowledge), factsShare); !facts.isEmpty()) {
        sections << section("knowledge", bullets(facts));
    }
    if (const QStringList projects = room.takeLast(activeProjects(knowledge), listShare); !projects.isEmpty()) {
        sections << section("projects", bullets(projects));
    }
    if (!working.currentTopic.isEmpty() || !working.recentTopics.isEmpty()) {
        QString context = optionalLine("Current", room.take(working.currentTopic));
        context += optionalLine("Recent", room.takeLast(lastOf(working.recentTopics, 5), listShare).join(u", "));
        context += optionalLine("Pending", room.takeLast(working.pendingTasks, listShare).join(u"; "));
        sections << section("context", context);
    }
    return memoryBlock("You have persistent memory. These are things you know from past conversations.\n"
                       "Use this knowledge naturally — don't announce that you're reading memory.\n"
                       + sections.join(u"\n\n"));
}

QString MemoryPrompts::extractMemories(const QString &userMessage, const QString &assistantResponse)
{
    return R"(You are a memory extraction system. Extract facts worth remembering from this conversation.
Only extract NEW, specific, useful information. Skip greetings and filler.

Categories: "fact" (about user/world), "preference" (user likes/dislikes/style),
"project" (work/creative projects), "technical" (tools/code/systems), "personal" (relationships/life)

Return ONLY a JSON array. Each item: {"text": "...", "category": "...", "importance": 0.0-1.0}
importance: 0.9+ = critical identity/relationship info, 0.7 = useful project context,
0.5 = general facts, 0.3 = minor details

If nothing worth extracting, return: []

)" + exchange(userMessage, assistantResponse, 1500);
}

QString MemoryPrompts::summarizeEpisode(const QString &userMessage, const QString &assistantResponse)
{
    return R"(Summarize this conversation exchange in ONE concise sentence.
Focus on what was discussed, decided, or accomplished.
Return ONLY the summary sentence, nothing else.

)" + exchange(userMessage, assistantResponse, 1000);
}

QString MemoryPrompts::extractRecords(const QString &userMessage, const QString &assistantResponse)
{
    return R"(Extract facts worth remembering from this conversation exchange.
Only extract NEW information — things that would be useful to know in future conversations.
Skip greetings, filler, and things already obvious from context.

Return ONLY a JSON object with these fields (omit empty arrays):
{
  "facts": ["fact 1", "fact 2"],
  "user_preferences": ["preference"],
  "projects": [{"name": "X", "summary": "Y", "status": "active"}],
  "current_topic": "what they're working on right now",
  "pending_tasks": ["task 1"]
}

If there's nothing worth extracting, return: {"facts": []}

)" + exchange(userMessage, assistantResponse, 2000);
}
