#include "device/onvif/wire/Xml.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

namespace qzr::onvif::wire {
namespace {

constexpr std::string_view kSpaces = " \t\r\n";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// Splits "prefix:local"; no colon gives an empty prefix.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    return {{}, name};
  }
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The namespace declarations in scope at an element, kept while a walk
// enters and leaves the elements below it, so that resolving a prefix costs
// a lookup rather than a climb to the root: a deeply nested answer is read in
// time linear in its size.
class NamespaceScope {
public:
  // The declarations in scope at node, gathered in one climb.
  explicit NamespaceScope(pugi::xml_node node) {
    std::vector<pugi::xml_node> chain;
    for (pugi::xml_node at = node; at; at = at.parent()) {
      chain.push_back(at);
    }
    std::for_each(chain.rbegin(), chain.rend(), [this](pugi::xml_node at) { Enter(at); });
  }

  // Adds the declarations node makes; Leave takes them away again.
  void Enter(pugi::xml_node node) {
    const size_t level = entered_.size();
    size_t made = 0;
    for (const pugi::xml_attribute attribute : node.attributes()) {
      const auto prefix = DeclaredPrefix(attribute.name());
      if (!prefix) {
        continue;
      }
      auto& stack = declared_[*prefix];
      // The first of two declarations of one prefix counts, as in NamespaceOf.
      if (stack.empty() || stack.back().level != level) {
        stack.push_back({attribute.value(), level});
        order_.push_back(*prefix);
        ++made;
      }
    }
    entered_.push_back(made);
  }
  void Leave() {
    for (size_t i = 0; i < entered_.back(); ++i) {
      declared_[order_.back()].pop_back();
      order_.pop_back();
    }
    entered_.pop_back();
  }

  // The namespace prefix stands for ("" for no prefix: the default one);
  // empty when it is not declared.
  std::string_view Resolve(std::string_view prefix) const {
    const auto found = declared_.find(prefix);
    if (found != declared_.end() && !found->second.empty()) {
      return found->second.back().space;
    }
    return prefix == "xml" ? "http://www.w3.org/XML/1998/namespace" : "";
  }

private:
  // "xmlns" declares the default namespace (""), "xmlns:p" the prefix p.
  static std::optional<std::string_view> DeclaredPrefix(std::string_view name) {
    if (name == "xmlns") {
      return std::string_view();
    }
    if (name.starts_with("xmlns:")) {
      return name.substr(6);
    }
    return std::nullopt;
  }

  struct Declaration {
    std::string_view space;
    size_t level; // the depth of the node that made it
  };

  std::map<std::string_view, std::vector<Declaration>> declared_;
  std::vector<std::string_view> order_; // the prefixes declared, innermost last
  std::vector<size_t> entered_;         // how many each entered node declared
};

// Whether element, whose declarations scope has entered, has that local name
// in one of the namespaces.
bool IsIn(pugi::xml_node element, const NamespaceScope& scope,
          std::initializer_list<std::string_view> spaces, std::string_view local) {
  if (element.type() != pugi::node_element) {
    return false;
  }
  const auto [prefix, name] = SplitName(element.name());
  return name == local &&
         std::find(spaces.begin(), spaces.end(), scope.Resolve(prefix)) != spaces.end();
}

// Calls visit on each child of parent that is such an element, until visit
// says to stop.
template <typename Visit>
void EachChildIn(pugi::xml_node parent, std::initializer_list<std::string_view> spaces,
                 std::string_view local, Visit visit) {
  NamespaceScope scope(parent);
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    scope.Enter(child);
    const bool matches = IsIn(child, scope, spaces, local);
    scope.Leave();
    if (matches && !visit(child)) {
      return;
    }
  }
}

} // namespace

std::string_view LocalName(std::string_view name) {
  return SplitName(name).second;
}

std::string NamespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute =
      prefix.empty() ? std::string("xmlns") : std::string("xmlns:").append(prefix);
  for (pugi::xml_node at = node; at; at = at.parent()) {
    if (at.type() != pugi::node_element) {
      continue;
    }
    if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
      return declared.value();
    }
  }
  return prefix == "xml" ? "http://www.w3.org/XML/1998/namespace" : "";
}

QName NameOf(pugi::xml_node element) {
  const auto [prefix, local] = SplitName(element.name());
  return {NamespaceOf(element, prefix), std::string(local)};
}

QName ResolveText(pugi::xml_node node, std::string_view text) {
  const auto [prefix, local] = SplitName(Trim(text));
  return {NamespaceOf(node, prefix), std::string(local)};
}

bool Is(pugi::xml_node element, std::string_view space, std::string_view local) {
  return element.type() == pugi::node_element && LocalName(element.name()) == local &&
         NameOf(element).space == space;
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view space, std::string_view local) {
  return Child(parent, {space}, local);
}

pugi::xml_node Child(pugi::xml_node parent, std::initializer_list<std::string_view> spaces,
                     std::string_view local) {
  pugi::xml_node found;
  EachChildIn(parent, spaces, local, [&](pugi::xml_node child) {
    found = child;
    return false;
  });
  return found;
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view space,
                                     std::string_view local) {
  return Children(parent, {space}, local);
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent,
                                     std::initializer_list<std::string_view> spaces,
                                     std::string_view local) {
  std::vector<pugi::xml_node> found;
  EachChildIn(parent, spaces, local, [&](pugi::xml_node child) {
    found.push_back(child);
    return true;
  });
  return found;
}

// In document order, without recursion (an answer may nest deeply), keeping
// the declarations in scope as it goes down and up.
pugi::xml_node Descendant(pugi::xml_node parent, std::string_view space, std::string_view local) {
  NamespaceScope scope(parent);
  pugi::xml_node node = parent.first_child();
  while (node && node != parent) {
    scope.Enter(node);
    if (IsIn(node, scope, {space}, local)) {
      return node;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    scope.Leave();
    while (node != parent && !node.next_sibling()) {
      node = node.parent();
      if (node != parent) {
        scope.Leave();
      }
    }
    if (node != parent) {
      node = node.next_sibling();
    }
  }
  return {};
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      return child;
    }
  }
  return {};
}

std::string TextOf(pugi::xml_node element) {
  return std::string(Trim(element.child_value()));
}

void WipeText(pugi::xml_node element) {
  for (pugi::xml_node text = element.first_child(); text; text = text.next_sibling()) {
    if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata) {
      // The parsed document owns its buffer, which it parsed in place.
      char* bytes = const_cast<char*>(text.value());
      OPENSSL_cleanse(bytes, std::strlen(bytes));
    }
  }
}

pugi::xml_node Add(pugi::xml_node parent, const char* qname, std::string_view text) {
  pugi::xml_node child = parent.append_child(qname);
  if (!text.empty()) {
    child.text().set(std::string(text).c_str());
  }
  return child;
}

bool ParseDocument(pugi::xml_document& document, std::string_view bytes) {
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
  const pugi::xml_parse_result result =
      document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  // SOAP messages carry no document type declaration.
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_doctype) {
      return false;
    }
  }
  return static_cast<bool>(result) && document.document_element();
}

std::string Serialise(const pugi::xml_document& document, Declaration declaration) {
  std::ostringstream out;
  if (declaration == Declaration::WithEncoding) {
    out << R"(<?xml version="1.0" encoding="UTF-8"?>)";
  } else {
    out << R"(<?xml version="1.0"?>)";
  }
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

} // namespace qzr::onvif::wire
