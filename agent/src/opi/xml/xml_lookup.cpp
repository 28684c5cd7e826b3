#include <utility>

#include "opi/xml/xml.h"

namespace brisko {

namespace {

// Walks the descendants depth first, pre-order, without recursion (a tree built by hand may be
// deeper than any parsed one); stops when `visit` returns true.
template <class Visit>
void walk_descendants(const XmlElement& element, Visit&& visit) {
    // Each entry: an element and the index of its next child to visit.
    std::vector<std::pair<const XmlElement*, std::size_t>> path{{&element, 0}};
    while (!path.empty()) {
        auto& [parent, next] = path.back();
        if (next == parent->children.size()) {
            path.pop_back();
            continue;
        }
        const XmlElement& child = parent->children[next++];
        if (visit(child)) return;
        path.emplace_back(&child, 0);
    }
}

}  // namespace

const std::string* find_attribute(const XmlElement& element, std::string_view name) {
    for (const auto& [key, value] : element.attributes) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::string xml_attr(const XmlElement& element, std::string_view name) {
    const std::string* value = find_attribute(element, name);
    return value != nullptr ? *value : std::string();
}

const XmlElement* find_descendant(const XmlElement& element, std::string_view name) {
    const XmlElement* found = nullptr;
    walk_descendants(element, [&](const XmlElement& candidate) {
        if (candidate.name == name) found = &candidate;
        return found != nullptr;
    });
    return found;
}

std::vector<const XmlElement*> find_descendants(const XmlElement& element, std::string_view name) {
    std::vector<const XmlElement*> found;
    walk_descendants(element, [&](const XmlElement& candidate) {
        if (candidate.name == name) found.push_back(&candidate);
        return false;
    });
    return found;
}

}  // namespace brisko
