/*
 * Exports an object on a D-Bus connection and turns the calls that reach it into queries of
 * ShellSearch or into Actions callbacks. create() registers the object with onCall, which hands
 * each call to call() on the instance given at registration. The two search methods are answered
 * through a reply that may be kept and used later; the other methods are answered before call()
 * returns. Every invocation must be answered exactly once, because answering gives up its
 * reference.
 */
#include "app/ShellSearchProvider.h"

#include <utility>
#include <vector>

namespace ostrel {
namespace {

// GDBus checks arguments against these signatures before it calls onCall, which is why call()
// unpacks them unchecked. A change here needs the same change there: the "s", "as", "u" of
// ActivateResult are read with "(&s@asu)".
constexpr const char* introspection = R"(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)";

GDBusInterfaceInfo* interfaceInfo() {
    // Parsed once; the description is constant for the life of the process.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // Borrowed from node, which is never released, so the pointer stays valid for every
    // registration.
    return g_dbus_node_info_lookup_interface(node, ShellSearchProvider::interfaceName);
}

std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const char* item = nullptr;
    // "&s" lends a pointer into the array without copying; emplace_back makes the copy, so the
    // result may outlive the variant.
    while (g_variant_iter_next(&iter, "&s", &item)) {
        out.emplace_back(item);
    }
    return out;
}

// Copies the string array at `index` of the argument tuple. The child is a new reference, released
// on return, which is fine because strings() has copied the text by then.
std::vector<std::string> child(GVariant* parameters, std::size_t index) {
    g_autoptr(GVariant) value = g_variant_get_child_value(parameters, index);
    return strings(value);
}

// Returns a floating reference that the caller must hand to something that consumes it, as "(@as)"
// does. The builder has a definite type, so no items still give a valid empty "as".
GVariant* stringArray(const std::vector<std::string>& items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : items) {
        g_variant_builder_add(&builder, "s", item.c_str());
    }
    return g_variant_builder_end(&builder);
}

} // namespace

std::unique_ptr<ShellSearchProvider>
ShellSearchProvider::create(GDBusConnection* connection, const std::string& path, const std::string& iconName,
                            std::unique_ptr<ShellSearch> search, Actions actions, GError** error) {
    std::unique_ptr<ShellSearchProvider> provider(
        new ShellSearchProvider(connection, iconName, std::move(search), std::move(actions)));
    // The two null handlers are for reading and writing properties, of which the interface
    // declares none.
    static const GDBusInterfaceVTable table = {onCall, nullptr, nullptr, {nullptr}};
    // GDBus keeps the raw provider pointer as the handler's data. The provider lives on the heap,
    // so moving the unique_ptr to the caller leaves that address valid.
    provider->registration_ = g_dbus_connection_register_object(connection, path.c_str(), interfaceInfo(),
                                                                &table, provider.get(), nullptr, error);
    // Zero is GDBus's mark of failure. The provider is destroyed here, and its destructor then
    // skips unregistering.
    if (provider->registration_ == 0) {
        return nullptr;
    }
    return provider;
}

ShellSearchProvider::ShellSearchProvider(GDBusConnection* connection, std::string iconName,
                                         std::unique_ptr<ShellSearch> search, Actions actions)
    : connection_(GObjectPtr<GDBusConnection>::adopt(G_DBUS_CONNECTION(g_object_ref(connection)))),
      iconName_(std::move(iconName)), search_(std::move(search)), actions_(std::move(actions)) {}

ShellSearchProvider::~ShellSearchProvider() {
    // Goes first, while the connection is still held: replies kept by the search die with it, and
    // the last copy of each sends the empty answer from ~Pending.
    search_.reset();
    if (registration_ != 0) {
        // Otherwise GDBus would go on passing the destroyed instance to onCall.
        g_dbus_connection_unregister_object(connection_.get(), registration_);
    }
}

void ShellSearchProvider::onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<ShellSearchProvider*>(data)->call(method, parameters, invocation);
}

