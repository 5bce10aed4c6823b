#pragma once

/// Tells a screen reader what changes where Qt 6.4 tells it too little: a change to the focused control, and a progress
/// bar that appears.
namespace Announcer {

/// Before any window is shown.
void install();

} // namespace Announcer
