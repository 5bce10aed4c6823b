#pragma once

namespace Signals {

/// Makes SIGTERM, SIGINT and SIGHUP quit the application's event loop, and a write to a closed pipe a plain error.
/// Needs the application object.
void quitOnTermination();

} // namespace Signals
