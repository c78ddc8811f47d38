#include "shell/tests/probe/probe.h"

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/g_object_ptr.h"
#include "shell/window.h"

namespace tw::shell::probe {
namespace {

// Installed before the page's own scripts: records policy reports and the fate of every
// WebAssembly compilation, for the probe to read later. The console itself, the engine's own
// reports included, goes to standard error through WebKit's console setting.
constexpr const char* kRecorderScript = R"JS(
(() => {
  const probe = window.__probe = { violations: [], wasm: [], schemes: [] };
  // Every change of the page's light or dark scheme, as the front end's own listener sees it.
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change",
      (e) => probe.schemes.push(e.matches ? "dark" : "light"));
  document.addEventListener("securitypolicyviolation", (e) => {
    probe.violations.push(e.violatedDirective + " blocked=" + e.blockedURI + " sample=" + (e.sample || ""));
  }, true);
  for (const name of ["instantiate", "instantiateStreaming", "compile", "compileStreaming"]) {
    const original = WebAssembly[name];
    if (!original) continue;
    WebAssembly[name] = function (...args) {
      const result = original.apply(this, args);
      result.then(() => probe.wasm.push(name + ": ok"), (e) => probe.wasm.push(name + ": " + e));
      return result;
    };
  }
})();
)JS";

constexpr const char* kStateScript = R"JS(
(() => {
  const root = document.getElementById("root");
  const probe = window.__probe || { violations: [], wasm: [], schemes: [] };
  let storage;
  try { localStorage.setItem("probe", "1"); storage = localStorage.getItem("probe") === "1" ? "ok" : "lost"; }
  catch (e) { storage = "error: " + e; }
  return {
    title: document.title,
    location: location.href,
    origin: location.origin,
    secure_context: String(window.isSecureContext),
    local_storage: storage,
    text: root ? root.innerText : "",
    wasm: probe.wasm.join("; "),
    wasm_settled: probe.wasm.length,
    violation_count: probe.violations.length,
    violations: probe.violations.join("\n"),
  };
})()
)JS";

// An inline script whose hash the policy does not list, and an inline style attribute, which
// 'unsafe-inline' in style-src still admits. The console line first proves that the test sees
// the console at all, so that a clean console elsewhere means something.
constexpr const char* kPolicyCheck = R"JS(
console.error("probe: console channel check");
const before = window.__probe.violations.length;
const reported = new Promise((resolve) => document.addEventListener("securitypolicyviolation",
    (e) => resolve(e.violatedDirective), { once: true }));
const script = document.createElement("script");
script.textContent = "window.__probeInlineRan = true;";
document.head.appendChild(script);
const directive = await Promise.race([reported, new Promise((r) => setTimeout(() => r("none reported"), 10000))]);
const box = document.createElement("div");
box.setAttribute("style", "outline-color: rgb(1, 2, 3)");
document.body.appendChild(box);
const styled = getComputedStyle(box).outlineColor === "rgb(1, 2, 3)";
box.remove();
return { inline_script_ran: String(window.__probeInlineRan === true), refused_by: directive,
         inline_style_applied: String(styled), new_violations: window.__probe.violations.length - before };
)JS";

constexpr const char* kEditSetup = R"JS(
(() => {
  const a = document.createElement("input"); a.id = "probe-a"; a.value = "ledger entry";
  const b = document.createElement("input"); b.id = "probe-b";
  document.body.append(a, b);
  a.focus();
  return true;
})()
)JS";

constexpr const char* kSchemeScript = R"JS(
(() => {
  const schemes = window.__probe ? window.__probe.schemes : [];
  return JSON.stringify({ scheme: matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light",
                          changes: schemes.length, last: schemes.length ? schemes[schemes.length - 1] : "" });
})()
)JS";

using JsValue = GObjectPtr<JSCValue>;

std::string escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out.push_back(c);
  }
  return out;
}

void emit(std::string_view name, std::string_view value) {
  std::cout << "probe." << name << '=' << escape(value) << std::endl;
}

std::string jsString(JSCValue* value) {
  if (!value) return {};
  GCharPtr text(jsc_value_to_string(value));
  return text ? text.get() : "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Depth first, the widget itself included.
void eachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
  visit(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    eachWidget(child, visit);
  }
}

std::string property(JSCValue* object, const char* name) {
  if (!object || !jsc_value_is_object(object)) return {};
  auto value = JsValue::adopt(jsc_value_object_get_property(object, name));
  return jsString(value.get());
}

}  // namespace

