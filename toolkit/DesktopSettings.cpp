#include "DesktopSettings.h"

// Qt's keyword macros would rewrite GLib's own names, such as the "signals" of its D-Bus types.
#undef signals
#include <gio/gio.h>

#include <utility>

namespace {

constexpr char RegionSchema[] = "org.gnome.system.locale";
constexpr char RegionKey[] = "region";

std::function<void()>& RegionChanged()
{
    static std::function<void()> changed;
    return changed;
}

void OnRegionChanged(GSettings*, const char*, gpointer)
{
    if (const std::function<void()> changed = RegionChanged())
        changed();
}

// The settings object, made once on first use in the thread that uses it, and kept for the
// whole run. Null when GSettings has no such schema (GNOME's schemas not installed), which
// g_settings_new would take for a fatal error.
GSettings* RegionSettings()
{
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, RegionSchema, TRUE);
        if (!schema)
            return nullptr;
        GSettings* made = nullptr;
        if (g_settings_schema_has_key(schema, RegionKey)) {
            made = g_settings_new_full(schema, nullptr, nullptr);
            // GSettings reports a change only of a key read since a handler was connected.
            g_signal_connect(made, "changed::region", G_CALLBACK(OnRegionChanged), nullptr);
            g_free(g_settings_get_string(made, RegionKey));
        }
        g_settings_schema_unref(schema);
        return made;
    }();
    return settings;
}

} // namespace

bool DesktopHasRegionSetting()
{
    return RegionSettings() != nullptr;
}

QByteArray DesktopRegion()
{
    GSettings* settings = RegionSettings();
    if (!settings)
        return {};
    gchar* value = g_settings_get_string(settings, RegionKey);
    const QByteArray region(value);
    g_free(value);
    return region;
}

void WatchDesktopRegion(std::function<void()> changed)
{
    RegionChanged() = std::move(changed);
    RegionSettings();
}
