#include "ui/common/TextBoundaries.h"

#include <gtest/gtest.h>

namespace {

using Kind = TextBoundaries::Kind;
using Span = TextBoundaries::Span;

constexpr Kind everyKind[] = {Kind::Character, Kind::WordStart, Kind::WordEnd,   Kind::SentenceStart, Kind::SentenceEnd,
                              Kind::LineStart, Kind::LineEnd,   Kind::Paragraph, Kind::Whole};

/// The pasted text of a system prompt: emoji beyond the first plane, a blank line, a final break.
const QString pasted = QString::fromUtf8("first line\nsmile 😀😀 and 👍 end of line two\n\nfourth line\n");

/// The texts on which Qt's own answer never came back, those at the edges, and those whose characters are not one
/// UTF-16 unit each.
QList<AccessibleText> awkwardTexts()
{
    const QString wrapped = QString::fromUtf8("Lorem 😀 ipsum dolor sit amet. ").repeated(323).left(10000);
    QList<int> wrappedStarts;
    for (int start = 80; start < wrapped.size(); start += 80) {
        wrappedStarts.append(start);
    }
    QList<AccessibleText> texts;
    for (const char *text :
         {"•••••••••••••••••", "-100987654", "~/Projects", "4317", "", "x", "   ", "?!.,;:", "😀 ok 👍🏽",
          "First line.\nSecond one! Third?\n", "a\n\n\nb\n\n", "👨‍👩‍👧 fami\u0301lle e\u0301",
          "שלום עולם. مرحبا بالعالم", "Café 😀👍🚀 naïve école, next one"}) {
        texts.append(AccessibleText(QString::fromUtf8(text)));
    }
    texts.append(AccessibleText(pasted));
    texts.append(AccessibleText(wrapped, wrappedStarts));
    return texts;
}

/// Each piece in turn from the start: what follows a piece is the piece at its end, and for a line up to its end,
/// which leaves out its break, the piece at the next line's start.
QString piecesOf(const AccessibleText &text, Kind kind)
{
    const TextBoundaries pieces(text, kind);
    const TextBoundaries lines(text, Kind::LineStart);
    QStringList found;
    for (Span span = pieces.at(0), line = lines.at(0); !span.isEmpty();) {
        found.append(text.mid(span.start, span.end));
        if (span.end == text.length()) {
            break;
        }
        line = lines.at(line.end);
        span = kind == Kind::LineEnd ? pieces.at(line.start) : pieces.at(span.end);
    }
    return found.join(u'|');
}

} // namespace

TEST(TextBoundaries, AnswersEveryOffsetOfEveryTextWithinIt)
{
    for (const AccessibleText &text : awkwardTexts()) {
        const int length = text.length();
        const std::string shown = text.text().left(20).toStdString();
        for (const Kind kind : everyKind) {
            const TextBoundaries pieces(text, kind);
            for (const int offset : {0, length / 2, length, -1, length + 1, -7}) {
                for (const Span span : {pieces.at(offset), pieces.before(offset), pieces.after(offset)}) {
                    EXPECT_TRUE(0 <= span.start && span.start <= span.end && span.end <= length)
                        << shown << " kind " << int(kind) << " at " << offset << ": " << span.start << ", " << span.end;
                }
                // The piece at an offset inside the text holds it, but for a line up to its end, which leaves out
                // the break where the offset may be.
                if (offset >= 0 && offset < length && kind != Kind::LineEnd) {
                    const Span span = pieces.at(offset);
                    EXPECT_TRUE(span.start <= offset && offset < span.end) << shown << " kind " << int(kind);
                    EXPECT_EQ(pieces.before(offset).end, span.start) << shown << " kind " << int(kind);
                    EXPECT_EQ(pieces.after(offset).start, span.end) << shown << " kind " << int(kind);
                }
            }
            // Walking from piece to piece reads the whole text, and ends.
            EXPECT_EQ(piecesOf(text, kind).remove(u'|'), text.text()) << shown << " kind " << int(kind);
        }
    }
}

TEST(TextBoundaries, CutsAsAT_SPIDefinesEachKind)
{
    const struct {
        const char *text;
        Kind kind;
        const char *pieces;
    } cases[] = {
        // A word with the spaces after it, or with those before it.
        {"alpha beta gamma delta", Kind::WordStart, "alpha |beta |gamma |delta"},
        {"alpha beta gamma delta", Kind::WordEnd, "alpha| beta| gamma| delta"},
        {"ask the   model.", Kind::WordEnd, "ask| the|   model|."},
        {"-100987654", Kind::WordStart, "-|100987654"},
        {"~/Projects", Kind::WordStart, "~/|Projects"},
        {"smile 😀😀 and 👍 end", Kind::WordStart, "smile 😀😀 |and 👍 |end"},
        {"שלום עולם", Kind::WordStart, "שלום |עולם"},
        // What the eye takes for one character: a joined emoji, a letter with its accent.
        {"👨‍👩‍👧 e\u0301 👍🏽", Kind::Character, "👨‍👩‍👧| |e\u0301| |👍🏽"},
        {"One. Two? Three", Kind::SentenceStart, "One. |Two? |Three"},
        {"One. Two? Three", Kind::SentenceEnd, "One.| Two?| Three"},
        // A line with its break, or from the break before it; a blank line is a line.
        {"a\nb\n\nc", Kind::LineStart, "a\n|b\n|\n|c"},
        {"a\nb\n\nc", Kind::LineEnd, "a|\nb|\n|\nc"},
        {"a\nb\n\nc", Kind::Paragraph, "a\n|b\n|\n|c"},
        {"a\nb", Kind::Whole, "a\nb"},
    };
    for (const auto &[text, kind, pieces] : cases) {
        EXPECT_EQ(piecesOf(AccessibleText(QString::fromUtf8(text)), kind), QString::fromUtf8(pieces)) << text;
    }
}