struct Probe::State {
  ProbeOptions options;
  MainWindow* window = nullptr;
  bool ok = true;
  bool started = false;
  std::vector<std::function<void()>> steps;
  std::size_t nextStep = 0;
  SignalConnection loadChanged;
  SignalConnection loadFailed;

  WebKitWebView* view() const { return window->webView().view(); }

  void fail(const std::string& why) {
    ok = false;
    emit("error", why);
    quit();
  }

  void quit() { g_application_quit(g_application_get_default()); }

  void advance() {
    if (nextStep < steps.size())
      steps[nextStep++]();
    else
      closeWindow();
  }

  // Closing the only window must end the application by itself; if it does not, say so.
  void closeWindow() {
    activate("close");
    stillRunning = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          self->stillRunning = 0;
          self->fail("the application kept running after its only window closed");
          return G_SOURCE_REMOVE;
        },
        this);
  }
  guint stillRunning = 0;

  // However the page or the toolkit misbehaves, the probe ends and says so.
  void armWatchdog() {
    watchdog = g_timeout_add_seconds(
        180,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          self->watchdog = 0;
          self->fail("the probe did not finish; it stopped in step " + std::to_string(self->nextStep));
          return G_SOURCE_REMOVE;
        },
        this);
  }
  guint watchdog = 0;

  ~State() {
    if (dialogTimer) g_source_remove(dialogTimer);
    if (stillRunning) g_source_remove(stillRunning);
    if (watchdog) g_source_remove(watchdog);
  }

  void evaluate(const char* script, std::function<void(JSCValue*)> done) {
    auto* callback = new std::function<void(JSCValue*)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(JSCValue*)>> cb(static_cast<std::function<void(JSCValue*)>*>(data));
          GError* raw = nullptr;
          auto value =
              JsValue::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
          GErrorPtr error(raw);
          if (error) emit("js_error", error->message);
          (*cb)(value.get());
        },
        callback);
  }

  void callAsync(const char* body, std::function<void(JSCValue*)> done, GVariant* arguments = nullptr) {
    auto* callback = new std::function<void(JSCValue*)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view(), body, -1, arguments, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(JSCValue*)>> cb(static_cast<std::function<void(JSCValue*)>*>(data));
          GError* raw = nullptr;
          auto value = JsValue::adopt(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
          GErrorPtr error(raw);
          if (error) emit("js_error", error->message);
          (*cb)(value.get());
        },
        callback);
  }

  // Re-evaluates `script` every 100 ms until `ready` holds or `attempts` run out.
  void poll(const char* script, std::function<bool(JSCValue*)> ready, std::function<void(JSCValue*, bool)> done,
            int attempts) {
    evaluate(script, [this, script, ready, done, attempts](JSCValue* value) {
      if (ready(value)) return done(value, true);
      if (attempts <= 1) return done(value, false);
      auto* again =
          new std::function<void()>([this, script, ready, done, attempts] { poll(script, ready, done, attempts - 1); });
      g_timeout_add_once(
          100,
          [](gpointer data) {
            std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
            (*fn)();
          },
          again);
    });
  }

  void waitUntilReady() {
    const std::string wanted = options.waitForText;
    poll(
        kStateScript,
        [wanted](JSCValue* state) {
          const std::string text = property(state, "text");
          const bool shown = wanted.empty() ? !text.empty() : text.find(wanted) != std::string::npos;
          return shown && property(state, "wasm_settled") != "0";
        },
        [this](JSCValue* state, bool ready) {
          for (const char* name : {"title", "location", "origin", "secure_context", "local_storage", "text", "wasm",
                                   "violation_count", "violations"}) {
            emit(name, property(state, name));
          }

          if (!ready) return fail("the page never showed \"" + options.waitForText + "\" with its module loaded");
          advance();
        },
        600);
  }

  void saveScreenshots() {
    if (options.screenshotPrefix.empty()) return advance();
    webkit_web_view_get_snapshot(
        view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<State*>(data);
          GError* raw = nullptr;
          auto texture =
              GObjectPtr<GdkTexture>::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw));
          GErrorPtr error(raw);
          const std::string path = self->options.screenshotPrefix + "-page.png";
          if (!texture || !gdk_texture_save_to_png(texture.get(), path.c_str())) {
            return self->fail("no page screenshot: " + std::string(error ? error->message : "cannot save"));
          }
          emit("screenshot.page", path);
          self->saveWindowScreenshot(texture.get());
          self->advance();
        },
        this);
  }

  // The whole window, menu bar included. GTK cannot draw the web view's content into an
  // offscreen render, so the page snapshot is laid over the web view's area.
  void saveWindowScreenshot(GdkTexture* page) {
    GtkWidget* widget = GTK_WIDGET(window->window());
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    auto paintable = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    if (gtk_widget_compute_point(window->webView().widget(), widget, &origin, &at)) {
      graphene_rect_t area = GRAPHENE_RECT_INIT(at.x, at.y, static_cast<float>(gdk_texture_get_width(page)),
                                                static_cast<float>(gdk_texture_get_height(page)));
      gtk_snapshot_append_texture(snapshot, page, &area);
    }
    CHandle<GskRenderNode, gsk_render_node_unref> node(gtk_snapshot_free_to_node(snapshot));
    if (!node) return;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto texture = GObjectPtr<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), &bounds));
    const std::string path = options.screenshotPrefix + "-window.png";
    if (texture && gdk_texture_save_to_png(texture.get(), path.c_str())) emit("screenshot.window", path);
  }

  void checkPolicy() {
    callAsync(kPolicyCheck, [this](JSCValue* result) {
      for (const char* name : {"inline_script_ran", "refused_by", "inline_style_applied", "new_violations"}) {
        emit(std::string("policy.") + name, property(result, name));
      }
      advance();
    });
  }

  void reportMenu(GMenuModel* model, const std::string& path) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
      char* label = nullptr;
      char* action = nullptr;
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
      GCharPtr ownedLabel(label), ownedAction(action);
      auto section = GObjectPtr<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
      auto submenu = GObjectPtr<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU));
      if (section) {
        emit("menu" + path + ".separator", "");
        reportMenu(section.get(), path);
      } else if (submenu) {
        std::string name = label ? label : "";
        std::erase(name, '_');
        emit("menu." + name, std::to_string(g_menu_model_get_n_items(submenu.get())));
        reportMenu(submenu.get(), path + "." + name);
      } else {
        GtkApplication* app = GTK_APPLICATION(g_application_get_default());
        std::string accels;
        if (action) {
          CHandle<char*, g_strfreev> list(gtk_application_get_accels_for_action(app, action));
          for (char** a = list.get(); a && *a; ++a) accels += *a;
        }
        emit("menu" + path + ".item", std::string(label ? label : "") + " -> " + (action ? action : "") + " " + accels);
      }
    }
  }

  void checkWindow() {
    GtkWindow* win = window->window();
    GtkWidget* widget = GTK_WIDGET(win);
    int w = 0, h = 0;
    gtk_window_get_default_size(win, &w, &h);
    emit("window.default_size", std::to_string(w) + "x" + std::to_string(h));
    gtk_widget_get_size_request(widget, &w, &h);
    emit("window.size_request", std::to_string(w) + "x" + std::to_string(h));
    emit("window.size",
         std::to_string(gtk_widget_get_width(widget)) + "x" + std::to_string(gtk_widget_get_height(widget)));
    emit("window.title", gtk_window_get_title(win));
    emit("window.name", gtk_widget_get_name(widget));
    emit("window.show_menubar",
         gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(win)) ? "true" : "false");
    emit("window.resizable", gtk_window_get_resizable(win) ? "true" : "false");
    emit("window.maximized", gtk_window_is_maximized(win) ? "true" : "false");
    emit("window.fullscreen", gtk_window_is_fullscreen(win) ? "true" : "false");
    emit("window.count",
         std::to_string(g_list_length(gtk_application_get_windows(GTK_APPLICATION(g_application_get_default())))));
    reportMenu(gtk_application_get_menubar(GTK_APPLICATION(g_application_get_default())), "");
    advance();
  }

  void activate(const char* action) {
    g_action_group_activate_action(G_ACTION_GROUP(window->window()), action, nullptr);
  }

  // Select all, copy, paste into a second field, undo: the Edit menu's actions on the page.
  void checkEditing() {
    evaluate(kEditSetup, [this](JSCValue*) {
      activate("select-all");
      activate("copy");
      evaluate("document.getElementById('probe-b').focus(); true", [this](JSCValue*) {
        activate("paste");
        poll(
            "document.getElementById('probe-b').value", [](JSCValue* v) { return !jsString(v).empty(); },
            [this](JSCValue* v, bool) {
              emit("edit.pasted", jsString(v));
              activate("undo");
              poll(
                  "document.getElementById('probe-b').value", [](JSCValue* v) { return jsString(v).empty(); },
                  [this](JSCValue* v, bool) {
                    emit("edit.after_undo", jsString(v));
                    advance();
                  },
                  50);
            },
            50);
      });
    });
  }

  // Without a window manager only GTK itself can refuse: ask for less than the minimum and see
  // what the window is given.
  void checkShrink() {
    GtkWindow* win = window->window();
    gtk_window_set_default_size(win, 320, 240);
    gtk_widget_queue_resize(GTK_WIDGET(win));
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          GtkWidget* widget = GTK_WIDGET(self->window->window());
          int minWidth = 0, minHeight = 0;
          gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, nullptr, nullptr, nullptr);
          gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, minWidth, &minHeight, nullptr, nullptr, nullptr);
          self->shrinkTicks++;
          if (self->shrinkTicks < 20 && gtk_widget_get_width(widget) > 700) return G_SOURCE_CONTINUE;
          emit("window.minimum", std::to_string(minWidth) + "x" + std::to_string(minHeight));
          emit("window.size_after_shrink",
               std::to_string(gtk_widget_get_width(widget)) + "x" + std::to_string(gtk_widget_get_height(widget)));
          self->advance();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  int shrinkTicks = 0;

  // The native services driven from the page (native_checks.js), while the dialogs it opens
  // are answered from here.
  void checkNative() {
    nativeScript = readFile(options.nativeChecks);
    if (nativeScript.empty()) return fail("cannot read the native checks " + options.nativeChecks);
    nativeLoader = "if (!window.TallywiseNative) {\n" + readFile(options.nativeJs) + "\n}\ntrue";
    evaluate(nativeLoader.c_str(), [this](JSCValue*) {
      dialogTimer = g_timeout_add(
          50,
          [](gpointer data) -> gboolean {
            static_cast<State*>(data)->answerDialogs();
            return G_SOURCE_CONTINUE;
          },
          this);
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&args, "{sv}", "base", g_variant_new_string(options.apiBase.c_str()));
      g_variant_builder_add(&args, "{sv}", "mode", g_variant_new_string(options.nativeMode.c_str()));
      g_variant_builder_add(&args, "{sv}", "tlsBase", g_variant_new_string(options.tlsBase.c_str()));
      callAsync(
          nativeScript.c_str(),
          [this](JSCValue* result) {
            if (dialogTimer) g_source_remove(dialogTimer), dialogTimer = 0;
            const auto outcomes = nlohmann::json::parse(jsString(result), nullptr, false);
            if (!outcomes.is_object()) return fail("the native checks answered " + jsString(result));
            for (const auto& [name, value] : outcomes.items()) {
              emit("native." + name, value.is_string() ? value.get<std::string>() : value.dump());
            }
            advance();
          },
          g_variant_builder_end(&args));
    });
  }
  std::string nativeScript;
  std::string nativeLoader;
  guint dialogTimer = 0;
  std::size_t dialogsSeen = 0;

  void answerDialogs() {
    CHandle<GList, g_list_free> toplevels(gtk_window_list_toplevels());
    for (GList* item = toplevels.get(); item; item = item->next) {
      GtkWidget* dialog = GTK_WIDGET(item->data);
      if (std::string_view(gtk_widget_get_name(dialog)) != "message-dialog" || !gtk_widget_get_visible(dialog))
        continue;
      const std::string n = "dialog." + std::to_string(dialogsSeen);
      const std::string answer =
          dialogsSeen < options.dialogAnswers.size() ? options.dialogAnswers[dialogsSeen] : "<escape>";
      ++dialogsSeen;
      std::string buttons, texts;
      GtkWidget* pressed = nullptr;
      eachWidget(dialog, [&](GtkWidget* w) {
        if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w))) {
          const std::string label = gtk_button_get_label(GTK_BUTTON(w));
          buttons += (buttons.empty() ? "" : "|") + label;
          if (label == answer) pressed = w;
        } else if (GTK_IS_LABEL(w) && !GTK_IS_BUTTON(gtk_widget_get_parent(w))) {
          texts += (texts.empty() ? "" : "|") + std::string(gtk_label_get_text(GTK_LABEL(w)));
        }
      });
      GtkWindow* window = GTK_WINDOW(dialog);
      GtkWidget* defaultWidget = gtk_window_get_default_widget(window);
      emit(n + ".texts", texts);
      emit(n + ".buttons", buttons);
      emit(n + ".default",
           defaultWidget && GTK_IS_BUTTON(defaultWidget) ? gtk_button_get_label(GTK_BUTTON(defaultWidget)) : "");
      emit(n + ".modal", gtk_window_get_modal(window) ? "true" : "false");
      emit(n + ".over_main", gtk_window_get_transient_for(window) == this->window->window() ? "true" : "false");
      emit(n + ".answer", answer);
      // Escape runs the window's close action, as the title bar's close button does.
      if (answer == "<escape>")
        gtk_widget_activate_action(dialog, "window.close", nullptr);
      else if (pressed)
        g_signal_emit_by_name(pressed, "clicked");
      else
        emit(n + ".error", "no button labelled " + answer);
      return;  // the list changed; look again on the next tick
    }
  }

  // Writes and reads a key of the page's local storage; another run with the same storage reads
  // what this one wrote.
  void checkLocalStorage() {
    nlohmann::json set = nullptr;
    if (const auto eq = options.localStorageSet.find('='); eq != std::string::npos) {
      set = nlohmann::json::array({options.localStorageSet.substr(0, eq), options.localStorageSet.substr(eq + 1)});
    }
    storageScript = "(() => { const set = " + set.dump() + ", get = " + nlohmann::json(options.localStorageGet).dump() +
                    ";\n  if (set) localStorage.setItem(set[0], set[1]);\n" +
                    "  const value = get ? localStorage.getItem(get) : null;\n" +
                    "  return value === null ? '<absent>' : value; })()";
    evaluate(storageScript.c_str(), [this](JSCValue* value) {
      if (!options.localStorageGet.empty()) emit("local_storage.get", jsString(value));
      advance();
    });
  }
  std::string storageScript;

  // The desktop's preference is changed step by step; after each change the page's scheme must
  // follow, and its change event fire.
  struct SchemeStep {
    std::string setting;
    std::string expected;
  };
  std::vector<SchemeStep> schemeSteps;
  std::size_t schemeStep = 0;
  std::string schemesBefore;
  GObjectPtr<GSettings> gnomeSettings;

  void checkAppearance() {
    const bool portal = options.flipAppearance == "portal";
    if (portal) {
      // The fake portal starts with 1, prefer dark.
      schemeSteps = {{"", "dark"}, {"2", "light"}, {"1", "dark"}, {"0", "light"}};
    } else {
      GSettingsSchemaSource* source = g_settings_schema_source_get_default();
      CHandle<GSettingsSchema, g_settings_schema_unref> schema(
          source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr);
      if (!schema || !g_settings_schema_has_key(schema.get(), "color-scheme"))
        return fail("no org.gnome.desktop.interface color-scheme here (gsettings-desktop-schemas)");
      gnomeSettings = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
      schemeSteps = {{"", "light"},
                     {"prefer-dark", "dark"},
                     {"prefer-light", "light"},
                     {"prefer-dark", "dark"},
                     {"default", "light"}};
    }
    nextSchemeStep();
  }

  void setDesktopScheme(const std::string& setting) {
    if (gnomeSettings) {
      g_settings_set_string(gnomeSettings.get(), "color-scheme", setting.c_str());
      return;
    }
    GError* raw = nullptr;
    CHandle<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        g_application_get_dbus_connection(g_application_get_default()), "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop", "org.tallywise.test.FakeSettings", "SetColorScheme",
        g_variant_new("(u)", static_cast<guint32>(std::stoul(setting))), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &raw));
    GErrorPtr error(raw);
    if (error) emit("appearance.error", error->message);
  }

  void nextSchemeStep() {
    if (schemeStep == schemeSteps.size()) return advance();
    const SchemeStep& step = schemeSteps[schemeStep];
    if (!step.setting.empty()) setDesktopScheme(step.setting);
    const std::string expected = step.expected;
    // The query answers at once; its change event waits for the page's next rendering update.
    const bool awaitEvent = !step.setting.empty();
    poll(
        kSchemeScript,
        [expected, awaitEvent](JSCValue* v) {
          const auto state = nlohmann::json::parse(jsString(v), nullptr, false);
          return state.is_object() && state.value("scheme", "") == expected &&
                 (!awaitEvent || state.value("last", "") == expected);
        },
        [this](JSCValue* v, bool) {
          const auto state = nlohmann::json::parse(jsString(v), nullptr, false);
          const std::string scheme = state.is_object() ? state.value("scheme", "") : "";
          const SchemeStep& step = schemeSteps[schemeStep];
          emit("appearance." + std::to_string(schemeStep),
               (step.setting.empty() ? "start" : step.setting) + " " + scheme);
          // Changes count from the known start: the first read may land before or after the page.
          if (schemeStep == 0) changesAtStart = state.is_object() ? state.value("changes", 0) : 0;
          if (++schemeStep < schemeSteps.size()) return nextSchemeStep();
          changesScript = "window.__probe.schemes.slice(" + std::to_string(changesAtStart) + ").join(',')";
          evaluate(changesScript.c_str(), [this](JSCValue* changes) {
            emit("appearance.changes", jsString(changes));
            advance();
          });
        },
        50);
  }
  int changesAtStart = 0;
  std::string changesScript;

  // The second process hands its link to this one over the session bus and ends; the page here
  // then moves to the link's route.
  void launchSecond() {
    std::vector<char*> argv;
    for (const std::string& a : options.secondLaunch) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* raw = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &raw)) {
      GErrorPtr error(raw);
      return fail(std::string("cannot start the second launch: ") + (error ? error->message : "?"));
    }
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
          g_spawn_close_pid(child);
          auto* self = static_cast<State*>(data);
          emit("second_launch.status", std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
          if (++self->secondLaunchParts == 2) self->advance();
        },
        this);
    const std::string expected = options.expectLocation;
    poll(
        "location.href", [expected](JSCValue* href) { return jsString(href) == expected; },
        [this](JSCValue* href, bool) {
          emit("second_launch.location", jsString(href));
          if (++secondLaunchParts == 2) advance();
        },
        150);
  }
  int secondLaunchParts = 0;

  void runPageScript() {
    pageScript = readFile(options.pageScript);
    if (pageScript.empty()) return fail("cannot read the page script " + options.pageScript);
    callAsync(pageScript.c_str(), [this](JSCValue* result) {
      emit("page_script.result", jsString(result));
      const std::string wanted = options.thenWaitFor;
      poll(
          kStateScript, [wanted](JSCValue* state) { return property(state, "text").find(wanted) != std::string::npos; },
          [this](JSCValue* state, bool shown) {
            emit("page_script.location", property(state, "location"));
            emit("page_script.text", property(state, "text"));
            if (!shown) return fail("after the page script the page never showed \"" + options.thenWaitFor + "\"");
            if (!options.screenshotPrefix.empty()) options.screenshotPrefix += "-after";
            saveScreenshots();
          },
          300);
    });
  }
  std::string pageScript;

  void start() {
    if (started) return;
    started = true;
    steps.push_back([this] { waitUntilReady(); });
    steps.push_back([this] { saveScreenshots(); });
    if (options.checkPolicy) steps.push_back([this] { checkPolicy(); });
    if (!options.nativeChecks.empty()) steps.push_back([this] { checkNative(); });
    if (!options.localStorageSet.empty() || !options.localStorageGet.empty())
      steps.push_back([this] { checkLocalStorage(); });
    if (!options.flipAppearance.empty()) steps.push_back([this] { checkAppearance(); });
    if (!options.secondLaunch.empty()) steps.push_back([this] { launchSecond(); });
    if (!options.pageScript.empty()) steps.push_back([this] { runPageScript(); });
    if (options.checkWindow) {
      steps.push_back([this] { checkWindow(); });
      steps.push_back([this] { checkEditing(); });
      steps.push_back([this] { checkShrink(); });
    }
    advance();
  }
};

Probe::Probe(ProbeOptions options) : state_(std::make_unique<State>()) { state_->options = std::move(options); }
Probe::~Probe() = default;

bool Probe::succeeded() const { return state_->ok && state_->nextStep == state_->steps.size() && state_->started; }

void Probe::attach(MainWindow& window) {
  State* s = state_.get();
  s->window = &window;
  s->armWatchdog();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(s->view());
  CHandle<WebKitUserScript, webkit_user_script_unref> recorder(
      webkit_user_script_new(kRecorderScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, recorder.get());

  s->loadChanged =
      SignalConnection(s->view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->start();
                       }),
                       s);
  s->loadFailed = SignalConnection(
      s->view(), "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) -> gboolean {
        static_cast<State*>(data)->fail(std::string("load failed for ") + uri + ": " + error->message);
        return TRUE;
      }),
      s);
}

}  // namespace tw::shell::probe
