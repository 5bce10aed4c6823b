#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

/// The pieces of a text that a screen reader asks for by offset: a character, a word or the space between two, a
/// sentence, a line. Qt 6.4's own answer loops for ever on some texts and at the end of any; this one looks at each
/// boundary once, and every span it gives lies within the text.
class TextBoundaries
{
public:
    /// A piece of the text, [start, end); empty where there is none.
    struct Span {
        int start = 0;
        int end = 0;
        [[nodiscard]] bool isEmpty() const { return start == end; }
        bool operator==(const Span &) const = default;
    };

    /// `lineStarts` are where a line begins that is wrapped rather than broken, if the text is laid out.
    TextBoundaries(QString text, QAccessible::TextBoundaryType type, const QList<int> &lineStarts = {});

    /// The piece that holds `offset`; at the end of the text, the last piece but for a character, and -1 stands for
    /// the end. An offset beyond the text is taken as its nearer end.
    [[nodiscard]] Span at(int offset) const;
    /// The piece before that one, and the piece after it.
    [[nodiscard]] Span before(int offset) const;
    [[nodiscard]] Span after(int offset) const;

    [[nodiscard]] QString textOf(Span span) const { return m_text.mid(span.start, span.end - span.start); }

private:
    [[nodiscard]] int length() const { return int(m_text.size()); }
    /// The last boundary at or before `offset`, as an index into `m_boundaries`.
    [[nodiscard]] qsizetype indexAtOrBefore(int offset) const;

    QString m_text;
    bool m_isCharacter;
    /// Rising, from 0 to the length.
    QList<int> m_boundaries;
};
