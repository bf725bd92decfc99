// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/FolderPortal.h"

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Loop.h"

namespace platform::camera {

namespace {
// Asks the desktop portal over D-Bus for a folder, on detached threads that post their answers to
// a loop. probe() keeps what it learns in Known. chooseFolder() lets one chooser through at a time
// and runs choose(), which subscribes to the answer, sends the request and then turns a GLib main
// context of its own until the answer comes. closeChooser() reaches that waiting thread by setting
// CloseAsked and waking its context. Mutex guards Known and ChooserContext; the two flags are
// atomic.
constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* CHOOSER = "org.freedesktop.portal.FileChooser";

std::mutex Mutex;
int Known = -1; // -1 not asked, 0 none, 1 there
std::atomic<bool> Choosing{false};
std::atomic<bool> CloseAsked{false};
GMainContext* ChooserContext = nullptr; // guarded by Mutex

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};

// A connection of our own to the session bus: nothing shared with anyone else's GDBus use.
GDBusConnection* connect(std::string& why) {
    GError* e = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!address) {
        why = e ? e->message : "no session bus";
        if (e) g_error_free(e);
        return nullptr;
    }
    // The message bus flag makes GDBus register with the bus, which is what gives the connection
    // the unique name choose() builds its request path from.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(address);
    if (!c) {
        why = e ? e->message : "cannot connect to the session bus";
        if (e) g_error_free(e);
        return nullptr;
    }
    // With exit-on-close set, GDBus would end the whole process when the session bus goes away.
    g_dbus_connection_set_exit_on_close(c, FALSE);
    return c;
}

// A failed call, a timeout or a value that is not a uint32 all count as no chooser. The reply
// wraps the version in a variant, hence the second unpacking.
bool askVersion(GDBusConnection* c) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(c, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", CHOOSER, "version"), G_VARIANT_TYPE("(v)"),
                                              G_DBUS_CALL_FLAGS_NONE, FolderPortal::PROBE_TIMEOUT_MS, nullptr, &e);
    if (!r) {
        if (e) g_error_free(e);
        return false;
    }
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    guint32 version = v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
    if (v) g_variant_unref(v);
    g_variant_unref(r);
    return version >= 3;
}

// Written by onResponse() and read by choose() on the same thread, so it needs no lock. The
// portal's response codes are 0 for a choice made, 1 for cancelled by the user and 2 for ended in
// some other way.
struct Answer {
    bool done = false;
    guint32 response = 2;
    std::string uri;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    auto* a = static_cast<Answer*>(data);
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &a->response, &results);
    if (results) {
        const gchar** uris = nullptr;
        // This format allocates only the array; the strings in it belong to results. So the first
        // one is copied before results is released, and g_free() takes the array alone.
        if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) a->uri = uris[0];
        g_free(uris);
        g_variant_unref(results);
    }
    a->done = true;
}

