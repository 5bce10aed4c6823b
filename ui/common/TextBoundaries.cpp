#include "ui/common/TextBoundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

QTextBoundaryFinder::BoundaryType finderKind(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::CharBoundary:
        return QTextBoundaryFinder::Grapheme;
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    default:
        return QTextBoundaryFinder::Sentence;
    }
}

bool isLineBreak(QChar character)
{
    return character == u'\n' || character == QChar::ParagraphSeparator || character == QChar::LineSeparator;
}

} // namespace

TextBoundaries::TextBoundaries(QString text, QAccessible::TextBoundaryType type, const QList<int> &lineStarts)
    : m_text(std::move(text))
    , m_isCharacter(type == QAccessible::CharBoundary)
{
    m_boundaries.append(0);
    switch (type) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const QTextBoundaryFinder::BoundaryType kind = finderKind(type);
        // A word's boundaries are where words start and end, so that the space between two is a piece of its own.
        const auto counts = [kind](QTextBoundaryFinder::BoundaryReasons reasons) {
            return kind != QTextBoundaryFinder::Word
                || (reasons & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
        };
        QTextBoundaryFinder finder(kind, m_text);
        // Each step moves on, and one that finds nothing more gives -1: the walk ends.
        for (qsizetype position = finder.toNextBoundary(); position > 0 && position < length();
             position = finder.toNextBoundary()) {
            if (counts(finder.boundaryReasons())) {
                m_boundaries.append(int(position));
            }
        }
        break;
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        for (int position = 0; position < length(); ++position) {
            if (isLineBreak(m_text.at(position)) && position + 1 < length()) {
                m_boundaries.append(position + 1);
            }
        }
        if (type == QAccessible::LineBoundary) {
            for (const int start : lineStarts) {
                if (start > 0 && start < length()) {
                    m_boundaries.append(start);
                }
            }
            std::ranges::sort(m_boundaries);
            const auto repeated = std::ranges::unique(m_boundaries);
            m_boundaries.erase(repeated.begin(), repeated.end());
        }
        break;
    case QAccessible::NoBoundary:
        break;
    }
    if (length() > 0) {
        m_boundaries.append(length());
    }
}

qsizetype TextBoundaries::indexAtOrBefore(int offset) const
{
    return std::ranges::upper_bound(m_boundaries, offset) - m_boundaries.cbegin() - 1;
}

TextBoundaries::Span TextBoundaries::at(int offset) const
{
    if (offset == -1 || offset > length()) {
        offset = length();
    }
    offset = std::max(offset, 0);
    if (offset == length()) {
        if (m_isCharacter || length() == 0) {
            return {offset, offset};
        }
        return {m_boundaries.at(m_boundaries.size() - 2), length()};
    }
    const qsizetype index = indexAtOrBefore(offset);
    return {m_boundaries.at(index), m_boundaries.at(index + 1)};
}

TextBoundaries::Span TextBoundaries::before(int offset) const
{
    const int start = at(offset).start;
    if (start == 0) {
        return {};
    }
    const qsizetype index = indexAtOrBefore(start - 1);
    return {m_boundaries.at(index), start};
}

TextBoundaries::Span TextBoundaries::after(int offset) const
{
    const int end = at(offset).end;
    if (end >= length()) {
        return {length(), length()};
    }
    return {end, m_boundaries.at(indexAtOrBefore(end) + 1)};
}
