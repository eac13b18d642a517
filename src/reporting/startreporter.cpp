/*
 * Starts the shared reporter in its default folder, crash reporter included.
 */
#include "startreporter.h"

#include "localreporter.h"

void startReporter()
{
    LocalReporter::shared().start(LocalReporter::defaultDirectory());
}
