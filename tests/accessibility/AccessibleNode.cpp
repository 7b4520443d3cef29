/*
 * Wraps one counted reference to an AT-SPI object and searches the tree below it. A search usually
 * starts from the node that the process lookup finds on the desktop, then walks down through child
 * lists, asking the bus again for every child, role and name. The searches share one recursive
 * walk, which does not enter simple controls, while the printed outline does. An empty node stands
 * for "not found", and reads on it give empty values instead of failing.
 */
#include "AccessibleNode.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace ostrel::testing {
namespace {

// Takes ownership of a string from libatspi: the text is copied, then freed here. Null becomes "",
// so a failed read looks the same as an empty name.
std::string taken(char* text) {
    std::string value = text != nullptr ? text : "";
    g_free(text);
    return value;
}

} // namespace

AccessibleNode::AccessibleNode(const AccessibleNode& other)
    : object_(other.object_ != nullptr ? ATSPI_ACCESSIBLE(g_object_ref(other.object_)) : nullptr) {}

AccessibleNode& AccessibleNode::operator=(const AccessibleNode& other) {
    // The new reference is taken before the old one is dropped, so assigning a node to itself is
    // harmless; `copy` releases the old object on return.
    AccessibleNode copy(other);
    std::swap(object_, copy.object_);
    return *this;
}

AccessibleNode::AccessibleNode(AccessibleNode&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)) {}

AccessibleNode& AccessibleNode::operator=(AccessibleNode&& other) noexcept {
    // The old object passes to `other` and is released when that node is destroyed or assigned
    // again.
    std::swap(object_, other.object_);
    return *this;
}

AccessibleNode::~AccessibleNode() {
    if (object_ != nullptr) {
        g_object_unref(object_);
    }
}

std::string AccessibleNode::name() const {
    return object_ != nullptr ? taken(atspi_accessible_get_name(object_, nullptr)) : "";
}

std::string AccessibleNode::description() const {
    return object_ != nullptr ? taken(atspi_accessible_get_description(object_, nullptr)) : "";
}

AtspiRole AccessibleNode::role() const {
    // An empty node's role is not a leaf role, so a search from it tests the node once and then
    // finds no children.
    return object_ != nullptr ? atspi_accessible_get_role(object_, nullptr) : ATSPI_ROLE_INVALID;
}

std::string AccessibleNode::roleName() const {
    return object_ != nullptr ? taken(atspi_accessible_get_role_name(object_, nullptr)) : "";
}

bool AccessibleNode::has(AtspiStateType state) const {
    if (object_ == nullptr) {
        return false;
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(object_);
    bool found = states != nullptr && atspi_state_set_contains(states, state);
    if (states != nullptr) {
        g_object_unref(states);
    }
    return found;
}

std::vector<AccessibleNode> AccessibleNode::children() const {
    std::vector<AccessibleNode> found;
    if (object_ == nullptr) {
        return found;
    }
    gint count = atspi_accessible_get_child_count(object_, nullptr);
    for (gint i = 0; i < count; ++i) {
        // A child that cannot be fetched is skipped, so a position in the result may differ from
        // the index on the bus. Each node adopts the reference returned here.
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object_, i, nullptr)) {
            found.emplace_back(child);
        }
    }
    return found;
}

bool AccessibleNode::press() const {
    AtspiAction* action = object_ != nullptr ? atspi_accessible_get_action_iface(object_) : nullptr;
    if (action == nullptr) {
        return false;
    }
    bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

std::optional<std::pair<int, int>> AccessibleNode::centre() const {
    AtspiComponent* component = object_ != nullptr ? atspi_accessible_get_component_iface(object_) : nullptr;
    if (component == nullptr) {
        return std::nullopt;
    }
    AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    if (extents == nullptr) {
        return std::nullopt;
    }
    // Integer division rounds down: x 100 with width 51 gives 125.
    std::pair<int, int> point{extents->x + extents->width / 2, extents->y + extents->height / 2};
    g_free(extents);
    return point;
}

namespace {

// Controls whose parts a screen reader does not read one by one: their name says what they are. Not
// looking inside them keeps a search short while the application is busy drawing.
bool leaf(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_MENU_BAR:
        return true;
    default:
        return false;
    }
}

} // namespace

void AccessibleNode::collect(const std::function<bool(const AccessibleNode&)>& matches,
                             std::vector<AccessibleNode>& out, bool first, bool fromEnd) const {
    // The node is tested before the leaf check, so a button itself can match. Without `first`, the
    // walk goes on below a match and can collect nested ones.
    if (matches(*this)) {
        out.push_back(*this);
        if (first) {
            return;
        }
    }
    if (leaf(role())) {
        return;
    }
    auto below = children();
    if (fromEnd) {
        // Only the order of siblings is reversed; a parent is still tested before its children.
        std::reverse(below.begin(), below.end());
    }
    for (const auto& child : below) {
        child.collect(matches, out, first, fromEnd);
        // Ends the walk at each level once a match is stored, which requires `out` to be empty
        // when the search starts.
        if (first && !out.empty()) {
            return;
        }
    }
}

AccessibleNode AccessibleNode::findLast(const std::function<bool(const AccessibleNode&)>& matches) const {
    std::vector<AccessibleNode> found;
    collect(matches, found, true, true);
    return found.empty() ? AccessibleNode() : std::move(found.front());
}

AccessibleNode AccessibleNode::find(const std::function<bool(const AccessibleNode&)>& matches) const {
    std::vector<AccessibleNode> found;
    collect(matches, found, true);
    return found.empty() ? AccessibleNode() : std::move(found.front());
}

std::vector<AccessibleNode>
AccessibleNode::findAll(const std::function<bool(const AccessibleNode&)>& matches) const {
    std::vector<AccessibleNode> found;
    collect(matches, found, false);
    return found;
}

AccessibleNode AccessibleNode::waitFor(const std::function<bool(const AccessibleNode&)>& matches,
                                       std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (AccessibleNode found = find(matches)) {
            return found;
        }
        // Checked after a search, so even a zero limit searches once, and a slow search can run
        // past the limit.
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

std::string AccessibleNode::outline(int depth) const {
    // Two spaces per level: depth 2 is indented by four.
    std::string text =
        std::string(static_cast<std::size_t>(depth) * 2, ' ') + "[" + roleName() + "] \"" + name() + "\"\n";
    for (const auto& child : children()) {
        text += child.outline(depth + 1);
    }
    return text;
}

AccessibleNode AccessibleNode::application(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        AccessibleNode desktop(atspi_get_desktop(0));
        for (auto& child : desktop.children()) {
            if (static_cast<pid_t>(atspi_accessible_get_process_id(child.object_, nullptr)) == pid) {
                // Reads go to the application every time rather than to a copy kept up to date by events.
                atspi_accessible_set_cache_mask(child.object_, ATSPI_CACHE_NONE);
                // `child` is a reference into the list, so the explicit move hands over its
                // reference instead of taking another.
                return std::move(child);
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

std::function<bool(const AccessibleNode&)> named(std::string name, AtspiRole role) {
    return [name = std::move(name), role](const AccessibleNode& node) {
        // The role is compared first, so the name is read over the bus only for objects of the
        // right role. The name must match exactly.
        return node.role() == role && node.name() == name;
    };
}

} // namespace ostrel::testing
