#pragma once

/// Tells a screen reader what changes where Qt 6.4 tells it too little: a change to the focused control.
namespace Announcer {

/// Before any window is shown.
void install();

} // namespace Announcer
