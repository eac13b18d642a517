#pragma once

/// Starts the process's reporter with its crash reporter: reports go to JSON lines under the application's
/// data folder, a crash report left by an earlier run is recorded, and the crash handler is installed. Main
/// thread, once, after launching has finished; later calls do nothing.
void startReporter();
