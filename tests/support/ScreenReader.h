#pragma once

#include "tests/support/SessionBus.h"

#include <QRect>

#include <array>

/// Sees the programs started after it as assistive technology does, over AT-SPI.
class ScreenReader
{
public:
    /// An element that is in view, at least in part.
    struct Element {
        /// For want of one, the description.
        QString name;
        /// Whether that is a name of its own.
        bool isNamed = false;
        QString description;
        QString role;
        /// On the screen.
        QRect area;
        bool isChecked = false;
        /// Of a tab: it is the one shown.
        bool isSelected = false;
        /// Neither dimmed nor inert, as a screen reader says it.
        bool isEnabled = false;
        bool isFocusable = false;
        bool isFocused = false;
        /// Of a dialog: nothing else can be used while it shows.
        bool isModal = false;
        /// Of a text: it holds a secret, which its role name does not tell.
        bool isPassword = false;
        /// Of an element with a value, such as a slider: the value, its least and its greatest.
        std::optional<std::array<double, 3>> value;
        /// Where it is on the accessibility bus.
        QString service;
        QString path;

        bool operator==(const Element &) const = default;
    };

    /// Needs a display.
    explicit ScreenReader(const SessionBus &bus);
    ~ScreenReader();
    Q_DISABLE_COPY_MOVE(ScreenReader)

    /// Of all programs, in reading order.
    [[nodiscard]] QList<Element> elements() const;
    /// The first with this name, and with this role if one is given.
    [[nodiscard]] std::optional<Element> find(const QString &name, const QString &role = {}) const;
    /// Waits for it. Throws, with all that there is, when it does not come.
    Element waitFor(const QString &name, const QString &role = {}) const;
    /// Runs its action of this name, "Press" for instance, as assistive technology does; false when it has none.
    bool act(const Element &element, const QString &action) const;
    /// Sets its value, as assistive technology does; false when it has none.
    bool setValue(const Element &element, double value) const;
    /// What it reads out of its text: all of it, and the line at the start, as a screen reader speaks one.
    [[nodiscard]] QString text(const Element &element) const;
    [[nodiscard]] QString firstLine(const Element &element) const;

    /// A piece of its text and where it lies, as assistive technology asks for one.
    struct TextPiece {
        QString text;
        int start = 0;
        int end = 0;
    };
    /// `method` is GetTextAtOffset, GetTextBeforeOffset or GetTextAfterOffset, `boundary` one of AT-SPI's kinds.
    /// Nothing when the answer does not come within a second.
    [[nodiscard]] std::optional<TextPiece> textPiece(const Element &element, const QString &method, int offset,
                                                     uint boundary) const;
    /// Where the run of the same text attributes at `offset` starts and ends; nothing as above.
    [[nodiscard]] std::optional<std::pair<int, int>> attributeRun(const Element &element, int offset) const;
    /// Calls a method of its Text interface: all that the answer holds, nothing when it does not come within a second.
    [[nodiscard]] QList<QVariant> askText(const Element &element, const QString &method,
                                          const QVariantList &arguments) const;
    /// A property of its Text interface, CharacterCount or CaretOffset.
    [[nodiscard]] QVariant textProperty(const Element &element, const QString &name) const;

private:
    void collect(const QString &service, const QString &path, QList<Element> &elements) const;

    Program m_launcher;
    std::optional<QDBusConnection> m_connection;
};

/// What has the keyboard focus, if that is on the screen.
[[nodiscard]] std::optional<ScreenReader::Element> focusedElement(const ScreenReader &reader);