TEST(TextBoundaries, AnswersAtTheEdgesAsAGtkTextViewDoes)
{
    const AccessibleText text(pasted);
    const AccessibleText words("alpha beta gamma delta");
    const AccessibleText wrapped("wrapped text here", {0, 8});
    using Which = TextBoundaries::Which;
    const struct {
        const AccessibleText &text;
        Kind kind;
        Which which;
        int offset;
        const char *piece;
        Span span;
    } cases[] = {
        // The caret after a final break stands on an empty line of its own.
        {text, Kind::LineStart, Which::At, 55, "", {55, 55}},
        {text, Kind::LineStart, Which::At, -1, "", {55, 55}},
        {text, Kind::LineStart, Which::Before, 55, "fourth line\n", {43, 55}},
        {text, Kind::LineEnd, Which::At, 55, "\n", {54, 55}},
        {text, Kind::LineStart, Which::At, 11, "smile 😀😀 and 👍 end of line two\n", {11, 42}},
        {text, Kind::LineStart, Which::At, 42, "\n", {42, 43}},
        {text, Kind::LineEnd, Which::At, 10, "first line", {0, 10}},
        {text, Kind::Character, Which::At, 18, "😀", {18, 19}},
        // From Home, the word at the next word's start is that word.
        {words, Kind::WordStart, Which::At, 6, "beta ", {6, 11}},
        {words, Kind::WordEnd, Which::At, 6, " beta", {5, 10}},
        {words, Kind::WordStart, Which::At, 22, "delta", {17, 22}},
        {words, Kind::WordStart, Which::After, 17, "", {22, 22}},
        {words, Kind::WordEnd, Which::At, 22, "", {22, 22}},
        {words, Kind::WordEnd, Which::Before, 22, " delta", {16, 22}},
        {words, Kind::Character, Which::At, 22, "", {22, 22}},
        {words, Kind::Character, Which::Before, 22, "a", {21, 22}},
        {words, Kind::Character, Which::At, -5, "a", {0, 1}},
        {words, Kind::Character, Which::Before, 0, "", {0, 0}},
        // Wrapped lines of a laid-out text are lines too, but not paragraphs.
        {wrapped, Kind::LineStart, Which::At, 10, "text here", {8, 17}},
        {wrapped, Kind::LineStart, Which::Before, 10, "wrapped ", {0, 8}},
        {wrapped, Kind::LineEnd, Which::At, 3, "wrapped ", {0, 8}},
        {wrapped, Kind::Paragraph, Which::At, 10, "wrapped text here", {0, 17}},
    };
    for (const auto &[text, kind, which, offset, piece, span] : cases) {
        const Span found = TextBoundaries(text, kind).piece(which, offset);
        EXPECT_EQ(found, span) << text.text().left(12).toStdString() << " kind " << int(kind) << " which " << int(which)
                               << " at " << offset << ": " << found.start << ", " << found.end;
        EXPECT_EQ(text.mid(found.start, found.end), QString::fromUtf8(piece));
    }
}

TEST(AccessibleText, CountsCharactersAndTellsTheTextAsItStands)
{
    // 55 characters, 58 UTF-16 units: each offset after an emoji is where a screen reader expects it.
    const AccessibleText text(pasted);
    EXPECT_EQ(text.length(), 55);
    EXPECT_EQ(text.offsetOf(58), 55);
    EXPECT_EQ(text.positionOf(55), 58);
    EXPECT_EQ(text.offsetOf(21), 19);
    EXPECT_EQ(text.positionOf(19), 21);
    // Within an emoji is where it starts, and beyond the text its end.
    EXPECT_EQ(text.offsetOf(18), 17);
    EXPECT_EQ(text.offsetOf(20), 18);
    EXPECT_EQ(text.offsetOf(99), 55);
    EXPECT_EQ(text.positionOf(-1), 58);
    EXPECT_EQ(text.characterAt(17), U'😀');
    EXPECT_EQ(text.characterAt(0), U'f');
    EXPECT_EQ(text.characterAt(55), 0U);
    EXPECT_EQ(text.mid(17, 19), QString::fromUtf8("😀😀"));
    EXPECT_EQ(text.mid(50, -1), "line\n");
    EXPECT_EQ(text.mid(9, 3), "");

    // A document's paragraph and line separators are the line breaks that were typed.
    const AccessibleText document(QString("one") + QChar::ParagraphSeparator + "two" + QChar::LineSeparator + "three");
    EXPECT_EQ(document.text(), "one\ntwo\nthree");
    // Where a wrapped line starts is counted in characters too.
    const AccessibleText wrapped(QString::fromUtf8("😀😀 wrapped here"), {4, 13});
    EXPECT_EQ(wrapped.wrappedLineStarts(), (QList<int>{2, 11}));
}
