// tallywise-fake-portal: the desktop's settings portal as far as the shell reads it, on the
// session bus of a test, so that a test can change the desktop's light or dark preference while
// the page is open. Test builds only.
//   tallywise-fake-portal <color-scheme 0|1|2> -- <command...>
// Owns org.freedesktop.portal.Desktop, runs the command and exits with its status. A test changes
// the value with the method SetColorScheme(u) of org.tallywise.test.FakeSettings on the same
// object; the portal then announces it with SettingChanged, as the real one does.
#include <gio/gio.h>

#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.tallywise.test.FakeSettings">
    <method name="SetColorScheme">
      <arg type="u" name="value" direction="in"/>
    </method>
  </interface>
</node>
)XML";

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

struct Portal {
  GDBusConnection* bus = nullptr;
  guint32 colorScheme = 0;
  std::vector<char*> command;
  GMainLoop* loop = nullptr;
  int status = 1;
};

void onCall(GDBusConnection* bus, const char*, const char*, const char* interface, const char* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const std::string name = method;
  if (std::string(interface) == "org.tallywise.test.FakeSettings" && name == "SetColorScheme") {
    g_variant_get(parameters, "(u)", &portal->colorScheme);
    g_dbus_connection_emit_signal(
        bus, nullptr, kPath, "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(portal->colorScheme)),
        nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const char* ns = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (std::string(ns) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(portal->colorScheme);
  // Read, the older method, answers the value wrapped in a second variant.
  if (name == "Read") value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  return g_variant_new_uint32(1);
}

void runCommand(Portal& portal) {
  GPid child = 0;
  GError* error = nullptr;
  portal.command.push_back(nullptr);
  if (!g_spawn_async(
          nullptr, portal.command.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN),
          nullptr, nullptr, &child, &error)) {
    std::cerr << "tallywise-fake-portal: cannot run " << portal.command[0] << ": " << error->message << '\n';
    g_error_free(error);
    g_main_loop_quit(portal.loop);
    return;
  }
  g_child_watch_add(
      child,
      [](GPid pid, gint waitStatus, gpointer data) {
        auto* portal = static_cast<Portal*>(data);
        portal->status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
        g_spawn_close_pid(pid);
        g_main_loop_quit(portal->loop);
      },
      &portal);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  if (argc < 4 || std::string(argv[2]) != "--") {
    std::cerr << "usage: tallywise-fake-portal <color-scheme> -- <command...>\n";
    return 2;
  }
  portal.colorScheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  for (int i = 3; i < argc; ++i) portal.command.push_back(argv[i]);

  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!portal.bus) {
    std::cerr << "tallywise-fake-portal: no session bus: " << error->message << '\n';
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable kVTable = {onCall, onGetProperty, nullptr, {}};
  for (GDBusInterfaceInfo** interface = node->interfaces; *interface; ++interface) {
    g_dbus_connection_register_object(portal.bus, kPath, *interface, &kVTable, &portal, nullptr, nullptr);
  }
  portal.loop = g_main_loop_new(nullptr, FALSE);
  // The command starts only once the name is ours, so that its first read finds the portal.
  g_bus_own_name_on_connection(
      portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const char*, gpointer data) { runCommand(*static_cast<Portal*>(data)); },
      [](GDBusConnection*, const char*, gpointer data) {
        auto* portal = static_cast<Portal*>(data);
        std::cerr << "tallywise-fake-portal: org.freedesktop.portal.Desktop is taken on this bus\n";
        g_main_loop_quit(portal->loop);
      },
      &portal, nullptr);
  g_main_loop_run(portal.loop);
  g_dbus_node_info_unref(node);
  return portal.status;
}