Result<std::filesystem::path> choose(const std::string& title) {
    using R = Result<std::filesystem::path>;
    std::string why;
    std::unique_ptr<GDBusConnection, Unref> c(connect(why));
    if (!c) return R::failure(why);
    GMainContext* ctx = g_main_context_new();
    // GDBus delivers a signal to the context that is the thread's default at the time of
    // subscribing. This has to come before the subscription, or onResponse() would not run from
    // the loop below.
    g_main_context_push_thread_default(ctx);
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ChooserContext = ctx;
    }
    // The request's object path is known before the call, so its answer cannot be missed.
    std::string sender = g_dbus_connection_get_unique_name(c.get()) + 1; // ":1.42" -> "1.42"
    // An object path may not contain dots, so the portal writes the sender with underscores:
    // ":1.42" becomes "1_42", and the request path ends in /request/1_42/ and the token.
    for (auto& ch : sender)
        if (ch == '.') ch = '_';
    static std::atomic<int> counter{0};
    const std::string token = "kiwabi" + std::to_string(++counter);
    const std::string request = std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
    Answer answer;
    guint subscription = g_dbus_connection_signal_subscribe(c.get(), PORTAL, "org.freedesktop.portal.Request",
                                                            "Response", request.c_str(), nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer,
                                                            nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Asks for folders instead of files, the option for which askVersion() wants version 3.
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(c.get(), PORTAL, PORTAL_PATH, CHOOSER, "OpenFile",
                                              g_variant_new("(ssa{sv})", "", title.c_str(), &options),
                                              G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &e);
    // This result stands when the user cancels (response 1) or closeChooser() ends the wait; the
    // other outcomes replace it.
    R result = R::failure("cancelled");
    if (!r) {
        result = R::failure(std::string("the folder chooser did not open: ") + (e ? e->message : ""));
        if (e) g_error_free(e);
    } else {
        const gchar* handle = nullptr;
        g_variant_get(r, "(&o)", &handle);
        // The handle points into r, so it is copied before r is released.
        const std::string asked = handle ? handle : request;
        g_variant_unref(r);
        bool closed = false;
        while (!answer.done) {
            // Checked before each blocking turn. A close asked for while OpenFile was still under
            // way is found here on the first pass, and one that comes between this check and the
            // wait below still ends that wait, since GLib remembers a wakeup.
            if (CloseAsked.exchange(false) && !closed) {
                closed = true;
                g_dbus_connection_call_sync(c.get(), PORTAL, asked.c_str(), "org.freedesktop.portal.Request", "Close",
                                            nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
                break; // a closed request sends no answer
            }
            g_main_context_iteration(ctx, TRUE);
        }
        if (answer.done && answer.response == 0 && !answer.uri.empty()) {
            GFile* f = g_file_new_for_uri(answer.uri.c_str());
            gchar* path = g_file_get_path(f);
            if (path)
                result = std::filesystem::path(path);
            else
                result = R::failure("the folder chosen is not a local folder: " + answer.uri);
            g_free(path);
            // A response of 0 without a folder also ends here, as a failure and not as a cancel.
            g_object_unref(f);
        } else if (answer.done && answer.response != 1) {
            result = R::failure("the folder chooser failed");
        }
    }
    // The subscription holds a pointer to the local answer, so it must end before this function
    // returns.
    g_dbus_connection_signal_unsubscribe(c.get(), subscription);
    {
        // Cleared under the lock before the context is released below, so closeChooser() cannot
        // wake a context that is gone.
        std::lock_guard<std::mutex> lock(Mutex);
        ChooserContext = nullptr;
    }
    g_dbus_connection_close_sync(c.get(), nullptr, nullptr);
    c.reset();
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
    return result;
}
} // namespace

void FolderPortal::probe(std::function<void(bool)> done, Loop* loop) {
    Loop* target = loop ? loop : &Loop::main();
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // A known answer is posted too, so done runs from the loop and not inside this call.
        // Probes made before the first answer is in each start a thread of their own.
        if (Known >= 0) {
            const bool there = Known == 1;
            target->post([done, there] {
                if (done) done(there);
            });
            return;
        }
    }
    // Nothing joins this thread, so the target loop must outlive it.
    std::thread([done, target] {
        std::string why;
        bool there = false;
        if (GDBusConnection* c = connect(why)) {
            there = askVersion(c);
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Known = there;
        }
        target->post([done, there] {
            if (done) done(there);
        });
    }).detach();
}

void FolderPortal::chooseFolder(std::string title, std::function<void(Result<std::filesystem::path>)> done,
                                Loop* loop) {
    Loop* target = loop ? loop : &Loop::main();
    // The exchange tests and claims in one step, so of two calls at the same moment only one opens
    // a chooser.
    if (Choosing.exchange(true)) {
        target->post([done] {
            if (done) done(Result<std::filesystem::path>::failure("a folder chooser is already open"));
        });
        return;
    }
    // Drops a close request that reached the previous chooser too late to be used; it would close
    // the new one at once.
    CloseAsked = false;
    std::thread([title = std::move(title), done, target] {
        auto result = std::make_shared<Result<std::filesystem::path>>(choose(title));
        // Released before done is posted, so done may open the next chooser itself.
        Choosing = false;
        target->post([done, result] {
            if (done) done(std::move(*result));
        });
    }).detach();
}

void FolderPortal::closeChooser() {
    if (!Choosing) return;
    // The flag is set before the wakeup, so the woken loop finds it. If the context is not there
    // yet, the flag alone is enough.
    CloseAsked = true;
    std::lock_guard<std::mutex> lock(Mutex);
    if (ChooserContext) g_main_context_wakeup(ChooserContext);
}

void FolderPortal::forget() {
    std::lock_guard<std::mutex> lock(Mutex);
    Known = -1;
}

} // namespace platform::camera
