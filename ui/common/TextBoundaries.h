#pragma once

#include <QList>
#include <QString>

/// A text as a screen reader gets it over AT-SPI: as it stands, each line break a '\n' where Qt's documents keep a
/// paragraph or line separator, and counted in characters (code points) where Qt counts UTF-16 units, so that an emoji
/// beyond the first plane is one character and what follows it is where the screen reader expects it.
class AccessibleText
{
public:
    /// `wrappedLineStarts`, in UTF-16 units, are where a line begins that is wrapped rather than broken, if the text
    /// is laid out.
    explicit AccessibleText(QString text = {}, const QList<int> &wrappedLineStarts = {});

    [[nodiscard]] int length() const
    {
        return m_positions.isEmpty() ? int(m_text.size()) : int(m_positions.size() - 1);
    }
    /// An offset before or beyond the text is taken as its nearer end, and -1 stands for the end.
    [[nodiscard]] int clamped(int offset) const;
    /// A UTF-16 position as an offset in characters; one within a character counts as that character's.
    [[nodiscard]] int offsetOf(qsizetype position) const;
    /// And back, for an offset that is first clamped.
    [[nodiscard]] qsizetype positionOf(int offset) const;
    /// [start, end) in characters, of what lies within the text.
    [[nodiscard]] QString mid(int start, int end) const;
    /// The character at `offset`, and 0 beyond the text.
    [[nodiscard]] char32_t characterAt(int offset) const;

    /// In UTF-16 units.
    [[nodiscard]] const QString &text() const { return m_text; }
    /// In characters, rising, each within the text.
    [[nodiscard]] const QList<int> &wrappedLineStarts() const { return m_wrappedLineStarts; }

private:
    QString m_text;
    /// Where each character begins, in UTF-16 units, and then the text's size; empty while each is one unit.
    QList<qsizetype> m_positions;
    QList<int> m_wrappedLineStarts;
};

/// The pieces of a text that a screen reader asks for by offset, cut as AT-SPI defines them and as a GTK text view
/// cuts them: a character, which an emoji or a letter with its accents is as a whole; a word from its start with the
/// spaces after it, or to its end with the spaces before it; a sentence likewise; a line as the screen shows it, with
/// its break, or up to it from the end of the line before; a paragraph. Each boundary is looked at once, and every span
/// lies within the text.
class TextBoundaries
{
public:
    /// AT-SPI's kinds, a paragraph, and the whole text as one piece.
    enum class Kind { Character, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd, Paragraph, Whole };

    /// A piece of the text in characters, [start, end); empty where there is none.
    struct Span {
        int start = 0;
        int end = 0;
        [[nodiscard]] bool isEmpty() const { return start == end; }
        bool operator==(const Span &) const = default;
    };

    TextBoundaries(const AccessibleText &text, Kind kind);

    /// The piece that holds `offset`. At the end of the text: nothing after a character, or after a word or a sentence
    /// that ends there; the empty line after a final line break; else the last piece.
    [[nodiscard]] Span at(int offset) const;
    /// The piece before that one, and the piece after it.
    [[nodiscard]] Span before(int offset) const;
    [[nodiscard]] Span after(int offset) const;

    enum class Which { At, Before, After };
    [[nodiscard]] Span piece(Which which, int offset) const;

private:
    /// Of the piece at `offset`: its index, or the number of pieces where it is the nothing at the end.
    [[nodiscard]] qsizetype indexAt(int offset) const;

    int m_length;
    /// Whether the end of the text is a boundary of this kind: where a character is, or a word or a sentence ends.
    bool m_isEmptyAtTheEnd;
    /// Rising: what is answered, and where the offsets begin that each answers for (a line's start, for the piece
    /// that runs up to that line's end).
    QList<Span> m_pieces;
    QList<int> m_starts;
};
