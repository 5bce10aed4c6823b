#pragma once

/// Tells a screen reader of a change to the focused control as the focus coming to it.
namespace Announcer {

/// Before any window is shown.
void install();

} // namespace Announcer
