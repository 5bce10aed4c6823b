#include "ui/common/TextBoundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isLineBreak(QChar character)
{
    return character == u'\n' || character == QChar::ParagraphSeparator || character == QChar::LineSeparator;
}

/// The boundaries of this kind within the text, in UTF-16 units, that `counts`. Each step of the finder moves on, and
/// the walk ends before the end of the text, where Qt 6.4's finder can spin for ever.
template<typename Counts>
QList<qsizetype> boundariesOf(const QString &text, QTextBoundaryFinder::BoundaryType kind, Counts counts)
{
    QList<qsizetype> found;
    QTextBoundaryFinder finder(kind, text);
    for (qsizetype position = finder.toNextBoundary(); position > 0 && position < text.size();
         position = finder.toNextBoundary()) {
        if (counts(finder.boundaryReasons())) {
            found.append(position);
        }
    }
    return found;
}

QList<qsizetype> boundariesOf(const QString &text, QTextBoundaryFinder::BoundaryType kind)
{
    return boundariesOf(text, kind, [](QTextBoundaryFinder::BoundaryReasons) { return true; });
}

void sortOut(QList<int> &offsets)
{
    std::ranges::sort(offsets);
    const auto repeated = std::ranges::unique(offsets);
    offsets.erase(repeated.begin(), repeated.end());
}

} // namespace

AccessibleText::AccessibleText(QString text, const QList<int> &wrappedLineStarts)
    : m_text(std::move(text))
{
    bool beyondTheFirstPlane = false;
    for (QChar &character : m_text) {
        if (isLineBreak(character)) {
            character = u'\n';
        }
        beyondTheFirstPlane = beyondTheFirstPlane || character.isHighSurrogate();
    }
    if (beyondTheFirstPlane) {
        m_positions.reserve(m_text.size() + 1);
        for (qsizetype position = 0; position < m_text.size(); ++position) {
            m_positions.append(position);
            if (m_text.at(position).isHighSurrogate() && position + 1 < m_text.size()
                && m_text.at(position + 1).isLowSurrogate()) {
                ++position;
            }
        }
        m_positions.append(m_text.size());
    }
    for (const int start : wrappedLineStarts) {
        if (const int offset = offsetOf(start); offset > 0 && offset < length()) {
            m_wrappedLineStarts.append(offset);
        }
    }
    sortOut(m_wrappedLineStarts);
}

int AccessibleText::clamped(int offset) const
{
    if (offset == -1 || offset > length()) {
        return length();
    }
    return std::max(offset, 0);
}

int AccessibleText::offsetOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    if (m_positions.isEmpty()) {
        return int(position);
    }
    return int(std::ranges::upper_bound(m_positions, position) - m_positions.cbegin() - 1);
}

qsizetype AccessibleText::positionOf(int offset) const
{
    offset = clamped(offset);
    return m_positions.isEmpty() ? offset : m_positions.at(offset);
}

QString AccessibleText::mid(int start, int end) const
{
    const qsizetype from = positionOf(start);
    const qsizetype to = positionOf(end);
    return to > from ? m_text.mid(from, to - from) : QString();
}

char32_t AccessibleText::characterAt(int offset) const
{
    if (offset < 0 || offset >= length()) {
        return 0;
    }
    const qsizetype position = positionOf(offset);
    const QChar first = m_text.at(position);
    if (first.isHighSurrogate() && position + 1 < m_text.size() && m_text.at(position + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, m_text.at(position + 1));
    }
    return first.unicode();
}

