#include "ui/common/TextBoundaries.h"

#include <gtest/gtest.h>

namespace {

using Span = TextBoundaries::Span;

constexpr QAccessible::TextBoundaryType everyKind[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

/// The texts on which Qt's own answer never comes back, and those at the edges.
QStringList awkwardTexts()
{
    return {
        QString(17, u'•'),
        "-100987654",
        "~/Projects",
        "4317",
        "",
        "x",
        "   ",
        "?!.,;:",
        "😀 ok 👍🏽",
        "First line.\nSecond one! Third?\n",
        QString("Lorem ipsum dolor sit amet. ").repeated(358).left(10000),
    };
}

QString piecesOf(const QString &text, QAccessible::TextBoundaryType kind)
{
    const TextBoundaries pieces(text, kind);
    QStringList found;
    for (Span span = pieces.at(0); span.end > span.start; span = pieces.after(span.start)) {
        found.append(pieces.textOf(span));
    }
    return found.join(u'|');
}

} // namespace

TEST(TextBoundaries, AnswersEveryOffsetOfEveryTextWithinIt)
{
    for (const QString &text : awkwardTexts()) {
        const int length = int(text.size());
        for (const QAccessible::TextBoundaryType kind : everyKind) {
            const TextBoundaries pieces(text, kind);
            for (const int offset : {0, length / 2, length, -1, length + 1, -7}) {
                for (const Span span : {pieces.at(offset), pieces.before(offset), pieces.after(offset)}) {
                    EXPECT_TRUE(0 <= span.start && span.start <= span.end && span.end <= length)
                        << text.left(20).toStdString() << " kind " << kind << " at " << offset << ": " << span.start
                        << ", " << span.end;
                }
                // The piece at an offset inside the text holds it.
                if (offset >= 0 && offset < length) {
                    const Span span = pieces.at(offset);
                    EXPECT_TRUE(span.start <= offset && offset < span.end) << text.left(20).toStdString();
                    EXPECT_EQ(pieces.before(offset).end, span.start);
                }
            }
        }
        // Walking from piece to piece reads the whole text, and ends.
        for (const QAccessible::TextBoundaryType kind : everyKind) {
            EXPECT_EQ(piecesOf(text, kind).remove(u'|'), text) << kind;
        }
    }
}

TEST(TextBoundaries, CutsAsAScreenReaderReadsOn)
{
    const struct {
        QString text;
        QAccessible::TextBoundaryType kind;
        QString pieces;
    } cases[] = {
        {"-100987654", QAccessible::WordBoundary, "-|100987654"},
        {"~/Projects", QAccessible::WordBoundary, "~/|Projects"},
        {"ask the   model", QAccessible::WordBoundary, "ask| |the|   |model"},
        {"😀 ok 👍🏽", QAccessible::CharBoundary, "😀| |o|k| |👍🏽"},
        {"One. Two? Three", QAccessible::SentenceBoundary, "One. |Two? |Three"},
        {"a\nb\n\nc", QAccessible::LineBoundary, "a\n|b\n|\n|c"},
        {"a\nb", QAccessible::NoBoundary, "a\nb"},
    };
    for (const auto &[text, kind, pieces] : cases) {
        EXPECT_EQ(piecesOf(text, kind), pieces) << text.toStdString();
    }
}

TEST(TextBoundaries, TellsThePieceBeforeTheEndAndNothingBeyondIt)
{
    const TextBoundaries words("Port 4317", QAccessible::WordBoundary);
    // At the end, where the caret stands after typing, the last word; -1 is the end too.
    for (const int end : {9, -1, 10}) {
        EXPECT_EQ(words.at(end), (Span{5, 9})) << end;
        EXPECT_EQ(words.before(end), (Span{4, 5})) << end;
        EXPECT_EQ(words.after(end), (Span{9, 9})) << end;
    }
    EXPECT_EQ(words.before(0), Span{});
    EXPECT_EQ(words.after(0), (Span{4, 5}));

    const TextBoundaries characters("ab", QAccessible::CharBoundary);
    EXPECT_EQ(characters.at(2), (Span{2, 2}));
    EXPECT_EQ(characters.before(2), (Span{1, 2}));
    EXPECT_EQ(characters.at(-5), (Span{0, 1}));

    // Wrapped lines of a laid-out text are lines too.
    const TextBoundaries lines("wrapped text here", QAccessible::LineBoundary, {0, 8});
    EXPECT_EQ(lines.at(10), (Span{8, 17}));
    EXPECT_EQ(lines.before(10), (Span{0, 8}));
}
