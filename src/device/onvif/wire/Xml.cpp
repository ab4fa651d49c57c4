#include "device/onvif/wire/Xml.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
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

bool IsIn(pugi::xml_node element, std::initializer_list<std::string_view> spaces,
          std::string_view local) {
  if (element.type() != pugi::node_element) {
    return false;
  }
  const auto [prefix, name] = SplitName(element.name());
  if (name != local) {
    return false;
  }
  const std::string space = NamespaceOf(element, prefix);
  return std::find(spaces.begin(), spaces.end(), space) != spaces.end();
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
  return IsIn(element, {space}, local);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view space, std::string_view local) {
  return Child(parent, {space}, local);
}

pugi::xml_node Child(pugi::xml_node parent, std::initializer_list<std::string_view> spaces,
                     std::string_view local) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (IsIn(child, spaces, local)) {
      return child;
    }
  }
  return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view space,
                                     std::string_view local) {
  return Children(parent, {space}, local);
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent,
                                     std::initializer_list<std::string_view> spaces,
                                     std::string_view local) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (IsIn(child, spaces, local)) {
      found.push_back(child);
    }
  }
  return found;
}

// In document order, without recursion: an answer may nest deeply.
pugi::xml_node Descendant(pugi::xml_node parent, std::string_view space, std::string_view local) {
  pugi::xml_node node = parent.first_child();
  while (node && node != parent) {
    if (Is(node, space, local)) {
      return node;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != parent && !node.next_sibling()) {
      node = node.parent();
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
