#pragma once

#include "ui/common/TextBoundaries.h"

/// What an accessible object of ours tells of its text, in the terms a screen reader asks in.
class AccessibleTextSource
{
public:
    virtual ~AccessibleTextSource() = default;

    /// As the screen shows it, which for a secret is its mask.
    [[nodiscard]] virtual AccessibleText accessibleText() const = 0;
};

/// Qt 6.4's AT-SPI bridge asks for a word from its start where a screen reader asks for one to its end (and likewise a
/// sentence and a line), knows no paragraph, and gives a character as the first byte of its UTF-8. For our texts, this
/// answers those questions itself, and leaves all others to Qt's bridge.
namespace TextBridge {

/// Before any window is shown.
void install();

} // namespace TextBridge
