#pragma once

#include "tests/support/ScreenReader.h"

#include <QFile>

/// Orca, the screen reader of GNOME, on the test's desktop, with its speech sent nowhere: what it says is read from
/// a log. It listens to the programs on the accessibility bus that `reader` opened.
class Orca
{
public:
    /// With its debug log, in orca/debug.log, it asks the program about each object that an event names, as soon as
    /// the event comes, whatever the object's state; so it meets objects while they are hidden.
    enum class Debugging { Off, On };

    explicit Orca(const ScreenReader &reader, Debugging debugging = Debugging::Off);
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
    /// Its process; 0 once it has ended.
    [[nodiscard]] pid_t id() const { return m_process.id(); }

private:
    void read();

    QString m_folder;
    Program m_process;
    QFile m_log;
    QByteArray m_unread;
    QStringList m_said;
    qsizetype m_mark = 0;
};