TextBoundaries::TextBoundaries(const AccessibleText &text, Kind kind)
    : m_length(text.length())
    , m_isEmptyAtTheEnd(kind == Kind::Character)
{
    const QString &units = text.text();
    if (kind == Kind::LineStart || kind == Kind::LineEnd || kind == Kind::Paragraph) {
        // Where each line starts, the empty one after a final break too; and where what it shows ends.
        m_starts.append(0);
        for (qsizetype position = 0; position < units.size(); ++position) {
            if (units.at(position) == u'\n') {
                m_starts.append(text.offsetOf(position) + 1);
            }
        }
        if (kind != Kind::Paragraph) {
            m_starts.append(text.wrappedLineStarts());
            sortOut(m_starts);
        }
        const auto endOf = [&](qsizetype line) {
            if (line + 1 == m_starts.size()) {
                return m_length;
            }
            const int next = m_starts.at(line + 1);
            return units.at(text.positionOf(next - 1)) == u'\n' ? next - 1 : next;
        };
        for (qsizetype line = 0; line < m_starts.size(); ++line) {
            const int next = line + 1 < m_starts.size() ? m_starts.at(line + 1) : m_length;
            m_pieces.append(kind == Kind::LineEnd ? Span{line == 0 ? 0 : endOf(line - 1), endOf(line)}
                                                  : Span{m_starts.at(line), next});
        }
        return;
    }

    QList<qsizetype> cuts;
    switch (kind) {
    case Kind::Character:
        cuts = boundariesOf(units, QTextBoundaryFinder::Grapheme);
        break;
    case Kind::WordStart:
    case Kind::WordEnd: {
        const auto wordsThat = [&](QTextBoundaryFinder::BoundaryReason reason) {
            return boundariesOf(units, QTextBoundaryFinder::Word,
                                [reason](QTextBoundaryFinder::BoundaryReasons reasons) { return reasons & reason; });
        };
        const QList<qsizetype> starts = wordsThat(QTextBoundaryFinder::StartOfItem);
        if (kind == Kind::WordStart) {
            cuts = starts;
            break;
        }
        cuts = wordsThat(QTextBoundaryFinder::EndOfItem);
        // The end of a text that ends in a word is that word's end, with nothing after it.
        m_isEmptyAtTheEnd = (!starts.isEmpty() && (cuts.isEmpty() || cuts.last() < starts.last()))
                         || (starts.isEmpty() && !units.isEmpty() && units.front().isLetterOrNumber());
        break;
    }
    case Kind::SentenceStart:
        cuts = boundariesOf(units, QTextBoundaryFinder::Sentence);
        break;
    case Kind::SentenceEnd: {
        // A sentence ends where its last mark is, before the spaces and breaks that lead to the next.
        QList<qsizetype> sentenceEnds = boundariesOf(units, QTextBoundaryFinder::Sentence);
        sentenceEnds.append(units.size());
        qsizetype start = 0;
        for (qsizetype end : sentenceEnds) {
            const qsizetype next = end;
            while (end > start && units.at(end - 1).isSpace()) {
                --end;
            }
            cuts.append(end);
            start = next;
        }
        m_isEmptyAtTheEnd = cuts.last() == units.size();
        break;
    }
    default:
        break;
    }
    QList<int> offsets{0};
    for (const qsizetype cut : cuts) {
        offsets.append(text.offsetOf(cut));
    }
    offsets.append(m_length);
    sortOut(offsets);
    for (qsizetype index = 0; index + 1 < offsets.size(); ++index) {
        m_starts.append(offsets.at(index));
        m_pieces.append({offsets.at(index), offsets.at(index + 1)});
    }
}

qsizetype TextBoundaries::indexAt(int offset) const
{
    if (offset == -1 || offset > m_length) {
        offset = m_length;
    }
    offset = std::max(offset, 0);
    if (m_pieces.isEmpty() || (offset == m_length && m_isEmptyAtTheEnd)) {
        return m_pieces.size();
    }
    return std::ranges::upper_bound(m_starts, offset) - m_starts.cbegin() - 1;
}

TextBoundaries::Span TextBoundaries::at(int offset) const
{
    const qsizetype index = indexAt(offset);
    return index < m_pieces.size() ? m_pieces.at(index) : Span{m_length, m_length};
}

TextBoundaries::Span TextBoundaries::before(int offset) const
{
    const qsizetype index = indexAt(offset);
    return index > 0 ? m_pieces.at(index - 1) : Span{};
}

TextBoundaries::Span TextBoundaries::after(int offset) const
{
    const qsizetype index = indexAt(offset);
    return index + 1 < m_pieces.size() ? m_pieces.at(index + 1) : Span{m_length, m_length};
}

TextBoundaries::Span TextBoundaries::piece(Which which, int offset) const
{
    switch (which) {
    case Which::Before:
        return before(offset);
    case Which::After:
        return after(offset);
    case Which::At:
        break;
    }
    return at(offset);
}
