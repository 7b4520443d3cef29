// One object of another process's accessibility tree, read over the AT-SPI bus with libatspi: its name,
// role, description and states, its descendants, and its default action. Every read asks the application
// afresh (the application's cache is switched off when it is found), so a test sees the tree as it is now.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <atspi/atspi.h>

namespace ostrel::testing {

class AccessibleNode {
public:
    AccessibleNode() = default;
    // Takes over one reference.
    explicit AccessibleNode(AtspiAccessible* adopted) : object_(adopted) {}
    AccessibleNode(const AccessibleNode& other);
    AccessibleNode& operator=(const AccessibleNode& other);
    AccessibleNode(AccessibleNode&& other) noexcept;
    AccessibleNode& operator=(AccessibleNode&& other) noexcept;
    ~AccessibleNode();

    explicit operator bool() const { return object_ != nullptr; }

    std::string name() const;
    std::string description() const;
    AtspiRole role() const;
    std::string roleName() const;
    bool has(AtspiStateType state) const;
    std::vector<AccessibleNode> children() const;
    // Runs the object's first action (a button's "click").
    bool press() const;
    // The centre of the object on the screen.
    std::optional<std::pair<int, int>> centre() const;

    // The first object, this one or below in tree order, that `matches`; an empty node when none does.
    AccessibleNode find(const std::function<bool(const AccessibleNode&)>& matches) const;
    std::vector<AccessibleNode> findAll(const std::function<bool(const AccessibleNode&)>& matches) const;
    // The last object in tree order that `matches`, searched from the end: short for what lies at the end
    // of the window (the page area after the sidebar and the title strip).
    AccessibleNode findLast(const std::function<bool(const AccessibleNode&)>& matches) const;
    // Searches again until an object matches or `limit` passes.
    AccessibleNode waitFor(const std::function<bool(const AccessibleNode&)>& matches,
                           std::chrono::seconds limit = std::chrono::seconds(60)) const;
    // One line per object below, indented by depth: what a failed test prints to show the tree.
    std::string outline(int depth = 0) const;

    // The application of process `pid` on the desktop, once it has registered; empty after `limit`.
    static AccessibleNode application(pid_t pid, std::chrono::seconds limit);

private:
    void collect(const std::function<bool(const AccessibleNode&)>& matches, std::vector<AccessibleNode>& out,
                 bool first, bool fromEnd = false) const;

    AtspiAccessible* object_ = nullptr;
};

// Matches an object by its accessible name and role.
std::function<bool(const AccessibleNode&)> named(std::string name, AtspiRole role);

} // namespace ostrel::testing
