#pragma once

#include "tests/support/ScreenReader.h"

#include <QFile>

/// Orca, the screen reader of GNOME, on the test's desktop, with its speech sent nowhere: what it says is read from
/// its log. It listens to the programs on the accessibility bus that `reader` opened.
class Orca
{
public:
    explicit Orca(const ScreenReader &reader);
    ~Orca();
    Q_DISABLE_COPY_MOVE(Orca)

    /// What it says from now on is what heard() gives.
    void mark();
    /// Each thing it said since the mark, in order.
    [[nodiscard]] QStringList heard();
    /// Waits until what it has said since the mark, one thing after the other, holds this piece. Throws, with what it
    /// said, if not.
    void waitToHear(const QString &piece);
    /// Whether it has said that since the mark, with a while to say it in.
    [[nodiscard]] bool hears(const QString &piece);

private:
    void read();

    QString m_folder;
    Program m_process;
    QFile m_log;
    QByteArray m_unread;
    /// What it is saying, when that takes more than one line.
    QString m_speaking;
    QStringList m_said;
    qsizetype m_mark = 0;
};
