#pragma once

/// Tells a screen reader what changes where Qt 6.4 tells it too little: a change to the focused control, and a progress
/// bar that appears; and not, as Qt 6.4 does, that what is in no window shows.
namespace Announcer {

/// Before any window is shown. It passes every event on to the handler that was installed before it, if any, else to
/// the platform.
void install();

} // namespace Announcer
