#pragma once
// The desktop's regional setting as it stands while the program runs: GNOME's region for
// formats (org.gnome.system.locale region, which Settings → Region → Formats writes), read
// through GIO's GSettings. Qt's event loop runs GLib's main context, so a change arrives in the
// program's one thread like any other event.

#include <QByteArray>

#include <functional>

// Whether the desktop keeps a region setting at all: GSettings has the schema.
bool DesktopHasRegionSetting();

// The region's locale name ("en_US.UTF-8"), or empty where it is not set or not kept.
QByteArray DesktopRegion();

// Calls `changed` in the program's thread each time the region changes. Only the last
// callback given is kept; nothing happens where the desktop keeps no region setting.
void WatchDesktopRegion(std::function<void()> changed);
