// Process-wide settings are replaced whole and never freed, because a reader
// on another thread may still hold the old one. KeepForever records such a
// replaced object so that it stays reachable (and leak checkers stay quiet):
// the list itself lives for the whole process.
#pragma once

namespace wirecore::platform::log {

// Keeps `object` reachable for the rest of the process. Safe for concurrent
// use.
void KeepForever(const void* object);

}  // namespace wirecore::platform::log
