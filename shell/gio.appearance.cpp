/*
 * Keeps GTK's prefer-dark setting in step with the desktop's color scheme. Start records GTK's
 * initial value and asks for the session bus. With a bus it subscribes to the portal's
 * SettingChanged and then reads color-scheme. With no bus, or when that read yields no uint32, it
 * follows the GNOME interface schema's color-scheme key instead. Every path ends in apply, and one
 * shared cancellable stops pending calls when State is destroyed.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "shell/appearance.h"
#include "shell/g_object_ptr.h"

namespace tw::shell {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr const char* kGnomeInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

using GVariantPtr = CHandle<GVariant, g_variant_unref>;
using GSettingsSchemaPtr = CHandle<GSettingsSchema, g_settings_schema_unref>;

// The portal's Read wraps the value in one variant more than its signal does; unwrap any depth.
std::optional<std::uint32_t> portalValue(GVariant* value) {
  // Takes its own reference so the loop can replace current with each inner value without touching
  // the caller's; a variant holding a variant holding a uint32 takes two passes.
  GVariantPtr current(g_variant_ref(value));
  while (current && g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
    current.reset(g_variant_get_variant(current.get()));
  }
  if (!current || !g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(current.get());
}

// Cancellation means the State may already be gone, so callbacks test this before touching it.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

struct DesktopAppearance::State {
  GtkSettings* settings = nullptr;  // GTK's, for the display's lifetime
  // GTK's prefer-dark value at start, passed to prefersDark with every scheme.
  bool toolkitDefault = false;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<GDBusConnection> bus;
  // Zero means not subscribed.
  guint portalSubscription = 0;
  GObjectPtr<GSettings> gnome;
  SignalConnection gnomeChanged;

  ~State() {
    // Pending calls then finish as cancelled and never reach this object.
    g_cancellable_cancel(cancellable.get());
    stopPortal();
  }

  void start() {
    settings = gtk_settings_get_default();
    // Without default settings nothing is followed; apply is only reached past this point.
    if (!settings) return;
    gboolean initial = FALSE;
    g_object_get(settings, kPreferDark, &initial, nullptr);
    toolkitDefault = initial;
    g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), onBus, this);
  }

  void apply(ColorScheme scheme) {
    const gboolean dark = prefersDark(scheme, toolkitDefault) ? TRUE : FALSE;
    gboolean current = FALSE;
    g_object_get(settings, kPreferDark, &current, nullptr);
    // Written only on a difference, so an unchanged scheme causes no write.
    if (current != dark) g_object_set(settings, kPreferDark, dark, nullptr);
  }

  static void onBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    // g_bus_get_finish returns a full reference, or null on failure.
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
    GErrorPtr error(raw);
    if (cancelled(error.get())) return;
    auto* self = static_cast<State*>(data);
    // No session bus: follow GNOME's settings instead.
    if (!connection) return self->followGnome();
    self->bus = std::move(connection);
    self->followPortal();
  }

  // Subscribed before the first read, so that no change falls between the two.
  void followPortal() {
    // The match on arg0 restricts signals to the appearance namespace.
    portalSubscription = g_dbus_connection_signal_subscribe(bus.get(), kPortalName, kSettingsInterface,
                                                            "SettingChanged", kPortalPath, kAppearanceNamespace,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, onPortalChanged, this, nullptr);
    g_dbus_connection_call(bus.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), onPortalRead, this);
  }

  void stopPortal() {
    // Resetting to zero lets the destructor call this again after a fallback.
    if (portalSubscription) g_dbus_connection_signal_unsubscribe(bus.get(), portalSubscription);
    portalSubscription = 0;
  }

  static void onPortalRead(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    GErrorPtr error(raw);
    if (cancelled(error.get())) return;
    auto* self = static_cast<State*>(data);
    std::optional<std::uint32_t> value;
    if (reply) {
      // Child 0 of the "(v)" reply is the variant that portalValue unwraps.
      GVariantPtr inner(g_variant_get_child_value(reply.get(), 0));
      value = portalValue(inner.get());
    }
    // No portal on this desktop, or one without the appearance setting.
    if (!value) {
      // Dropped so portal signals cannot override values taken from GNOME.
      self->stopPortal();
      return self->followGnome();
    }
    self->apply(colorSchemeFromPortal(*value));
  }

  static void onPortalChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data) {
    // The payload is (namespace, key, value); any other shape is ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* key = nullptr;
    GVariant* raw = nullptr;
    // The &s strings borrow from parameters; v returns a new reference, owned by value below.
    g_variant_get(parameters, "(&s&sv)", nullptr, &key, &raw);
    GVariantPtr value(raw);
    if (std::string_view(key) != kColorSchemeKey) return;
    if (auto scheme = portalValue(value.get())) static_cast<State*>(data)->apply(colorSchemeFromPortal(*scheme));
  }

  void followGnome() {
    // Null when no schemas are installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return;
    GSettingsSchemaPtr schema(g_settings_schema_source_lookup(source, kGnomeInterfaceSchema, TRUE));
    // Older GNOME has the schema without the key: nothing to follow.
    if (!schema || !g_settings_schema_has_key(schema.get(), kColorSchemeKey)) return;
    gnome = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
    // GSettings announces a change only of keys read after the handler was connected.
    gnomeChanged = SignalConnection(
        gnome.get(), "changed::color-scheme",
        G_CALLBACK(+[](GSettings*, const char*, gpointer data) { static_cast<State*>(data)->applyGnome(); }), this);
    // This first read applies the current value and arms the change notification.
    applyGnome();
  }

  void applyGnome() {
    GCharPtr value(g_settings_get_string(gnome.get(), kColorSchemeKey));
    // A null string maps as the empty string.
    apply(colorSchemeFromGnome(value ? value.get() : ""));
  }
};

// start returns at once; the scheme is applied later from asynchronous callbacks.
DesktopAppearance::DesktopAppearance() : state_(std::make_unique<State>()) { state_->start(); }
DesktopAppearance::~DesktopAppearance() = default;

}  // namespace tw::shell