ShellSearch::Reply ShellSearchProvider::replyTo(GDBusMethodInvocation* invocation) {
    // One search call: answered once, and with nothing if the search never answers (it promises to).
    struct Pending {
        Pending(GDBusMethodInvocation* call, std::function<void()> done)
            : invocation(call), release(std::move(done)) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        // Runs when the last copy of the reply is gone; after an earlier answer it does nothing.
        ~Pending() { answer({}); }

        void answer(const std::vector<std::string>& ids) {
            if (invocation == nullptr) {
                return;
            }
            // The member is cleared as the invocation is given away, so a second answer returns
            // early and release runs once for the one hold.
            g_dbus_method_invocation_return_value(std::exchange(invocation, nullptr),
                                                  g_variant_new("(@as)", stringArray(ids)));
            if (release) {
                release();
            }
        }

        GDBusMethodInvocation* invocation; // the call's own reference, given up by the answer
        std::function<void()> release;
    };
    if (actions_.hold) {
        actions_.hold();
    }
    // Pending cannot be copied, so copies of the reply share one. It keeps its own copy of release
    // and never needs the provider.
    auto pending = std::make_shared<Pending>(invocation, actions_.release);
    return [pending](std::vector<std::string> ids) { pending->answer(ids); };
}

// Builds the whole "(aa{sv})" reply with one dictionary for each meta the search returns; if it
// returns none, the array is empty but still of the right type.
GVariant* ShellSearchProvider::metas(const std::vector<std::string>& ids) const {
    g_autoptr(GIcon) icon = g_themed_icon_new(iconName_.c_str());
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("aa{sv}"));
    for (const auto& meta : search_->metas(ids)) {
        GVariantBuilder entry;
        g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&entry, "{sv}", "id", g_variant_new_string(meta.id.c_str()));
        g_variant_builder_add(&entry, "{sv}", "name", g_variant_new_string(meta.name.c_str()));
        g_variant_builder_add(&entry, "{sv}", "description", g_variant_new_string(meta.description.c_str()));
        g_variant_builder_add(&entry, "{sv}", "icon", g_icon_serialize(icon));
        g_variant_builder_add_value(&list, g_variant_builder_end(&entry));
    }
    return g_variant_new("(@aa{sv})", g_variant_builder_end(&list));
}

void ShellSearchProvider::call(const std::string& method, GVariant* parameters,
                               GDBusMethodInvocation* invocation) {
    // Whatever arrives, the Shell gets an answer of the right type and never an error.
    if (method == "GetInitialResultSet") {
        // The arguments are evaluated first, so the hold is in place before the search starts.
        search_->initial(child(parameters, 0), replyTo(invocation));
    } else if (method == "GetSubsearchResultSet") {
        search_->subsearch(child(parameters, 0), child(parameters, 1), replyTo(invocation));
    } else if (method == "GetResultMetas") {
        g_dbus_method_invocation_return_value(invocation, metas(child(parameters, 0)));
    } else if (method == "ActivateResult") {
        const char* id = nullptr;
        g_autoptr(GVariant) terms = nullptr;
        std::uint32_t timestamp = 0;
        // The id is only lent by `parameters`, while "@as" yields a reference that autoptr
        // releases. The terms go unused but must be unpacked to reach the timestamp.
        g_variant_get(parameters, "(&s@asu)", &id, &terms, &timestamp);
        // Looked up before answering, since the answer gives up the invocation that the parameters
        // belong to.
        const auto choice = search_->choice(id);
        // Null sends an empty tuple, right for a method without results. The Shell has its answer
        // before the action starts.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (actions_.activate) {
            actions_.activate(choice, timestamp);
        }
    } else if (method == "LaunchSearch") {
        g_autoptr(GVariant) terms = nullptr;
        std::uint32_t timestamp = 0;
        g_variant_get(parameters, "(@asu)", &terms, &timestamp);
        const std::string text = ShellSearch::joined(strings(terms));
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (actions_.launchSearch) {
            actions_.launchSearch(text, timestamp);
        }
    } else {
        // Even an unmatched name is answered, or the caller would wait until its call timed out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace ostrel
